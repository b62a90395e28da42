#include <gtest/gtest.h>

#include "engine/FastMath.h"
#include "engine/MasterChain.h"
#include "engine/PluginProcessor.h"
#include "TestHelpers.h"

#include <functional>

#include <cmath>
#include <vector>

namespace
{
// A chain wired to its own parameter atomics, set to the default patch.
struct ChainFixture : ::testing::Test
{
    std::atomic<float> grit { 0 }, gain { -6 }, cho { 0 }, width { 0 }, dlyDiv { 4 }, dlyFb { 35 },
        dlyMix { 0 }, revSize { 45 }, revMix { 0 };
    MasterChain chain { MasterChain::Params { &grit, &gain, &cho, &width, &dlyDiv, &dlyFb, &dlyMix, &revSize, &revMix } };
    float bpm = 120.0f;

    // Runs `in` (one vector per channel) through the chain in blocks of `block` samples.
    std::vector<std::vector<float>> run (std::vector<std::vector<float>> in, int block = 512)
    {
        const int channels = (int) in.size();
        const int total = (int) in[0].size();
        juce::AudioBuffer<float> buf (channels, block);
        for (int start = 0; start < total; start += block)
        {
            const int n = std::min (block, total - start);
            for (int c = 0; c < channels; ++c)
                buf.copyFrom (c, 0, in[(size_t) c].data() + start, n);
            chain.process (buf, n, bpm);
            for (int c = 0; c < channels; ++c)
                std::copy (buf.getReadPointer (c), buf.getReadPointer (c) + n, in[(size_t) c].begin() + start);
        }
        return in;
    }

    static std::vector<float> noise (int n, float amp, int seed)
    {
        juce::Random r (seed);
        std::vector<float> v ((size_t) n);
        for (auto& x : v)
            x = amp * (2.0f * r.nextFloat() - 1.0f);
        return v;
    }
};

const float gainMinus6 = std::pow (10.0f, -6.0f / 20.0f);
} // namespace

TEST_F (ChainFixture, DefaultPatchIsGainedTanhOfTheInput)
{
    chain.prepare (48000, 512);
    const auto inL = noise (5000, 2.0f, 1), inR = noise (5000, 2.0f, 2);
    const auto out = run ({ inL, inR }, 441); // blocks shorter than the prepared size
    for (size_t i = 0; i < inL.size(); ++i)
    {
        ASSERT_NEAR (out[0][i], std::tanh (gainMinus6 * inL[i]), 1e-6f) << i;
        ASSERT_NEAR (out[1][i], std::tanh (gainMinus6 * inR[i]), 1e-6f) << i;
    }
}

TEST (MasterChainTanh, MatchesTanhAndStaysWithinUnity)
{
    double worst = 0;
    for (double x = -40.0; x <= 40.0; x += 1.0 / 4096.0)
    {
        const float y = fastmath::tanh ((float) x);
        ASSERT_LE (std::abs (y), 1.0f) << x;
        worst = std::max (worst, std::abs ((double) y - std::tanh (x)));
    }
    EXPECT_LT (worst, 5e-7);
    for (float x : { 1e-30f, -1e-20f, 1e30f, -std::numeric_limits<float>::infinity() })
        EXPECT_NEAR (fastmath::tanh (x), std::tanh (x), 1e-7f) << x;
}

