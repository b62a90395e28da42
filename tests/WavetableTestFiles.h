#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

// Audio files made on the spot for the wavetable tests, in a folder of their own that goes with
// the test.
namespace wtfiles
{
enum class Kind { wav, aiff, flac };

struct Folder
{
    juce::File dir = juce::File::getSpecialLocation (juce::File::tempDirectory)
                         .getNonexistentChildFile ("tavrel-wavetables", "", false);
    Folder() { dir.createDirectory(); }
    ~Folder() { dir.deleteRecursively(); }
    juce::File operator[] (const juce::String& name) const { return dir.getChildFile (name); }
};

// Writes `channels` channels (the same samples in each unless perChannel says otherwise) through
// JUCE's own writers.
inline bool write (const juce::File& file, const std::vector<float>& samples, Kind kind = Kind::wav, int bits = 32,
                   int channels = 1, double sampleRate = 44100.0,
                   const std::function<float (int channel, float sample)>& perChannel = {})
{
    std::unique_ptr<juce::AudioFormat> format;
    switch (kind)
    {
        case Kind::wav: format = std::make_unique<juce::WavAudioFormat>(); break;
        case Kind::aiff: format = std::make_unique<juce::AiffAudioFormat>(); break;
        case Kind::flac:
           #if JUCE_USE_FLAC
            format = std::make_unique<juce::FlacAudioFormat>();
           #endif
            break;
    }
    if (format == nullptr)
        return false;
    file.deleteFile();
    auto stream = file.createOutputStream();
    if (stream == nullptr)
        return false;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format->createWriterFor (stream.get(), sampleRate, (unsigned) channels, bits, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release(); // the writer owns it now

    juce::AudioBuffer<float> buffer (channels, (int) samples.size());
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < (int) samples.size(); ++i)
            buffer.setSample (c, i, perChannel ? perChannel (c, samples[(size_t) i]) : samples[(size_t) i]);
    return writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

// Where a WAV file's samples start (just after its "data" chunk header).
inline size_t dataOffset (const juce::MemoryBlock& bytes)
{
    const auto* d = static_cast<const char*> (bytes.getData());
    for (size_t i = 12; i + 8 <= bytes.getSize(); ++i)
        if (std::memcmp (d + i, "data", 4) == 0)
            return i + 8;
    return 0;
}

// JUCE writes 32-bit WAV as float: this turns a mono 32-bit float WAV written by write() into the
// same samples as 32-bit integers.
inline void floatWavToInt32 (const juce::File& wav)
{
    juce::MemoryBlock bytes;
    wav.loadFileAsData (bytes);
    auto* d = static_cast<juce::uint8*> (bytes.getData());
    for (size_t i = 12; i + 10 <= bytes.getSize(); ++i)
        if (std::memcmp (d + i, "fmt ", 4) == 0)
        {
            d[i + 8] = 1; // WAVE_FORMAT_PCM
            d[i + 9] = 0;
            break;
        }
    for (size_t i = dataOffset (bytes); i + 4 <= bytes.getSize(); i += 4)
    {
        float v;
        std::memcpy (&v, d + i, 4);
        const auto q = (juce::int32) std::lround (juce::jlimit (-1.0, 1.0 - 1.0 / 2147483648.0, (double) v) * 2147483647.0);
        const auto u = (juce::uint32) q;
        for (int b = 0; b < 4; ++b)
            d[i + (size_t) b] = (juce::uint8) (u >> (8 * b));
    }
    wav.replaceWithData (bytes.getData(), bytes.getSize());
}

// Overwrites sample `index` of a mono 32-bit float WAV.
inline void setFloatSample (const juce::File& wav, int index, float value)
{
    juce::MemoryBlock bytes;
    wav.loadFileAsData (bytes);
    std::memcpy (static_cast<char*> (bytes.getData()) + dataOffset (bytes) + 4 * (size_t) index, &value, 4);
    wav.replaceWithData (bytes.getData(), bytes.getSize());
}

// Appends a `clm ` chunk saying "<!>frameSize" to a WAV file, as wavetable editors write it;
// `withNul` keeps the zero byte a C string ends in inside the chunk, as some writers do.
inline void addClmChunk (const juce::File& wav, int frameSize, bool withNul = false)
{
    juce::MemoryBlock data;
    wav.loadFileAsData (data);
    juce::String text = "<!>" + juce::String (frameSize) + " 10000000 wavetable (test)";
    juce::MemoryOutputStream out;
    out.write (data.getData(), data.getSize());
    out.write ("clm ", 4);
    const auto length = text.getNumBytesAsUTF8() + (withNul ? 1 : 0);
    out.writeInt ((int) length);
    out.write (text.toRawUTF8(), length); // toRawUTF8 ends in the zero
    if ((length & 1) != 0)
        out.writeByte (0);
    auto bytes = out.getMemoryBlock();
    const auto riffSize = (juce::uint32) (bytes.getSize() - 8);
    for (int b = 0; b < 4; ++b)
        static_cast<juce::uint8*> (bytes.getData())[4 + b] = (juce::uint8) (riffSize >> (8 * b));
    wav.replaceWithData (bytes.getData(), bytes.getSize());
}

// `cycles` periods of sum over (harmonic, amplitude) of amplitude * sin(harmonic * x), `period`
// samples each.
inline std::vector<float> harmonics (std::initializer_list<std::pair<int, double>> partials, double period, int length)
{
    std::vector<float> x ((size_t) length);
    for (int i = 0; i < length; ++i)
    {
        double v = 0.0;
        for (const auto& [n, a] : partials)
            v += a * std::sin (2.0 * juce::MathConstants<double>::pi * n * i / period);
        x[(size_t) i] = (float) v;
    }
    return x;
}

inline std::vector<float> concat (std::vector<float> a, const std::vector<float>& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}
} // namespace wtfiles
