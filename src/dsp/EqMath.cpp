/*
 * Supplies the five-vowel formant table and turns frequencies into display text: a value with its
 * unit, or the nearest note's name.
 */
#include "EqMath.h"

#include <cmath>

namespace eqmath
{
const VowelTable& vowelTable()
{
    // A function-local static, built on the first call and shared by every caller after.
    static const VowelTable table = {
        { 600, 1040, 2250, 0, -7, -9, 60, 70, 110 },   // a
        { 400, 1620, 2400, 0, -12, -9, 40, 80, 100 },  // e
        { 250, 1750, 2600, 0, -14, -10, 60, 90, 100 }, // i
        { 400, 750, 2400, 0, -11, -13, 40, 80, 100 },  // o
        { 350, 600, 2400, 0, -14, -17, 40, 80, 100 },  // u
    };
    return table;
}

juce::String freqToText (double f)
{
    if (f >= 10000.0)
        return juce::String (f / 1000.0, 1) + " kHz";
    if (f >= 1000.0)
        return juce::String (f / 1000.0, 2) + " kHz";
    if (f >= 100.0)
        return juce::String ((long long) std::round (f)) + " Hz";
    return juce::String (f, 1) + " Hz";
}

juce::String noteNameForFreq (double hz)
{
    // Written as a negated comparison so that NaN also returns empty.
    if (! (hz >= 8.0) || ! std::isfinite (hz))
        return {};
    // Rounded in double and range-checked before the conversion, so no frequency overflows it.
    const double nearest = std::round (12.0 * std::log2 (hz / 440.0) + 69.0);
    if (nearest < 0.0 || nearest > 135.0)
        return {};
    static const char* const names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    const int note = (int) nearest;
    // For example, 440 Hz gives nearest 69: 69 % 12 = 9 picks "A" and 69 / 12 - 2 = 3, so "A3".
    return juce::String (names[note % 12]) + juce::String (note / 12 - 2);
}
} // namespace eqmath