TEST (MasterChainDelay, LengthFollowsTempoDivisionAndClamps)
{
    struct Case
    {
        float div, bpm;
        double sr, expected;
    };
    const Case cases[] = {
        { 4, 120, 48000, 24000 },  { 2, 120, 48000, 8000 },   { 6, 120, 48000, 48000 },
        { 0, 120, 48000, 6000 },   { 3, 120, 48000, 18000 },  { 5, 120, 48000, 16000 },
        { 6, 20, 44100, 176400 },  { 6, 10, 44100, 176400 },  { 6, 30, 44100, 176400 },
        { 6, 30, 96000, 380000 },  { 0, 300, 48000, 2400 },   { 0, 1000, 48000, 2400 },
        { -3, 120, 48000, 6000 },  { 9, 120, 48000, 48000 },  { 4.9f, 120, 48000, 24000 },
        { 4, std::nanf (""), 48000, 24000 }, { std::nanf (""), 120, 48000, 6000 },
        { 0, 300, 1.0, 1.0 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (MasterChain::delayLengthSamples (c.div, c.bpm, c.sr), c.expected, 1e-6)
            << "div " << c.div << " bpm " << c.bpm << " sr " << c.sr;
}

// Delay lengths used below at 48 kHz and 120 BPM.
constexpr int quarter = 24000, half = 48000;
constexpr int settle = 14000; // longer than the 0.25 s glide from 0 after preparation

TEST_F (ChainFixture, PingPongEchoesAlternateSidesAndHalve)
{
    gain = 0.0f;
    dlyMix = 100.0f;
    dlyFb = 50.0f;
    chain.prepare (48000, 512);
    run ({ std::vector<float> (settle), std::vector<float> (settle) });

    const int total = 4 * quarter + 10;
    std::vector<float> inL ((size_t) total), inR ((size_t) total);
    inL[0] = 0.1f;
    const auto out = run ({ inL, inR });

    // The output stage is tanh with unit gain; atanh recovers the linear echo.
    auto lin = [&] (int ch, int i) { return std::atanh (out[(size_t) ch][(size_t) i]); };
    const struct { int at, side; float amp; } echoes[] = {
        { quarter, 0, 0.1f }, { 2 * quarter, 1, 0.05f }, { 3 * quarter, 0, 0.025f }, { 4 * quarter, 1, 0.0125f }
    };
    for (const auto& e : echoes)
    {
        EXPECT_NEAR (lin (e.side, e.at), e.amp, 1e-6f) << "echo at " << e.at;
        EXPECT_NEAR (lin (1 - e.side, e.at), 0.0f, 1e-7f) << "other side at " << e.at;
    }
    double energyElsewhere = 0;
    for (int i = 1; i < total; ++i)
        if (i % quarter != 0)
            energyElsewhere += out[0][(size_t) i] * out[0][(size_t) i] + out[1][(size_t) i] * out[1][(size_t) i];
    EXPECT_LT (energyElsewhere, 1e-12);
}

TEST_F (ChainFixture, DivisionChangeGlidesTheDelayTime)
{
    // Settled at 1/2, a short burst goes in; 20000 samples later the division drops to 1/4.
    // A jump would return the echo at 24000. Gliding at 2 samples per sample over 0.25 s,
    // the read position meets the burst where 48000 - 2 (T - 20000) = T, at T = 29333.
    // (The read position then sweeps 3 samples per sample, so a single-sample impulse could
    // fall between two reads; the burst cannot.)
    gain = 0.0f;
    dlyMix = 100.0f;
    dlyFb = 0.0f;
    dlyDiv = 6.0f;
    chain.prepare (48000, 500);
    run ({ std::vector<float> (2 * half), std::vector<float> (2 * half) }, 500);

    std::vector<float> impulse (20000), silence (40000);
    std::fill (impulse.begin(), impulse.begin() + 6, 0.5f);
    run ({ impulse, impulse }, 500);
    dlyDiv = 4.0f;
    const auto out = run ({ silence, silence }, 500);

    size_t peak = 0;
    for (size_t i = 0; i < out[0].size(); ++i)
        if (std::abs (out[0][i]) > std::abs (out[0][peak]))
            peak = i;
    EXPECT_GT (std::abs (out[0][peak]), 0.05f);
    EXPECT_NEAR ((double) (peak + 20000), 29333.0, 3.0);
    EXPECT_LT (std::abs (out[0][quarter - 20000]), 1e-6f);
}

TEST_F (ChainFixture, ReverbRunsOnlyAboveItsThresholdAndThenDoublesTheDry)
{
    // rev_mix percent -> linear factor on the dry impulse (before the unit-gain tanh).
    const struct { float revMix, dryFactor; bool tail; } cases[] = { { 0.1f, 1.0f, false }, { 0.2f, 2.0f, true } };
    for (const auto& c : cases)
    {
        gain = 0.0f;
        revMix = c.revMix;
        chain.prepare (48000, 512);
        run ({ std::vector<float> (4096), std::vector<float> (4096) }); // let the reverb's gains settle

        std::vector<float> in (20000);
        in[0] = 0.1f;
        const auto out = run ({ in, in });
        EXPECT_NEAR (std::atanh (out[0][0]) / 0.1f, c.dryFactor, 1e-4f) << c.revMix;

        float tail = 0;
        for (size_t i = 1; i < out[0].size(); ++i)
            tail = std::max (tail, std::abs (out[0][i]));
        if (c.tail)
            EXPECT_GT (tail, 1e-6f) << c.revMix;
        else
            EXPECT_EQ (tail, 0.0f) << c.revMix;
    }
}

TEST_F (ChainFixture, WidthScalesTheSideSignal)
{
    const struct { float width, l, r; } cases[] = { { 0, 1.0f, 0.0f }, { 50, 1.25f, -0.25f }, { 100, 1.5f, -0.5f } };
    for (const auto& c : cases)
    {
        width = c.width;
        chain.prepare (48000, 64);
        const auto out = run ({ std::vector<float> (64, 1.0f), std::vector<float> (64, 0.0f) }, 64);
        EXPECT_NEAR (out[0][63], std::tanh (gainMinus6 * c.l), 1e-6f) << c.width;
        EXPECT_NEAR (out[1][63], std::tanh (gainMinus6 * c.r), 1e-6f) << c.width;
    }
}

TEST_F (ChainFixture, MonoBusFeedsBothDelayLinesFromTheOneChannelAndSkipsWidth)
{
    gain = 0.0f;
    width = 100.0f;
    dlyMix = 100.0f;
    dlyFb = 50.0f;
    chain.prepare (48000, 512);
    run ({ std::vector<float> (settle) });

    std::vector<float> in (3 * quarter + 10);
    in[0] = 0.1f;
    const auto out = run ({ in });
    EXPECT_NEAR (std::atanh (out[0][0]), 0.1f, 1e-6f); // width not applied
    // Both lines carry the input, so each echo's feedback comes back through the other line.
    EXPECT_NEAR (std::atanh (out[0][quarter]), 0.1f, 1e-6f);
    EXPECT_NEAR (std::atanh (out[0][2 * quarter]), 0.05f, 1e-6f);
    EXPECT_NEAR (std::atanh (out[0][3 * quarter]), 0.025f, 1e-6f);
}

TEST_F (ChainFixture, GritFollowsItsNormalisedTanhCurve)
{
    // A constant input through grit alone (0 dB output gain, so atanh undoes the soft clip).
    // Expected values worked out by hand from the drive curve: a crossfade by the amount between
    // the input and tanh(k x) / tanh(k) with k = 1 + 15 * amount.
    struct Case { float grit, in, out; };
    const Case cases[] = { { 10, 0.9f, 0.90913f }, { 25, 0.3f, 0.44769f }, { 50, 0.5f, 0.74980f },
                           { 100, 0.2f, 0.99668f }, { 100, -0.8f, -1.0f }, { 0, 0.5f, 0.5f } };
    gain = 0.0f;
    for (const auto& c : cases)
    {
        grit = c.grit;
        chain.prepare (48000, 64);
        const auto out = run ({ std::vector<float> (64, c.in), std::vector<float> (64, -c.in) }, 64);
        EXPECT_NEAR (std::atanh (out[0][63]), c.out, 2e-4f) << "grit " << c.grit << " input " << c.in;
        EXPECT_NEAR (std::atanh (out[1][63]), -c.out, 2e-4f) << "grit " << c.grit << " input " << -c.in;
    }
}

TEST_F (ChainFixture, ChorusSweepsBothChannelsOnlyAboveItsThreshold)
{
    // A steady 1 kHz tone: the chorus's swept delay, mixed with the dry signal, makes the level
    // rise and fall as the comb notches move across it; at or below 0.1 % it is not run at all.
    gain = 0.0f;
    const int n = 96000; // two seconds, more than one sweep at 0.55 Hz
    std::vector<float> tone ((size_t) n);
    for (int i = 0; i < n; ++i)
        tone[(size_t) i] = 0.2f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * i / 48000.0);

    for (float amount : { 0.0f, 0.1f, 50.0f })
    {
        cho = amount;
        chain.prepare (48000, 512);
        const auto out = run ({ tone, tone });
        for (int ch = 0; ch < 2; ++ch)
        {
            double lo = 1e9, hi = 0.0, diff = 0.0;
            for (int w = 4800; w + 480 <= n; w += 480) // 10 ms windows
            {
                const double level = testutil::rms (out[(size_t) ch].data() + w, 480);
                lo = std::min (lo, level);
                hi = std::max (hi, level);
            }
            for (int i = 0; i < n; ++i)
                diff = std::max (diff, (double) std::abs (out[(size_t) ch][(size_t) i] - std::tanh (tone[(size_t) i])));
            if (amount > 0.1f)
                EXPECT_GT (hi / lo, 1.5) << "channel " << ch;
            else
                EXPECT_LT (diff, 1e-6) << "chorus at " << amount << ", channel " << ch;
        }
    }
}

TEST_F (ChainFixture, GainWidthAndDelayControlsGlideInsteadOfStepping)
{
    // Each control jumps from one end to the other while a constant signal plays; the value it
    // has at each sample is read back from the output. It must take its ramp time to get there
    // (10 % to 90 % in 0.8 of the ramp, as a straight ramp does), never jumping more than a
    // ramp step per sample: a jump in any of them is a click.
    using Extract = std::function<double (float l, float r)>;
    struct Case
    {
        const char* what;
        std::atomic<float>* control;
        float from, to;
        double from01, to01; // the values read back before and after
        double rampSeconds;
        float inL, inR;
        Extract valueAt;
    };
    const Case cases[] = {
        { "gain", &gain, -24.0f, 12.0f, std::pow (10.0, -24.0 / 20), std::pow (10.0, 12.0 / 20), 0.03, 0.05f, 0.05f,
          [] (float l, float) { return std::atanh (l) / 0.05; } },
        { "width", &width, 0.0f, 100.0f, 0.0, 100.0, 0.05, 0.1f, 0.0f,
          [] (float l, float) { return (std::atanh (l) - 0.1) / 0.05 * 100.0; } },
        { "delay mix", &dlyMix, 0.0f, 100.0f, 0.0, 100.0, 0.05, 0.1f, 0.1f,
          [] (float l, float) { return (std::atanh (l) - 0.1) / 0.1 * 100.0; } },
        { "delay feedback", &dlyFb, 0.0f, 90.0f, 0.0, 90.0, 0.05, 0.1f, 0.0f, // heard on R one delay later
          [] (float, float r) { return std::atanh (r) / 0.1 * 100.0; } },
    };
    for (const auto& c : cases)
    {
        gain = 0.0f;
        width = 0.0f;
        dlyDiv = 0.0f; // 1/16: 6000 samples at 120 BPM
        dlyFb = 0.0f;
        dlyMix = c.control == &dlyFb ? 100.0f : 0.0f;
        c.control->store (c.from);
        chain.prepare (48000, 512);
        run ({ std::vector<float> (24000, c.inL), std::vector<float> (24000, c.inR) }); // lines filled
        c.control->store (c.to);
        const auto out = run ({ std::vector<float> (14400, c.inL), std::vector<float> (14400, c.inR) });

        const double span = c.to01 - c.from01, step = std::abs (span) / (c.rampSeconds * 48000.0);
        int at10 = -1, at90 = -1;
        double previous = c.valueAt (out[0][0], out[1][0]), biggestStep = 0.0;
        for (int i = 0; i < 14400; ++i)
        {
            const double v = c.valueAt (out[0][(size_t) i], out[1][(size_t) i]);
            biggestStep = std::max (biggestStep, std::abs (v - previous));
            previous = v;
            if (at10 < 0 && (v - c.from01) / span >= 0.1)
                at10 = i;
            if (at90 < 0 && (v - c.from01) / span >= 0.9)
                at90 = i;
        }
        ASSERT_GE (at10, 0) << c.what;
        ASSERT_GE (at90, 0) << c.what;
        EXPECT_NEAR ((at90 - at10) / 48000.0, 0.8 * c.rampSeconds, 0.05 * c.rampSeconds) << c.what;
        EXPECT_LT (biggestStep, 1.5 * step) << c.what;
        EXPECT_NEAR (previous, c.to01, 1e-3 * std::abs (span)) << c.what;
    }
}

TEST_F (ChainFixture, InputGuardCountsEverySampleItReplaces)
{
    // Tests read this count to see a voice going wild, which the output stage would hide.
    chain.prepare (48000, 64);
    run ({ noise (300, 1.0f, 3), noise (300, 1.0f, 4) }, 64);
    EXPECT_EQ (chain.replacedInputSamples(), 0u);
    const float inf = std::numeric_limits<float>::infinity();
    run ({ { 0.5f, std::nanf (""), inf, -2000.0f, 999.0f }, { -inf, 0.0f, 1001.0f, 0.0f, 0.0f } }, 5);
    EXPECT_EQ (chain.replacedInputSamples(), 5u);
}

TEST_F (ChainFixture, HostileInputAndParametersStayFiniteAndBounded)
{
    // Every effect on, extreme and invalid parameter values, poisoned input, odd and oversized
    // blocks (longer than the prepared size) on stereo and mono buses.
    grit = 100;
    cho = 1e9f;
    width = -50;
    dlyDiv = 1e9f;
    dlyFb = 500;
    dlyMix = std::nanf ("");
    revSize = 300;
    revMix = std::numeric_limits<float>::infinity();
    gain = 1e6f;
    bpm = std::nanf ("");
    for (int channels : { 2, 1 })
    {
        chain.prepare (44100, 64);
        auto in = noise (9000, 1e30f, channels);
        in[17] = std::nanf ("");
        in[300] = std::numeric_limits<float>::infinity();
        std::vector<std::vector<float>> bus ((size_t) channels, in);
        for (int block : { 1, 7, 4096 })
            for (const auto& ch : run (bus, block))
                for (float x : ch)
                    ASSERT_TRUE (std::isfinite (x) && std::abs (x) <= 1.0f) << channels << " ch, block " << block;
    }
}

// --- Processor level: what the editor reads after the chain ---

namespace
{
void playNote (TavrelSynthProcessor& proc, int blocks, int size)
{
    juce::AudioBuffer<float> buf (proc.getTotalNumOutputChannels(), size);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);
    for (int b = 0; b < blocks; ++b)
    {
        proc.processBlock (buf, midi);
        midi.clear();
    }
}
} // namespace

