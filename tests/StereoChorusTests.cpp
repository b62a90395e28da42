/*
 * Checks StereoChorus against juce::dsp::Chorus<float> sample by sample. The same Settings are
 * applied to both through the apply template, the same input is run through both in the same
 * irregular block lengths, and the largest difference is measured. Each Case gives a sample rate,
 * channel layout, signal and two settings sets, the second applied a third of the way in so the
 * parameter ramps are covered; one case also resets halfway. Further tests cover mono stretches
 * and settings that no caller should give.
 */
#include <gtest/gtest.h>

#include "engine/StereoChorus.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

// The master chorus must give juce::dsp::Chorus<float>'s samples within -100 dBFS: stereo and
// mono, from 8 kHz to 192 kHz, across odd block lengths, through the 50 ms ramps of every
// setting, at the extremes of depth, centre delay and feedback, and across resets.

namespace
{
struct Settings
{
    float rate, depth, centreMs, feedback, mix;
};

// Templated so the reference and the chorus under test receive identical calls in the same order.
template <typename Chorus>
void apply (Chorus& c, const Settings& s)
{
    c.setRate (s.rate);
    c.setDepth (s.depth);
    c.setCentreDelay (s.centreMs);
    c.setFeedback (s.feedback);
    c.setMix (s.mix);
}

struct Case
{
    const char* name;
    double sampleRate;
    bool stereo;
    Settings start, later; // "later" is set a third of the way in
    std::function<float (int, int)> signal; // (channel, sample)
    bool resetHalfway = false;
};

float noise (int channel, int i)
{
    // Cheap deterministic white noise in -1..1, different per channel.
    auto h = (juce::uint32) (i * 2654435761u) ^ (juce::uint32) (channel * 40503u + 12345u);
    // Shifts and a multiply mix the bits, so neighbouring indices give unrelated values.
    h ^= h >> 15;
    h *= 2246822519u;
    h ^= h >> 13;
    // The low 24 bits, 0 to 16777215, are divided by 2^23 to give 0 to just under 2, then shifted
    // to -1 to just under 1.
    return (float) (h & 0xffffff) / 8388608.0f - 1.0f;
}
} // namespace

TEST (StereoChorus, GivesJucesChorusSamples)
{
    // Used as the start for most cases, and as the target of the reset case.
    const Settings chain { 0.55f, 0.22f, 7.5f, 0.06f, 0.5f }; // the master chain's settings
    const auto tone = [] (double hz, double sr) {
        return [hz, sr] (int ch, int i) { return 0.7f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / sr + ch); };
    };
    // 3000 samples of noise alternate with 3000 of silence, so the feedback tail shows during the
    // gaps.
    const auto bursts = [] (int ch, int i) { return (i / 3000) % 2 == 0 ? noise (ch, i) : 0.0f; };
    const Case cases[] = {
        { "chain, noise, mix change", 48000.0, true, chain, { 0.55f, 0.22f, 7.5f, 0.06f, 1.0f }, noise },
        { "chain, tone, 44.1 kHz", 44100.0, true, chain, { 0.55f, 0.22f, 7.5f, 0.06f, 0.01f }, tone (1000.0, 44100.0) },
        { "fast sweep, negative feedback", 44100.0, true, { 5.0f, 1.0f, 1.0f, -0.9f, 0.7f }, { 20.0f, 0.5f, 3.0f, -0.95f, 0.7f }, noise },
        { "longest delay, strong feedback", 96000.0, true, { 2.0f, 1.0f, 100.0f, 0.95f, 0.0f }, { 2.0f, 1.0f, 100.0f, 0.95f, 1.0f }, bursts },
        { "8 kHz, LFO near 100 Hz", 8000.0, true, { 99.0f, 0.8f, 4.0f, 0.5f, 0.3f }, { 50.0f, 0.1f, 20.0f, 0.0f, 0.3f }, noise },
        { "mono at 192 kHz", 192000.0, false, chain, { 1.5f, 0.6f, 12.0f, 0.3f, 0.8f }, tone (5000.0, 192000.0) },
        { "reset halfway", 48000.0, true, { 1.0f, 0.5f, 9.0f, 0.4f, 0.6f }, chain, bursts, true },
        { "no depth, no wet", 48000.0, true, { 0.55f, 0.0f, 7.5f, 0.0f, 0.0f }, { 0.55f, 0.0f, 7.5f, 0.0f, 0.5f }, noise },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Matches the largest entry of blocks, so no call is larger than what the reference was
        // prepared for.
        constexpr int maxBlock = 512;
        juce::dsp::Chorus<float> reference;
        StereoChorus fast;
        // As the master chain does: prepare, then settings, so the first ones ramp from the defaults.
        reference.prepare ({ c.sampleRate, (juce::uint32) maxBlock, 2 });
        fast.prepare (c.sampleRate);
        apply (reference, c.start);
        apply (fast, c.start);

        const int channels = c.stereo ? 2 : 1;
        // 0.75 s of signal: 36000 samples at 48 kHz, 6000 at 8 kHz.
        const int total = (int) (c.sampleRate * 0.75);
        std::vector<std::vector<float>> input ((size_t) channels, std::vector<float> ((size_t) total));
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < total; ++i)
                input[(size_t) ch][(size_t) i] = c.signal (ch, i);
        auto ref = input, out = input;

        // Cycling through these lengths, single samples among them, puts block edges at many
        // different points of the ramps and the LFO.
        const int blocks[] = { 512, 1, 37, 64, 65, 300, 7 };
        for (int pos = 0, b = 0; pos < total; ++b)
        {
            const int n = std::min (blocks[b % 7], total - pos);
            // Finds the one block that contains sample total/3 and applies the new settings at its
            // start in both. For total 36000 that is sample 12000.
            if (pos <= total / 3 && total / 3 < pos + n)
            {
                apply (reference, c.later);
                apply (fast, c.later);
            }
            if (c.resetHalfway && pos <= total / 2 && total / 2 < pos + n)
            {
                reference.reset();
                fast.reset();
            }
            // For mono, the second pointer is unused because the block covers only one channel,
            // and fast gets nullptr, so neither touches a right channel.
            float* refPtrs[] = { ref[0].data() + pos, c.stereo ? ref[1].data() + pos : nullptr };
            juce::dsp::AudioBlock<float> block (refPtrs, (size_t) channels, (size_t) n);
            reference.process (juce::dsp::ProcessContextReplacing<float> (block));
            fast.process (out[0].data() + pos, c.stereo ? out[1].data() + pos : nullptr, n);
            pos += n;
        }

        float worst = 0.0f, changed = 0.0f;
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < total; ++i)
            {
                const auto s = (size_t) i;
                worst = std::max (worst, std::abs (ref[(size_t) ch][s] - out[(size_t) ch][s]));
                changed = std::max (changed, std::abs (out[(size_t) ch][s] - input[(size_t) ch][s]));
            }
        // 1e-5 is -100 dBFS, since 20·log10(1e-5) = -100.
        EXPECT_LT (worst, 1.0e-5f); // -100 dBFS
        // Stops the comparison from passing when both outputs just copy the input.
        EXPECT_GT (changed, 0.01f) << "the chorus must have done something";
    }
}

