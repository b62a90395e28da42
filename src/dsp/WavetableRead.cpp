#include "WavetableRead.h"

#include "CpuFeatures.h"
#include "WavetableBank.h"

#include <atomic>
#include <cmath>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 #define TAVREL_READ_SSE 1
#endif
#if TAVREL_READ_SSE && TAVREL_HAS_AVX2_PATHS
 #include <immintrin.h>
 #define TAVREL_READ_AVX2 1
#endif
#if TAVREL_READ_AVX2 && TAVREL_HAS_AVX512_PATHS
 #define TAVREL_READ_AVX512 1
#endif

namespace wtread
{
namespace
{
constexpr int lastIndex = wt::frameSize - 1;

inline float sampleAt (const float* frame, int k, float e) noexcept { return frame[k] + e * (frame[k + 1] - frame[k]); }

template <int Mode>
inline float plainSample (const Job& j, double ph) noexcept
{
    const double x = warp<Mode> (j.amount, ph) * (double) wt::frameSize;
    // Mirror at full amount reaches exactly the end of the cycle; the guard sample covers it.
    const int k = std::min ((int) x, lastIndex);
    const float e = (float) (x - (double) k);
    const float a = sampleAt (j.frameA, k, e), b = sampleAt (j.frameB, k, e);
    return a + j.lambda * (b - a);
}

template <int Mode>
void plain (const Job& j, double& phase, float* left, float* right, int n) noexcept
{
    double ph = phase;
    for (int i = 0; i < n; ++i)
    {
        const float s = plainSample<Mode> (j, ph);
        left[i] += s * j.gainL;
        right[i] += s * j.gainR;
        ph += j.inc;
        if (ph >= 1.0)
            ph -= 1.0;
    }
    phase = ph;
}

// The fast readers run in two passes: every read position of each copy over the chunk (double
// precision like the plain loop, split into index and fraction in single precision, which the
// table position needs no more than), then the table reads of all copies, summed per sample
// before they are added into the scratch channels once. Each sample's two neighbouring table
// values come in one 64-bit load. The SSE2 reader takes 4 samples at a time, the AVX2 reader 8.
//
// Samples rather than copies sit in the lanes: with copies in lanes every sample would need four
// gathers and a horizontal sum, where side-by-side samples of one copy share the frames, warp
// amount, crossfade and gains.

// The reader without SIMD, one copy at a time.
template <int Mode>
inline void readCopy (const Job& j, double start, int n, float* accL, float* accR) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        double p = start + (double) i * j.inc;
        p -= std::floor (p);
        const float x = (float) (warp<Mode> (j.amount, p) * (double) wt::frameSize);
        int k = (int) x;
        k = k > lastIndex ? lastIndex : (k < 0 ? 0 : k);
        const float e = x - (float) k;
        const float a = sampleAt (j.frameA, k, e), b = sampleAt (j.frameB, k, e);
        const float s = a + j.lambda * (b - a);
        accL[i] += s * j.gainL;
        accR[i] += s * j.gainR;
    }
}

inline void advance (double& phase, double inc, int n) noexcept
{
    const double end = phase + (double) n * inc; // below 33, so truncation is floor
    phase = end - (double) (int) end;
}

#if TAVREL_READ_SSE
// Two neighbouring samples at each of two positions: (f[k0], f[k0 + 1], f[k1], f[k1 + 1]).
inline __m128 pairs (const float* f, int k0, int k1) noexcept
{
    // movq: the pair may sit at any float position, so no load that assumes a double's alignment.
    return _mm_loadh_pi (_mm_castsi128_ps (_mm_loadl_epi64 ((const __m128i*) (f + k0))), (const __m64*) (f + k1));
}