TEST (MasterChainOutput, EmptyBlockZeroesMetersAndLeavesTheRingsAlone)
{
    TavrelSynthProcessor proc;
    proc.prepareToPlay (48000, 256);
    playNote (proc, 4, 256);
    ASSERT_GT (proc.outPeakL.load(), 0.0f); // the note sounds, so the meters have something to lose

    const int writeL = proc.scopeLWrite.load(), writeR = proc.scopeRWrite.load();
    std::vector<float> ringL, ringR;
    for (int i = 0; i < TavrelSynthProcessor::scopeSize; ++i)
    {
        ringL.push_back (proc.scopeL[(size_t) i].load());
        ringR.push_back (proc.scopeR[(size_t) i].load());
    }

    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    proc.processBlock (empty, midi);

    EXPECT_EQ (proc.outRms.load(), 0.0f);
    EXPECT_EQ (proc.outPeakL.load(), 0.0f);
    EXPECT_EQ (proc.outPeakR.load(), 0.0f);
    EXPECT_EQ (proc.scopeLWrite.load(), writeL);
    EXPECT_EQ (proc.scopeRWrite.load(), writeR);
    for (int i = 0; i < TavrelSynthProcessor::scopeSize; ++i)
    {
        ASSERT_EQ (proc.scopeL[(size_t) i].load(), ringL[(size_t) i]);
        ASSERT_EQ (proc.scopeR[(size_t) i].load(), ringR[(size_t) i]);
    }
}

