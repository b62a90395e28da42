#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

// Text from outside, checked before it becomes a juce::String. JUCE 7.0.5's strings assume
// well-formed UTF-8: an over-long form (say 0xC1 0xB2 for 'r') is measured as the shorter form
// it decodes to but copied byte for byte, so copying such a string (a substring, a trim) writes
// past the end of its buffer, and a stray lead byte makes the decoder read past the end of its
// input. So every file's text is checked here first: well-formed UTF-8 in the shortest form, no
// surrogates, nothing above U+10FFFF, and no NUL.
namespace utf8text
{
bool isWellFormed (const void* data, size_t numBytes) noexcept;

// The length of `data` without an incomplete multi-byte character at its very end (a prefix read
// from a longer file may cut one), or -1 when the text is not well formed before that.
long long wellFormedLength (const void* data, size_t numBytes) noexcept;

// A small text file read whole (a leading byte-order mark dropped). Fails, leaving `out` alone,
// when the file cannot be read, is larger than maxBytes or is not well-formed UTF-8.
juce::Result readFile (const juce::File& file, juce::int64 maxBytes, juce::String& out);
} // namespace utf8text
