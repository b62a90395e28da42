#include "WavetableBank.h"

#include "EqMath.h"
#include "RealFft.h"

#include <juce_core/juce_core.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <cmath>

namespace wt
{
const char* const tableNames[numTables] = { "Analog", "Harmonics", "PWM", "Growl", "Vowel", "Digital",
                                            "Sync", "Fold", "EPiano", "Organ", "Strings", "Glass" };

namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;

// sin(2*pi*j/2048) for j = 0..2047. Every harmonic n of a 2048-sample cycle lands on this grid:
// sin(n*x) at sample i is sin(2*pi*((n*i) mod 2048)/2048), so harmonic sums need no sin() per term.
const std::array<double, frameSize>& sineGrid()
{
    static const auto grid = []
    {
        std::array<double, frameSize> g {};
        for (int j = 0; j < frameSize; ++j)
            g[(size_t) j] = std::sin (twoPi * j / frameSize);
        return g;
    }();
    return grid;
}

double clamp01 (double v) { return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v); }

// Rising ramp: 0 at q = 0, just under +1 before q = 0.5, -1 at q = 0.5, back towards 0 at q = 1.
double ramp (double q) { return 2.0 * (q - std::floor (q + 0.5)); }

double nearest (double v) { return v >= 0.0 ? std::floor (v + 0.5) : -std::floor (-v + 0.5); }

// out[i] = sum over n of amp[n] * sin(n*x + phase[n]) using the sine grid.
void sumHarmonics (const double* sinAmp, const double* cosAmp, int count, float* out)
{
    const auto& g = sineGrid();
    for (int i = 0; i < frameSize; ++i)
    {
        double acc = 0.0;
        for (int n = 1; n <= count; ++n)
        {
            const unsigned idx = (unsigned) (n * i);
            acc += sinAmp[n] * g[idx & (frameSize - 1)];
            if (cosAmp != nullptr)
                acc += cosAmp[n] * g[(idx + frameSize / 4) & (frameSize - 1)];
        }
        out[i] = (float) acc;
    }
}

void authorVowel (double b, float* out)
{
    const auto& v = eqmath::vowelTable();
    const double q = 4.0 * b;
    const int k = juce::jlimit (0, 3, (int) q);
    const double t = clamp01 (q - k);

    double F[3], A[3], W[3];
    for (int j = 0; j < 3; ++j)
    {
        F[j] = v[k][j] * std::pow (v[k + 1][j] / v[k][j], t);
        const double level = v[k][3 + j] + (v[k + 1][3 + j] - v[k][3 + j]) * t;
        A[j] = std::pow (10.0, level / 30.0);
        W[j] = 2.2 * (v[k][6 + j] + (v[k + 1][6 + j] - v[k][6 + j]) * t);
    }

    std::array<double, 221> amp {};
    for (int n = 1; n <= 220; ++n)
    {
        double w = 0.12;
        for (int j = 0; j < 3; ++j)
        {
            const double d = (55.0 * n - F[j]) / W[j];
            w += A[j] * std::exp (-d * d);
        }
        amp[(size_t) n] = w / std::pow ((double) n, 0.35);
    }
    sumHarmonics (amp.data(), nullptr, 220, out);
}

void authorStrings (double b, float* out)
{
    // The generator is seeded afresh for every sample, so every sample and frame sees the same phases.
    static const auto phases = []
    {
        std::array<double, 65> r {};
        juce::Random rng (9174);
        for (int n = 1; n <= 64; ++n)
            r[(size_t) n] = rng.nextDouble();
        return r;
    }();

    const double p = 2.0 - 0.85 * b;
    std::array<double, 65> sinAmp {}, cosAmp {};
    for (int n = 1; n <= 64; ++n)
    {
        const double a = 1.0 / std::pow ((double) n, p);
        // sin(2*pi*r + n*x) = cos(2*pi*r) sin(n*x) + sin(2*pi*r) cos(n*x)
        sinAmp[(size_t) n] = a * std::cos (twoPi * phases[(size_t) n]);
        cosAmp[(size_t) n] = a * std::sin (twoPi * phases[(size_t) n]);
    }
    sumHarmonics (sinAmp.data(), cosAmp.data(), 64, out);
}
} // namespace

