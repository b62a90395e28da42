#include <benchmark/benchmark.h>

#include "BenchSupport.h"

#include <juce_events/juce_events.h>

#include "dsp/TavrelSound.h"
#include "dsp/TavrelVoice.h"
#include "engine/PluginProcessor.h"

namespace
{
constexpr double kSr = 48000.0;
constexpr int kBlock = 512;


// Counters shared by every voice benchmark: seconds of audio rendered per second of CPU.
void reportRealTime (benchmark::State& state, int samplesPerIteration)
{
    const double audioSeconds = (double) state.iterations() * samplesPerIteration / kSr;
    state.counters["rt_factor"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
    state.counters["s_per_sample"] =
        benchmark::Counter ((double) state.iterations() * samplesPerIteration,
                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

// One voice, both oscillators, no warp, by unison count: the oscillator loop's cost per sample.
static void BM_VoicePerSample (benchmark::State& state)
{
    ensureJuce();
    TavrelSynthProcessor proc;
    setParam (proc, "o2_level", 80.0f);
    setParam (proc, "uni_n", (float) state.range (0));
    setParam (proc, "a_sus", 100.0f);

    juce::Synthesiser synth;
    synth.addSound (new TavrelSound());
    auto* voice = new TavrelVoice (proc.params);
    voice->prepareVoice (kSr, kBlock);
    synth.addVoice (voice);
    synth.setCurrentPlaybackSampleRate (kSr);
    synth.noteOn (1, 57, 0.8f);

    juce::AudioBuffer<float> buffer (2, kBlock);
    for (auto _ : state)
    {
        buffer.clear();
        voice->renderNextBlock (buffer, 0, kBlock);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    reportRealTime (state, kBlock);
}
BENCHMARK (BM_VoicePerSample)->Arg (1)->Arg (4)->Arg (7);

// The heaviest sound the parameters allow, eight sounding voices through the processor's whole
// block cycle (including the master chain) at 48 kHz in 512-sample blocks.
static void BM_WorstCaseEightVoices (benchmark::State& state)
{
    ensureJuce();
    TavrelSynthProcessor proc;
    proc.prepareToPlay (kSr, kBlock);

    setWorstCaseVoicePatch (proc);

    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::MidiBuffer midi;
    for (int note : { 36, 43, 48, 55, 60, 64, 67, 72 })
        midi.addEvent (juce::MidiMessage::noteOn (1, note, 0.9f), 0);
    proc.processBlock (buffer, midi);
    midi.clear();

    for (auto _ : state)
    {
        proc.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    reportRealTime (state, kBlock);
}
BENCHMARK (BM_WorstCaseEightVoices)->MinTime (2.0);
