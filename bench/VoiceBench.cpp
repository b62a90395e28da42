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


void set (TavrelSynthProcessor& p, const char* id, float v) { p.apvts.getRawParameterValue (id)->store (v); }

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
    set (proc, "o2_level", 80.0f);
    set (proc, "uni_n", (float) state.range (0));
    set (proc, "a_sus", 100.0f);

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

    for (const char* osc : { "o1_", "o2_" })
    {
        const juce::String p (osc);
        set (proc, (p + "on").toRawUTF8(), 1.0f);
        set (proc, (p + "level").toRawUTF8(), 100.0f);
        set (proc, (p + "pos").toRawUTF8(), 47.0f);
        set (proc, (p + "warp").toRawUTF8(), 60.0f);
    }
    set (proc, "o1_warpm", 1.0f); // Sync: a floor per sample
    set (proc, "o2_warpm", 3.0f); // Mirror
    set (proc, "uni_n", 7.0f);
    set (proc, "uni_det", 30.0f);
    set (proc, "uni_w", 100.0f);
    set (proc, "sub", 100.0f);
    set (proc, "noise", 100.0f);
    set (proc, "f_type", 1.0f); // LP 24
    set (proc, "f_drive", 100.0f);
    set (proc, "f_res", 80.0f);
    set (proc, "f_cut", 3000.0f);
    set (proc, "a_sus", 100.0f);
    // Every matrix slot busy, moving positions, pitch, warp and cutoff each chunk.
    const float routes[6][3] = { { 2, 1, 40 }, { 3, 2, 40 }, { 1, 5, 50 }, { 2, 3, 5 }, { 3, 10, 30 }, { 7, 11, 30 } };
    for (int k = 0; k < 6; ++k)
    {
        const juce::String p = "mm" + juce::String (k) + "_";
        set (proc, (p + "src").toRawUTF8(), routes[k][0]);
        set (proc, (p + "dst").toRawUTF8(), routes[k][1]);
        set (proc, (p + "amt").toRawUTF8(), routes[k][2]);
    }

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
