#include <benchmark/benchmark.h>

#include "BenchSupport.h"

#include "engine/PluginProcessor.h"
#include "presets/FactoryPresets.h"
#include "presets/PresetApply.h"

#include <cstdlib>

// The whole block cycle (voices and master chain) as real-time factors, and what building a
// processor costs. The "rt_factor" counter is seconds of audio rendered per second of CPU time
// (Google Benchmark divides rate counters by the CPU time of the loop), which keeps it meaningful
// on a machine shared with other work.

namespace
{

// Holds `notes` keys and measures processBlock afterwards, with `events` as every block's MIDI
// (empty for a steady chord).
void runBlocks (benchmark::State& state, TavrelSynthProcessor& proc, double sampleRate, int blockSize,
                std::initializer_list<int> notes, const juce::MidiBuffer& events = {})
{
    proc.prepareToPlay (sampleRate, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (int n : notes)
        midi.addEvent (juce::MidiMessage::noteOn (1, n, 0.8f), 0);
    proc.processBlock (buffer, midi);
    midi.clear();
    for (int i = 0; i < 20; ++i) // past the attack, effects filled
        proc.processBlock (buffer, midi);

    midi = events; // allocated here, outside the measured loop; processBlock leaves it as it is
    for (auto _ : state)
    {
        proc.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    state.counters["rt_factor"] =
        benchmark::Counter ((double) state.iterations() * blockSize / sampleRate, benchmark::Counter::kIsRate);
    state.counters["voices"] = proc.getNumActiveVoices();
}

void BM_BlockCycleWorstCase (benchmark::State& state)
{
    ensureJuce();
    TavrelSynthProcessor proc;
    setWorstCasePatch (proc);
    // Every block also carries what a played part sends: a bend, a mod-wheel move and one key
    // struck again, spread over the block so that the synthesiser renders it in pieces.
    const int block = (int) state.range (1);
    juce::MidiBuffer events;
    events.addEvent (juce::MidiMessage::pitchWheel (1, 9000), block / 5);
    events.addEvent (juce::MidiMessage::controllerEvent (1, 1, 64), block * 2 / 5);
    events.addEvent (juce::MidiMessage::noteOff (1, 76), block * 3 / 5);
    events.addEvent (juce::MidiMessage::noteOn (1, 76, 0.8f), block * 4 / 5);
    runBlocks (state, proc, (double) state.range (0), block, { 36, 48, 55, 60, 64, 67, 71, 76 }, events);
}
BENCHMARK (BM_BlockCycleWorstCase)->ArgNames ({ "rate", "block" })
    ->Args ({ 48000, 512 })->Args ({ 48000, 64 })->Args ({ 96000, 512 })->Unit (benchmark::kMicrosecond);

// The worst-case patch with as many keys held as the sound's voice count allows (the argument),
// all sounding, 48 kHz, blocks of 512.
void BM_BlockCycleWorstCaseVoices (benchmark::State& state)
{
    ensureJuce();
    TavrelSynthProcessor proc;
    setWorstCasePatch (proc);
    const int voices = (int) state.range (0);
    auto sound = proc.getSoundSettings();
    sound.voices = voices;
    proc.setSoundSettings (sound);
    proc.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    for (int k = 0; k < voices; ++k)
        midi.addEvent (juce::MidiMessage::noteOn (1, 36 + 2 * k, 0.8f), 0);
    proc.processBlock (buffer, midi);
    midi.clear();
    for (int i = 0; i < 20; ++i)
        proc.processBlock (buffer, midi);
    for (auto _ : state)
    {
        proc.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    state.counters["rt_factor"] = benchmark::Counter ((double) state.iterations() * 512 / 48000.0, benchmark::Counter::kIsRate);
    state.counters["voices"] = proc.getNumActiveVoices();
}
BENCHMARK (BM_BlockCycleWorstCaseVoices)->ArgName ("voices")->Arg (8)->Arg (16)->Arg (32)->Unit (benchmark::kMicrosecond);

// A four-note chord on a factory preset; the argument is the preset's index.
void BM_BlockCyclePreset (benchmark::State& state)
{
    ensureJuce();
    const auto index = (int) state.range (0);
    if (index >= (int) factoryPresets().size())
    {
        state.SkipWithError ("no such preset in this build");
        return;
    }
    TavrelSynthProcessor proc;
    applyPreset (proc, index);
    // A mono preset plays the chord on its one voice (the newest key), so its figure is not a
    // four-voice figure; the label says so and the "voices" counter shows the voices sounding.
    const bool mono = proc.apvts.getRawParameterValue ("mono")->load() > 0.5f;
    state.SetLabel ((juce::String (factoryPresets()[(size_t) index].name) + (mono ? " (mono: 1 voice)" : " (4 voices)")).toStdString());
    runBlocks (state, proc, 48000.0, 512, { 48, 55, 60, 64 });
}
BENCHMARK (BM_BlockCyclePreset)->Arg (0)->Arg (17)->Arg (45)->Arg (80)->Arg (110)->Arg (140)->Unit (benchmark::kMicrosecond);

// Further instances in a process that already holds the wavetable bank.
void BM_ProcessorConstruction (benchmark::State& state)
{
    ensureJuce();
    { TavrelSynthProcessor warm; }
    for (auto _ : state)
    {
        TavrelSynthProcessor proc;
        benchmark::DoNotOptimize (&proc);
    }
}
BENCHMARK (BM_ProcessorConstruction)->Unit (benchmark::kMillisecond);

// The first instance of a process pays for the wavetable bank too. Measured in a fresh child
// process running only BM_FirstProcessorInChild, which this process reads back.
constexpr const char* childFlag = "TAVREL_BENCH_FIRST_INSTANCE_CHILD";

void BM_ProcessorConstructionFirstInProcess (benchmark::State& state)
{
    ensureJuce();
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    setenv (childFlag, "1", 1);
    for (auto _ : state)
    {
        juce::ChildProcess child;
        if (! child.start (juce::StringArray { self.getFullPathName(), "--benchmark_filter=BM_FirstProcessorInChild",
                                               "--benchmark_format=json" }, juce::ChildProcess::wantStdOut))
        {
            state.SkipWithError ("cannot start a child process");
            break;
        }
        const auto json = juce::JSON::parse (child.readAllProcessOutput());
        const auto runs = json["benchmarks"];
        if (! runs.isArray() || runs.size() == 0)
        {
            state.SkipWithError ("the child reported nothing");
            break;
        }
        state.SetIterationTime ((double) runs[0]["real_time"] / 1000.0); // the child reports ms
    }
    unsetenv (childFlag);
}
BENCHMARK (BM_ProcessorConstructionFirstInProcess)->UseManualTime()->Iterations (5)->Unit (benchmark::kMillisecond);

void BM_FirstProcessorInChild (benchmark::State& state)
{
    ensureJuce();
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        auto proc = std::make_unique<TavrelSynthProcessor>();
        state.SetIterationTime (std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());
        benchmark::DoNotOptimize (proc.get());
    }
}

// Registered only inside the child, so a normal run does not show it.
const bool childRegistered = []
{
    if (std::getenv (childFlag) != nullptr)
        benchmark::RegisterBenchmark ("BM_FirstProcessorInChild", BM_FirstProcessorInChild)
            ->UseManualTime()->Iterations (1)->Unit (benchmark::kMillisecond);
    return true;
}();
} // namespace
