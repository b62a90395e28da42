#include <benchmark/benchmark.h>

#include "engine/WavetableEncoding.h"
#include "engine/WavetableFile.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

// Importing a user wavetable, from the file's bytes in memory to a table ready to play (read,
// cut into frames, resampled where needed, band-limited): what a user waits for after dropping
// a file, on one core.
namespace
{
juce::MemoryBlock wavFile (int length, double period, int bits = 16)
{
    juce::MemoryBlock bytes;
    {
        auto* stream = new juce::MemoryOutputStream (bytes, false);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream, 44100.0, 1, bits, {}, 0));
        juce::AudioBuffer<float> b (1, length);
        for (int i = 0; i < length; ++i)
        {
            // A sine and a raw ramp: every harmonic present, so every band-limited level is built.
            const double cycle = i / period, x = 2.0 * juce::MathConstants<double>::pi * cycle;
            b.setSample (0, i, (float) (0.4 * std::sin (x) + 0.3 * (cycle - std::floor (cycle) - 0.5)));
        }
        writer->writeFromAudioSampleBuffer (b, 0, length);
    }
    return bytes;
}

void importFile (benchmark::State& state, const juce::MemoryBlock& file)
{
    for (auto _ : state)
    {
        wavetablefile::Loaded loaded;
        const auto r = wavetablefile::readBytes (file.getData(), file.getSize(), "bench.wav", loaded);
        auto table = wt::UserTable::build (std::move (loaded.frames));
        if (r.failed() || table == nullptr)
            state.SkipWithError ("import failed");
        benchmark::DoNotOptimize (table.get());
    }
}
} // namespace

// 256 frames of 2048 samples (the largest table a file can hold).
static void BM_UserTableImport256Frames (benchmark::State& state) { importFile (state, wavFile (256 * 2048, 2048.0)); }
BENCHMARK (BM_UserTableImport256Frames)->Unit (benchmark::kMillisecond);

// One single cycle of 600 samples (resampled to 2048).
static void BM_UserTableImportSingleCycle (benchmark::State& state) { importFile (state, wavFile (600, 600.0)); }
BENCHMARK (BM_UserTableImportSingleCycle)->Unit (benchmark::kMillisecond);

// A one-second clip cut into 256 cycles of its measured period.
static void BM_UserTableImportClip (benchmark::State& state) { importFile (state, wavFile (44100, 44100.0 / 110.0)); }
BENCHMARK (BM_UserTableImportClip)->Unit (benchmark::kMillisecond);

// Writing a 256-frame table into a saved state's text, and reading it back (a state load).
static void BM_UserTableEncode256Frames (benchmark::State& state)
{
    std::vector<float> frames (256 * 2048);
    for (size_t i = 0; i < frames.size(); ++i)
        frames[i] = (float) std::sin (i * 0.01);
    for (auto _ : state)
        benchmark::DoNotOptimize (wavetableencoding::encode (frames).length());
}
BENCHMARK (BM_UserTableEncode256Frames)->Unit (benchmark::kMillisecond);

static void BM_UserTableDecode256Frames (benchmark::State& state)
{
    std::vector<float> frames (256 * 2048), back;
    for (size_t i = 0; i < frames.size(); ++i)
        frames[i] = (float) std::sin (i * 0.01);
    const auto text = wavetableencoding::encode (frames);
    for (auto _ : state)
    {
        wavetableencoding::decode (text, back);
        benchmark::DoNotOptimize (back.data());
    }
}
BENCHMARK (BM_UserTableDecode256Frames)->Unit (benchmark::kMillisecond);
