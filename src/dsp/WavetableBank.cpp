#include "WavetableBank.h"

#include "EqMath.h"
#include "RealFft.h"

#include <juce_core/juce_core.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <thread>
#include <vector>

#if defined(__linux__)
 #include <sys/mman.h>
#endif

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

// A frame that is a pure sum of harmonics: sum over n = 1..count of
// sinAmp[n] sin(n x) + cosAmp[n] cos(n x).
struct HarmonicFrame
{
    int count = 0;
    bool hasCos = false;
    std::array<double, 221> sinAmp {}, cosAmp {};
};

void vowelHarmonics (double b, HarmonicFrame& h)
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

    h.count = 220;
    for (int n = 1; n <= 220; ++n)
    {
        double w = 0.12;
        for (int j = 0; j < 3; ++j)
        {
            const double d = (55.0 * n - F[j]) / W[j];
            w += A[j] * std::exp (-d * d);
        }
        h.sinAmp[(size_t) n] = w / std::pow ((double) n, 0.35);
    }
}

void stringsHarmonics (double b, HarmonicFrame& h)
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
    h.count = 64;
    h.hasCos = true;
    for (int n = 1; n <= 64; ++n)
    {
        const double a = 1.0 / std::pow ((double) n, p);
        // sin(2*pi*r + n*x) = cos(2*pi*r) sin(n*x) + sin(2*pi*r) cos(n*x)
        h.sinAmp[(size_t) n] = a * std::cos (twoPi * phases[(size_t) n]);
        h.cosAmp[(size_t) n] = a * std::sin (twoPi * phases[(size_t) n]);
    }
}

// The tables whose formulas are harmonic sums, as their amplitudes; false for the others.
// "Organ" and "Glass" are only described here for building from their spectra: authorFrame
// keeps evaluating their formulas sample by sample.
bool harmonicFrame (int table, int frame, HarmonicFrame& h)
{
    const double b = frame / 15.0;
    switch (table)
    {
        case 1: // Harmonics
            h.count = (int) (60.0 * b) + 1;
            for (int n = 1; n <= h.count; ++n)
                h.sinAmp[(size_t) n] = 1.0 / std::pow ((double) n, 0.8);
            return true;
        case 4: vowelHarmonics (b, h); return true;
        case 9: // Organ
        {
            const double d = 3.2 * b;
            const std::pair<int, double> bars[] = { { 1, 0.9 + clamp01 (d) },         { 2, 0.55 * clamp01 (d - 0.3) },
                                                    { 3, 0.35 * clamp01 (d - 0.6) },  { 4, 0.45 * clamp01 (d - 0.9) },
                                                    { 6, 0.30 * clamp01 (d - 1.2) },  { 8, 0.35 * clamp01 (d - 1.5) },
                                                    { 10, 0.18 * clamp01 (d - 1.8) }, { 12, 0.15 * clamp01 (d - 2.1) } };
            for (const auto& [n, a] : bars)
                h.sinAmp[(size_t) n] = a;
            h.count = 12;
            return true;
        }
        case 10: stringsHarmonics (b, h); return true;
        case 11: // Glass
            h.sinAmp[1] = 1.0;
            h.sinAmp[2] = 0.05;
            h.sinAmp[5] = 0.35 + 0.35 * b;
            h.sinAmp[9] = 0.28 * b;
            h.sinAmp[13] = 0.18 * b;
            h.count = 13;
            return true;
        default: return false;
    }
}
} // namespace

