#include "LadderGroup.h"

#include "CpuFeatures.h"
#include "LadderSaturation.h"

#include <atomic>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 #define TAVREL_LADDER_SSE 1
#endif
#if TAVREL_LADDER_SSE && TAVREL_HAS_AVX2_PATHS
 #include <immintrin.h>
 #define TAVREL_LADDER_AVX 1
#endif
#if TAVREL_LADDER_AVX && TAVREL_HAS_AVX512_PATHS
 #define TAVREL_LADDER_AVX512 1
#endif

namespace
{
// The most ladders per pass the tests or benchmarks allow (relaxed: every width gives the same
// samples).
std::atomic<int> widthLimit { 8 };

int widestWidth() noexcept
{
#if TAVREL_LADDER_AVX512
    if (cpu::hasAvx512())
        return 8;
#endif
    return cpu::hasAvx2() ? 4 : 2;
}
} // namespace

void LadderGroup::forceBaseline (bool shouldForce) noexcept { limitWidth (shouldForce ? 2 : 8); }

int LadderGroup::limitWidth (int ladders) noexcept
{
    widthLimit.store (ladders, std::memory_order_relaxed);
    return width();
}

int LadderGroup::width() noexcept
{
    const int limit = widthLimit.load (std::memory_order_relaxed);
    const int widest = widestWidth();
    return limit >= widest ? widest : (limit >= 4 ? 4 : 2);
}

void LadderGroup::process (StereoLadder* const* ladders, float* const* left, float* const* right, int count, int n) noexcept
{
    if (n <= 0)
        return;
    int v = 0;
#if TAVREL_LADDER_SSE
    const int w = width();
 #if TAVREL_LADDER_AVX512
    if (w == 8)
        for (; v + 8 <= count; v += 8)
            runAvx512 (ladders + v, left + v, right + v, n);
 #endif
    if (w >= 4)
        for (; v + 4 <= count; v += 4)
            runAvx (ladders + v, left + v, right + v, n);
    for (; v + 2 <= count; v += 2)
        runSse<2> (ladders + v, left + v, right + v, n);
#endif
    for (; v < count; ++v)
        ladders[v]->process (left[v], right[v], n);
}

// What the loop reads per lane (lane 2v is voice v's left channel, lane 2v + 1 its right), taken
// from the ladders before it runs and given back after. Lanes without a voice stay silent.
template <int LaneCount>
struct LadderGroup::Lanes
{
    static constexpr int maxVoices = LaneCount / 2;
    static constexpr size_t laneCount = (size_t) LaneCount, voiceCount = (size_t) maxVoices;

    alignas (32) float drive[laneCount] {}, gain[laneCount] {}, gain2[laneCount] {}, comp[laneCount] {},
        scale[laneCount] {}, taps[5][laneCount] {}, state[5][laneCount] {};
    // Copies of the voices' smoothers, stepped by the loop and given back after it.
    juce::SmoothedValue<float> cutoff[voiceCount], resonance[voiceCount];
    int voices;

    Lanes (StereoLadder* const* f, int count, const LadderSaturation& sat) noexcept : voices (count)
    {
        for (int v = 0; v < voices; ++v)
        {
            cutoff[v] = f[v]->cutoffSmoother;
            resonance[v] = f[v]->resonanceSmoother;
            for (int c = 0; c < 2; ++c)
            {
                const int lane = 2 * v + c;
                drive[lane] = f[v]->drive;
                gain[lane] = f[v]->gain;
                gain2[lane] = f[v]->gain2;
                comp[lane] = f[v]->comp;
                scale[lane] = sat.scaler * f[v]->drive2; // the feedback reads the table at scale * e + offset
                for (int j = 0; j < 5; ++j)
                {
                    taps[j][lane] = f[v]->A[j];
                    state[j][lane] = f[v]->state[c][j];
                }
            }
        }
    }

    void giveBack (StereoLadder* const* f) const noexcept
    {
        for (int v = 0; v < voices; ++v)
        {
            f[v]->cutoffSmoother = cutoff[v];
            f[v]->resonanceSmoother = resonance[v];
            for (int c = 0; c < 2; ++c)
                for (int j = 0; j < 5; ++j)
                    f[v]->state[c][j] = state[j][2 * v + c];
        }
    }
};

