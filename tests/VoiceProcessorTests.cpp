#include <gtest/gtest.h>

#include "TestHelpers.h"
#include "engine/ParameterTable.h"

#include <limits>

// The voice inside the real processor: the block cycle, its voice allocation, mono switching
// and output buses all reach the voice as they should.
namespace
{
double pitch (const juce::AudioBuffer<float>& out, double from, double to)
{
    return testutil::zeroCrossingHz (out.getReadPointer (0) + (int) (from * 48000), (int) ((to - from) * 48000), 48000.0);
}
} // namespace

TEST (VoiceInProcessor, PlaysTheNoteOnStereoAndMonoBuses)
{
    for (int channels : { 2, 1 })
    {
        testutil::ProcessorRig run (channels);
        run.noteOn (100, 69);
        const auto out = run.render (24000);
        ASSERT_TRUE (testutil::allFinite (out));
        EXPECT_NEAR (testutil::semitonesBetween (pitch (out, 0.05, 0.5), 440.0), 0.0, 0.01) << channels << " channels";
        EXPECT_TRUE (loadRelaxed (run.proc.params.livePosWritten));
    }
}

TEST (VoiceInProcessor, MonoModeGlidesFromKeyToKey)
{
    testutil::ProcessorRig run;
    run.set ("mono", 1.0f);
    run.set ("glide", 100.0f);
    run.proc.params.lastNoteHz = 220.0f; // as if note 57 had been played before
    run.noteOn (0, 57);
    run.noteOn (12000, 69);
    const auto out = run.render (48000);
    EXPECT_EQ (run.proc.getNumVoices(), 1);
    // Before the second key: the first note. 100 ms after it: 63 % of the way up an octave.
    EXPECT_NEAR (testutil::semitonesBetween (pitch (out, 0.1, 0.24), 220.0), 0.0, 0.02);
    EXPECT_NEAR (testutil::semitonesBetween (pitch (out, 0.344, 0.356), 220.0), 12.0 * (1.0 - std::exp (-1.0)), 0.3);
    EXPECT_NEAR (testutil::semitonesBetween (pitch (out, 0.9, 1.0), 220.0), 12.0, 0.05);
}

// Every change of sample rate makes the synthesiser stop all voices, idle ones too, and the first
// prepareToPlay is always one. A chord on the very first sample afterwards must still start
// fresh (spread unison phases, its own velocity): it sounds exactly as it does one block later.
TEST (VoiceInProcessor, FirstChordAfterPrepareStartsFresh)
{
    auto play = [] (int silentBlocks)
    {
        TavrelSynthProcessor proc;
        proc.setRandomSeed (11);
        proc.prepareToPlay (48000.0, 512);
        for (auto [id, value] : { std::pair { "uni_n", 7.0f }, std::pair { "vel_amp", 100.0f } })
            proc.apvts.getRawParameterValue (id)->store (value);

        juce::AudioBuffer<float> block (2, 512), out (2, 512 * 8);
        juce::MidiBuffer midi;
        for (int b = 0; b < silentBlocks + 8; ++b)
        {
            midi.clear();
            if (b == silentBlocks)
                for (int note : { 48, 55, 63 })
                    midi.addEvent (juce::MidiMessage::noteOn (1, note, 0.1f), 0);
            proc.processBlock (block, midi);
            if (b >= silentBlocks)
                for (int c = 0; c < 2; ++c)
                    out.copyFrom (c, (b - silentBlocks) * 512, block, c, 0, 512);
        }
        return out;
    };

    const auto first = play (0), later = play (1);
    const double level = testutil::rms (later.getReadPointer (0), later.getNumSamples());
    ASSERT_GT (level, 0.001);
    for (int c = 0; c < 2; ++c)
    {
        float worst = 0.0f;
        for (int i = 0; i < first.getNumSamples(); ++i)
            worst = std::max (worst, std::abs (first.getSample (c, i) - later.getSample (c, i)));
        EXPECT_EQ (worst, 0.0f) << "channel " << c << ", level " << level;
    }
}

