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

namespace
{
std::atomic<bool> baselineForced { false };

} // namespace

void LadderGroup::forceBaseline (bool shouldForce) noexcept { baselineForced.store (shouldForce, std::memory_order_relaxed); }

int LadderGroup::width() noexcept
{
    return cpu::hasAvx2() && ! baselineForced.load (std::memory_order_relaxed) ? 4 : 2;
}

void LadderGroup::process (StereoLadder* const* ladders, float* const* left, float* const* right, int count, int n) noexcept
{
    if (n <= 0)
        return;
    int v = 0;
#if TAVREL_LADDER_SSE
    if (width() == 4)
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

    alignas (32) float drive[LaneCount] {}, gain[LaneCount] {}, gain2[LaneCount] {}, comp[LaneCount] {},
        scale[LaneCount] {}, taps[5][LaneCount] {}, state[5][LaneCount] {};
    // Copies of the voices' smoothers, stepped by the loop and given back after it.
    juce::SmoothedValue<float> cutoff[maxVoices], resonance[maxVoices];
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
 #define TAVREL_LADDER_POINT(pos, value, slope, fraction)                                                                 \
    {                                                                                                                    \
        const __m256i k = _mm256_cvttps_epi32 (pos);                                                                     \
        const __m128i kl = _mm256_castsi256_si128 (k), kh = _mm256_extracti128_si256 (k, 1);                             \
        auto pair2 = [] (const float* p, int i, int j) __attribute__ ((always_inline))                                   \
        { return _mm_loadh_pi (_mm_loadl_pi (_mm_setzero_ps(), (const __m64*) (p + 2 * i)), (const __m64*) (p + 2 * j)); }; \
        const __m128 q0 = pair2 (pairs, _mm_cvtsi128_si32 (kl), _mm_extract_epi32 (kl, 1));                              \
        const __m128 q1 = pair2 (pairs, _mm_extract_epi32 (kl, 2), _mm_extract_epi32 (kl, 3));                           \
        const __m128 q2 = pair2 (pairs, _mm_cvtsi128_si32 (kh), _mm_extract_epi32 (kh, 1));                              \
        const __m128 q3 = pair2 (pairs, _mm_extract_epi32 (kh, 2), _mm_extract_epi32 (kh, 3));                           \
        const __m256 lo = _mm256_insertf128_ps (_mm256_castps128_ps256 (q0), q2, 1);                                     \
        const __m256 hi = _mm256_insertf128_ps (_mm256_castps128_ps256 (q1), q3, 1);                                     \
        value = _mm256_shuffle_ps (lo, hi, _MM_SHUFFLE (2, 0, 2, 0));                                                    \
        slope = _mm256_shuffle_ps (lo, hi, _MM_SHUFFLE (3, 1, 3, 1));                                                    \
        fraction = _mm256_sub_ps (pos, _mm256_cvtepi32_ps (k));                                                          \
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