// Every read position of one copy over `count` samples from the chunk's start phase (no
// loop-carried dependency, so the compiler vectorises it).
template <int Mode>
inline void positionsSse2 (const Job& j, double start, int* index, float* fraction, int count) noexcept
{
    const double inc = j.inc;
    const float amount = j.amount;
    alignas (16) float x[maxChunk];
    const double end = start + (double) count * inc;
    // Most chunks never wrap the phase, and few wrap it more than once: both cases skip the
    // conversions of the general one (and give the same positions).
    if (end < 1.0)
    {
        for (int i = 0; i < count; ++i)
            x[i] = (float) (warp<Mode> (amount, start + (double) i * inc) * (double) wt::frameSize);
    }
    else if ((double) count * inc < 1.0)
    {
        for (int i = 0; i < count; ++i)
        {
            double p = start + (double) i * inc;
            p = p >= 1.0 ? p - 1.0 : p;
            x[i] = (float) (warp<Mode> (amount, p) * (double) wt::frameSize);
        }
    }
    else
    {
        for (int i = 0; i < count; ++i)
        {
            double p = start + (double) i * inc; // below 33, so truncation is floor
            p -= (double) (int) p;
            x[i] = (float) (warp<Mode> (amount, p) * (double) wt::frameSize);
        }
    }
    for (int i = 0; i < count; ++i)
    {
        int k = (int) x[i];
        k = k > lastIndex ? lastIndex : k;
        index[i] = k;
        fraction[i] = x[i] - (float) k;
    }
}

