#include <benchmark/benchmark.h>

#include "RenderScore.h"

// Reading a MIDI file for the renderer: a tempo track with N tempo changes and a note track with N
// notes struck and never released, one tick apart; the worst case for JUCE's own steps after
// parsing (each event converted by walking every earlier tempo change, each note-on matched by
// walking ahead). "events" counts the file's events per second.
namespace
{
juce::MemoryBlock fileWith (int n)
{
    juce::MidiMessageSequence tempo, notes;
    for (int i = 0; i < n; ++i)
    {
        tempo.addEvent (juce::MidiMessage::tempoMetaEvent (500000 + i % 7), i);
        notes.addEvent (juce::MidiMessage::noteOn (1 + i % 16, i % 128, 0.5f), i);
    }
    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (30000);
    midi.addTrack (tempo);
    midi.addTrack (notes);
    juce::MemoryOutputStream out;
    midi.writeTo (out, 1);
    return out.getMemoryBlock();
}
} // namespace

// The renderer's reader (render::loadMidi).
static void BM_MidiFileRead (benchmark::State& state)
{
    const auto data = fileWith ((int) state.range (0));
    for (auto _ : state)
    {
        juce::MemoryInputStream in (data, false);
        render::Score score;
        const auto r = render::loadMidi (in, "bench.mid", 120.0, score);
        benchmark::DoNotOptimize (score.lengthSeconds);
        if (r.failed())
            state.SkipWithError ("the file was refused");
    }
    state.counters["events"] = benchmark::Counter ((double) state.iterations() * 2.0 * (double) state.range (0),
                                                   benchmark::Counter::kIsRate);
}
BENCHMARK (BM_MidiFileRead)->Arg (1000)->Arg (10000)->Arg (100000)->Unit (benchmark::kMillisecond);

// For comparison, the same file read the way the renderer read it before: JUCE's MidiFile with
// matched note-offs, its tick-to-seconds conversion and its track merge.
static void BM_MidiFileReadJuceSteps (benchmark::State& state)
{
    const auto data = fileWith ((int) state.range (0));
    for (auto _ : state)
    {
        juce::MemoryInputStream in (data, false);
        juce::MidiFile midi;
        midi.readFrom (in, true);
        midi.convertTimestampTicksToSeconds();
        juce::MidiMessageSequence events;
        for (int t = 0; t < midi.getNumTracks(); ++t)
            events.addSequence (*midi.getTrack (t), 0.0);
        events.updateMatchedPairs();
        benchmark::DoNotOptimize (events.getNumEvents());
    }
    state.counters["events"] = benchmark::Counter ((double) state.iterations() * 2.0 * (double) state.range (0),
                                                   benchmark::Counter::kIsRate);
}
BENCHMARK (BM_MidiFileReadJuceSteps)->Arg (1000)->Arg (10000)->Unit (benchmark::kMillisecond);
