#include "WavetableRead.h"

#include "WavetableBank.h"

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 #define TAVREL_READ_SSE 1
#endif

namespace wtread
{
namespace
{
constexpr int lastIndex = wt::frameSize - 1;

inline float sampleAt (const float* frame, int k, float e) noexcept { return frame[k] + e * (frame[k + 1] - frame[k]); }

template <int Mode>
void plain (const Job& j, double& phase, float* left, float* right, int n) noexcept
{
    double ph = phase;
    for (int i = 0; i < n; ++i)
    {
        const double x = warp<Mode> (j.amount, ph) * (double) wt::frameSize;
        // Mirror at full amount reaches exactly the end of the cycle; the guard sample covers it.
        const int k = std::min ((int) x, lastIndex);
        const float e = (float) (x - (double) k);
        const float a = sampleAt (j.frameA, k, e), b = sampleAt (j.frameB, k, e);
        const float s = a + j.lambda * (b - a);
        left[i] += s * j.gainL;
        right[i] += s * j.gainR;
        ph += j.inc;
        if (ph >= 1.0)
            ph -= 1.0;
    }
    phase = ph;
}

// Two passes: first every read position of the chunk, computed from the chunk's start phase
// (no loop-carried dependency, so the compiler vectorises it), then the table reads and mixing.
template <int Mode>
void fast (const Job& j, double& phase, float* __restrict left, float* __restrict right, int n) noexcept
{
    alignas (16) int index[maxChunk];
    alignas (16) float fraction[maxChunk];

    const double start = phase, inc = j.inc;
    const float amount = j.amount;
    for (int i = 0; i < n; ++i)
    {
        double p = start + (double) i * inc; // below 33, so truncation is floor
        p -= (double) (int) p;
        const double x = warp<Mode> (amount, p) * (double) wt::frameSize;
        int k = (int) x;
        k = k > lastIndex ? lastIndex : k;
        index[i] = k;
        fraction[i] = (float) (x - (double) k);
    }

    const float* __restrict A = j.frameA;
    const float* __restrict B = j.frameB;
    const float lambda = j.lambda, gL = j.gainL, gR = j.gainR;
    int i = 0;
#if TAVREL_READ_SSE
    // Four samples at a time: each sample's two neighbouring table values come in one 64-bit
    // load, then the same arithmetic as below runs four wide (same operations, same order).
    const __m128 vLambda = _mm_set1_ps (lambda), vL = _mm_set1_ps (gL), vR = _mm_set1_ps (gR);
    for (; i + 4 <= n; i += 4)
    {
        const int k0 = index[i], k1 = index[i + 1], k2 = index[i + 2], k3 = index[i + 3];
        const __m128 zero = _mm_setzero_ps();
        const __m128 a01 = _mm_loadh_pi (_mm_loadl_pi (zero, (const __m64*) (A + k0)), (const __m64*) (A + k1));
        const __m128 a23 = _mm_loadh_pi (_mm_loadl_pi (zero, (const __m64*) (A + k2)), (const __m64*) (A + k3));
        const __m128 b01 = _mm_loadh_pi (_mm_loadl_pi (zero, (const __m64*) (B + k0)), (const __m64*) (B + k1));
        const __m128 b23 = _mm_loadh_pi (_mm_loadl_pi (zero, (const __m64*) (B + k2)), (const __m64*) (B + k3));
        const __m128 a0 = _mm_shuffle_ps (a01, a23, _MM_SHUFFLE (2, 0, 2, 0));
        const __m128 a1 = _mm_shuffle_ps (a01, a23, _MM_SHUFFLE (3, 1, 3, 1));
        const __m128 b0 = _mm_shuffle_ps (b01, b23, _MM_SHUFFLE (2, 0, 2, 0));
        const __m128 b1 = _mm_shuffle_ps (b01, b23, _MM_SHUFFLE (3, 1, 3, 1));
        const __m128 e = _mm_load_ps (fraction + i);
        const __m128 a = _mm_add_ps (a0, _mm_mul_ps (e, _mm_sub_ps (a1, a0)));
        const __m128 b = _mm_add_ps (b0, _mm_mul_ps (e, _mm_sub_ps (b1, b0)));
        const __m128 s = _mm_add_ps (a, _mm_mul_ps (vLambda, _mm_sub_ps (b, a)));
        _mm_storeu_ps (left + i, _mm_add_ps (_mm_loadu_ps (left + i), _mm_mul_ps (s, vL)));
        _mm_storeu_ps (right + i, _mm_add_ps (_mm_loadu_ps (right + i), _mm_mul_ps (s, vR)));
    }
#endif
    for (; i < n; ++i)
    {
        const int k = index[i];
        const float e = fraction[i];
        const float a = sampleAt (A, k, e), b = sampleAt (B, k, e);
        const float s = a + lambda * (b - a);
        left[i] += s * gL;
        right[i] += s * gR;
    }

    const double end = start + (double) n * inc;
    phase = end - (double) (int) end;
}

using Fn = void (*) (const Job&, double&, float*, float*, int) noexcept;
constexpr Fn plainReaders[5] = { plain<off>, plain<sync>, plain<bend>, plain<mirror>, plain<formant> };
constexpr Fn fastReaders[5] = { fast<off>, fast<sync>, fast<bend>, fast<mirror>, fast<formant> };

inline int modeIndex (int mode) noexcept { return mode >= sync && mode <= formant ? mode : off; }
} // namespace

void readPlain (int mode, const Job& job, double& phase, float* left, float* right, int n) noexcept
{
    plainReaders[modeIndex (mode)](job, phase, left, right, n);
}

void read (int mode, const Job& job, double& phase, float* left, float* right, int n) noexcept
{
    fastReaders[modeIndex (mode)](job, phase, left, right, std::min (n, maxChunk));
}
} // namespace wtread