#if TAVREL_LADDER_SSE
// The ladder's four one-pole stages are expanded in closed form, so that all of them follow from
// the feedback input in one multiply-add each, and the state terms they also need are computed
// while the feedback's table read is still running. Per sample, only the feedback's table read and
// the step from it to the next sample's read position wait on each other; everything else (the
// coefficients, the saturated input, the state terms) fills the time in between. The result
// equals JUCE's ladder within float rounding (a few parts in 10^7 of full scale).
template <int Voices>
void LadderGroup::runSse (StereoLadder* const* f, float* const* left, float* const* right, int n) noexcept
{
    static_assert (Voices == 1 || Voices == 2, "four lanes hold one or two voices");
    const auto& sat = LadderSaturation::get();
    Lanes<4> lanes (f, Voices, sat);

    __m128 s0 = _mm_load_ps (lanes.state[0]), s1 = _mm_load_ps (lanes.state[1]), s2 = _mm_load_ps (lanes.state[2]),
           s3 = _mm_load_ps (lanes.state[3]), s4 = _mm_load_ps (lanes.state[4]);
    const __m128 scale = _mm_load_ps (lanes.scale), offset = _mm_set1_ps (sat.offset), zero = _mm_setzero_ps(),
                 top = _mm_set1_ps ((float) (LadderSaturation::points - 1)), inScale = _mm_set1_ps (sat.scaler),
                 inMin = _mm_set1_ps (LadderSaturation::minIn), inMax = _mm_set1_ps (LadderSaturation::maxIn),
                 driveV = _mm_load_ps (lanes.drive), gainV = _mm_load_ps (lanes.gain), gain2V = _mm_load_ps (lanes.gain2),
                 compV = _mm_load_ps (lanes.comp), one = _mm_set1_ps (1.0f), minusOne = _mm_set1_ps (-1.0f),
                 share0 = _mm_set1_ps (0.76923076923f), share1 = _mm_set1_ps (0.23076923076f);
    const __m128 A0 = _mm_load_ps (lanes.taps[0]), A1 = _mm_load_ps (lanes.taps[1]), A2 = _mm_load_ps (lanes.taps[2]),
                 A3 = _mm_load_ps (lanes.taps[3]), A4 = _mm_load_ps (lanes.taps[4]);
    const float* pairs = sat.pairs;

    // The table point below a position already limited to the table, in every lane: its value,
    // the step to the next point and the position's fraction between them.
    struct Point
    {
        __m128 value, slope, fraction;
    };
    auto point = [pairs] (__m128 pos) noexcept
    {
        const __m128i k = _mm_cvttps_epi32 (pos);
        const int k0 = _mm_cvtsi128_si32 (k), k1 = _mm_cvtsi128_si32 (_mm_shuffle_epi32 (k, 1));
        const __m128 lo = _mm_loadh_pi (_mm_loadl_pi (_mm_setzero_ps(), (const __m64*) (pairs + 2 * k0)),
                                        (const __m64*) (pairs + 2 * k1)); // v0 s0 v1 s1
        __m128 hi = lo;
        if constexpr (Voices == 2)
        {
            const int k2 = _mm_cvtsi128_si32 (_mm_shuffle_epi32 (k, 2)), k3 = _mm_cvtsi128_si32 (_mm_shuffle_epi32 (k, 3));
            hi = _mm_loadh_pi (_mm_loadl_pi (_mm_setzero_ps(), (const __m64*) (pairs + 2 * k2)),
                               (const __m64*) (pairs + 2 * k3)); // v2 s2 v3 s3
        }
        return Point { _mm_shuffle_ps (lo, hi, _MM_SHUFFLE (2, 0, 2, 0)), _mm_shuffle_ps (lo, hi, _MM_SHUFFLE (3, 1, 3, 1)),
                       _mm_sub_ps (pos, _mm_cvtepi32_ps (k)) };
    };

    // Each voice's smoothers step here, and its samples are picked up and put back here, inside
    // the loop: this scalar work fills the time the loop waits on its feedback anyway.
    float* const l0 = left[0];
    float* const r0 = right[0];
    float* const l1 = Voices == 2 ? left[1] : nullptr;
    float* const r1 = Voices == 2 ? right[1] : nullptr;
    auto& cut0 = lanes.cutoff[0];
    auto& res0 = lanes.resonance[0];
    auto& cut1 = lanes.cutoff[Voices - 1];
    auto& res1 = lanes.resonance[Voices - 1];

    __m128 pos = _mm_add_ps (_mm_mul_ps (s4, scale), offset);
    for (int i = 0; i < n; ++i)
    {
        __m128 a1, r4, x;
        if constexpr (Voices == 1)
        {
            a1 = _mm_set1_ps (cut0.getNextValue());
            r4 = _mm_set1_ps (res0.getNextValue() * -4.0f);
            x = _mm_setr_ps (l0[i], r0[i], 0.0f, 0.0f);
        }
        else
        {
            const float c0 = cut0.getNextValue(), c1 = cut1.getNextValue();
            const float q0 = res0.getNextValue() * -4.0f, q1 = res1.getNextValue() * -4.0f;
            a1 = _mm_setr_ps (c0, c0, c1, c1);
            r4 = _mm_setr_ps (q0, q0, q1, q1);
            x = _mm_setr_ps (l0[i], r0[i], l1[i], r1[i]);
        }
        const __m128 g = _mm_add_ps (_mm_mul_ps (a1, minusOne), one);
        const __m128 b0 = _mm_mul_ps (g, share0), b1 = _mm_mul_ps (g, share1);
        const __m128 p2 = _mm_mul_ps (b0, b0);

        // The saturated input, as JUCE computes it, and its share of the ladder's input.
        __m128 in = _mm_mul_ps (driveV, x);
        in = _mm_add_ps (_mm_mul_ps (inScale, _mm_max_ps (_mm_min_ps (in, inMax), inMin)), offset);
        in = _mm_min_ps (_mm_max_ps (in, zero), top); // only NaN is moved
        const auto inPoint = point (in);
        const __m128 dx = _mm_mul_ps (gainV, _mm_add_ps (inPoint.value, _mm_mul_ps (inPoint.fraction, inPoint.slope)));
        const __m128 u = _mm_sub_ps (dx, _mm_mul_ps (_mm_mul_ps (r4, compV), dx));

        // Feedback, and the ladder's input from it.
        const __m128 rg = _mm_mul_ps (r4, gain2V);
        pos = _mm_min_ps (_mm_max_ps (pos, zero), top); // max first: NaN becomes 0
        const auto fb = point (pos);
        const __m128 a = _mm_add_ps (u, _mm_mul_ps (rg, _mm_add_ps (fb.value, _mm_mul_ps (fb.fraction, fb.slope))));

        // The stages' terms from the old state, while the table read runs.
        const __m128 pre0 = _mm_add_ps (_mm_mul_ps (b1, s0), _mm_mul_ps (a1, s1));
        const __m128 pre1 = _mm_add_ps (_mm_mul_ps (b1, s1), _mm_mul_ps (a1, s2));
        const __m128 pre2 = _mm_add_ps (_mm_mul_ps (b1, s2), _mm_mul_ps (a1, s3));
        const __m128 pre3 = _mm_add_ps (_mm_mul_ps (b1, s3), _mm_mul_ps (a1, s4));
        const __m128 qc = _mm_add_ps (pre1, _mm_mul_ps (b0, pre0));
        const __m128 qd = _mm_add_ps (pre2, _mm_mul_ps (b0, qc));
        const __m128 qe = _mm_add_ps (pre3, _mm_mul_ps (b0, qd));

        const __m128 p4 = _mm_mul_ps (p2, p2);
        s0 = a;
        s1 = _mm_add_ps (pre0, _mm_mul_ps (b0, a));
        s2 = _mm_add_ps (qc, _mm_mul_ps (p2, a));
        s3 = _mm_add_ps (qd, _mm_mul_ps (_mm_mul_ps (p2, b0), a));
        s4 = _mm_add_ps (qe, _mm_mul_ps (p4, a));
        // The next read position, scale * e + offset with e = qe + p4 * a, expanded down to the
        // table point so that only two multiply-adds follow the table read.
        const __m128 D = _mm_mul_ps (p4, scale), G = _mm_mul_ps (D, rg);
        const __m128 K = _mm_add_ps (_mm_add_ps (_mm_mul_ps (qe, scale), offset), _mm_mul_ps (D, u));
        pos = _mm_add_ps (_mm_add_ps (K, _mm_mul_ps (G, fb.value)), _mm_mul_ps (_mm_mul_ps (G, fb.fraction), fb.slope));

        __m128 out = _mm_mul_ps (s0, A0);
        out = _mm_add_ps (out, _mm_mul_ps (s1, A1));
        out = _mm_add_ps (out, _mm_mul_ps (s2, A2));
        out = _mm_add_ps (out, _mm_mul_ps (s3, A3));
        out = _mm_add_ps (out, _mm_mul_ps (s4, A4));
        _mm_store_ss (l0 + i, out);
        _mm_store_ss (r0 + i, _mm_shuffle_ps (out, out, _MM_SHUFFLE (1, 1, 1, 1)));
        if constexpr (Voices == 2)
        {
            _mm_store_ss (l1 + i, _mm_movehl_ps (out, out));
            _mm_store_ss (r1 + i, _mm_shuffle_ps (out, out, _MM_SHUFFLE (3, 3, 3, 3)));
        }
    }

    _mm_store_ps (lanes.state[0], s0);
    _mm_store_ps (lanes.state[1], s1);
    _mm_store_ps (lanes.state[2], s2);
    _mm_store_ps (lanes.state[3], s3);
    _mm_store_ps (lanes.state[4], s4);
    lanes.giveBack (f);
}

