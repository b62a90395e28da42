/*
 * Reads Scala .scl text into a ScalaScale and maps any scale degree to cents. parse walks the text
 * through scalatext::Lines, taking the description line, then the count, then exactly that many
 * pitch lines, each turned to cents by readPitch. Any failure returns before `out` is touched, so
 * a refused file leaves the caller's scale as it was. centsOf reads the stored list, and its last
 * entry is the period at which the scale repeats.
 */
#include "ScalaScale.h"

#include "ScalaText.h"

#include <cmath>
#include <cstdint>

using namespace scalatext;

namespace
{
bool isSpace (char c) noexcept { return c == ' ' || c == '\t' || c == '\f' || c == '\v'; }
bool isDigit (char c) noexcept { return c >= '0' && c <= '9'; }

// A run of at most 18 digits from i on; false when there is none or it is longer.
bool readDigits (std::string_view s, size_t& i, std::uint64_t& out) noexcept
{
    out = 0;
    int n = 0;
    for (; i < s.size() && isDigit (s[i]); ++i)
    {
        // Eighteen digits stay below 10^18, so `out` cannot wrap in a uint64_t. A nineteenth digit
        // refuses the whole run rather than risk wrapping.
        if (++n > 18)
            return false;
        out = out * 10 + (std::uint64_t) (s[i] - '0');
    }
    return n > 0;
}

// One pitch line in cents, or the reason it is not one.
juce::String readPitch (std::string_view line, double& cents)
{
    const auto word = trimmed (line);
    size_t end = 0;
    while (end < word.size() && ! isSpace (word[end]))
        ++end;
    const auto number = word.substr (0, end);

    // A "." anywhere in the first word makes it cents, so "701.955" and "-5." go to readDecimal,
    // while "3/2" and "2" fall through to the ratio reading below.
    if (number.find ('.') != std::string_view::npos)
    {
        if (! readDecimal (number, cents))
            return quoted (line) + " is not a pitch in cents";
        return {};
    }

    size_t i = 0;
    bool negative = false;
    if (i < number.size() && (number[i] == '-' || number[i] == '+'))
        negative = number[i++] == '-';
    std::uint64_t num = 0, den = 1;
    if (! readDigits (number, i, num))
        return quoted (line) + " is not a pitch (cents with a \".\", or a ratio such as 3/2)";
    if (i < number.size() && number[i] == '/')
    {
        ++i;
        if (! readDigits (number, i, den))
            return quoted (line) + " is not a ratio";
    }
    if (i != number.size())
        return quoted (line) + " is not a pitch (cents with a \".\", or a ratio such as 3/2)";
    // The sign is read only to give a clearer message: "-3/2" is refused here, while "-0" passes
    // this test and is refused as zero by the next one.
    if (negative && num != 0)
        return "the ratio " + quoted (line) + " is negative";
    if (num == 0 || den == 0)
        return "the ratio " + quoted (line) + " is zero or has a zero denominator";
    // For example, 3/2 gives 1200 × (log2 3 − log2 2) ≈ 701.955 cents, and a whole number 2 (den
    // stays 1) gives 1200.
    cents = 1200.0 * (std::log2 ((double) num) - std::log2 ((double) den));
    return {};
}
} // namespace

double ScalaScale::centsOf (long long degree) const noexcept
{
    const auto n = (long long) cents.size();
    // An empty list, as in a default-built scale, plays as equal semitones of 100 cents.
    if (n == 0)
        return 100.0 * (double) degree;
    // C++ division truncates toward zero, so a negative degree needs the correction below. In
    // 12-tone equal, degree -1 gives period 0 and step -1, corrected to period -1 and step 11, so
    // the result is -1200 + cents[10] = -100.
    long long period = degree / n, step = degree % n;
    if (step < 0)
    {
        step += n;
        --period;
    }
    // Step 0 is the unwritten 1/1, so step k reads cents[k - 1]. Degree 12 in 12-tone equal is
    // period 1, step 0, giving 1200.
    return (double) period * cents.back() + (step == 0 ? 0.0 : cents[(size_t) (step - 1)]);
}

ScalaScale ScalaScale::standard()
{
    ScalaScale s;
    s.description = "12-tone equal temperament";
    for (int k = 1; k <= 12; ++k)
        s.cents.push_back (100.0 * k);
    return s;
}

juce::Result ScalaScale::parse (const juce::String& text, const juce::String& sourceName, ScalaScale& out)
{
    Lines lines (text);
    auto failAt = [&] (int line, const juce::String& why)
    { return juce::Result::fail (sourceName + ", line " + juce::String (line) + ": " + why + "."); };

    std::string_view line;
    // The description line is read without skipping blanks, so a blank first line is taken as an
    // empty description.
    if (! lines.next (line, false))
        return juce::Result::fail (sourceName + " holds no scale: it has no description line and no pitches.");
    ScalaScale scale;
    scale.description = juce::String::fromUTF8 (trimmed (line).data(), (int) trimmed (line).size());

    if (! lines.next (line, true))
        return failAt (lines.lineNumber(), "the scale ends before its number of pitches");
    long long count = 0;
    // readInteger allows at most 9 digits, and the loop below also stops at the text's end,
    // failing there.
    if (! readInteger (line, count) || count < 0)
        return failAt (lines.lineNumber(), quoted (line) + " is not a number of pitches");
    if (count == 0)
        return failAt (lines.lineNumber(), "the scale has no pitches (its count is 0)");

    for (long long k = 0; k < count; ++k)
    {
        if (! lines.next (line, true))
            return failAt (lines.lineNumber(), "the scale ends after " + juce::String (k) + " of its "
                                                   + juce::String (count) + " pitches");
        double cents = 0.0;
        if (const auto why = readPitch (line, cents); why.isNotEmpty())
            return failAt (lines.lineNumber(), why);
        scale.cents.push_back (cents);
    }
    // After the counted pitches, only comments and blank lines may remain.
    if (lines.next (line, true))
        return failAt (lines.lineNumber(), quoted (line) + " is one pitch more than the scale's count of "
                                               + juce::String (count));

    out = std::move (scale);
    return juce::Result::ok();
}
