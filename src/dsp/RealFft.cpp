/*
 * Packs n real samples into a half-size complex signal (even samples as real parts, odd as
 * imaginary), runs an in-place radix-2 FFT on it, then splits the result into the real spectrum,
 * and inverse runs the same steps backwards. The constructor builds the bit-reversal table and
 * both twiddle tables once. forward and inverse both go through transform on the member arrays zr
 * and zi, so one object can serve only one call at a time.
 */
#include "RealFft.h"

#include <cmath>
#include <utility>

namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;
}

RealFft::RealFft (int order)
    : n (1 << order), half (n / 2), bitReversed ((size_t) half), cosHalf ((size_t) half / 2 + 1),
      sinHalf ((size_t) half / 2 + 1), cosFull ((size_t) half + 1), sinFull ((size_t) half + 1), zr ((size_t) half),
      zi ((size_t) half)
{
    // half is 2^(order - 1), so indices need order - 1 bits; with order 4 (half 8, 3 bits), i = 1
    // (001) maps to r = 4 (100).
    const int bits = order - 1;
    for (int i = 0; i < half; ++i)
    {
        int r = 0;
        for (int b = 0; b < bits; ++b)
            r |= ((i >> b) & 1) << (bits - 1 - b);
        bitReversed[(size_t) i] = r;
    }
    // The butterflies read only j * step with j < len / 2 and step = half / len, so the index
    // stays below half / 2.
    for (int k = 0; k <= half / 2; ++k)
    {
        cosHalf[(size_t) k] = std::cos (twoPi * k / half);
        sinHalf[(size_t) k] = -std::sin (twoPi * k / half);
    }
    // forward reads k up to half, so this table needs half + 1 entries.
    for (int k = 0; k <= half; ++k)
    {
        cosFull[(size_t) k] = std::cos (twoPi * k / n);
        sinFull[(size_t) k] = -std::sin (twoPi * k / n);
    }
}

void RealFft::transform (bool inverse) noexcept
{
    for (int i = 0; i < half; ++i)
    {
        const int r = bitReversed[(size_t) i];
        // Swapping only when r > i exchanges each pair once; swapping at both i and r would undo
        // the first swap.
        if (r > i)
        {
            std::swap (zr[(size_t) i], zr[(size_t) r]);
            std::swap (zi[(size_t) i], zi[(size_t) r]);
        }
    }

    // Flipping the sine's sign conjugates every twiddle for the inverse; the 1 / half scaling
    // happens in inverse.
    const double sign = inverse ? -1.0 : 1.0;
    double* const re = zr.data();
    double* const im = zi.data();
    for (int len = 2; len <= half; len <<= 1)
    {
        const int h = len / 2, step = half / len;
        for (int j = 0; j < h; ++j)
        {
            const double wr = cosHalf[(size_t) (j * step)], wi = sign * sinHalf[(size_t) (j * step)];
            for (int i = j; i < half; i += len)
            {
                const double vr = re[i + h] * wr - im[i + h] * wi;
                const double vi = re[i + h] * wi + im[i + h] * wr;
                re[i + h] = re[i] - vr;
                im[i + h] = im[i] - vi;
                re[i] += vr;
                im[i] += vi;
            }
        }
    }
}

void RealFft::forward (const float* in, double* re, double* im) noexcept
{
    for (int i = 0; i < half; ++i)
    {
        zr[(size_t) i] = in[2 * i];
        zi[(size_t) i] = in[2 * i + 1];
    }
    transform (false);

    // Even samples' spectrum E and odd samples' O from Z = E + iO, then X = E + w^k O.
    for (int k = 0; k <= half; ++k)
    {
        // k = half wraps a to 0, and k = 0 gives b = 0, so bins 0 and n/2 both come from Z[0].
        const int a = k % half, b = (half - k) % half;
        const double er = 0.5 * (zr[(size_t) a] + zr[(size_t) b]), ei = 0.5 * (zi[(size_t) a] - zi[(size_t) b]);
        const double orr = 0.5 * (zi[(size_t) a] + zi[(size_t) b]), oi = -0.5 * (zr[(size_t) a] - zr[(size_t) b]);
        const double wr = cosFull[(size_t) k], wi = sinFull[(size_t) k];
        re[k] = er + wr * orr - wi * oi;
        im[k] = ei + wr * oi + wi * orr;
    }
}

void RealFft::inverse (const double* re, const double* im, double* out) noexcept
{
    // E = (X[k] + conj X[half - k]) / 2, O = (X[k] - conj X[half - k]) / (2 w^k), Z = E + iO.
    for (int k = 0; k < half; ++k)
    {
        // For k = 0 this reads bin half, so re and im must hold half + 1 bins.
        const int b = half - k;
        const double er = 0.5 * (re[k] + re[b]), ei = 0.5 * (im[k] - im[b]);
        const double dr = 0.5 * (re[k] - re[b]), di = 0.5 * (im[k] + im[b]);
        const double wr = cosFull[(size_t) k], wi = -sinFull[(size_t) k]; // 1 / w^k
        const double orr = dr * wr - di * wi, oi = dr * wi + di * wr;
        zr[(size_t) k] = er - oi;
        zi[(size_t) k] = ei + orr;
    }
    transform (true);

    // The half-size inverse transform multiplies by half, so scaling by 1 / half makes inverse
    // undo forward.
    const double scale = 1.0 / half;
    for (int i = 0; i < half; ++i)
    {
        out[2 * i] = zr[(size_t) i] * scale;
        out[2 * i + 1] = zi[(size_t) i] * scale;
    }
}
