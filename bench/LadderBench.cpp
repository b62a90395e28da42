/*
 * Times the voice's resonant ladder filter three ways: JUCE's LadderFilter, one StereoLadder, and
 * several StereoLadders run through LadderGroup. All of them filter seeded stereo noise in
 * 32-sample chunks and retune the cutoff before each chunk. runLadder holds the loop shared by the
 * two single-filter cases, which pass a lambda that sets the cutoff and filters one chunk.
 * BM_LadderGroup has its own loop, since it gathers every voice's chunk pointers before one
 * grouped call, and it restores LadderGroup's width limit before it returns.
 */
#include <benchmark/benchmark.h>

#include "dsp/LadderGroup.h"
#include "dsp/StereoLadder.h"

#include <vector>

// The voice filter alone: JUCE's ladder against the voice's stereo ladder, driven resonant
// "LP 24" on stereo noise in 32-sample chunks with the cutoff moving every chunk, as in a voice.
// "rt_factor" is seconds of one voice's audio per second of CPU.

namespace
{
constexpr double kSr = 48000.0;
// kChunk must divide kBlock: the loops step by 32 up to 512, which is 16 chunks per iteration, and
// filter a full chunk from each start.
constexpr int kChunk = 32, kBlock = 512;

template <typename Process>
void runLadder (benchmark::State& state, Process&& process)
{
    juce::AudioBuffer<float> noise (2, kBlock), work (2, kBlock);
    juce::Random rng (3);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < kBlock; ++i)
            noise.setSample (c, i, 2.0f * rng.nextFloat() - 1.0f);

    // Flushes denormals for this scope, so a decaying resonant tail does not slow the filter.
    juce::ScopedNoDenormals noDenormals;
    // Carried across iterations, so the cutoff sweep continues instead of restarting with each
    // block.
    int chunkCount = 0;
    for (auto _ : state)
    {
        // Filtering happens in place, so the noise is restored each pass rather than refiltering
        // the previous pass's output.
        work.makeCopyOf (noise, true);
        for (int start = 0; start < kBlock; start += kChunk, ++chunkCount)
        {
            // Sweeps over 64 chunks: chunkCount % 64 = 0 gives 3000 × 0.5 = 1500 Hz, 32 gives 3000
            // Hz and 63 gives 4453.125 Hz.
            const float hz = 3000.0f * (1.0f + 0.5f * (float) ((chunkCount % 64) - 32) / 32.0f);
            process (work.getWritePointer (0, start), work.getWritePointer (1, start), hz);
        }
        benchmark::DoNotOptimize (work.getReadPointer (0)[kBlock - 1]);
    }
    // kIsRate divides by the loop's CPU time. For example, 1000 iterations of 512 samples at 48
    // kHz is about 10.67 s of audio.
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

// Several voices' ladders filtered together, as the synthesiser runs them: each voice its own
// settings and noise. "rt_factor" counts every voice's audio, so it compares directly with
// BM_LadderStereo. Arguments: voices, and the most ladders per pass (2: SSE2, 4: AVX2, 8: AVX-512,
// where the processor has them).
static void BM_LadderGroup (benchmark::State& state)
{
    const int voices = (int) state.range (0);
    const int width = (int) state.range (1);
    // limitWidth returns the width it could set. A different answer means the processor lacks this
    // path, so the limit goes back to 8 before skipping.
    if (LadderGroup::limitWidth (width) != width)
    {
        LadderGroup::limitWidth (8);
        state.SkipWithError ("this processor lacks the path");
        return;
    }
    std::vector<StereoLadder> ladders ((size_t) voices);
    std::vector<juce::AudioBuffer<float>> noise, work;
    juce::Random rng (3);
    for (int v = 0; v < voices; ++v)
    {
        auto& f = ladders[(size_t) v];
        f.prepare (kSr);
        f.setMode (juce::dsp::LadderFilterMode::LPF24);
        f.setResonance (0.76f);
        f.setDrive (10.0f - (float) v);
        noise.emplace_back (2, kBlock);
        work.emplace_back (2, kBlock);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < kBlock; ++i)
                noise.back().setSample (c, i, 2.0f * rng.nextFloat() - 1.0f);
    }

    juce::ScopedNoDenormals noDenormals;
    int chunkCount = 0;
    std::vector<StereoLadder*> group;
    for (auto& f : ladders)
        group.push_back (&f);
    std::vector<float*> left ((size_t) voices), right ((size_t) voices);
    for (auto _ : state)
    {
        for (int v = 0; v < voices; ++v)
            work[(size_t) v].makeCopyOf (noise[(size_t) v], true);
        for (int start = 0; start < kBlock; start += kChunk, ++chunkCount)
        {
            for (int v = 0; v < voices; ++v)
            {
                // The 7 × v offset puts each voice at another point of the sweep. At chunkCount 0,
                // voice 1 gets 3000 × (1 − 0.5 × 25/32) = 1828.125 Hz.
                const float hz = 3000.0f * (1.0f + 0.5f * (float) (((chunkCount + 7 * v) % 64) - 32) / 32.0f);
                ladders[(size_t) v].setCutoffFrequencyHz (hz);
                left[(size_t) v] = work[(size_t) v].getWritePointer (0, start);
                right[(size_t) v] = work[(size_t) v].getWritePointer (1, start);
            }
            // Filters this chunk for every voice in one call, using the pointer arrays filled just
            // above.
            LadderGroup::process (group.data(), left.data(), right.data(), voices, kChunk);
        }
        benchmark::DoNotOptimize (work[0].getReadPointer (0)[kBlock - 1]);
    }
    // The limit is static state that outlives this run, so it is returned to 8 for the benchmarks
    // after it.
    LadderGroup::limitWidth (8);
    state.SetLabel (width == 8 ? "AVX-512" : (width == 4 ? "AVX2" : "SSE2"));
    // Counts every voice's audio: eight voices add 8 × 512 samples per iteration.
    state.counters["rt_factor"] = benchmark::Counter ((double) state.iterations() * voices * kBlock / kSr,
                                                      benchmark::Counter::kIsRate);
}
BENCHMARK (BM_LadderGroup)->ArgNames ({ "voices", "width" })->Args ({ 1, 2 })->Args ({ 2, 2 })->Args ({ 8, 2 })
    ->Args ({ 4, 4 })->Args ({ 8, 4 })->Args ({ 8, 8 });