void Bank::authorFrame (int table, int frame, float* out)
{
    const double b = frame / 15.0;

    if (table == 1 || table == 4 || table == 10) // Harmonics, Vowel, Strings
    {
        HarmonicFrame h;
        harmonicFrame (table, frame, h);
        sumHarmonics (h.sinAmp.data(), h.hasCos ? h.cosAmp.data() : nullptr, h.count, out);
        return;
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

// Builds whole frames, all eight levels each, into the bank; one per thread, with its own FFT
// and scratch arrays.
struct FrameBuilder
{
    RealFft fft { 11 };
    std::vector<float> authored = std::vector<float> ((size_t) frameSize);
    std::vector<double> re = std::vector<double> (frameSize / 2 + 1), im = re, workRe = re, workIm = re,
                        cycle = std::vector<double> ((size_t) frameSize);

    void build (int t, int f, float* samples)
    {
        // A harmonic sum's spectrum is known outright; anything else is authored and transformed.
        // Either way bin n holds (N/2) (cos part - i sin part) of harmonic n.
        HarmonicFrame h;
        if (harmonicFrame (t, f, h))
        {
            std::fill (re.begin(), re.end(), 0.0);
            std::fill (im.begin(), im.end(), 0.0);
            for (int n = 1; n <= h.count; ++n)
            {
                re[(size_t) n] = frameSize / 2 * h.cosAmp[(size_t) n];
                im[(size_t) n] = -frameSize / 2 * h.sinAmp[(size_t) n];
            }
        }
        else
        {
            Bank::authorFrame (t, f, authored.data());
            fft.forward (authored.data(), re.data(), im.data());
        }

        // A level that keeps every harmonic the frame has is the level above it again: copied.
        int highest = 0;
        for (int n = 1; n < 1024; ++n)
            if (re[(size_t) n] != 0.0 || im[(size_t) n] != 0.0)
                highest = n;

        for (int m = 0; m < numLevels; ++m)
        {
            float* dst = samples + Bank::offset (t, f, m);
            if (m > 0 && (1024 >> m) >= highest)
            {
                std::copy (dst - levelStride, dst, dst);
                continue;
            }

            // Harmonics 1..h and the Nyquist bin; DC removed.
            const int top = 1024 >> m;
            std::fill (workRe.begin(), workRe.end(), 0.0);
            std::fill (workIm.begin(), workIm.end(), 0.0);
            std::copy (re.begin() + 1, re.begin() + top + 1, workRe.begin() + 1);
            std::copy (im.begin() + 1, im.begin() + top + 1, workIm.begin() + 1);
            workRe[1024] = re[1024];
            workIm[1024] = im[1024];
            fft.inverse (workRe.data(), workIm.data(), cycle.data());

            float peak = 1.0e-6f;
            for (int i = 0; i < frameSize; ++i)
                peak = std::max (peak, std::abs ((float) cycle[(size_t) i]));
            const float gain = 0.9f / peak;

            for (int i = 0; i < frameSize; ++i)
                dst[i] = (float) cycle[(size_t) i] * gain;
            dst[frameSize] = dst[0];
        }
    }
};

float* allocateSamples()
{
    const std::size_t bytes = Bank::totalSamples * sizeof (float);
#if defined(__linux__)
    // Whole huge pages where the system allows them: the first write then faults in a few
    // pages instead of thousands, which is most of what a cold build would otherwise wait for.
    constexpr std::size_t hugePage = (std::size_t) 2 << 20;
    const std::size_t rounded = (bytes + hugePage - 1) / hugePage * hugePage;
    void* p = nullptr;
    if (posix_memalign (&p, hugePage, rounded) != 0)
        throw std::bad_alloc();
    madvise (p, rounded, MADV_HUGEPAGE);
    return static_cast<float*> (p);
#else
    return new float[Bank::totalSamples];
#endif
}
} // namespace

void Bank::Release::operator() (float* p) const noexcept
{
#if defined(__linux__)
    free (p);
#else
    delete[] p;
#endif
}

Bank::Bank() : samples (allocateSamples())
{
    // The frames are independent, so spare cores build some of them: each claims the next
    // unbuilt frame until none are left. Every frame is computed the same way whichever thread
    // takes it, so the samples do not depend on the number of threads.
    constexpr int numUnits = numTables * numFrames;
    std::atomic<int> next { 0 };
    float* const out = samples.get();
    auto buildFrames = [&next, out] (FrameBuilder& builder)
    {
        for (int u = next.fetch_add (1, std::memory_order_relaxed); u < numUnits; u = next.fetch_add (1, std::memory_order_relaxed))
            builder.build (u / numFrames, u % numFrames, out);
    };

    FrameBuilder own; // before any helper starts, so that a failure here leaves nothing running
    std::vector<std::thread> helpers;
    const int wanted = juce::jlimit (0, 3, (int) std::thread::hardware_concurrency() - 1);
    for (int i = 0; i < wanted; ++i)
    {
        try
        {
            helpers.emplace_back ([&buildFrames]
            {
                try
                {
                    FrameBuilder builder; // allocates before claiming a frame, so a failure loses none
                    buildFrames (builder);
                }
                catch (...)
                {
                }
            });
        }
        catch (...) // no thread to be had: this one does the rest
        {
            break;
        }
    }
    buildFrames (own);
    for (auto& helper : helpers)
        helper.join();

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