template <int Mode>
void fastSse2 (const Job* jobs, double* phases, int count, float* __restrict left, float* __restrict right, int n) noexcept
{
    // Whole groups of four, also past the end of a short chunk: the extra positions are still
    // inside the table and their samples are never used.
    const int groups = (n + 3) & ~3;
    alignas (16) int index[maxStack][maxChunk];
    alignas (16) float fraction[maxStack][maxChunk];
    for (int u = 0; u < count; ++u)
    {
        positionsSse2<Mode> (jobs[u], phases[u], index[u], fraction[u], groups);
        advance (phases[u], jobs[u].inc, n);
    }

    alignas (16) float accL[maxChunk], accR[maxChunk];
    for (int i = 0; i < groups; i += 4)
    {
        __m128 sumL = _mm_setzero_ps(), sumR = _mm_setzero_ps();
        for (int u = 0; u < count; ++u)
        {
            const Job& j = jobs[u];
            const int* k = index[u] + i;
            const __m128 a01 = pairs (j.frameA, k[0], k[1]), a23 = pairs (j.frameA, k[2], k[3]);
            const __m128 b01 = pairs (j.frameB, k[0], k[1]), b23 = pairs (j.frameB, k[2], k[3]);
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
        _mm_store_ps (accL + i, sumL);
        _mm_store_ps (accR + i, sumR);
    }
    for (int i = 0; i < n; ++i)
    {
        left[i] += accL[i];
        right[i] += accR[i];
    }
}
#endif

#if TAVREL_READ_AVX2
// The same reader eight samples wide, for processors that have AVX2 (chosen at run time; the
// build itself stays baseline x86-64). No FMA: the arithmetic matches the SSE2 reader exactly.
 #define TAVREL_AVX2 __attribute__ ((target ("avx2")))

template <int Mode>
TAVREL_AVX2 inline __m256d warpPd4 (__m256d ph, double a) noexcept
{
    if constexpr (Mode == sync)
    {
        const __m256d v = _mm256_mul_pd (_mm256_set1_pd (1.0 + 15.0 * a), ph);
        return _mm256_sub_pd (v, _mm256_floor_pd (v));
    }
    else if constexpr (Mode == bend)
        return _mm256_add_pd (ph, _mm256_mul_pd (_mm256_set1_pd (0.9 * a), _mm256_sub_pd (_mm256_mul_pd (ph, ph), ph)));
    else if constexpr (Mode == mirror)
    {
        const __m256d one = _mm256_set1_pd (1.0);
        const __m256d d = _mm256_sub_pd (one, _mm256_add_pd (ph, ph));
        const __m256d absD = _mm256_andnot_pd (_mm256_set1_pd (-0.0), d);
        return _mm256_add_pd (ph, _mm256_mul_pd (_mm256_set1_pd (a), _mm256_sub_pd (_mm256_sub_pd (one, absD), ph)));
    }
    else if constexpr (Mode == formant)
        return _mm256_min_pd (_mm256_mul_pd (_mm256_set1_pd (1.0 + 7.0 * a), ph), _mm256_set1_pd (0.9999995));
    else
        return ph;
}

// The two neighbours of eight positions: (f[k0..k7]) and (f[k0 + 1..k7 + 1]).
TAVREL_AVX2 inline void neighbours (const float* f, const int* k, __m256& lo, __m256& hi) noexcept
{
    const __m256 x = _mm256_insertf128_ps (_mm256_castps128_ps256 (pairs (f, k[0], k[1])), pairs (f, k[4], k[5]), 1);
    const __m256 y = _mm256_insertf128_ps (_mm256_castps128_ps256 (pairs (f, k[2], k[3])), pairs (f, k[6], k[7]), 1);
    lo = _mm256_shuffle_ps (x, y, _MM_SHUFFLE (2, 0, 2, 0));
    hi = _mm256_shuffle_ps (x, y, _MM_SHUFFLE (3, 1, 3, 1));
}

template <int Mode>
TAVREL_AVX2 inline void positionsAvx2 (const Job& j, double start, int* k, float* e, int groups) noexcept
{
    const __m256d inc = _mm256_set1_pd (j.inc), startV = _mm256_set1_pd (start), size = _mm256_set1_pd ((double) wt::frameSize);
    const double amount = (double) j.amount;
    const __m256d four = _mm256_set1_pd (4.0), eight = _mm256_set1_pd (8.0);
    __m256d i0 = _mm256_setr_pd (0.0, 1.0, 2.0, 3.0); // sample numbers, exact
    for (int i = 0; i < groups; i += 8, i0 = _mm256_add_pd (i0, eight))
    {
        const __m256d i1 = _mm256_add_pd (i0, four);
        __m256d p0 = _mm256_add_pd (startV, _mm256_mul_pd (i0, inc));
        __m256d p1 = _mm256_add_pd (startV, _mm256_mul_pd (i1, inc));
        p0 = _mm256_sub_pd (p0, _mm256_floor_pd (p0));
        p1 = _mm256_sub_pd (p1, _mm256_floor_pd (p1));
        const __m256 x = _mm256_insertf128_ps (_mm256_castps128_ps256 (_mm256_cvtpd_ps (_mm256_mul_pd (warpPd4<Mode> (p0, amount), size))),
                                               _mm256_cvtpd_ps (_mm256_mul_pd (warpPd4<Mode> (p1, amount), size)), 1);
        __m256i ki = _mm256_cvttps_epi32 (x);
        ki = _mm256_max_epi32 (_mm256_min_epi32 (ki, _mm256_set1_epi32 (lastIndex)), _mm256_setzero_si256());
        _mm256_store_ps (e + i, _mm256_sub_ps (x, _mm256_cvtepi32_ps (ki)));
        _mm256_store_si256 ((__m256i*) (k + i), ki);
    }
}

template <int Mode>
TAVREL_AVX2 void fastAvx2 (const Job* jobs, double* phases, int count, float* __restrict left, float* __restrict right, int n) noexcept
{
    // Whole groups of eight, also past the end of a short chunk: the extra positions are still
    // inside the table and their samples are never used.
    const int groups = (n + 7) & ~7;
    alignas (32) int index[maxStack][maxChunk];
    alignas (32) float fraction[maxStack][maxChunk];
    alignas (32) float accL[maxChunk], accR[maxChunk];
    for (int u = 0; u < count; ++u)
    {
        positionsAvx2<Mode> (jobs[u], phases[u], index[u], fraction[u], groups);
        advance (phases[u], jobs[u].inc, n);
    }

    for (int i = 0; i < groups; i += 8)
    {
        __m256 sumL = _mm256_setzero_ps(), sumR = _mm256_setzero_ps();
        for (int u = 0; u < count; ++u)
        {
            const Job& j = jobs[u];
            __m256 a0, a1, b0, b1;
            neighbours (j.frameA, index[u] + i, a0, a1);
            neighbours (j.frameB, index[u] + i, b0, b1);
            const __m256 f = _mm256_load_ps (fraction[u] + i);
            const __m256 a = _mm256_add_ps (a0, _mm256_mul_ps (f, _mm256_sub_ps (a1, a0)));
            const __m256 b = _mm256_add_ps (b0, _mm256_mul_ps (f, _mm256_sub_ps (b1, b0)));
            const __m256 s = _mm256_add_ps (a, _mm256_mul_ps (_mm256_set1_ps (j.lambda), _mm256_sub_ps (b, a)));
            sumL = _mm256_add_ps (sumL, _mm256_mul_ps (s, _mm256_set1_ps (j.gainL)));
            sumR = _mm256_add_ps (sumR, _mm256_mul_ps (s, _mm256_set1_ps (j.gainR)));
        }
        _mm256_store_ps (accL + i, sumL);
        _mm256_store_ps (accR + i, sumR);
    }
    for (int i = 0; i < n; ++i)
    {
        left[i] += accL[i];
        right[i] += accR[i];
    }
}
#endif

#if TAVREL_READ_AVX512
// The same reader sixteen samples wide, for processors with AVX-512 (chosen at run time). Still
// no FMA: every lane does the SSE2 reader's operations in its order, so the samples are the same.
// AVX-512 brings FMA with it, and GCC would fuse a multiply and an add (rounding once where the
// other readers round twice), so contraction is switched off for these functions.
// The read positions take eight doubles per instruction. The table pairs are still loaded one by
// one: gathering them (a pair read as one double) measured a third slower than these loads.
 #if defined(__clang__) // fuses only within one source expression, never across these intrinsics
  #define TAVREL_AVX512 __attribute__ ((target ("avx2,avx512f,avx512dq")))
 #else
  #define TAVREL_AVX512 __attribute__ ((target ("avx2,avx512f,avx512dq"), optimize ("fp-contract=off")))
 #endif
 // GCC 12's AVX-512 intrinsics start their results from a deliberately undefined register, which
 // its own uninitialised-use check then reports at every call.
 #if ! defined(__clang__)
  #pragma GCC diagnostic push
  #pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
  #pragma GCC diagnostic ignored "-Wuninitialized"
 #endif

template <int Mode>
TAVREL_AVX512 inline __m512d warpPd8 (__m512d ph, double a) noexcept
{
    if constexpr (Mode == sync)
    {
        const __m512d v = _mm512_mul_pd (_mm512_set1_pd (1.0 + 15.0 * a), ph);
        return _mm512_sub_pd (v, _mm512_roundscale_pd (v, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC));
    }
    else if constexpr (Mode == bend)
        return _mm512_add_pd (ph, _mm512_mul_pd (_mm512_set1_pd (0.9 * a), _mm512_sub_pd (_mm512_mul_pd (ph, ph), ph)));
    else if constexpr (Mode == mirror)
    {
        const __m512d one = _mm512_set1_pd (1.0);
        const __m512d d = _mm512_sub_pd (one, _mm512_add_pd (ph, ph));
        const __m512d absD = _mm512_andnot_pd (_mm512_set1_pd (-0.0), d);
        return _mm512_add_pd (ph, _mm512_mul_pd (_mm512_set1_pd (a), _mm512_sub_pd (_mm512_sub_pd (one, absD), ph)));
    }
    else if constexpr (Mode == formant)
        return _mm512_min_pd (_mm512_mul_pd (_mm512_set1_pd (1.0 + 7.0 * a), ph), _mm512_set1_pd (0.9999995));
    else
        return ph;
}

template <int Mode>
TAVREL_AVX512 inline void positionsAvx512 (const Job& j, double start, int* k, float* e, int groups) noexcept
{
    const __m512d inc = _mm512_set1_pd (j.inc), startV = _mm512_set1_pd (start), size = _mm512_set1_pd ((double) wt::frameSize);
    const double amount = (double) j.amount;
    const __m512d eight = _mm512_set1_pd (8.0), sixteen = _mm512_set1_pd (16.0);
    __m512d i0 = _mm512_setr_pd (0.0, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0); // sample numbers, exact
    for (int i = 0; i < groups; i += 16, i0 = _mm512_add_pd (i0, sixteen))
    {
        const __m512d i1 = _mm512_add_pd (i0, eight);
        __m512d p0 = _mm512_add_pd (startV, _mm512_mul_pd (i0, inc));
        __m512d p1 = _mm512_add_pd (startV, _mm512_mul_pd (i1, inc));
        p0 = _mm512_sub_pd (p0, _mm512_roundscale_pd (p0, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC));
        p1 = _mm512_sub_pd (p1, _mm512_roundscale_pd (p1, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC));
        const __m512 x = _mm512_insertf32x8 (_mm512_castps256_ps512 (_mm512_cvtpd_ps (_mm512_mul_pd (warpPd8<Mode> (p0, amount), size))),
                                             _mm512_cvtpd_ps (_mm512_mul_pd (warpPd8<Mode> (p1, amount), size)), 1);
        __m512i ki = _mm512_cvttps_epi32 (x);
        ki = _mm512_max_epi32 (_mm512_min_epi32 (ki, _mm512_set1_epi32 (lastIndex)), _mm512_setzero_si512());
        _mm512_store_ps (e + i, _mm512_sub_ps (x, _mm512_cvtepi32_ps (ki)));
        _mm512_store_si512 ((__m512i*) (k + i), ki);
    }
}

// The two neighbours of sixteen positions: (f[k0..k15]) and (f[k0 + 1..k15 + 1]).
TAVREL_AVX512 inline void neighbours16 (const float* f, const int* k, __m512& lo, __m512& hi) noexcept
{
    auto quad = [f, k] (int a, int b, int c, int d) __attribute__ ((always_inline))
    {
        return _mm512_insertf32x4 (_mm512_insertf32x4 (_mm512_insertf32x4 (_mm512_castps128_ps512 (pairs (f, k[a], k[a + 1])),
                                                                           pairs (f, k[b], k[b + 1]), 1),
                                                       pairs (f, k[c], k[c + 1]), 2),
                                   pairs (f, k[d], k[d + 1]), 3);
    };
    // x holds samples 0, 1, 4, 5, 8, 9, 12, 13 as pairs; y the others, so one in-lane shuffle
    // puts every sample in its own lane, as the AVX2 reader does per half.
    const __m512 x = quad (0, 4, 8, 12), y = quad (2, 6, 10, 14);
    lo = _mm512_shuffle_ps (x, y, _MM_SHUFFLE (2, 0, 2, 0));
    hi = _mm512_shuffle_ps (x, y, _MM_SHUFFLE (3, 1, 3, 1));
}

template <int Mode>
TAVREL_AVX512 void fastAvx512 (const Job* jobs, double* phases, int count, float* __restrict left, float* __restrict right, int n) noexcept
{
    // Whole groups of sixteen, also past the end of a short chunk: the extra positions are still
    // inside the table and their samples are never used.
    const int groups = (n + 15) & ~15;
    alignas (64) int index[maxStack][maxChunk];
    alignas (64) float fraction[maxStack][maxChunk];
    alignas (64) float accL[maxChunk], accR[maxChunk];
    for (int u = 0; u < count; ++u)
    {
        positionsAvx512<Mode> (jobs[u], phases[u], index[u], fraction[u], groups);
        advance (phases[u], jobs[u].inc, n);
    }

    for (int i = 0; i < groups; i += 16)
    {
        __m512 sumL = _mm512_setzero_ps(), sumR = _mm512_setzero_ps();
        for (int u = 0; u < count; ++u)
        {
            const Job& j = jobs[u];
            __m512 a0, a1, b0, b1;
            neighbours16 (j.frameA, index[u] + i, a0, a1);
            neighbours16 (j.frameB, index[u] + i, b0, b1);
            const __m512 f = _mm512_load_ps (fraction[u] + i);
            const __m512 a = _mm512_add_ps (a0, _mm512_mul_ps (f, _mm512_sub_ps (a1, a0)));
            const __m512 b = _mm512_add_ps (b0, _mm512_mul_ps (f, _mm512_sub_ps (b1, b0)));
            const __m512 s = _mm512_add_ps (a, _mm512_mul_ps (_mm512_set1_ps (j.lambda), _mm512_sub_ps (b, a)));
            sumL = _mm512_add_ps (sumL, _mm512_mul_ps (s, _mm512_set1_ps (j.gainL)));
            sumR = _mm512_add_ps (sumR, _mm512_mul_ps (s, _mm512_set1_ps (j.gainR)));
        }
        _mm512_store_ps (accL + i, sumL);
        _mm512_store_ps (accR + i, sumR);
    }
    for (int i = 0; i < n; ++i)
    {
        left[i] += accL[i];
        right[i] += accR[i];
    }
}
 #if ! defined(__clang__)
  #pragma GCC diagnostic pop
 #endif
#endif

// Without SIMD.
template <int Mode>
void fastScalar (const Job* jobs, double* phases, int count, float* __restrict left, float* __restrict right, int n) noexcept
{
    float accL[maxChunk] {}, accR[maxChunk] {};
    for (int u = 0; u < count; ++u)
    {
        readCopy<Mode> (jobs[u], phases[u], n, accL, accR);
        advance (phases[u], jobs[u].inc, n);
    }
    for (int i = 0; i < n; ++i)
    {
        left[i] += accL[i];
        right[i] += accR[i];
    }
}

using PlainFn = void (*) (const Job&, double&, float*, float*, int) noexcept;
using FastFn = void (*) (const Job*, double*, int, float*, float*, int) noexcept;
constexpr PlainFn plainReaders[5] = { plain<off>, plain<sync>, plain<bend>, plain<mirror>, plain<formant> };

#define TAVREL_READERS(name) { name<off>, name<sync>, name<bend>, name<mirror>, name<formant> }
constexpr FastFn scalarReaders[5] = TAVREL_READERS (fastScalar);
#if TAVREL_READ_SSE
constexpr FastFn sse2Readers[5] = TAVREL_READERS (fastSse2);
#endif
#if TAVREL_READ_AVX2
constexpr FastFn avx2Readers[5] = TAVREL_READERS (fastAvx2);
#endif
#if TAVREL_READ_AVX512
constexpr FastFn avx512Readers[5] = TAVREL_READERS (fastAvx512);
#endif
#undef TAVREL_READERS

Path widestPath() noexcept
{
#if TAVREL_READ_AVX512
    if (cpu::hasAvx512())
        return Path::avx512;
#endif
    if (cpu::hasAvx2())
        return Path::avx2;
#if TAVREL_READ_SSE
    return Path::sse2;
#else
    return Path::scalar;
#endif
}

// Chosen once when the library loads; tests may narrow it. Relaxed: it only picks between
// readers that give the same result.
const Path widest = widestPath();
std::atomic<Path> chosen { widest };

inline int modeIndex (int mode) noexcept { return mode >= sync && mode <= formant ? mode : off; }
} // namespace

