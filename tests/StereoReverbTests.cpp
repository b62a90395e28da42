/*
 * Checks StereoReverb against juce::Reverb by giving both the same parameters, sample rate and
 * input, then comparing their outputs. The first test runs one second per case through a cycling
 * set of block lengths, switches parameters once, and bounds the largest difference on either
 * channel. The second fills both reverbs, resets them, and requires identical samples afterwards.
 */
#include <gtest/gtest.h>

#include "engine/StereoReverb.h"

#include <cmath>
#include <vector>

// The master reverb must give JUCE's reverb's samples: stereo and mono, at the chain's sample
// rates, through parameter ramps, freezing, resets and odd block lengths.

namespace
{
struct Case
{
    double sampleRate;
    bool stereo;
    juce::Reverb::Parameters start, later; // "later" is set a third of the way in
};

// Builds a full parameter set in one call so that each case can state its start and later settings
// in a single line.
juce::Reverb::Parameters params (float room, float damp, float wet, float dry, float width, float freeze)
{
    juce::Reverb::Parameters p;
    p.roomSize = room;
    p.damping = damp;
    p.wetLevel = wet;
    p.dryLevel = dry;
    p.width = width;
    p.freezeMode = freeze;
    return p;
}
} // namespace

TEST (StereoReverb, GivesJuceReverbsSamples)
{
    const auto chain = params (0.7f, 0.35f, 0.255f, 1.0f, 1.0f, 0.0f); // the master chain's settings
    // The cases cover rates from 8 kHz to 192 kHz and both process paths, and freezeMode turns 0
    // to 1 in one case and 1 to 0 in another.
    const Case cases[] = {
        { 48000.0, true, chain, params (0.2f, 0.35f, 0.85f, 1.0f, 1.0f, 0.0f) },
        { 44100.0, true, params (1.0f, 0.0f, 0.5f, 0.5f, 0.3f, 0.0f), params (1.0f, 0.0f, 0.5f, 0.5f, 0.3f, 1.0f) }, // freezes
        { 96000.0, true, chain, params (0.5f, 1.0f, 0.1f, 1.0f, 0.0f, 0.0f) },
        { 8000.0, true, params (0.9f, 0.5f, 0.6f, 0.0f, 0.7f, 0.0f), chain },   // shortest lines
        { 192000.0, false, chain, params (0.0f, 0.2f, 0.9f, 0.3f, 1.0f, 0.0f) },
        { 48000.0, false, params (0.5f, 0.5f, 0.33f, 0.4f, 1.0f, 1.0f), chain }, // thaws
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.sampleRate << " Hz, " << (c.stereo ? "stereo" : "mono"));
        juce::Reverb reference;
        StereoReverb fast;
        reference.setParameters (c.start);
        reference.setSampleRate (c.sampleRate);
        fast.setParameters (c.start);
        fast.setSampleRate (c.sampleRate);

        const int total = (int) c.sampleRate; // long enough for every line to wrap many times
        std::vector<float> inL ((size_t) total), inR ((size_t) total);
        juce::Random rng (5);
        for (int i = 0; i < total; ++i)
        {
            // bursts of noise with silence between, so that tails ring out
            const bool on = (i / (total / 10)) % 2 == 0;
            // Each burst or gap lasts total/10 samples, so 4800 at 48 kHz. The right channel
            // follows the left but adds its own noise, so the channels differ and a swap would
            // show.
            inL[(size_t) i] = on ? 2.0f * rng.nextFloat() - 1.0f : 0.0f;
            inR[(size_t) i] = on ? 0.5f * inL[(size_t) i] + 0.3f * rng.nextFloat() : 0.0f;
        }
        // Both reverbs get copies of one input, so any difference comes from the reverbs alone.
        auto refL = inL, refR = inR, fastL = inL, fastR = inR;

        // Block lengths cycle through b % 7, mixing single samples, odd sizes and a block longer
        // than many lines.
        const int blocks[] = { 512, 1, 37, 64, 65, 3000, 7 };
        float worst = 0.0f, loudest = 0.0f;
        for (int pos = 0, b = 0; pos < total; ++b)
        {
            const int n = std::min (blocks[b % 7], total - pos);
            // The switch goes to the block that contains sample total/3 and takes effect at that
            // block's start. At 48 kHz, 16000 falls in whichever block spans it.
            if (pos <= total / 3 && total / 3 < pos + n)
            {
                reference.setParameters (c.later);
                fast.setParameters (c.later);
            }
            if (c.stereo)
            {
                reference.processStereo (refL.data() + pos, refR.data() + pos, n);
                fast.processStereo (fastL.data() + pos, fastR.data() + pos, n);
            }
            else
            {
                reference.processMono (refL.data() + pos, n);
                fast.processMono (fastL.data() + pos, n);
            }
            pos += n;
        }
        for (int i = 0; i < total; ++i)
        {
            worst = std::max ({ worst, std::abs (refL[(size_t) i] - fastL[(size_t) i]), std::abs (refR[(size_t) i] - fastR[(size_t) i]) });
            // Measures how far the reference left output strays from the dry input, so that a
            // reverb doing nothing cannot pass.
            loudest = std::max (loudest, std::abs (refL[(size_t) i] - inL[(size_t) i]));
        }
        EXPECT_LT (worst, 1.0e-6f);
        EXPECT_GT (loudest, 0.01f) << "the reverb must have done something";
    }
}

// A reset clears every line at its current position, in both.
TEST (StereoReverb, ResetSilencesTheTailLikeJuces)
{
    juce::Reverb reference;
    StereoReverb fast;
    reference.setSampleRate (48000.0);
    fast.setSampleRate (48000.0);
    std::vector<float> a (3000), b (3000), c (3000), d (3000);
    for (size_t i = 0; i < 1000; ++i)
        a[i] = b[i] = c[i] = d[i] = (i % 100) < 50 ? 0.5f : -0.5f;
    reference.processStereo (a.data(), b.data(), 1000);
    fast.processStereo (c.data(), d.data(), 1000);
    reference.reset();
    fast.reset();
    reference.processStereo (a.data() + 1000, b.data() + 1000, 2000);
    fast.processStereo (c.data() + 1000, d.data() + 1000, 2000);
    for (size_t i = 1000; i < 3000; ++i)
    {
        // Exact equality here, stricter than the tolerance in the test above.
        ASSERT_EQ (a[i], c[i]) << i;
        ASSERT_EQ (b[i], d[i]) << i;
    }
    // The input is silent after the reset, so a zero at the end shows that no tail survived.
    EXPECT_EQ (c[2999], 0.0f);
}
