#pragma once

#include "../engine/ParameterTable.h"

// Reads what a user types into a knob's value box: the text the knob shows ("1.20 kHz",
// "350 ms", "+7 st") and the usual shorthand ("2.5k", "2500 Hz", "-6 dB", "40 %", "1.5 s"),
// in the parameter's own units. A unit that does not belong to the parameter (decibels typed
// into a time) makes the text unreadable.
namespace valuetext
{
// The value the text asks for, limited to the parameter's range; false when the text does not
// read as a value of this parameter (then `out` is untouched).
bool parse (const juce::String& text, const paramtable::Spec& spec, float& out);
} // namespace valuetext