// A NaN in any parameter's raw value is read as that parameter's default: the render matches
// the one with the default in place, sample for sample. Two patches give every parameter a say:
// one with both LFOs free, one with both synced; both route the LFOs and run every effect.
TEST (VoiceInProcessor, NaNParametersPlayTheirDefaults)
{
    const std::vector<std::pair<const char*, float>> base {
        { "o2_level", 60.0f }, { "uni_n", 3.0f },   { "sub", 30.0f },    { "noise", 10.0f },  { "o1_warpm", 2.0f },
        { "o1_warp", 40.0f },  { "o2_warpm", 3.0f }, { "o2_warp", 30.0f }, { "md_lp", 50.0f },  { "md_lc", 40.0f },
        { "md_ep", 30.0f },    { "md_ec", 30.0f },  { "mm0_src", 3.0f },  { "mm0_dst", 9.0f }, { "mm0_amt", 70.0f },
        { "mm1_src", 3.0f },   { "mm1_dst", 2.0f }, { "mm1_amt", 50.0f }, { "grit", 20.0f },   { "cho", 30.0f },
        { "width", 40.0f },    { "dly_mix", 30.0f }, { "rev_mix", 25.0f }, { "glide", 40.0f },  { "vel_cut", 40.0f },
        { "f_key", 50.0f },    { "m_sus", 40.0f },  { "f_cut", 3000.0f }, { "lfo_shape", 2.0f }, { "lfo2_shape", 1.0f },
    };
    auto render = [&] (bool synced, const juce::String& id, float value)
    {
        TavrelSynthProcessor proc;
        proc.setRandomSeed (3);
        proc.prepareToPlay (48000.0, 256);
        for (auto [name, v] : base)
            proc.apvts.getRawParameterValue (name)->store (v);
        proc.apvts.getRawParameterValue ("lfo_sync")->store (synced ? 1.0f : 0.0f);
        proc.apvts.getRawParameterValue ("lfo2_sync")->store (synced ? 1.0f : 0.0f);
        proc.apvts.getRawParameterValue (id)->store (value);

        std::vector<float> out;
        juce::AudioBuffer<float> block (2, 256);
        juce::MidiBuffer midi;
        for (int b = 0; b < 40; ++b)
        {
            midi.clear();
            if (b == 0)
                for (int note : { 45, 57, 64 })
                    midi.addEvent (juce::MidiMessage::noteOn (1, note, 0.7f), 10);
            if (b == 30)
                midi.addEvent (juce::MidiMessage::allNotesOff (1), 0);
            proc.processBlock (block, midi);
            for (int c = 0; c < 2; ++c)
                out.insert (out.end(), block.getReadPointer (c), block.getReadPointer (c) + 256);
        }
        return out;
    };

    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (bool synced : { false, true })
        for (const auto& spec : paramtable::all())
        {
            const auto withDefault = render (synced, spec.id, spec.defaultValue);
            EXPECT_TRUE (render (synced, spec.id, nan) == withDefault) << spec.id << (synced ? ", LFOs synced" : ", LFOs free");
        }
}

// An oscillator that is switched off or too quiet to hear is skipped, but the display still reads
// its live position: it must show where the oscillator is set, not where it last played.
TEST (VoiceInProcessor, ASilentOscillatorPublishesItsSelectedPosition)
{
    struct Case { const char* name; float on, level; };
    for (const auto& c : { Case { "switched off", 0.0f, 80.0f }, Case { "level 0", 1.0f, 0.0f } })
    {
        testutil::ProcessorRig run;
        run.set ("o2_on", 1.0f);
        run.set ("o2_level", 80.0f);
        run.set ("o2_pos", 90.0f);
        run.noteOn (0, 60);
        run.render (2048);
        EXPECT_NEAR (loadRelaxed (run.proc.params.livePos[1]), 0.9f, 1e-6f) << c.name << ": playing";

        run.set ("o2_on", c.on);
        run.set ("o2_level", c.level);
        run.set ("o2_pos", 40.0f);
        run.render (2048);
        ASSERT_GT (run.proc.getNumActiveVoices(), 0);
        EXPECT_NEAR (loadRelaxed (run.proc.params.livePos[1]), 0.4f, 1e-6f) << c.name;
    }
}
