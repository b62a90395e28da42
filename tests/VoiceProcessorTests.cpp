#include <gtest/gtest.h>

#include "TestHelpers.h"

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
