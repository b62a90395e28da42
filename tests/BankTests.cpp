#include <gtest/gtest.h>

#include "dsp/EqMath.h"
#include "dsp/WavetableBank.h"
#include "engine/PluginProcessor.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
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
    // However many instances and threads ask, the bank is built once.
    const Bank* fromThread = nullptr;
    std::thread other ([&] { fromThread = &Bank::get(); });
    const int before = Bank::constructionCount();
    TavrelSynthProcessor a, b;
    other.join();
    EXPECT_EQ (fromThread, &Bank::get());
    EXPECT_EQ (Bank::constructionCount(), std::max (before, 1));
    EXPECT_STREQ (tableNames[8], "EPiano");
}

namespace
{
// Every table's formula written out afresh, with the vowel formants copied from the design
// table rather than read from the code's: sample i of frame f, before DC removal and scaling.
double authored (int table, int f, int i)
{
    const double P = i / 2048.0, x = twoPi * P, b = f / 15.0;
    auto ramp = [] (double q) { return 2.0 * (q - std::floor (q + 0.5)); };
    auto clamp01 = [] (double v) { return std::min (1.0, std::max (0.0, v)); };
    switch (table)
    {
        case 0: // Analog: sine -> triangle -> ramp -> square
        {
            const double s = 3.0 * b, tri = 4.0 * std::abs (P - std::floor (P + 0.5)) - 1.0, saw = ramp (P),
                         sq = P < 0.5 ? 1.0 : -1.0, sine = std::sin (x);
            return s < 1 ? sine + (tri - sine) * s : (s < 2 ? tri + (saw - tri) * (s - 1) : saw + (sq - saw) * (s - 2));
        }
        case 1: // Harmonics
        {
            double v = 0.0;
            for (int n = 1; n <= 4 * f + 1; ++n)
                v += std::sin (n * x) / std::pow (n, 0.8);
            return v;
        }
        case 2: return P < 0.5 - 0.45 * b ? 1.0 : -1.0; // PWM
        case 3: return std::sin (x + 6 * b * std::sin (2 * x + 3 * b * std::sin (3 * x))); // Growl
        case 4: // Vowel: a, e, i, o, u sung at 55 Hz
        {
            static const double rows[5][9] = { { 600, 1040, 2250, 0, -7, -9, 60, 70, 110 },
                                               { 400, 1620, 2400, 0, -12, -9, 40, 80, 100 },
                                               { 250, 1750, 2600, 0, -14, -10, 60, 90, 100 },
                                               { 400, 750, 2400, 0, -11, -13, 40, 80, 100 },
                                               { 350, 600, 2400, 0, -14, -17, 40, 80, 100 } };
            const double q = 4 * b;
            const int k = std::min (3, std::max (0, (int) q));
            const double t = clamp01 (q - k);
            double F[3], A[3], W[3];
            for (int j = 0; j < 3; ++j)
            {
                F[j] = rows[k][j] * std::pow (rows[k + 1][j] / rows[k][j], t);
                A[j] = std::pow (10.0, (rows[k][3 + j] + (rows[k + 1][3 + j] - rows[k][3 + j]) * t) / 30.0);
                W[j] = 2.2 * (rows[k][6 + j] + (rows[k + 1][6 + j] - rows[k][6 + j]) * t);
            }
            double v = 0.0;
            for (int n = 1; n <= 220; ++n)
            {
                double w = 0.12;
                for (int j = 0; j < 3; ++j)
                    w += A[j] * std::exp (-std::pow ((55.0 * n - F[j]) / W[j], 2.0));
                v += std::sin (n * x) * w / std::pow (n, 0.35);
            }
            return v;
        }
        case 5: // Digital: a ramp quantised to E steps per half
        {
            const double E = 16 - (int) (14 * b);
            return std::round (ramp (P) * E) / E;
        }
        case 6: return ramp ((P * (1 + 3 * b)) - std::trunc (P * (1 + 3 * b))); // Sync
        case 7: return std::sin (juce::MathConstants<double>::halfPi * (0.5 + 5.5 * b) * std::sin (x)); // Fold
        case 8: // EPiano
            return std::tanh ((1 + 0.8 * b) * (std::sin (x) + 0.06 * std::sin (2 * x) + 0.04 * b * std::sin (3 * x)
                                               + (0.03 + 0.45 * b) * std::sin (4 * x) + (0.01 + 0.22 * b) * std::sin (10 * x)));
        case 9: // Organ: drawbars fading in one after another
        {
            const double c = 3.2 * b;
            return (0.9 + clamp01 (c)) * std::sin (x) + 0.55 * clamp01 (c - 0.3) * std::sin (2 * x)
                   + 0.35 * clamp01 (c - 0.6) * std::sin (3 * x) + 0.45 * clamp01 (c - 0.9) * std::sin (4 * x)
                   + 0.30 * clamp01 (c - 1.2) * std::sin (6 * x) + 0.35 * clamp01 (c - 1.5) * std::sin (8 * x)
                   + 0.18 * clamp01 (c - 1.8) * std::sin (10 * x) + 0.15 * clamp01 (c - 2.1) * std::sin (12 * x);
        }
        case 10: // Strings: 64 partials at fixed random phases
        {
            static const auto phases = []
            {
                juce::Random rng (9174);
                std::vector<double> r (64);
                for (auto& v : r)
                    v = rng.nextDouble();
                return r;
            }();
            double v = 0.0;
            for (int n = 1; n <= 64; ++n)
                v += std::sin (twoPi * phases[(size_t) n - 1] + n * x) / std::pow (n, 2.0 - 0.85 * b);
            return v;
        }
        case 11: // Glass
            return std::sin (x) + 0.05 * std::sin (2 * x) + (0.35 + 0.35 * b) * std::sin (5 * x)
                   + 0.28 * b * std::sin (9 * x) + 0.18 * b * std::sin (13 * x);
        default: return 0.0;
    }
}
} // namespace

TEST (Bank, EveryTableMatchesItsFormula)
{
    // The full-band level of the first, a middle and the last frame of every table (and two
    // mid-blend vowels) is the formula with its DC removed, scaled to a peak of 0.9.
    const auto& bank = Bank::get();
    for (int t = 0; t < numTables; ++t)
        for (int f : { 0, 7, 10, 15 })
        {
            std::vector<double> want (frameSize);
            double mean = 0.0;
            for (int i = 0; i < frameSize; ++i)
                mean += (want[(size_t) i] = authored (t, f, i)) / frameSize;
            double peak = 0.0;
            for (auto& v : want)
                peak = std::max (peak, std::abs (v -= mean));
            const float* got = bank.level (t, f, 0);
            double worst = 0.0;
            for (int i = 0; i < frameSize; ++i)
                worst = std::max (worst, std::abs (got[i] - 0.9 * want[(size_t) i] / peak));
            EXPECT_LT (worst, 2e-4) << tableNames[t] << " frame " << f;
        }
}

// The bank's own FFT, the spectra it takes straight from the harmonic sums and its build spread
// over threads must give the levels the framework's FFT gives from the authored frames, within
// float rounding: every level of every frame, built the straightforward way here.
TEST (Bank, LevelsEqualAFrameworkFftBuildWithinFloatRounding)
{
    const auto& bank = Bank::get();
    juce::dsp::FFT fft (11);
    std::vector<float> spectrum (4096), work (4096);
    float worst = 0.0f;
    for (int t = 0; t < numTables; ++t)
        for (int f = 0; f < numFrames; ++f)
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
