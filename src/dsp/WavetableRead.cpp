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

// First pass of the fast reader: every read position of the chunk, computed from the chunk's
// start phase (no loop-carried dependency, so the compiler vectorises it).
template <int Mode>
inline void positions (const Job& j, double& phase, int* index, float* fraction, int n) noexcept
{
    const double start = phase, inc = j.inc;
    const float amount = j.amount;
    alignas (16) float x[maxChunk];
    const double end = start + (double) n * inc;
    // Most chunks never wrap the phase, and few wrap it more than once: both cases skip the
    // conversions of the general one (and give the same positions).
    if (end < 1.0)
    {
        for (int i = 0; i < n; ++i)
            x[i] = (float) (warp<Mode> (amount, start + (double) i * inc) * (double) wt::frameSize);
    }
    else if ((double) n * inc < 1.0)
    {
        for (int i = 0; i < n; ++i)
        {
            double p = start + (double) i * inc;
            p = p >= 1.0 ? p - 1.0 : p;
            x[i] = (float) (warp<Mode> (amount, p) * (double) wt::frameSize);
        }
    }
    else
    {
        for (int i = 0; i < n; ++i)
        {
            double p = start + (double) i * inc; // below 33, so truncation is floor
            p -= (double) (int) p;
            x[i] = (float) (warp<Mode> (amount, p) * (double) wt::frameSize);
        }
    }
    // Index and fraction in single precision, four at a time (the table position needs no more).
    for (int i = 0; i < n; ++i)
    {
        int k = (int) x[i];
        k = k > lastIndex ? lastIndex : k;
        index[i] = k;
        fraction[i] = x[i] - (float) k;
    }
    phase = end - (double) (int) end;
}

// Second pass: the table reads for all copies of a stack, summed per sample before they are
// added into the scratch channels once.
template <int Mode>
void fast (const Job* jobs, double* phases, int count, float* __restrict left, float* __restrict right, int n) noexcept
{
    alignas (16) int index[maxStack][maxChunk];
    alignas (16) float fraction[maxStack][maxChunk];
    for (int u = 0; u < count; ++u)
        positions<Mode> (jobs[u], phases[u], index[u], fraction[u], n);

    int i = 0;
#if TAVREL_READ_SSE
    // Four samples at a time: each sample's two neighbouring table values come in one 64-bit
    // load, then the same arithmetic as the scalar loop runs four wide.
    for (; i + 4 <= n; i += 4)
    {
        __m128 sumL = _mm_setzero_ps(), sumR = _mm_setzero_ps();
        for (int u = 0; u < count; ++u)
        {
            const Job& j = jobs[u];
            const float* A = j.frameA;
            const float* B = j.frameB;
            const int* k = index[u] + i;
            const __m128 zero = _mm_setzero_ps();
            const __m128 a01 = _mm_loadh_pi (_mm_loadl_pi (zero, (const __m64*) (A + k[0])), (const __m64*) (A + k[1]));
            const __m128 a23 = _mm_loadh_pi (_mm_loadl_pi (zero, (const __m64*) (A + k[2])), (const __m64*) (A + k[3]));
            const __m128 b01 = _mm_loadh_pi (_mm_loadl_pi (zero, (const __m64*) (B + k[0])), (const __m64*) (B + k[1]));
            const __m128 b23 = _mm_loadh_pi (_mm_loadl_pi (zero, (const __m64*) (B + k[2])), (const __m64*) (B + k[3]));
            const __m128 a0 = _mm_shuffle_ps (a01, a23, _MM_SHUFFLE (2, 0, 2, 0));
            const __m128 a1 = _mm_shuffle_ps (a01, a23, _MM_SHUFFLE (3, 1, 3, 1));
            const __m128 b0 = _mm_shuffle_ps (b01, b23, _MM_SHUFFLE (2, 0, 2, 0));
            const __m128 b1 = _mm_shuffle_ps (b01, b23, _MM_SHUFFLE (3, 1, 3, 1));
            const __m128 e = _mm_load_ps (fraction[u] + i);
            const __m128 a = _mm_add_ps (a0, _mm_mul_ps (e, _mm_sub_ps (a1, a0)));
            const __m128 b = _mm_add_ps (b0, _mm_mul_ps (e, _mm_sub_ps (b1, b0)));
            const __m128 s = _mm_add_ps (a, _mm_mul_ps (_mm_set1_ps (j.lambda), _mm_sub_ps (b, a)));
            sumL = _mm_add_ps (sumL, _mm_mul_ps (s, _mm_set1_ps (j.gainL)));
            sumR = _mm_add_ps (sumR, _mm_mul_ps (s, _mm_set1_ps (j.gainR)));
        }
        _mm_storeu_ps (left + i, _mm_add_ps (_mm_loadu_ps (left + i), sumL));
        _mm_storeu_ps (right + i, _mm_add_ps (_mm_loadu_ps (right + i), sumR));
    }
#endif
    for (; i < n; ++i)
    {
        float sumL = 0.0f, sumR = 0.0f;
        for (int u = 0; u < count; ++u)
        {
            const Job& j = jobs[u];
            const int k = index[u][i];
            const float e = fraction[u][i];
            const float a = sampleAt (j.frameA, k, e), b = sampleAt (j.frameB, k, e);
            const float s = a + j.lambda * (b - a);
            sumL += s * j.gainL;
            sumR += s * j.gainR;
        }
        left[i] += sumL;
        right[i] += sumR;
    }
}

using PlainFn = void (*) (const Job&, double&, float*, float*, int) noexcept;
using FastFn = void (*) (const Job*, double*, int, float*, float*, int) noexcept;
constexpr PlainFn plainReaders[5] = { plain<off>, plain<sync>, plain<bend>, plain<mirror>, plain<formant> };
constexpr FastFn fastReaders[5] = { fast<off>, fast<sync>, fast<bend>, fast<mirror>, fast<formant> };

inline int modeIndex (int mode) noexcept { return mode >= sync && mode <= formant ? mode : off; }
} // namespace

void readPlain (int mode, const Job& job, double& phase, float* left, float* right, int n) noexcept
{
    plainReaders[modeIndex (mode)](job, phase, left, right, n);
}

void readStack (int mode, const Job* jobs, double* phases, int count, float* left, float* right, int n) noexcept
{
    fastReaders[modeIndex (mode)](jobs, phases, std::clamp (count, 0, maxStack), left, right, std::min (n, maxChunk));
}
} // namespace wtread
