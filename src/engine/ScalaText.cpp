/*
 * Decodes tuning-file bytes to text and provides the line walker and number readers that the .scl
 * and .kbm readers build on. readFile checks existence and size before loading, then hands the
 * bytes to decode, which takes UTF-8 as it is and otherwise converts Latin-1. Lines keeps its own
 * UTF-8 copy and a cursor, so each call to next resumes where the last one stopped, and lineNumber
 * counts every physical line passed, comments included. readInteger and readDecimal accept a
 * number only when a blank or the line's end follows it.
 */
#include "ScalaText.h"

#include "Utf8Text.h"

namespace scalatext
{
namespace
{
bool isSpace (char c) noexcept { return c == ' ' || c == '\t' || c == '\f' || c == '\v'; }
bool isDigit (char c) noexcept { return c >= '0' && c <= '9'; }

// What may follow a number: the end of the line or a blank (then anything).
bool endsNumber (std::string_view s, size_t i) noexcept { return i >= s.size() || isSpace (s[i]); }

// Indexed by the count of fraction digits kept, which readDecimal holds to at most 18.
constexpr double powersOfTen[] = { 1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9,
                                   1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18 };
} // namespace

juce::Result readFile (const juce::File& file, juce::String& text)
{
    const auto name = file.getFileName();
    if (! file.existsAsFile())
        return juce::Result::fail (name + " does not exist.");
    // The size is checked before loading, so an oversized file is never read into memory. decode
    // checks again for callers that pass bytes directly.
    if (file.getSize() > maxFileBytes)
        return juce::Result::fail (name + " is too large for a tuning file (over 1 MB).");
    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
        return juce::Result::fail (name + " cannot be read.");
    return decode (bytes.getData(), bytes.getSize(), name, text);
}

juce::Result decode (const void* bytes, size_t size, const juce::String& name, juce::String& text)
{
    if ((juce::int64) size > maxFileBytes)
        return juce::Result::fail (name + " is too large for a tuning file (over 1 MB).");
    const auto* data = static_cast<const std::uint8_t*> (bytes);
    // The UTF-8 byte-order mark is dropped before the well-formedness check, so it never becomes a
    // character at the start of the text.
    if (size >= 3 && data[0] == 0xef && data[1] == 0xbb && data[2] == 0xbf)
    {
        data += 3;
        size -= 3;
    }

    if (utf8text::isWellFormed (data, size))
    {
        text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size);
        return juce::Result::ok();
    }

    // Latin-1: every byte is its own character, so each one at 0x80 or above takes two bytes of
    // UTF-8. Control characters other than blanks and line ends mean it is not text at all.
    std::string utf8;
    utf8.reserve (size * 2);
    for (size_t i = 0; i < size; ++i)
    {
        const auto b = data[i];
        if ((b < 0x20 && b != '\t' && b != '\n' && b != '\r' && b != '\f' && b != '\v') || b == 0x7f)
            return juce::Result::fail (name + " is not a text file.");
        if (b < 0x80)
        {
            utf8.push_back ((char) b);
        }
        else
        {
            // A byte at 0x80 or above splits into a lead byte holding its top two bits and a
            // continuation byte holding the low six: 0xE9 becomes 0xC3 0xA9.
            utf8.push_back ((char) (0xc0 | (b >> 6)));
            utf8.push_back ((char) (0x80 | (b & 0x3f)));
        }
    }
    if (! utf8text::isWellFormed (utf8.data(), utf8.size()))
        return juce::Result::fail (name + " is not a text file.");
    text = juce::String::fromUTF8 (utf8.data(), (int) utf8.size());
    return juce::Result::ok();
}

