#include "WavetableFrames.h"

#include "RealFft.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace wtframes
{
namespace
{
constexpr int outSize = 2048;
constexpr double pi = 3.14159265358979323846;

// The resampling kernel, a Blackman-windowed sinc reaching `taps` zero crossings either side,
// tabulated finely enough to read with linear interpolation (computing it per tap would cost a
// sin() per tap and dominate a large table's build).
constexpr int taps = 16;
constexpr int kernelSteps = 512; // table points per zero crossing

const std::array<float, taps * kernelSteps + 2>& kernel()
{
    static const auto table = []
    {
        std::array<float, taps * kernelSteps + 2> k {};
        for (int i = 0; i < (int) k.size(); ++i)
        {
            const double u = (double) i / kernelSteps;
            if (u >= taps)
                continue;
            const double sinc = u == 0.0 ? 1.0 : std::sin (pi * u) / (pi * u);
            const double w = 0.42 + 0.5 * std::cos (pi * u / taps) + 0.08 * std::cos (2.0 * pi * u / taps);
            k[(size_t) i] = (float) (sinc * w);
        }
        return k;
    }();
    return table;
}

bool isPowerOfTwo (double v)
{
    const auto n = (long long) v;
    return (double) n == v && n >= 4 && n <= (1 << 16) && (n & (n - 1)) == 0;
}

// A whole power-of-two cycle resampled exactly, through its spectrum: its harmonics, as far as
// 2048 samples can hold them, are the resampled cycle's harmonics.
void resampleBySpectrum (const float* cycle, int size, float* out)
{
    if (size == outSize)
    {
        std::copy (cycle, cycle + outSize, out);
        return;
    }
    int order = 0;
    while ((1 << order) < size)
        ++order;
    RealFft in (order), back (11);
    std::vector<double> re ((size_t) size / 2 + 1), im (re.size()), outRe (outSize / 2 + 1), outIm (outRe.size()),
        result (outSize);
    in.forward (cycle, re.data(), im.data());

    const double scale = (double) outSize / size;
    const int bins = std::min (size / 2, outSize / 2 - 1);
    for (int k = 0; k <= bins; ++k)
    {
        outRe[(size_t) k] = re[(size_t) k] * scale;
        outIm[(size_t) k] = im[(size_t) k] * scale;
    }
    if (bins == size / 2) // the shorter cycle's Nyquist bin stands for both signs of its frequency
    {
        outRe[(size_t) bins] *= 0.5;
        outIm[(size_t) bins] = 0.0;
    }
    back.inverse (outRe.data(), outIm.data(), result.data());
    for (int i = 0; i < outSize; ++i)
        out[i] = (float) result[(size_t) i];
}
} // namespace

void resampleCycle (const float* samples, std::size_t length, double start, double period, bool periodic, float* out)
{
    if (periodic && start == std::floor (start) && isPowerOfTwo (period)
        && (std::size_t) start + (std::size_t) period <= length)
    {
        resampleBySpectrum (samples + (std::size_t) start, (int) period, out);
        return;
    }

    const auto& k = kernel();
    const double ratio = period / outSize;           // source samples per output sample
    const double fc = ratio > 1.0 ? 1.0 / ratio : 1.0; // below the output's Nyquist when shrinking
    const double reach = taps / fc;
    const long long base = (long long) start, whole = (long long) std::llround (period);
    const auto len = (long long) length;

    auto at = [&] (long long i) -> float
    {
        if (periodic)
        {
            i %= whole;
            if (i < 0)
                i += whole;
            i += base;
        }
        return i >= 0 && i < len ? samples[i] : 0.0f;
    };

    for (int j = 0; j < outSize; ++j)
    {
        const double t = (periodic ? 0.0 : start) + j * ratio;
        const long long lo = (long long) std::ceil (t - reach), hi = (long long) std::floor (t + reach);
        double acc = 0.0;
        for (long long i = lo; i <= hi; ++i)
        {
            const double u = std::abs (t - (double) i) * fc * kernelSteps;
            const auto idx = (std::size_t) u;
            if (idx >= (std::size_t) taps * kernelSteps)
                continue;
            const double frac = u - (double) idx;
            const double h = k[idx] + (k[idx + 1] - k[idx]) * frac;
            acc += h * at (i);
        }
        out[j] = (float) (acc * fc);
    }
}

double clipPeriod (const float* samples, std::size_t length)
{
    constexpr int minLag = 16, maxLag = singleCycleLimit;
    constexpr std::size_t window = 16384;

    // The middle of the clip, where a note has settled, zero-padded to twice its length so the
    // circular autocorrelation is the linear one.
    const std::size_t n = std::min (length, window);
    const std::size_t from = (length - n) / 2;
    int order = 1;
    while (((std::size_t) 1 << order) < 2 * n)
        ++order;
    const std::size_t size = (std::size_t) 1 << order;

    std::vector<float> x (size, 0.0f);
    double mean = 0.0;
    for (std::size_t i = 0; i < n; ++i)
        mean += samples[from + i];
    mean /= (double) n;
    for (std::size_t i = 0; i < n; ++i)
        x[i] = samples[from + i] - (float) mean;

    RealFft fft (order);
    std::vector<double> re (size / 2 + 1), im (re.size()), r (size);
    fft.forward (x.data(), re.data(), im.data());
    for (std::size_t b = 0; b < re.size(); ++b)
    {
        re[b] = re[b] * re[b] + im[b] * im[b];
        im[b] = 0.0;
    }
    fft.inverse (re.data(), im.data(), r.data());
    if (! (r[0] > 0.0))
        return outSize;

    // Normalised for the shrinking overlap, so that long lags are not penalised.
    const int top = (int) std::min<std::size_t> ((std::size_t) maxLag, n / 2);
    std::vector<double> c ((size_t) top + 2, 0.0);
    for (int lag = 1; lag <= top + 1 && (std::size_t) lag < n; ++lag)
        c[(size_t) lag] = r[(size_t) lag] / r[0] * (double) n / (double) (n - (std::size_t) lag);

    double best = 0.0;
    for (int lag = minLag; lag <= top; ++lag)
        best = std::max (best, c[(size_t) lag]);
    if (best < 0.3)
        return outSize;

    for (int lag = minLag; lag <= top; ++lag)
    {
        const double a = c[(size_t) lag - 1], b = c[(size_t) lag], d = c[(size_t) lag + 1];
        if (b >= 0.85 * best && b >= a && b >= d)
        {
            // The peak between samples, from the parabola through its neighbours.
            const double curve = a - 2.0 * b + d;
            const double shift = curve < 0.0 ? 0.5 * (a - d) / curve : 0.0;
            return std::clamp ((double) lag + std::clamp (shift, -0.5, 0.5), (double) minLag, (double) maxLag);
        }
    }
    return outSize;
}

bool cut (const float* samples, std::size_t length, int fileFrameSize, Cut& out, std::string& error)
{
    out = {};
    if (length == 0)
    {
        error = "it holds no audio";
        return false;
    }

    auto takeFrames = [&] (std::size_t size, Layout layout)
    {
        const std::size_t count = length / size;
        if (count == 0)
        {
            error = "it is shorter than one frame of " + std::to_string (size) + " samples";
            return false;
        }
        if (count > (std::size_t) maxFrames)
        {
            error = "it holds " + std::to_string (count) + " frames (at most " + std::to_string (maxFrames) + ")";
            return false;
        }
        out.layout = layout;
        out.numFrames = (int) count;
        out.sourceFrameSize = (double) size;
        out.frames.resize (count * outSize);
        for (std::size_t f = 0; f < count; ++f)
            resampleCycle (samples, length, (double) (f * size), (double) size, true, out.frames.data() + f * outSize);
        return true;
    };

    if (fileFrameSize > 0)
        return takeFrames ((std::size_t) fileFrameSize, Layout::fileFrameSize);
    if (length % outSize == 0)
        return takeFrames (outSize, Layout::multipleOf2048);
    if (length <= (std::size_t) singleCycleLimit)
        return takeFrames (length, Layout::singleCycle);

    // A clip: evenly spaced cycles of its own period, the first at its start, the last ending at its end.
    const double period = clipPeriod (samples, length);
    const auto count = (int) std::min<double> (maxFrames, std::floor ((double) length / period));
    out.layout = Layout::clip;
    out.numFrames = std::max (count, 1);
    out.sourceFrameSize = period;
    out.frames.resize ((std::size_t) out.numFrames * outSize);
    const double span = (double) length - period;
    for (int f = 0; f < out.numFrames; ++f)
    {
        const double start = out.numFrames > 1 ? std::floor (span * f / (out.numFrames - 1)) : 0.0;
        resampleCycle (samples, length, start, period, false, out.frames.data() + (std::size_t) f * outSize);
    }
    return true;
}
} // namespace wtframes