float readSample (int mode, const Job& job, double phase) noexcept
{
    // The readers keep phase and amount in range themselves; a caller's stray value reads the
    // cycle's start, or an amount pulled into 0..1, never outside the frame.
    Job j = job;
    j.amount = j.amount >= 0.0f ? std::min (j.amount, 1.0f) : 0.0f;
    phase = phase >= 0.0 && phase < 1.0 ? phase : 0.0;
    switch (modeIndex (mode))
    {
        case sync: return plainSample<sync> (j, phase);
        case bend: return plainSample<bend> (j, phase);
        case mirror: return plainSample<mirror> (j, phase);
        case formant: return plainSample<formant> (j, phase);
        default: return plainSample<off> (j, phase);
    }
}

void readPlain (int mode, const Job& job, double& phase, float* left, float* right, int n) noexcept
{
    plainReaders[modeIndex (mode)](job, phase, left, right, n);
}

void readStack (int mode, const Job* jobs, double* phases, int count, float* left, float* right, int n) noexcept
{
    const int m = modeIndex (mode);
    count = std::clamp (count, 0, maxStack);
    n = std::clamp (n, 0, maxChunk);
    switch (chosen.load (std::memory_order_relaxed))
    {
#if TAVREL_READ_AVX512
        case Path::avx512: avx512Readers[m](jobs, phases, count, left, right, n); return;
#endif
#if TAVREL_READ_AVX2
        case Path::avx2: avx2Readers[m](jobs, phases, count, left, right, n); return;
#endif
#if TAVREL_READ_SSE
        case Path::sse2: sse2Readers[m](jobs, phases, count, left, right, n); return;
#endif
        case Path::scalar:
        default: scalarReaders[m](jobs, phases, count, left, right, n); return;
    }
}

Path widestAvailablePath() noexcept { return widest; }

Path usePath (Path wanted) noexcept
{
    const Path p = wanted > widest ? widest : wanted;
    chosen.store (p, std::memory_order_relaxed);
    return p;
}
} // namespace wtread