bool Lines::next (std::string_view& line, bool skipBlank)
{
    while (pos < utf8.size())
    {
        const size_t start = pos;
        size_t end = start;
        while (end < utf8.size() && utf8[end] != '\n' && utf8[end] != '\r')
            ++end;
        pos = end;
        // A "\r" and a "\n" directly after it form one line end. The second test keeps "\n\r" as
        // two line ends, so the "\r" after a "\n" starts a new, empty line.
        if (pos < utf8.size() && utf8[pos] == '\r')
            ++pos;
        if (pos < utf8.size() && utf8[pos] == '\n' && (pos == end || utf8[end] == '\r'))
            ++pos;
        // The line is counted before the comment and blank checks, so lineNumber names the
        // physical line even when earlier lines were skipped.
        ++number;

        const std::string_view l (utf8.data() + start, end - start);
        // Only a "!" in the first column makes a comment; "  ! x" is an ordinary line.
        if (! l.empty() && l[0] == '!')
            continue;
        if (skipBlank && isBlank (l))
            continue;
        line = l;
        return true;
    }
    return false;
}

std::string_view trimmed (std::string_view s) noexcept
{
    size_t a = 0, b = s.size();
    while (a < b && isSpace (s[a]))
        ++a;
    while (b > a && isSpace (s[b - 1]))
        --b;
    return s.substr (a, b - a);
}

bool isBlank (std::string_view s) noexcept { return trimmed (s).empty(); }

juce::String quoted (std::string_view line)
{
    auto t = trimmed (line);
    size_t n = 0;
    while (n < t.size() && ! isSpace (t[n]))
        ++n;
    // Cut at a character boundary (the line itself is well-formed UTF-8).
    if (n > 24)
    {
        n = 24;
        // Steps back over UTF-8 continuation bytes (10xxxxxx) so the cut never splits a character.
        // t[24] exists because the word is longer than 24 bytes.
        while (n > 0 && ((unsigned char) t[n] & 0xc0) == 0x80)
            --n;
        return "\"" + juce::String::fromUTF8 (t.data(), (int) n) + "...\"";
    }
    return "\"" + juce::String::fromUTF8 (t.data(), (int) n) + "\"";
}

bool readInteger (std::string_view line, long long& out) noexcept
{
    size_t i = 0;
    while (i < line.size() && isSpace (line[i]))
        ++i;
    bool negative = false;
    if (i < line.size() && (line[i] == '-' || line[i] == '+'))
        negative = line[i++] == '-';
    long long v = 0;
    int digits = 0;
    for (; i < line.size() && isDigit (line[i]); ++i)
    {
        // Nine digits keep v below 10^9, so it cannot overflow.
        if (++digits > 9)
            return false;
        v = v * 10 + (line[i] - '0');
    }
    if (digits == 0 || ! endsNumber (line, i))
        return false;
    out = negative ? -v : v;
    return true;
}

bool readDecimal (std::string_view line, double& out, bool* hasPoint) noexcept
{
    size_t i = 0;
    while (i < line.size() && isSpace (line[i]))
        ++i;
    bool negative = false;
    if (i < line.size() && (line[i] == '-' || line[i] == '+'))
        negative = line[i++] == '-';

    // Up to 18 significant digits are kept exactly; later fraction digits are read and dropped.
    std::uint64_t mantissa = 0;
    int kept = 0, whole = 0, fraction = 0, scale = 0;
    for (; i < line.size() && isDigit (line[i]); ++i)
    {
        // At most 15 whole digits, and 18 kept in all, keep the mantissa below 10^18 so it fits a
        // uint64_t.
        if (++whole > 15)
            return false;
        mantissa = mantissa * 10 + (std::uint64_t) (line[i] - '0');
        ++kept;
    }
    const bool point = i < line.size() && line[i] == '.';
    if (point)
        for (++i; i < line.size() && isDigit (line[i]); ++i)
        {
            ++fraction;
            // Fraction digits past the 18th kept digit are still consumed and counted, so a long
            // fraction is read with its tail dropped rather than refused.
            if (kept < 18)
            {
                mantissa = mantissa * 10 + (std::uint64_t) (line[i] - '0');
                ++kept;
                ++scale;
            }
        }
    // At least one digit is needed on one side of the point, so "." and "-" are refused while ".5"
    // and "5." are read.
    if (whole + fraction == 0 || ! endsNumber (line, i))
        return false;
    // For example, "701.955" gives mantissa 701955 and scale 3, and 701955 / 10^3 = 701.955.
    const double v = (double) mantissa / powersOfTen[scale];
    out = negative ? -v : v;
    if (hasPoint != nullptr)
        *hasPoint = point;
    return true;
}
} // namespace scalatext
