#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>
#include <string_view>

// What the Scala scale (.scl) and keyboard mapping (.kbm) readers share: reading such a file as
// text, walking its lines with "!" comments skipped, and the numbers at the start of a line.
// Everything runs in time linear in the text's length.
namespace scalatext
{
constexpr juce::int64 maxFileBytes = 1 << 20;

// A tuning file's text: at most maxFileBytes, a leading byte-order mark dropped. Well-formed UTF-8
// is taken as it is (checked by utf8text); anything else without control characters is read as
// Latin-1, in which many older Scala files were written. Fails with a message naming the file
// when it cannot be read, is too large, or is not text.
juce::Result readFile (const juce::File& file, juce::String& text);
// The same for a file's bytes already read; `name` is the file's name for the message.
juce::Result decode (const void* data, size_t size, const juce::String& name, juce::String& text);

// The lines of a text, numbered from 1 ("\n", "\r\n" and a lone "\r" end a line).
class Lines
{
public:
    explicit Lines (const juce::String& text) : utf8 (text.toStdString()) {}

    // The next line that is not a comment (one starting with "!"), blank lines skipped when asked;
    // false at the end of the text.
    bool next (std::string_view& line, bool skipBlank);
    int lineNumber() const noexcept { return number; }

private:
    std::string utf8;
    size_t pos = 0;
    int number = 0;
};

std::string_view trimmed (std::string_view s) noexcept;
bool isBlank (std::string_view s) noexcept;

// The line's first word, shortened for a message, in quotes.
juce::String quoted (std::string_view line);

// A whole number at the start of the line (blanks before it; whatever follows a blank after it is
// ignored): an optional sign and at most 9 digits.
bool readInteger (std::string_view line, long long& out) noexcept;

// A decimal number at the start of the line, as readInteger: an optional sign, digits, and
// optionally a "." and more digits (at least one digit in all; at most 15 before the point).
// `hasPoint` says whether it had a ".".
bool readDecimal (std::string_view line, double& out, bool* hasPoint = nullptr) noexcept;
} // namespace scalatext