// A mono stretch leaves the right line where it was: when the second channel comes back, it
// continues like JUCE's, whose right channel also sat still.
TEST (StereoChorus, RightLineWaitsThroughMonoBlocksLikeJuces)
{
    juce::dsp::Chorus<float> reference;
    StereoChorus fast;
    reference.prepare ({ 48000.0, 256, 2 });
    fast.prepare (48000.0);
    const Settings s { 0.8f, 0.4f, 6.0f, 0.3f, 0.5f };
    apply (reference, s);
    apply (fast, s);

    std::vector<float> refL (256), refR (256), outL (256), outR (256);
    float worst = 0.0f;
    for (int b = 0; b < 40; ++b)
    {
        // Five stereo blocks alternate with five mono blocks over the 40 blocks.
        const bool stereo = (b / 5) % 2 == 0;
        for (int i = 0; i < 256; ++i)
        {
            refL[(size_t) i] = outL[(size_t) i] = noise (0, b * 256 + i);
            refR[(size_t) i] = outR[(size_t) i] = noise (1, b * 256 + i);
        }
        float* ptrs[] = { refL.data(), refR.data() };
        // During mono blocks refR and outR are left untouched, so both still hold the input and
        // the right-channel comparison stays meaningful.
        juce::dsp::AudioBlock<float> block (ptrs, stereo ? 2u : 1u, 256);
        reference.process (juce::dsp::ProcessContextReplacing<float> (block));
        fast.process (outL.data(), stereo ? outR.data() : nullptr, 256);
        for (size_t i = 0; i < 256; ++i)
            worst = std::max ({ worst, std::abs (refL[i] - outL[i]), std::abs (refR[i] - outR[i]) });
    }
    EXPECT_LT (worst, 1.0e-5f);
}

// Settings and rates no caller should give still leave the chorus running with finite output,
// and never hang in the LFO's phase wrap.
TEST (StereoChorus, OutOfRangeSettingsKeepTheOutputFinite)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        double sampleRate;
        Settings settings;
    };
    const Case cases[] = {
        { 48000.0, { nan, nan, nan, nan, nan } },
        { 48000.0, { 1.0e30f, 5.0f, 1000.0f, 3.0f, 2.0f } },
        { 44100.0, { -5.0f, -1.0f, -7.0f, -inf, -1.0f } },
        { 0.0, { 0.55f, 0.22f, 7.5f, 0.06f, 0.5f } },
        { std::numeric_limits<double>::quiet_NaN(), { inf, inf, inf, inf, inf } },
        { 1.0e12, { 0.55f, 1.0f, 100.0f, 1.0f, 1.0f } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.sampleRate << " Hz, rate " << c.settings.rate);
        StereoChorus chorus;
        chorus.prepare (c.sampleRate);
        apply (chorus, c.settings);
        std::vector<float> left (4096), right (4096);
        bool finite = true;
        for (int b = 0; b < 8; ++b)
        {
            for (int i = 0; i < 4096; ++i)
                left[(size_t) i] = right[(size_t) i] = noise (0, b * 4096 + i);
            // Eight full blocks let bad settings build up through feedback and the LFO before the
            // check ends.
            chorus.process (left.data(), right.data(), 4096);
            for (int i = 0; i < 4096; ++i)
                finite = finite && std::isfinite (left[(size_t) i]) && std::isfinite (right[(size_t) i]);
        }
        EXPECT_TRUE (finite);
    }
}
