#include <gtest/gtest.h>

#include "TestHelpers.h"

// The voice inside the real processor: the block cycle, its voice allocation, mono switching
// and output buses all reach the voice as they should.
namespace
{
struct ProcessorRun
{
    explicit ProcessorRun (int channels)
    {
        proc.setPlayConfigDetails (0, channels, 48000.0, 512);
        proc.prepareToPlay (48000.0, 512);
        set ("o1_pos", 0.0f); // a sine
        set ("vel_amp", 0.0f);
        set ("a_atk", 0.5f);
        set ("a_sus", 100.0f);
        set ("a_rel", 5.0f);
        set ("f_res", 0.0f);
        out.setSize (channels, 48000);
        out.clear();
    }

    void set (const char* id, float v) { proc.apvts.getRawParameterValue (id)->store (v); }

    // Renders [from, to) samples in 512-sample blocks; notes are (sample, note, on) events.
    void render (int from, int to, std::vector<std::tuple<int, int, bool>> events = {})
    {
        juce::AudioBuffer<float> block (out.getNumChannels(), 512);
        for (int pos = from; pos < to; pos += 512)
        {
            const int n = std::min (512, to - pos);
            juce::MidiBuffer midi;
            for (auto [at, note, on] : events)
                if (at >= pos && at < pos + n)
                    midi.addEvent (on ? juce::MidiMessage::noteOn (1, note, 1.0f) : juce::MidiMessage::noteOff (1, note),
                                   at - pos);
            block.setSize (out.getNumChannels(), n, false, false, true);
            proc.processBlock (block, midi);
            for (int c = 0; c < out.getNumChannels(); ++c)
                out.copyFrom (c, pos, block, c, 0, n);
        }
    }

    double pitch (double from, double to) const
    {
        return testutil::zeroCrossingHz (out.getReadPointer (0) + (int) (from * 48000), (int) ((to - from) * 48000), 48000.0);
    }

    TavrelSynthProcessor proc;
    juce::AudioBuffer<float> out;
};
} // namespace

TEST (VoiceInProcessor, PlaysTheNoteOnStereoAndMonoBuses)
{
    for (int channels : { 2, 1 })
    {
        ProcessorRun run (channels);
        run.render (0, 24000, { { 100, 69, true } });
        ASSERT_TRUE (testutil::allFinite (run.out));
        EXPECT_NEAR (testutil::semitonesBetween (run.pitch (0.05, 0.5), 440.0), 0.0, 0.01) << channels << " channels";
        EXPECT_TRUE (loadRelaxed (run.proc.params.livePosWritten));
    }
}

TEST (VoiceInProcessor, MonoModeGlidesFromKeyToKey)
{
    ProcessorRun run (2);
    run.set ("mono", 1.0f);
    run.set ("glide", 100.0f);
    run.proc.params.lastNoteHz = 220.0f; // as if note 57 had been played before
    run.render (0, 48000, { { 0, 57, true }, { 12000, 69, true } });
    EXPECT_EQ (run.proc.getNumVoices(), 1);
    // Before the second key: the first note. 100 ms after it: 63 % of the way up an octave.
    EXPECT_NEAR (testutil::semitonesBetween (run.pitch (0.1, 0.24), 220.0), 0.0, 0.02);
    EXPECT_NEAR (testutil::semitonesBetween (run.pitch (0.344, 0.356), 220.0), 12.0 * (1.0 - std::exp (-1.0)), 0.3);
    EXPECT_NEAR (testutil::semitonesBetween (run.pitch (0.9, 1.0), 220.0), 12.0, 0.05);
}
