#pragma once

#include <juce_core/juce_core.h>

namespace eqmath
{
// 5 vowels (a, e, i, o, u) x { F1, F2, F3 (Hz), L1, L2, L3 (dB), B1, B2, B3 (Hz) }.
using VowelTable = double[5][9];
const VowelTable& vowelTable();

// "12.5 kHz", "1.25 kHz", "900 Hz", "55.0 Hz".
juce::String freqToText (double f);

// The nearest note's name with its octave, middle C (MIDI 60) being "C3" and 440 Hz "A3"; empty
// below 8 Hz, beyond MIDI note 135, or for a frequency that is not a number.
juce::String noteNameForFreq (double hz);
} // namespace eqmath