template void LadderGroup::runSse<1> (StereoLadder* const*, float* const*, float* const*, int) noexcept;
template void LadderGroup::runSse<2> (StereoLadder* const*, float* const*, float* const*, int) noexcept;
#endif

#if TAVREL_LADDER_AVX
// Four voices in eight lanes: the same arithmetic as runSse, lane for lane and in the same order
// (no fused multiply-adds, which would round differently), so a voice sounds the same whichever
// path filtered it. Compiled for AVX2 here alone and chosen at run time.
__attribute__ ((target ("avx2"))) void LadderGroup::runAvx (StereoLadder* const* f, float* const* left, float* const* right,
                                                           int n) noexcept
#else
void LadderGroup::runAvx (StereoLadder* const* f, float* const* left, float* const* right, int n) noexcept
#endif
{
#if TAVREL_LADDER_AVX
    const auto& sat = LadderSaturation::get();
    Lanes<8> lanes (f, 4, sat);

    __m256 s0 = _mm256_load_ps (lanes.state[0]), s1 = _mm256_load_ps (lanes.state[1]), s2 = _mm256_load_ps (lanes.state[2]),
           s3 = _mm256_load_ps (lanes.state[3]), s4 = _mm256_load_ps (lanes.state[4]);
    const __m256 scale = _mm256_load_ps (lanes.scale), offset = _mm256_set1_ps (sat.offset), zero = _mm256_setzero_ps(),
                 top = _mm256_set1_ps ((float) (LadderSaturation::points - 1)), inScale = _mm256_set1_ps (sat.scaler),
                 inMin = _mm256_set1_ps (LadderSaturation::minIn), inMax = _mm256_set1_ps (LadderSaturation::maxIn),
                 driveV = _mm256_load_ps (lanes.drive), gainV = _mm256_load_ps (lanes.gain),
                 gain2V = _mm256_load_ps (lanes.gain2), compV = _mm256_load_ps (lanes.comp), one = _mm256_set1_ps (1.0f),
                 minusOne = _mm256_set1_ps (-1.0f), share0 = _mm256_set1_ps (0.76923076923f),
                 share1 = _mm256_set1_ps (0.23076923076f);
    const __m256 A0 = _mm256_load_ps (lanes.taps[0]), A1 = _mm256_load_ps (lanes.taps[1]), A2 = _mm256_load_ps (lanes.taps[2]),
                 A3 = _mm256_load_ps (lanes.taps[3]), A4 = _mm256_load_ps (lanes.taps[4]);
    const float* pairs = sat.pairs;

    // The table point below pos in all eight lanes (no lambda: it would lose this function's target).
 #define TAVREL_LADDER_POINT(pos, value, slope, fraction)                                                                       \
    {                                                                                                                           \
        const __m256i k = _mm256_cvttps_epi32 (pos);                                                                            \
        const __m128i kl = _mm256_castsi256_si128 (k), kh = _mm256_extracti128_si256 (k, 1);                                    \
        auto pair2 = [] (const float* p, int at, int next) __attribute__ ((always_inline))                                      \
        { return _mm_loadh_pi (_mm_loadl_pi (_mm_setzero_ps(), (const __m64*) (p + 2 * at)), (const __m64*) (p + 2 * next)); }; \
        const __m128 pointQ0 = pair2 (pairs, _mm_cvtsi128_si32 (kl), _mm_extract_epi32 (kl, 1));                                \
        const __m128 pointQ1 = pair2 (pairs, _mm_extract_epi32 (kl, 2), _mm_extract_epi32 (kl, 3));                             \
        const __m128 pointQ2 = pair2 (pairs, _mm_cvtsi128_si32 (kh), _mm_extract_epi32 (kh, 1));                                \
        const __m128 pointQ3 = pair2 (pairs, _mm_extract_epi32 (kh, 2), _mm_extract_epi32 (kh, 3));                             \
        const __m256 lo = _mm256_insertf128_ps (_mm256_castps128_ps256 (pointQ0), pointQ2, 1);                                  \
        const __m256 hi = _mm256_insertf128_ps (_mm256_castps128_ps256 (pointQ1), pointQ3, 1);                                  \
        value = _mm256_shuffle_ps (lo, hi, _MM_SHUFFLE (2, 0, 2, 0));                                                           \
        slope = _mm256_shuffle_ps (lo, hi, _MM_SHUFFLE (3, 1, 3, 1));                                                           \
        fraction = _mm256_sub_ps (pos, _mm256_cvtepi32_ps (k));                                                                 \
    }

    float* const l[4] = { left[0], left[1], left[2], left[3] };
    float* const r[4] = { right[0], right[1], right[2], right[3] };
    auto* cut = lanes.cutoff;
    auto* res = lanes.resonance;

    __m256 pos = _mm256_add_ps (_mm256_mul_ps (s4, scale), offset);
    for (int i = 0; i < n; ++i)
    {
        const float c0 = cut[0].getNextValue(), c1 = cut[1].getNextValue(), c2 = cut[2].getNextValue(),
                    c3 = cut[3].getNextValue();
        const float q0 = res[0].getNextValue() * -4.0f, q1 = res[1].getNextValue() * -4.0f,
                    q2 = res[2].getNextValue() * -4.0f, q3 = res[3].getNextValue() * -4.0f;
        const __m256 a1 = _mm256_setr_ps (c0, c0, c1, c1, c2, c2, c3, c3);
        const __m256 r4 = _mm256_setr_ps (q0, q0, q1, q1, q2, q2, q3, q3);
        const __m256 x = _mm256_setr_ps (l[0][i], r[0][i], l[1][i], r[1][i], l[2][i], r[2][i], l[3][i], r[3][i]);
        const __m256 g = _mm256_add_ps (_mm256_mul_ps (a1, minusOne), one);
        const __m256 b0 = _mm256_mul_ps (g, share0), b1 = _mm256_mul_ps (g, share1);
        const __m256 p2 = _mm256_mul_ps (b0, b0);

        __m256 in = _mm256_mul_ps (driveV, x);
        in = _mm256_add_ps (_mm256_mul_ps (inScale, _mm256_max_ps (_mm256_min_ps (in, inMax), inMin)), offset);
        in = _mm256_min_ps (_mm256_max_ps (in, zero), top);
        __m256 inValue, inSlope, inFraction;
        TAVREL_LADDER_POINT (in, inValue, inSlope, inFraction)
        const __m256 dx = _mm256_mul_ps (gainV, _mm256_add_ps (inValue, _mm256_mul_ps (inFraction, inSlope)));
        const __m256 u = _mm256_sub_ps (dx, _mm256_mul_ps (_mm256_mul_ps (r4, compV), dx));

        const __m256 rg = _mm256_mul_ps (r4, gain2V);
        pos = _mm256_min_ps (_mm256_max_ps (pos, zero), top);
        __m256 fbValue, fbSlope, fbFraction;
        TAVREL_LADDER_POINT (pos, fbValue, fbSlope, fbFraction)
        const __m256 a = _mm256_add_ps (u, _mm256_mul_ps (rg, _mm256_add_ps (fbValue, _mm256_mul_ps (fbFraction, fbSlope))));

        const __m256 pre0 = _mm256_add_ps (_mm256_mul_ps (b1, s0), _mm256_mul_ps (a1, s1));
        const __m256 pre1 = _mm256_add_ps (_mm256_mul_ps (b1, s1), _mm256_mul_ps (a1, s2));
        const __m256 pre2 = _mm256_add_ps (_mm256_mul_ps (b1, s2), _mm256_mul_ps (a1, s3));
        const __m256 pre3 = _mm256_add_ps (_mm256_mul_ps (b1, s3), _mm256_mul_ps (a1, s4));
        const __m256 qc = _mm256_add_ps (pre1, _mm256_mul_ps (b0, pre0));
        const __m256 qd = _mm256_add_ps (pre2, _mm256_mul_ps (b0, qc));
        const __m256 qe = _mm256_add_ps (pre3, _mm256_mul_ps (b0, qd));

        const __m256 p4 = _mm256_mul_ps (p2, p2);
        s0 = a;
        s1 = _mm256_add_ps (pre0, _mm256_mul_ps (b0, a));
        s2 = _mm256_add_ps (qc, _mm256_mul_ps (p2, a));
        s3 = _mm256_add_ps (qd, _mm256_mul_ps (_mm256_mul_ps (p2, b0), a));
        s4 = _mm256_add_ps (qe, _mm256_mul_ps (p4, a));
        const __m256 D = _mm256_mul_ps (p4, scale), G = _mm256_mul_ps (D, rg);
        const __m256 K = _mm256_add_ps (_mm256_add_ps (_mm256_mul_ps (qe, scale), offset), _mm256_mul_ps (D, u));
        pos = _mm256_add_ps (_mm256_add_ps (K, _mm256_mul_ps (G, fbValue)), _mm256_mul_ps (_mm256_mul_ps (G, fbFraction), fbSlope));

        __m256 out = _mm256_mul_ps (s0, A0);
        out = _mm256_add_ps (out, _mm256_mul_ps (s1, A1));
        out = _mm256_add_ps (out, _mm256_mul_ps (s2, A2));
        out = _mm256_add_ps (out, _mm256_mul_ps (s3, A3));
        out = _mm256_add_ps (out, _mm256_mul_ps (s4, A4));
        const __m128 lo = _mm256_castps256_ps128 (out), hi = _mm256_extractf128_ps (out, 1);
        _mm_store_ss (l[0] + i, lo);
        _mm_store_ss (r[0] + i, _mm_shuffle_ps (lo, lo, _MM_SHUFFLE (1, 1, 1, 1)));
        _mm_store_ss (l[1] + i, _mm_movehl_ps (lo, lo));
        _mm_store_ss (r[1] + i, _mm_shuffle_ps (lo, lo, _MM_SHUFFLE (3, 3, 3, 3)));
        _mm_store_ss (l[2] + i, hi);
        _mm_store_ss (r[2] + i, _mm_shuffle_ps (hi, hi, _MM_SHUFFLE (1, 1, 1, 1)));
        _mm_store_ss (l[3] + i, _mm_movehl_ps (hi, hi));
        _mm_store_ss (r[3] + i, _mm_shuffle_ps (hi, hi, _MM_SHUFFLE (3, 3, 3, 3)));
    }
 #undef TAVREL_LADDER_POINT

    _mm256_store_ps (lanes.state[0], s0);
    _mm256_store_ps (lanes.state[1], s1);
    _mm256_store_ps (lanes.state[2], s2);
    _mm256_store_ps (lanes.state[3], s3);
    _mm256_store_ps (lanes.state[4], s4);
    lanes.giveBack (f);
#else
    for (int v = 0; v < 4; ++v)
        f[v]->process (left[v], right[v], n);
#endif
}

