/*
 * Checks raw bytes as strict UTF-8 before they become a juce::String. characterLength judges one
 * character, wellFormedLength walks the text with it, and readFile loads a file, strips a
 * byte-order mark and rejects any text that fails the check.
 */
#include "Utf8Text.h"

#include <cstdint>

namespace utf8text
{
namespace
{
// Bytes in the character starting at s[i] when it is complete and well formed, 0 when it is ill
// formed, and -1 when it is well formed so far but cut short by the end of the text.
int characterLength (const uint8_t* s, size_t i, size_t n) noexcept
{
    const uint8_t c = s[i];
    if (c == 0)
        return 0;
    if (c < 0x80)
        return 1;

    int extra;
    uint32_t cp;
    if ((c & 0xe0) == 0xc0)      { extra = 1; cp = c & 0x1fu; }
    else if ((c & 0xf0) == 0xe0) { extra = 2; cp = c & 0x0fu; }
    else if ((c & 0xf8) == 0xf0) { extra = 3; cp = c & 0x07u; }
    else                         return 0;

    for (int k = 1; k <= extra; ++k)
    {
        if (i + (size_t) k >= n)
            return -1;
        if ((s[i + (size_t) k] & 0xc0) != 0x80)
            return 0;
        cp = (cp << 6) | (s[i + (size_t) k] & 0x3fu);
    }
    // Over-long forms are refused by the smallest code point each length may carry. For example
    // 0xC1 0xB2 decodes to 0x72, below 0x80, so it returns 0.
    static constexpr uint32_t minForLength[4] = { 0, 0x80, 0x800, 0x10000 };
    if (cp < minForLength[extra] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))
        return 0;
    return extra + 1;
}
} // namespace

long long wellFormedLength (const void* data, size_t n) noexcept
{
    const auto* s = static_cast<const uint8_t*> (data);
    size_t i = 0;
    while (i < n)
    {
        const int length = characterLength (s, i, n);
        if (length == 0)
            return -1;
        // A character cut off by the end is not an error here: the length up to its start is
        // returned. isWellFormed needs the full length, so it still rejects such text.
        if (length < 0)
            return (long long) i;
        i += (size_t) length;
    }
    return (long long) n;
}

bool isWellFormed (const void* data, size_t n) noexcept
{
    return wellFormedLength (data, n) == (long long) n;
}

juce::Result readFile (const juce::File& file, juce::int64 maxBytes, juce::String& out)
{
    if (! file.existsAsFile())
        return juce::Result::fail (file.getFullPathName() + " does not exist.");
    if (file.getSize() > maxBytes)
        return juce::Result::fail (file.getFullPathName() + " is too large.");
    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
        return juce::Result::fail (file.getFullPathName() + " cannot be read.");
    auto* text = static_cast<const char*> (bytes.getData());
    size_t size = bytes.getSize();
    // The size is checked again on the loaded bytes, since the file can change size between
    // getSize and loadFileAsData.
    if (size > (size_t) maxBytes)
        return juce::Result::fail (file.getFullPathName() + " is too large.");
    if (size >= 3 && (uint8_t) text[0] == 0xef && (uint8_t) text[1] == 0xbb && (uint8_t) text[2] == 0xbf)
    {
        text += 3;
        size -= 3;
    }
    if (! isWellFormed (text, size))
        return juce::Result::fail (file.getFullPathName() + " is not UTF-8 text.");
    out = juce::String::fromUTF8 (text, (int) size);
    return juce::Result::ok();
}
} // namespace utf8text
