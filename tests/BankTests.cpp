#include <gtest/gtest.h>

#include "dsp/EqMath.h"
#include "dsp/WavetableBank.h"
#include "engine/PluginProcessor.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <thread>

using namespace wt;

namespace
{
constexpr double twoPi = juce::MathConstants<double>::twoPi;

// Magnitudes of harmonics 0..1024 of one stored cycle.
std::vector<double> harmonics (const float* cycle)
{
    static juce::dsp::FFT fft (11);
    std::vector<float> data (4096, 0.0f);
    std::copy (cycle, cycle + frameSize, data.begin());
    fft.performFrequencyOnlyForwardTransform (data.data(), true);
    return { data.begin(), data.begin() + 1025 };
}
} // namespace

TEST (Bank, EveryLevelIsNormalisedGuardedCentredAndBandLimited)
{
    const auto& bank = Bank::get();
    ASSERT_EQ (bank.data().size(), 3147264u);

    for (int t = 0; t < numTables; ++t)
        for (int f = 0; f < numFrames; ++f)
            for (int m = 0; m < numLevels; ++m)
            {
                const float* s = bank.level (t, f, m);
                float peak = 0.0f;
                double sum = 0.0;
                for (int i = 0; i < frameSize; ++i)
                {
                    peak = std::max (peak, std::abs (s[i]));
                    sum += s[i];
                }
                SCOPED_TRACE (testing::Message() << tableNames[t] << " frame " << f << " level " << m);
                ASSERT_NEAR (peak, 0.9f, 1e-5f);
                ASSERT_EQ (s[frameSize], s[0]);
                ASSERT_NEAR (sum / frameSize, 0.0, 1e-5);

                const auto mags = harmonics (s);
                double strongest = 0.0;
                for (double v : mags)
                    strongest = std::max (strongest, v);
                const int h = 1024 >> m;
                for (int k = h + 1; k < 1024; ++k)
                    ASSERT_LT (mags[(size_t) k], strongest * 1e-5) << "harmonic " << k;
            }
}

TEST (Bank, KnownFramesAndAuthoringFormulas)
{
    const auto& bank = Bank::get();

    // Frame 0 of "Analog" and "Harmonics" is a pure sine; frame 15 of "Analog" a square.
    for (int t : { 0, 1 })
        for (int i = 0; i < frameSize; i += 37)
            EXPECT_NEAR (bank.level (t, 0, 0)[i], 0.9 * std::sin (twoPi * i / frameSize), 1e-5) << t;
    const float* square = bank.level (0, 15, 0);
    for (int i = 0; i < frameSize; ++i)
        ASSERT_NEAR (square[i], i < 1024 ? 0.9f : -0.9f, 1e-4f) << i;

    // "PWM" at 5 % duty is centred on zero after DC removal, not sitting at -0.9.
    const float* pwm = bank.level (2, 15, 0);
    EXPECT_LT (*std::min_element (pwm, pwm + frameSize), -0.0f);
    EXPECT_NEAR (*std::max_element (pwm, pwm + frameSize), 0.9f, 1e-5f);

    // The harmonic-sum tables against the formulas evaluated literally at a few samples.
    std::vector<float> frame (frameSize);
    const auto& vowels = eqmath::vowelTable();
    Bank::authorFrame (4, 15, frame.data()); // exactly vowel "u"
    for (int i : { 0, 1, 100, 777, 2047 })
    {
        const double x = twoPi * i / frameSize;
        double v = 0.0;
        for (int n = 1; n <= 220; ++n)
        {
            double w = 0.12;
            for (int j = 0; j < 3; ++j)
            {
                const double d = (55.0 * n - vowels[4][j]) / (2.2 * vowels[4][6 + j]);
                w += std::pow (10.0, vowels[4][3 + j] / 30.0) * std::exp (-d * d);
            }
            v += std::sin (n * x) * w / std::pow (n, 0.35);
        }
        EXPECT_NEAR (frame[(size_t) i], v, 1e-4 * std::max (1.0, std::abs (v))) << "vowel sample " << i;
    }

    Bank::authorFrame (10, 6, frame.data()); // "Strings": phases from juce::Random seeded with 9174
    const double p = 2.0 - 0.85 * 6.0 / 15.0;
    for (int i : { 0, 5, 1024, 1500 })
    {
        juce::Random rng (9174);
        double v = 0.0;
        for (int n = 1; n <= 64; ++n)
            v += std::sin (twoPi * rng.nextDouble() + n * twoPi * i / frameSize) / std::pow (n, p);
        EXPECT_NEAR (frame[(size_t) i], v, 1e-5) << "strings sample " << i;
    }

    Bank::authorFrame (1, 15, frame.data()); // "Harmonics": 61 partials at frame 15
    {
        double v = 0.0;
        for (int n = 1; n <= 61; ++n)
            v += std::sin (n * twoPi * 300 / frameSize) / std::pow (n, 0.8);
        EXPECT_NEAR (frame[300], v, 1e-5);
    }

    for (int t : { 12, 99, -1 })
    {
        std::fill (frame.begin(), frame.end(), 1.0f);
        Bank::authorFrame (t, 3, frame.data());
        EXPECT_TRUE (std::all_of (frame.begin(), frame.end(), [] (float s) { return s == 0.0f; })) << t;
    }
}

TEST (Bank, OneSharedInstancePerProcess)
{
    const Bank* fromThread = nullptr;
    std::thread other ([&] { fromThread = &Bank::get(); });
    TavrelSynthProcessor a, b;
    other.join();
    EXPECT_EQ (fromThread, &Bank::get());
    EXPECT_EQ (eqmath::vowelTable()[2][1], 1750.0);
    EXPECT_STREQ (tableNames[8], "EPiano");
}

// The bank's own FFT must give the levels the framework's FFT gives, within float rounding:
// every table, a few frames each, all eight levels, built the straightforward way here.
TEST (Bank, LevelsEqualAFrameworkFftBuildWithinFloatRounding)
{
    const auto& bank = Bank::get();
    juce::dsp::FFT fft (11);
    std::vector<float> spectrum (4096), work (4096);
    float worst = 0.0f;
    for (int t = 0; t < numTables; ++t)
        for (int f : { 0, 7, 15 })
        {
            std::fill (spectrum.begin(), spectrum.end(), 0.0f);
            Bank::authorFrame (t, f, spectrum.data());
            fft.performRealOnlyForwardTransform (spectrum.data(), false);
            for (int m = 0; m < numLevels; ++m)
            {
                work = spectrum;
                work[0] = work[1] = 0.0f;
                if (m >= 1)
                    std::fill (work.begin() + 2 * ((1024 >> m) + 1), work.begin() + 2 * 1024, 0.0f);
                fft.performRealOnlyInverseTransform (work.data());
                float peak = 1.0e-6f;
                for (int i = 0; i < frameSize; ++i)
                    peak = std::max (peak, std::abs (work[(size_t) i]));
                const float* s = bank.level (t, f, m);
                for (int i = 0; i < frameSize; ++i)
                    worst = std::max (worst, std::abs (s[i] - work[(size_t) i] * (0.9f / peak)));
            }
        }
    EXPECT_LT (worst, 2.0e-6f); // the framework FFT computes in float
}