void Bank::authorFrame (int table, int frame, float* out)
{
    const double b = frame / 15.0;

    switch (table)
    {
        case 1: // Harmonics
        {
            const int K = (int) (60.0 * b) + 1;
            std::array<double, 62> amp {};
            for (int n = 1; n <= K; ++n)
                amp[(size_t) n] = 1.0 / std::pow ((double) n, 0.8);
            sumHarmonics (amp.data(), nullptr, K, out);
            return;
        }
        case 4: authorVowel (b, out); return;
        case 10: authorStrings (b, out); return;
        default: break;
    }

    const auto& grid = sineGrid();
    for (int i = 0; i < frameSize; ++i)
    {
        const double P = i / (double) frameSize;
        const double x = twoPi * P;
        // sin(k x) read off the sine grid: every whole harmonic lands on it exactly.
        auto sinK = [&grid, i] (int k) { return grid[(size_t) ((k * i) & (frameSize - 1))]; };
        double v = 0.0;

        switch (table)
        {
            case 0: // Analog: sine -> triangle -> ramp -> square
            {
                const double s = 3.0 * b;
                const double tri = 4.0 * std::abs (P - std::floor (P + 0.5)) - 1.0;
                const double saw = ramp (P);
                const double sq = P < 0.5 ? 1.0 : -1.0;
                if (s < 1.0)
                    v = sinK (1) + (tri - sinK (1)) * s;
                else if (s < 2.0)
                    v = tri + (saw - tri) * (s - 1.0);
                else
                    v = saw + (sq - saw) * (s - 2.0);
                break;
            }
            case 2: v = P < 0.5 - 0.45 * b ? 1.0 : -1.0; break; // PWM
            case 3: v = std::sin (x + 6.0 * b * std::sin (2.0 * x + 3.0 * b * sinK (3))); break; // Growl
            case 5: // Digital
            {
                const double E = 16.0 - (double) (int) (14.0 * b);
                v = nearest (ramp (P) * E) / E;
                break;
            }
            case 6: // Sync
            {
                const double pc = P * (1.0 + 3.0 * b);
                v = ramp (pc - (double) (long long) pc);
                break;
            }
            case 7: v = std::sin (juce::MathConstants<double>::halfPi * (0.5 + 5.5 * b) * sinK (1)); break; // Fold
            case 8: // EPiano
                v = std::tanh ((1.0 + 0.8 * b)
                               * (sinK (1) + 0.06 * sinK (2) + 0.04 * b * sinK (3)
                                  + (0.03 + 0.45 * b) * sinK (4) + (0.01 + 0.22 * b) * sinK (10)));
                break;
            case 9: // Organ: drawbars fading in one after another
            {
                const double d = 3.2 * b;
                v = (0.9 + clamp01 (d)) * sinK (1) + 0.55 * clamp01 (d - 0.3) * sinK (2)
                    + 0.35 * clamp01 (d - 0.6) * sinK (3) + 0.45 * clamp01 (d - 0.9) * sinK (4)
                    + 0.30 * clamp01 (d - 1.2) * sinK (6) + 0.35 * clamp01 (d - 1.5) * sinK (8)
                    + 0.18 * clamp01 (d - 1.8) * sinK (10) + 0.15 * clamp01 (d - 2.1) * sinK (12);
                break;
            }
            case 11: // Glass
                v = sinK (1) + 0.05 * sinK (2) + (0.35 + 0.35 * b) * sinK (5)
                    + 0.28 * b * sinK (9) + 0.18 * b * sinK (13);
                break;
            default: v = 0.0; break; // outside 0..11: silent
        }
        out[i] = (float) v;
    }
}

namespace
{
std::atomic<int> banksBuilt { 0 };
}

Bank::Bank() : samples ((size_t) numTables * numFrames * numLevels * levelStride, 0.0f)
{
    RealFft fft (11);
    std::vector<float> authored ((size_t) frameSize), level ((size_t) frameSize);
    std::vector<double> re (frameSize / 2 + 1), im (frameSize / 2 + 1), workRe (re.size()), workIm (im.size()),
        cycle ((size_t) frameSize);

    for (int t = 0; t < numTables; ++t)
    {
        for (int f = 0; f < numFrames; ++f)
        {
            authorFrame (t, f, authored.data());
            fft.forward (authored.data(), re.data(), im.data());

            for (int m = 0; m < numLevels; ++m)
            {
                // Harmonics 1..h and the Nyquist bin; DC removed.
                const int h = 1024 >> m;
                std::fill (workRe.begin(), workRe.end(), 0.0);
                std::fill (workIm.begin(), workIm.end(), 0.0);
                std::copy (re.begin() + 1, re.begin() + h + 1, workRe.begin() + 1);
                std::copy (im.begin() + 1, im.begin() + h + 1, workIm.begin() + 1);
                workRe[1024] = re[1024];
                workIm[1024] = im[1024];
                fft.inverse (workRe.data(), workIm.data(), cycle.data());

                float peak = 1.0e-6f;
                for (int i = 0; i < frameSize; ++i)
                {
                    level[(size_t) i] = (float) cycle[(size_t) i];
                    peak = std::max (peak, std::abs (level[(size_t) i]));
                }
                const float gain = 0.9f / peak;

                float* dst = samples.data() + offset (t, f, m);
                for (int i = 0; i < frameSize; ++i)
                    dst[i] = level[(size_t) i] * gain;
                dst[frameSize] = dst[0];
            }
        }
    }
    banksBuilt.fetch_add (1, std::memory_order_relaxed);
}

Bank::~Bank() = default;

int Bank::constructionCount() noexcept { return banksBuilt.load (std::memory_order_relaxed); }

const Bank& Bank::get()
{
    static const Bank bank;
    return bank;
}
} // namespace wt
