#include <benchmark/benchmark.h>

#include "engine/MasterChain.h"

// The master chain with every effect on (grit, chorus, delay, reverb, width), one 512-sample
// stereo block at 48 kHz per iteration. "realtime" is seconds of audio per second of CPU: the
// goal is 200 or more.
static void BM_MasterChainAllEffects (benchmark::State& state)
{
    std::atomic<float> grit { 50 }, gain { -6 }, cho { 50 }, width { 60 }, dlyDiv { 3 }, dlyFb { 50 },
        dlyMix { 40 }, revSize { 70 }, revMix { 30 };
    MasterChain chain ({ &grit, &gain, &cho, &width, &dlyDiv, &dlyFb, &dlyMix, &revSize, &revMix });
    constexpr int block = 512;
    constexpr double sampleRate = 48000.0;
    chain.prepare (sampleRate, block);

    juce::AudioBuffer<float> input (2, block), buffer (2, block);
    juce::Random rng (7);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < block; ++i)
            input.setSample (c, i, 0.8f * (2.0f * rng.nextFloat() - 1.0f));

    juce::ScopedNoDenormals noDenormals;
    for (auto _ : state)
    {
        buffer.makeCopyOf (input, true);
        chain.process (buffer, block, 120.0f);
        benchmark::DoNotOptimize (buffer.getReadPointer (0)[block - 1]);
    }
    state.counters["realtime"] = benchmark::Counter (block / sampleRate, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK (BM_MasterChainAllEffects);
