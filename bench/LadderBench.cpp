#include <benchmark/benchmark.h>

#include "dsp/StereoLadder.h"

// The voice filter alone: JUCE's ladder against the voice's stereo ladder, driven resonant
// "LP 24" on stereo noise in 32-sample chunks with the cutoff moving every chunk, as in a voice.
// "rt_factor" is seconds of one voice's audio per second of CPU.

namespace
{
constexpr double kSr = 48000.0;
constexpr int kChunk = 32, kBlock = 512;

template <typename Process>
void runLadder (benchmark::State& state, Process&& process)
{
    juce::AudioBuffer<float> noise (2, kBlock), work (2, kBlock);
    juce::Random rng (3);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < kBlock; ++i)
            noise.setSample (c, i, 2.0f * rng.nextFloat() - 1.0f);

    juce::ScopedNoDenormals noDenormals;
    int chunkCount = 0;
    for (auto _ : state)
    {
        work.makeCopyOf (noise, true);
        for (int start = 0; start < kBlock; start += kChunk, ++chunkCount)
        {
            const float hz = 3000.0f * (1.0f + 0.5f * (float) ((chunkCount % 64) - 32) / 32.0f);
            process (work.getWritePointer (0, start), work.getWritePointer (1, start), hz);
        }
        benchmark::DoNotOptimize (work.getReadPointer (0)[kBlock - 1]);
    }
    state.counters["rt_factor"] = benchmark::Counter ((double) state.iterations() * kBlock / kSr, benchmark::Counter::kIsRate);
}
} // namespace

static void BM_LadderJuce (benchmark::State& state)
{
    juce::dsp::LadderFilter<float> f;
    f.prepare ({ kSr, (juce::uint32) kBlock, 2 });
    f.setMode (juce::dsp::LadderFilterMode::LPF24);
    f.setResonance (0.76f);
    f.setDrive (10.0f);
    runLadder (state, [&] (float* l, float* r, float hz)
    {
        f.setCutoffFrequencyHz (hz);
        float* channels[] = { l, r };
        juce::dsp::AudioBlock<float> block (channels, 2, (size_t) kChunk);
        f.process (juce::dsp::ProcessContextReplacing<float> (block));
    });
}
BENCHMARK (BM_LadderJuce);

static void BM_LadderStereo (benchmark::State& state)
{
    StereoLadder f;
    f.prepare (kSr);
    f.setMode (juce::dsp::LadderFilterMode::LPF24);
    f.setResonance (0.76f);
    f.setDrive (10.0f);
    runLadder (state, [&] (float* l, float* r, float hz)
    {
        f.setCutoffFrequencyHz (hz);
        f.process (l, r, kChunk);
    });
}
BENCHMARK (BM_LadderStereo);