#if TAVREL_LADDER_AVX512
// Eight voices in sixteen lanes, for processors with AVX-512: the same arithmetic as runSse, lane
// for lane and in the same order. AVX-512 brings FMA with it, so GCC's contraction is switched off
// here (a fused multiply-add rounds once where the other paths round twice).
//
// Two things make this pass cheaper per voice than runAvx. The saturation table (128 points that
// can be read, 0..127) lives in sixteen registers and is read with in-register permutes, so the
// feedback loop's wait is a few permutes instead of moving sixteen indices out, loading sixteen
// pairs and shuffling them back in. And the per-voice scalar work (stepping the smoothers, picking
// up the input samples, putting the outputs back) runs before and after the sample loop, on up to
// 32 samples at a time, instead of inside it.
 #if defined(__clang__)
  #define TAVREL_LADDER_AVX512_TARGET __attribute__ ((target ("avx2,avx512f,avx512dq")))
 #else
  #define TAVREL_LADDER_AVX512_TARGET __attribute__ ((target ("avx2,avx512f,avx512dq"), optimize ("fp-contract=off")))
  // GCC 12's AVX-512 intrinsics start their results from a deliberately undefined register, which
  // its own uninitialised-use check then reports at every call.
  #pragma GCC diagnostic push
  #pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
  #pragma GCC diagnostic ignored "-Wuninitialized"
 #endif

