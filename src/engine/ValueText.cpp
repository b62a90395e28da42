/*
 * Turns typed parameter text such as "2.5 khz" into a value. read trims and lowercases the text,
 * readNumber takes the leading number (2.5, three characters), and unitFactor scales it by the
 * unit that follows if the spec's text rule accepts that unit ("khz" gives 1000, so 2500). parse
 * then clamps the result to the spec's range, and unitOf gives the unit shown for a rule.
 */
#include "ValueText.h"

#include <cmath>

namespace valuetext
{
namespace
{
using paramtable::TextRule;

// The leading number of a text: optional sign, digits with at most one point. Returns the
// characters read, 0 for none.
int readNumber (const juce::String& t, double& value)
{
    int i = 0;
    const int n = t.length();
    if (i < n && (t[i] == '+' || t[i] == '-'))
        ++i;
    const int digitsStart = i;
    bool point = false;
    int digits = 0;
    for (; i < n; ++i)
    {
        const auto c = t[i];
        if (c >= '0' && c <= '9')
            ++digits;
        else if (c == '.' && ! point)
            point = true;
        else
            break;
    }
    // Digits are counted after the sign, so a lone "-" or "." reads nothing. A number longer than
    // 32 characters is refused too.
    if (digits == 0 || i - digitsStart > 32)
        return 0;
    value = t.substring (0, i).getDoubleValue();
    return i;
}

// The factor a unit stands for with this rule, or 0 when the unit does not belong to it.
double unitFactor (const juce::String& unit, TextRule rule)
{
    if (unit.isEmpty())
        return 1.0;
    // A bare "k" means 1000 for every rule, even one with no unit, so "2k" reads as 2000 anywhere.
    if (unit == "k")
        return 1000.0;
    switch (rule)
    {
        case TextRule::Frequency:
        case TextRule::Hertz:
            if (unit == "hz")
                return 1.0;
            if (unit == "khz")
                return 1000.0;
            break;
        case TextRule::Percent:
        case TextRule::SignedPercent:
            if (unit == "%")
                return 1.0;
            break;
        case TextRule::Decibel:
            if (unit == "db")
                return 1.0;
            break;
        case TextRule::Time:
            if (unit == "ms")
                return 1.0;
            // Time is in milliseconds, so "1.5 s" gives 1500.
            if (unit == "s" || unit == "sec")
                return 1000.0;
            break;
        case TextRule::Semitones:
            if (unit == "st" || unit == "semi" || unit == "semitones")
                return 1.0;
            break;
        case TextRule::Cents:
            if (unit == "ct" || unit == "cent" || unit == "cents")
                return 1.0;
            break;
        case TextRule::Count:
        case TextRule::None:
            break;
    }
    return 0.0;
}
} // namespace

bool read (const juce::String& text, const paramtable::Spec& spec, double& out)
{
    const auto t = text.trim().toLowerCase();
    // Empty text, or text over 64 characters after trimming, is refused before any parsing.
    if (t.isEmpty() || t.length() > 64)
        return false;

    double number = 0.0;
    const int used = readNumber (t, number);
    if (used == 0)
        return false;

    const double factor = unitFactor (t.substring (used).trim(), spec.text);
    const double value = number * factor;
    // A unit the rule does not know gives a factor of 0 and so fails, e.g. "5 db" for a Percent
    // rule.
    if (factor == 0.0 || ! std::isfinite (value))
        return false;

    out = value;
    return true;
}

bool parse (const juce::String& text, const paramtable::Spec& spec, float& out)
{
    double value = 0.0;
    if (! read (text, spec, value))
        return false;
    // Only parse clamps. read hands back values outside the range, e.g. 150 for "150%" where the
    // spec ends at 100.
    out = (float) juce::jlimit ((double) spec.start, (double) spec.end, value);
    return true;
}

juce::String unitOf (TextRule rule)
{
    switch (rule)
    {
        case TextRule::Percent:
        case TextRule::SignedPercent: return "%";
        case TextRule::Decibel:       return "dB";
        case TextRule::Time:          return "ms";
        case TextRule::Semitones:     return "st";
        case TextRule::Cents:         return "ct";
        case TextRule::Hertz:
        case TextRule::Frequency:     return "Hz";
        case TextRule::Count:
        case TextRule::None:          break;
    }
    return {};
}
} // namespace valuetext
