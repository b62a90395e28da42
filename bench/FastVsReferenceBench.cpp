#include <benchmark/benchmark.h>

#include "BenchSupport.h"

#include <ctime>

// The worst-case patch with every effect on through two processors at once, one on the fast DSP
// paths and one on the reference paths they are checked against (JUCE's ladder filter, reverb
// and delay lines, and the unison copies read one by one, which was not today's reader), a block
// of each in turn. Each side's thread CPU time is summed separately, so that the
// ratio holds even on a busy machine. Counters: real-time factors of both and their ratio.

namespace
{
double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}
} // namespace

static void BM_WorstCaseFastVsReference (benchmark::State& state)
{
    ensureJuce();
    const double sampleRate = (double) state.range (0);
    const int blockSize = (int) state.range (1);
    TavrelSynthProcessor fast, reference;
    reference.useReferenceDsp (true);
    juce::AudioBuffer<float> buffer (2, blockSize);
    for (auto* p : { &fast, &reference })
    {
        setWorstCasePatch (*p);
        p->prepareToPlay (sampleRate, blockSize);
        juce::MidiBuffer midi;
        for (int n : { 36, 48, 55, 60, 64, 67, 71, 76 })
            midi.addEvent (juce::MidiMessage::noteOn (1, n, 0.8f), 0);
        p->processBlock (buffer, midi);
        midi.clear();
        for (int i = 0; i < 20; ++i)
            p->processBlock (buffer, midi);
    }

    juce::MidiBuffer none;
    double fastSeconds = 0.0, referenceSeconds = 0.0;
    for (auto _ : state)
    {
        double t0 = threadCpuSeconds();
        fast.processBlock (buffer, none);
        double t1 = threadCpuSeconds();
        fastSeconds += t1 - t0;
        reference.processBlock (buffer, none);
        referenceSeconds += threadCpuSeconds() - t1;
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    const double audio = (double) state.iterations() * blockSize / sampleRate;
    state.counters["rt_fast"] = audio / fastSeconds;
    state.counters["rt_reference"] = audio / referenceSeconds;
    state.counters["speedup"] = referenceSeconds / fastSeconds;
}
BENCHMARK (BM_WorstCaseFastVsReference)->ArgNames ({ "rate", "block" })
    ->Args ({ 48000, 512 })->Args ({ 48000, 64 })->Args ({ 96000, 512 })->Unit (benchmark::kMicrosecond);