namespace
{
// One of the table's two columns (values or steps), points 0..127, in eight registers.
struct TableColumn
{
    __m512 t0, t1, t2, t3, t4, t5, t6, t7;
};

TAVREL_LADDER_AVX512_TARGET inline TableColumn loadColumn (const float* column) noexcept
{
    return { _mm512_loadu_ps (column), _mm512_loadu_ps (column + 16), _mm512_loadu_ps (column + 32),
             _mm512_loadu_ps (column + 48), _mm512_loadu_ps (column + 64), _mm512_loadu_ps (column + 80),
             _mm512_loadu_ps (column + 96), _mm512_loadu_ps (column + 112) };
}

// column[k] in every lane, for 0 <= k <= 127: each permute picks from 32 points by k's low five
// bits, and k's bits 5 and 6 choose between the four results.
TAVREL_LADDER_AVX512_TARGET inline __m512 pointAt (const TableColumn& c, __m512i k, __mmask16 bit5, __mmask16 bit6) noexcept
{
    const __m512 r0 = _mm512_permutex2var_ps (c.t0, k, c.t1), r1 = _mm512_permutex2var_ps (c.t2, k, c.t3);
    const __m512 r2 = _mm512_permutex2var_ps (c.t4, k, c.t5), r3 = _mm512_permutex2var_ps (c.t6, k, c.t7);
    return _mm512_mask_blend_ps (bit6, _mm512_mask_blend_ps (bit5, r0, r1), _mm512_mask_blend_ps (bit5, r2, r3));
}
} // namespace

