#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// How a user wavetable travels inside saved states and preset files: its frames as imported
// (2048 samples each, before band-limiting) as little-endian float32, zlib-compressed, in base64.
// The one place that writes and reads that text, for every file kind that carries a table.
namespace wavetableencoding
{
juce::String encode (const std::vector<float>& frames);

// Reads text written by encode: 1 to 256 whole frames, every sample finite. With expectedFrames
// > 0 the frame count must also match. Anything else fails, leaving `frames` empty; a hostile
// text costs no more than the largest table's worth of memory.
juce::Result decode (const juce::String& text, std::vector<float>& frames, int expectedFrames = 0);
} // namespace wavetableencoding
