/*
 * Turns a wavetable's float samples into text and back. encode lays each sample's bits out
 * little-endian, deflates them in zlib format at level 1 and writes base64. decode undoes those
 * three steps in reverse order. It refuses text over a length bound, data that unpacks to more
 * than the largest table or to a partial frame, a frame count other than the one asked for, and
 * any sample that is not finite.
 */
#include "WavetableEncoding.h"

#include "../dsp/UserWavetable.h"

#include <cmath>
#include <cstring>

namespace wavetableencoding
{
namespace
{
// Bytes in one frame of float32 samples and in the largest table; decode never keeps more than one
// byte beyond maxBytes.
constexpr size_t frameBytes = (size_t) wt::frameSize * 4;
constexpr size_t maxBytes = frameBytes * (size_t) wt::maxUserFrames;
// zlib never grows data by more than a few bytes per 16 KB block; base64 adds a third.
constexpr int maxTextLength = (int) ((maxBytes + maxBytes / 1000 + 1024) / 3 * 4 + 16);
} // namespace

juce::String encode (const std::vector<float>& frames)
{
    // Little-endian whatever the machine.
    juce::MemoryBlock bytes (frames.size() * 4);
    auto* p = static_cast<juce::uint8*> (bytes.getData());
    for (size_t i = 0; i < frames.size(); ++i)
    {
        juce::uint32 bits;
        std::memcpy (&bits, &frames[i], 4);
        // Byte b of sample i goes to offset 4*i+b, lowest byte first: with two samples, the second
        // one's lowest byte lands at offset 4 and its highest at 7.
        for (int b = 0; b < 4; ++b)
            p[4 * i + (size_t) b] = (juce::uint8) (bits >> (8 * b));
    }

    juce::MemoryBlock packed;
    {
        juce::MemoryOutputStream raw (packed, false);
        // zlib's own format (not gzip), at its fastest: sampled audio hardly compresses further.
        juce::GZIPCompressorOutputStream zip (raw, 1);
        zip.write (bytes.getData(), bytes.getSize());
        zip.flush();
    }
    return juce::Base64::toBase64 (packed.getData(), packed.getSize());
}

juce::Result decode (const juce::String& text, std::vector<float>& frames, int expectedFrames)
{
    frames.clear();
    if (text.isEmpty() || text.length() > maxTextLength)
        return juce::Result::fail ("the table's data is empty or too long");

    juce::MemoryOutputStream packed;
    if (! juce::Base64::convertFromBase64 (packed, text))
        return juce::Result::fail ("the table's data is not base64");

    juce::MemoryInputStream packedIn (packed.getData(), packed.getDataSize(), false);
    juce::GZIPDecompressorInputStream unzip (&packedIn, false, juce::GZIPDecompressorInputStream::zlibFormat);
    // One byte more than any valid table: if it fills, the stream unpacked past maxBytes, and the
    // size check below refuses it without reading any further.
    juce::MemoryBlock bytes (maxBytes + 1);
    size_t got = 0;
    while (got < bytes.getSize())
    {
        const int n = unzip.read (static_cast<char*> (bytes.getData()) + got, (int) (bytes.getSize() - got));
        if (n <= 0)
            break;
        got += (size_t) n;
    }
    if (got == 0 || got > maxBytes || got % frameBytes != 0)
        return juce::Result::fail ("the table's data does not hold 1 to 256 whole frames");
    const int count = (int) (got / frameBytes);
    if (expectedFrames > 0 && count != expectedFrames)
        return juce::Result::fail ("the table holds " + juce::String (count) + " frames, not " + juce::String (expectedFrames));

    // Four bytes a sample, so two whole frames give 2 * wt::frameSize floats.
    frames.resize (got / 4);
    const auto* p = static_cast<const juce::uint8*> (bytes.getData());
    for (size_t i = 0; i < frames.size(); ++i)
    {
        const juce::uint32 bits = juce::ByteOrder::littleEndianInt (p + 4 * i);
        float v;
        std::memcpy (&v, &bits, 4);
        if (! std::isfinite (v))
        {
            frames.clear();
            return juce::Result::fail ("the table holds samples that are not finite numbers");
        }
        frames[i] = v;
    }
    return juce::Result::ok();
}
} // namespace wavetableencoding