TAVREL_LADDER_AVX512_TARGET void LadderGroup::runAvx512 (StereoLadder* const* f, float* const* left, float* const* right,
                                                         int n) noexcept
{
    const auto& sat = LadderSaturation::get();
    static_assert (LadderSaturation::points == 128, "the table's readable points fill eight registers");
    Lanes<16> lanes (f, 8, sat);

    __m512 s0 = _mm512_loadu_ps (lanes.state[0]), s1 = _mm512_loadu_ps (lanes.state[1]), s2 = _mm512_loadu_ps (lanes.state[2]),
           s3 = _mm512_loadu_ps (lanes.state[3]), s4 = _mm512_loadu_ps (lanes.state[4]);
    const __m512 scale = _mm512_loadu_ps (lanes.scale), offset = _mm512_set1_ps (sat.offset), zero = _mm512_setzero_ps(),
                 top = _mm512_set1_ps ((float) (LadderSaturation::points - 1)), inScale = _mm512_set1_ps (sat.scaler),
                 inMin = _mm512_set1_ps (LadderSaturation::minIn), inMax = _mm512_set1_ps (LadderSaturation::maxIn),
                 driveV = _mm512_loadu_ps (lanes.drive), gainV = _mm512_loadu_ps (lanes.gain),
                 gain2V = _mm512_loadu_ps (lanes.gain2), compV = _mm512_loadu_ps (lanes.comp), one = _mm512_set1_ps (1.0f),
                 minusOne = _mm512_set1_ps (-1.0f), share0 = _mm512_set1_ps (0.76923076923f),
                 share1 = _mm512_set1_ps (0.23076923076f);
    const __m512 A0 = _mm512_loadu_ps (lanes.taps[0]), A1 = _mm512_loadu_ps (lanes.taps[1]), A2 = _mm512_loadu_ps (lanes.taps[2]),
                 A3 = _mm512_loadu_ps (lanes.taps[3]), A4 = _mm512_loadu_ps (lanes.taps[4]);
    const TableColumn values = loadColumn (sat.value), steps = loadColumn (sat.step);
    const __m512i bit5 = _mm512_set1_epi32 (32), bit6 = _mm512_set1_epi32 (64);

    constexpr int block = 32;
    alignas (64) float a1s[block][16], r4s[block][16], xs[block][16];

    __m512 pos = _mm512_add_ps (_mm512_mul_ps (s4, scale), offset);
    for (int start = 0; start < n; start += block)
    {
        const int m = n - start < block ? n - start : block;
        for (int v = 0; v < 8; ++v)
        {
            const float* l = left[v] + start;
            const float* r = right[v] + start;
            // Local copies: the stores below could alias the lanes' smoothers, which would keep
            // each ramp step waiting on a store and a reload.
            auto cutoff = lanes.cutoff[v], resonance = lanes.resonance[v];
            for (int i = 0; i < m; ++i)
            {
                a1s[i][2 * v] = a1s[i][2 * v + 1] = cutoff.getNextValue();
                r4s[i][2 * v] = r4s[i][2 * v + 1] = resonance.getNextValue() * -4.0f;
                xs[i][2 * v] = l[i];
                xs[i][2 * v + 1] = r[i];
            }
            lanes.cutoff[v] = cutoff;
            lanes.resonance[v] = resonance;
        }

        for (int i = 0; i < m; ++i)
        {
            const __m512 a1 = _mm512_load_ps (a1s[i]), r4 = _mm512_load_ps (r4s[i]), x = _mm512_load_ps (xs[i]);
            const __m512 g = _mm512_add_ps (_mm512_mul_ps (a1, minusOne), one);
            const __m512 b0 = _mm512_mul_ps (g, share0), b1 = _mm512_mul_ps (g, share1);
            const __m512 p2 = _mm512_mul_ps (b0, b0);

            __m512 in = _mm512_mul_ps (driveV, x);
            in = _mm512_add_ps (_mm512_mul_ps (inScale, _mm512_max_ps (_mm512_min_ps (in, inMax), inMin)), offset);
            in = _mm512_min_ps (_mm512_max_ps (in, zero), top);
            const __m512i kIn = _mm512_cvttps_epi32 (in);
            const __mmask16 in5 = _mm512_test_epi32_mask (kIn, bit5), in6 = _mm512_test_epi32_mask (kIn, bit6);
            const __m512 inValue = pointAt (values, kIn, in5, in6), inSlope = pointAt (steps, kIn, in5, in6);
            const __m512 inFraction = _mm512_sub_ps (in, _mm512_cvtepi32_ps (kIn));
            const __m512 dx = _mm512_mul_ps (gainV, _mm512_add_ps (inValue, _mm512_mul_ps (inFraction, inSlope)));
            const __m512 u = _mm512_sub_ps (dx, _mm512_mul_ps (_mm512_mul_ps (r4, compV), dx));

            const __m512 rg = _mm512_mul_ps (r4, gain2V);
            pos = _mm512_min_ps (_mm512_max_ps (pos, zero), top);
            const __m512i k = _mm512_cvttps_epi32 (pos);
            const __mmask16 k5 = _mm512_test_epi32_mask (k, bit5), k6 = _mm512_test_epi32_mask (k, bit6);
            const __m512 fbValue = pointAt (values, k, k5, k6), fbSlope = pointAt (steps, k, k5, k6);
            const __m512 fbFraction = _mm512_sub_ps (pos, _mm512_cvtepi32_ps (k));
            const __m512 a = _mm512_add_ps (u, _mm512_mul_ps (rg, _mm512_add_ps (fbValue, _mm512_mul_ps (fbFraction, fbSlope))));

            const __m512 pre0 = _mm512_add_ps (_mm512_mul_ps (b1, s0), _mm512_mul_ps (a1, s1));
            const __m512 pre1 = _mm512_add_ps (_mm512_mul_ps (b1, s1), _mm512_mul_ps (a1, s2));
            const __m512 pre2 = _mm512_add_ps (_mm512_mul_ps (b1, s2), _mm512_mul_ps (a1, s3));
            const __m512 pre3 = _mm512_add_ps (_mm512_mul_ps (b1, s3), _mm512_mul_ps (a1, s4));
            const __m512 qc = _mm512_add_ps (pre1, _mm512_mul_ps (b0, pre0));
            const __m512 qd = _mm512_add_ps (pre2, _mm512_mul_ps (b0, qc));
            const __m512 qe = _mm512_add_ps (pre3, _mm512_mul_ps (b0, qd));

            const __m512 p4 = _mm512_mul_ps (p2, p2);
            s0 = a;
            s1 = _mm512_add_ps (pre0, _mm512_mul_ps (b0, a));
            s2 = _mm512_add_ps (qc, _mm512_mul_ps (p2, a));
            s3 = _mm512_add_ps (qd, _mm512_mul_ps (_mm512_mul_ps (p2, b0), a));
            s4 = _mm512_add_ps (qe, _mm512_mul_ps (p4, a));
            const __m512 D = _mm512_mul_ps (p4, scale), G = _mm512_mul_ps (D, rg);
            const __m512 K = _mm512_add_ps (_mm512_add_ps (_mm512_mul_ps (qe, scale), offset), _mm512_mul_ps (D, u));
            pos = _mm512_add_ps (_mm512_add_ps (K, _mm512_mul_ps (G, fbValue)), _mm512_mul_ps (_mm512_mul_ps (G, fbFraction), fbSlope));

            __m512 out = _mm512_mul_ps (s0, A0);
            out = _mm512_add_ps (out, _mm512_mul_ps (s1, A1));
            out = _mm512_add_ps (out, _mm512_mul_ps (s2, A2));
            out = _mm512_add_ps (out, _mm512_mul_ps (s3, A3));
            out = _mm512_add_ps (out, _mm512_mul_ps (s4, A4));
            _mm512_store_ps (xs[i], out); // the input is no longer needed
        }

        for (int v = 0; v < 8; ++v)
        {
            float* l = left[v] + start;
            float* r = right[v] + start;
            for (int i = 0; i < m; ++i)
            {
                l[i] = xs[i][2 * v];
                r[i] = xs[i][2 * v + 1];
            }
        }
    }

    _mm512_storeu_ps (lanes.state[0], s0);
    _mm512_storeu_ps (lanes.state[1], s1);
    _mm512_storeu_ps (lanes.state[2], s2);
    _mm512_storeu_ps (lanes.state[3], s3);
    _mm512_storeu_ps (lanes.state[4], s4);
    lanes.giveBack (f);
}
 #if ! defined(__clang__)
  #pragma GCC diagnostic pop
 #endif
#endif