TEST (MasterChainOutput, MonoBusCopiesChannelZeroIntoBothRings)
{
    TavrelSynthProcessor proc;
    ASSERT_TRUE (proc.setChannelLayoutOfBus (false, 0, juce::AudioChannelSet::mono()));
    proc.prepareToPlay (48000, 300);
    playNote (proc, 3, 300);

    EXPECT_GT (proc.outPeakL.load(), 0.0f);
    EXPECT_EQ (proc.outPeakR.load(), 0.0f);
    EXPECT_EQ (proc.scopeLWrite.load(), 900);
    EXPECT_EQ (proc.scopeRWrite.load(), 900);
    for (int i = 0; i < 900; ++i)
        ASSERT_EQ (proc.scopeR[(size_t) i].load(), proc.scopeL[(size_t) i].load());
}

TEST (MasterChainOutput, DelayTimeFollowsTheHostTempo)
{
    // A short blip and its one echo: the echo comes a division of the host's tempo later.
    struct Case { double bpm; float division; double beats; };
    for (const auto& c : { Case { 90, 0, 0.25 }, Case { 150, 0, 0.25 }, Case { 90, 2, 1.0 / 3 }, Case { 150, 2, 1.0 / 3 } })
    {
        testutil::ProcessorRig rig;
        rig.head.next = testutil::position (c.bpm, 0.0, true);
        rig.set ("a_sus", 0.0f);
        rig.set ("a_dec", 3.0f);
        rig.set ("dly_div", c.division);
        rig.set ("dly_fb", 0.0f);
        rig.set ("dly_mix", 100.0f);
        rig.noteOn (24000, 69); // after the delay time has glided in from zero
        const auto out = rig.render (48000);
        const float* x = out.getReadPointer (0);

        auto onsetFrom = [x] (int from)
        {
            for (int i = from; i < 48000; ++i)
                if (std::abs (x[i]) > 1e-3f)
                    return i;
            return -1;
        };
        const int dry = onsetFrom (0);
        const int echo = onsetFrom (dry + 600); // the blip is over within 4 ms
        const double want = c.beats * 60.0 / c.bpm * 48000.0;
        EXPECT_NEAR (dry, 24000, 30) << c.bpm << " BPM"; // the attack rises over 24 samples
        EXPECT_NEAR (echo - dry, want, 2.0) << c.bpm << " BPM, division " << c.division;
    }
}
