// libFuzzer target for the wavetable file reader. Every input is read as an audio file, as a
// user's dropped file would be; a file it accepts must come back as 1 to 256 whole frames of
// finite samples that build into a table. ASan catches the rest.
//
// With TAVREL_FUZZ_SEEDS=<dir> set, initialisation first writes a few valid files there: WAV in
// each sample format, with and without a `clm ` chunk, AIFF and FLAC, and a clip.

#include "engine/WavetableFile.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{
void writeSeed (const juce::File& folder, const char* name, juce::AudioFormat& format, int bits, int channels, int length,
                double period, int clm = 0)
{
    const auto file = folder.getChildFile (name);
    file.deleteFile();
    {
        auto stream = file.createOutputStream();
        if (stream == nullptr)
            return;
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), 44100.0, (unsigned) channels, bits, {}, 0));
        if (writer == nullptr)
            return;
        stream.release();
        juce::AudioBuffer<float> b (channels, length);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < length; ++i)
                b.setSample (c, i, (float) (0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * i / period)));
        writer->writeFromAudioSampleBuffer (b, 0, length);
    }
    if (clm > 0)
    {
        juce::MemoryBlock data;
        file.loadFileAsData (data);
        const juce::String text = "<!>" + juce::String (clm) + " 10000000 wavetable";
        juce::MemoryOutputStream out;
        out.write (data.getData(), data.getSize());
        out.write ("clm ", 4);
        out.writeInt ((int) text.getNumBytesAsUTF8());
        out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
        auto bytes = out.getMemoryBlock();
        const auto riff = (juce::uint32) (bytes.getSize() - 8);
        for (int i = 0; i < 4; ++i)
            static_cast<juce::uint8*> (bytes.getData())[4 + i] = (juce::uint8) (riff >> (8 * i));
        file.replaceWithData (bytes.getData(), bytes.getSize());
    }
}

void writeSeeds (const char* dir)
{
    const juce::File folder (dir);
    folder.createDirectory();
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    writeSeed (folder, "cycle16.wav", wav, 16, 1, 600, 600.0);
    writeSeed (folder, "frames24.wav", wav, 24, 2, 4096, 2048.0);
    writeSeed (folder, "float.wav", wav, 32, 1, 2048, 2048.0);
    writeSeed (folder, "clm.wav", wav, 16, 1, 512, 128.0, 128);
    writeSeed (folder, "clip.wav", wav, 16, 1, 6000, 100.0);
    writeSeed (folder, "cycle.aiff", aiff, 16, 1, 1000, 1000.0);
   #if JUCE_USE_FLAC
    juce::FlacAudioFormat flac;
    writeSeed (folder, "cycle.flac", flac, 16, 1, 1500, 1500.0);
   #endif
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    if (const char* dir = std::getenv ("TAVREL_FUZZ_SEEDS"))
        writeSeeds (dir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    wavetablefile::Loaded loaded;
    if (wavetablefile::readBytes (data, size, "fuzz.wav", loaded).failed())
        return 0;

    if (loaded.numFrames < 1 || loaded.numFrames > 256 || loaded.frames.size() != (size_t) loaded.numFrames * 2048)
    {
        std::fprintf (stderr, "accepted file with %d frames, %zu samples\n", loaded.numFrames, loaded.frames.size());
        std::abort();
    }
    for (const float v : loaded.frames)
        if (! std::isfinite (v))
        {
            std::fprintf (stderr, "accepted file with a non-finite frame sample\n");
            std::abort();
        }
    if (wt::UserTable::build (std::move (loaded.frames)) == nullptr)
    {
        std::fprintf (stderr, "accepted frames that build no table\n");
        std::abort();
    }
    return 0;
}
