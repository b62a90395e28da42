#include "StereoLadder.h"

#include <cmath>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 #define TAVREL_LADDER_SSE 1
#endif

namespace
{
// The saturation curve as JUCE's filter tabulates it: tanh on -5..5 in 128 points with linear
// interpolation, the last point repeated as a guard. value[i] and its step to the next point.
struct Saturation
{
    static constexpr int points = 128;
    static constexpr float minIn = -5.0f, maxIn = 5.0f;
    float value[points + 1];
    float step[points + 1];
    alignas (16) float pairs[2 * (points + 1)]; // value and step side by side: one load per read
    float scaler, offset;

    Saturation()
    {
        scaler = (float) (points - 1) / (maxIn - minIn);
        offset = -minIn * scaler;
        for (int i = 0; i < points; ++i)
            value[i] = std::tanh (juce::jlimit (minIn, maxIn, juce::jmap ((float) i, 0.0f, (float) (points - 1), minIn, maxIn)));
        value[points] = value[points - 1];
        for (int i = 0; i < points; ++i)
            step[i] = value[i + 1] - value[i];
        step[points] = 0.0f;
        for (int i = 0; i <= points; ++i)
        {
            pairs[2 * i] = value[i];
            pairs[2 * i + 1] = step[i];
        }
    }

    // The table read at a position in 0..points - 1; anything else, NaN too, reads an end.
    float at (float index) const noexcept
    {
        index = index > 0.0f ? index : 0.0f;
        index = index < (float) (points - 1) ? index : (float) (points - 1);
        const int i = (int) index;
        return value[i] + (index - (float) i) * step[i];
    }

    float operator() (float x) const noexcept { return at (scaler * juce::jlimit (minIn, maxIn, x) + offset); }
};

const Saturation& saturation()
{
    static const Saturation table;
    return table;
}
} // namespace

StereoLadder::StereoLadder()
{
    saturation(); // built here, on the thread that creates voices, never while rendering
    prepare (1000.0); // JUCE's placeholder rate until the real one arrives
    setResonance (0.0f);
    setDrive (1.2f);
    mode = Mode::LPF24;
    setMode (Mode::LPF12);
}

void StereoLadder::prepare (double sampleRate) noexcept
{
    const auto sr = (float) sampleRate;
    cutoffScaler = (float) (-2.0 * juce::MathConstants<double>::pi) / sr;
    cutoffSmoother.reset (sr, 0.05f);
    resonanceSmoother.reset (sr, 0.05f);
    updateCutoff();
    reset();
}

void StereoLadder::reset() noexcept
{
    for (auto& s : state)
        std::fill (std::begin (s), std::end (s), 0.0f);
    cutoffSmoother.setCurrentAndTargetValue (cutoffSmoother.getTargetValue());
    resonanceSmoother.setCurrentAndTargetValue (resonanceSmoother.getTargetValue());
}

void StereoLadder::setMode (Mode newMode) noexcept
{
    if (newMode == mode)
        return;

    // Stage taps a, b, c, d, e of each mode, and how much of the input the feedback cancels.
    switch (newMode)
    {
        case Mode::LPF12: A[0] = 0; A[1] = 0; A[2] = 1; A[3] = 0; A[4] = 0; comp = 0.5f; break;
        case Mode::HPF12: A[0] = 1; A[1] = -2; A[2] = 1; A[3] = 0; A[4] = 0; comp = 0.0f; break;
        case Mode::BPF12: A[0] = 0; A[1] = 0; A[2] = -1; A[3] = 1; A[4] = 0; comp = 0.5f; break;
        case Mode::LPF24: A[0] = 0; A[1] = 0; A[2] = 0; A[3] = 0; A[4] = 1; comp = 0.5f; break;
        case Mode::HPF24: A[0] = 1; A[1] = -4; A[2] = 6; A[3] = -4; A[4] = 1; comp = 0.0f; break;
        case Mode::BPF24: A[0] = 0; A[1] = 0; A[2] = 1; A[3] = -2; A[4] = 1; comp = 0.5f; break;
        default: return;
    }
    for (auto& a : A)
        a *= 1.2f;

    mode = newMode;
    reset();
}

void StereoLadder::setCutoffFrequencyHz (float hz) noexcept
{
    cutoffHz = hz;
    updateCutoff();
}

void StereoLadder::setResonance (float newResonance) noexcept
{
    resonance = newResonance;
    updateResonance();
}

void StereoLadder::setDrive (float newDrive) noexcept
{
    drive = newDrive;
    gain = std::pow (drive, -2.642f) * 0.6103f + 0.3903f;
    drive2 = drive * 0.04f + 0.96f;
    gain2 = std::pow (drive2, -2.642f) * 0.6103f + 0.3903f;
}

void StereoLadder::process (float* left, float* right, int n) noexcept
{
    const auto& sat = saturation();
    // Local copies keep the ramps in registers instead of a store and load per sample.
    auto cutoff = cutoffSmoother, res = resonanceSmoother;
    // The feedback reads the table at scaler * drive2 * e + offset.
    const float fbScale = sat.scaler * drive2, fbOffset = sat.offset;

#if TAVREL_LADDER_SSE
    // Left in lane 0, right in lane 1. Per sample, only the feedback's table read and the step
    // from it to the next sample's read position wait on each other; everything else (the
    // coefficients, the saturated input, the state terms) fills the time in between.
    __m128 s0 = _mm_setr_ps (state[0][0], state[1][0], 0.0f, 0.0f);
    __m128 s1 = _mm_setr_ps (state[0][1], state[1][1], 0.0f, 0.0f);
    __m128 s2 = _mm_setr_ps (state[0][2], state[1][2], 0.0f, 0.0f);
    __m128 s3 = _mm_setr_ps (state[0][3], state[1][3], 0.0f, 0.0f);
    __m128 s4 = _mm_setr_ps (state[0][4], state[1][4], 0.0f, 0.0f);
    const __m128 scale = _mm_set1_ps (fbScale), offset = _mm_set1_ps (fbOffset), zero = _mm_setzero_ps(),
                 top = _mm_set1_ps ((float) (Saturation::points - 1)), inScale = _mm_set1_ps (sat.scaler),
                 inMin = _mm_set1_ps (Saturation::minIn), inMax = _mm_set1_ps (Saturation::maxIn),
                 driveV = _mm_set1_ps (drive), gainV = _mm_set1_ps (gain);
    const __m128 A0 = _mm_set1_ps (A[0]), A1 = _mm_set1_ps (A[1]), A2 = _mm_set1_ps (A[2]), A3 = _mm_set1_ps (A[3]),
                 A4 = _mm_set1_ps (A[4]);
    const float* pairs = sat.pairs;

    // The table point below a position already limited to the table, for both lanes: its
    // value, the step to the next point and the position's fraction between them.
    struct Point
    {
        __m128 value, slope, fraction;
    };
    auto point = [pairs] (__m128 pos) noexcept
    {
        const __m128i k = _mm_cvttps_epi32 (pos);
        const int kl = _mm_cvtsi128_si32 (k), kr = _mm_cvtsi128_si32 (_mm_shuffle_epi32 (k, 1));
        const __m128 vs = _mm_loadh_pi (_mm_loadl_pi (_mm_setzero_ps(), (const __m64*) (pairs + 2 * kl)),
                                        (const __m64*) (pairs + 2 * kr));
        return Point { _mm_shuffle_ps (vs, vs, _MM_SHUFFLE (2, 2, 2, 0)), _mm_shuffle_ps (vs, vs, _MM_SHUFFLE (3, 3, 3, 1)),
                       _mm_sub_ps (pos, _mm_cvtepi32_ps (k)) };
    };
    auto read = [&point] (__m128 pos) noexcept
    {
        const auto p = point (pos);
        return _mm_add_ps (p.value, _mm_mul_ps (p.fraction, p.slope));
    };

    __m128 pos = _mm_add_ps (_mm_mul_ps (s4, scale), offset);
    for (int i = 0; i < n; ++i)
    {
        const float a1 = cutoff.getNextValue();
        const float r4 = res.getNextValue() * -4.0f;
        const float g = a1 * -1.0f + 1.0f;
        const float b0 = g * 0.76923076923f, b1 = g * 0.23076923076f;
        const float p2 = b0 * b0;

        // The saturated input, as JUCE computes it, and its share of the ladder's input.
        __m128 in = _mm_mul_ps (driveV, _mm_setr_ps (left[i], right[i], 0.0f, 0.0f));
        in = _mm_add_ps (_mm_mul_ps (inScale, _mm_max_ps (_mm_min_ps (in, inMax), inMin)), offset);
        in = _mm_min_ps (_mm_max_ps (in, zero), top); // only NaN is moved
        const __m128 dx = _mm_mul_ps (gainV, read (in));
        const __m128 u = _mm_sub_ps (dx, _mm_mul_ps (_mm_set1_ps (r4 * comp), dx));

        // Feedback, and the ladder's input from it.
        pos = _mm_min_ps (_mm_max_ps (pos, zero), top); // max first: NaN becomes 0
        const auto fbPoint = point (pos);
        const __m128 a = _mm_add_ps (u, _mm_mul_ps (_mm_set1_ps (r4 * gain2),
                                                    _mm_add_ps (fbPoint.value, _mm_mul_ps (fbPoint.fraction, fbPoint.slope))));

        // The stages' terms from the old state, while the table read runs.
        const __m128 B0 = _mm_set1_ps (b0), B1 = _mm_set1_ps (b1), AA = _mm_set1_ps (a1);
        const __m128 pre0 = _mm_add_ps (_mm_mul_ps (B1, s0), _mm_mul_ps (AA, s1));
        const __m128 pre1 = _mm_add_ps (_mm_mul_ps (B1, s1), _mm_mul_ps (AA, s2));
        const __m128 pre2 = _mm_add_ps (_mm_mul_ps (B1, s2), _mm_mul_ps (AA, s3));
        const __m128 pre3 = _mm_add_ps (_mm_mul_ps (B1, s3), _mm_mul_ps (AA, s4));
        const __m128 qc = _mm_add_ps (pre1, _mm_mul_ps (B0, pre0));
        const __m128 qd = _mm_add_ps (pre2, _mm_mul_ps (B0, qc));
        const __m128 qe = _mm_add_ps (pre3, _mm_mul_ps (B0, qd));

        const __m128 P4 = _mm_set1_ps (p2 * p2);
        s0 = a;
        s1 = _mm_add_ps (pre0, _mm_mul_ps (B0, a));
        s2 = _mm_add_ps (qc, _mm_mul_ps (_mm_set1_ps (p2), a));
        s3 = _mm_add_ps (qd, _mm_mul_ps (_mm_set1_ps (p2 * b0), a));
        s4 = _mm_add_ps (qe, _mm_mul_ps (P4, a));
        // The next read position, scale * e + offset with e = qe + p4 * a, expanded down to the
        // table point so that only two multiply-adds follow the table read.
        const __m128 D = _mm_mul_ps (P4, scale), G = _mm_set1_ps (p2 * p2 * fbScale * (r4 * gain2));
        const __m128 K = _mm_add_ps (_mm_add_ps (_mm_mul_ps (qe, scale), offset), _mm_mul_ps (D, u));
        pos = _mm_add_ps (_mm_add_ps (K, _mm_mul_ps (G, fbPoint.value)),
                          _mm_mul_ps (_mm_mul_ps (G, fbPoint.fraction), fbPoint.slope));

        __m128 out = _mm_mul_ps (s0, A0);
        out = _mm_add_ps (out, _mm_mul_ps (s1, A1));
        out = _mm_add_ps (out, _mm_mul_ps (s2, A2));
        out = _mm_add_ps (out, _mm_mul_ps (s3, A3));
        out = _mm_add_ps (out, _mm_mul_ps (s4, A4));
        _mm_store_ss (left + i, out);
        _mm_store_ss (right + i, _mm_shuffle_ps (out, out, _MM_SHUFFLE (1, 1, 1, 1)));
    }

    alignas (16) float st[5][4];
    _mm_store_ps (st[0], s0);
    _mm_store_ps (st[1], s1);
    _mm_store_ps (st[2], s2);
    _mm_store_ps (st[3], s3);
    _mm_store_ps (st[4], s4);
    for (int j = 0; j < 5; ++j)
    {
        state[0][j] = st[j][0];
        state[1][j] = st[j][1];
    }
#else
    for (int i = 0; i < n; ++i)
    {
        const float a1 = cutoff.getNextValue();
        const float r4 = res.getNextValue() * -4.0f;
        const float g = a1 * -1.0f + 1.0f;
        const float b0 = g * 0.76923076923f, b1 = g * 0.23076923076f;
        const float p2 = b0 * b0, p3 = p2 * b0, p4 = p2 * p2;
        float* io[2] = { left + i, right + i };
        for (int ch = 0; ch < 2; ++ch)
        {
            float* s = state[ch];
            const float dx = gain * sat (drive * *io[ch]);
            const float a = dx - r4 * comp * dx + r4 * gain2 * sat.at (s[4] * fbScale + fbOffset);
            const float pre0 = b1 * s[0] + a1 * s[1];
            const float pre1 = b1 * s[1] + a1 * s[2];
            const float pre2 = b1 * s[2] + a1 * s[3];
            const float pre3 = b1 * s[3] + a1 * s[4];
            const float qc = pre1 + b0 * pre0;
            const float qd = pre2 + b0 * qc;
            const float qe = pre3 + b0 * qd;
            s[0] = a;
            s[1] = pre0 + b0 * a;
            s[2] = qc + p2 * a;
            s[3] = qd + p3 * a;
            s[4] = qe + p4 * a;
            *io[ch] = s[0] * A[0] + s[1] * A[1] + s[2] * A[2] + s[3] * A[3] + s[4] * A[4];
        }
    }
#endif
    cutoffSmoother = cutoff;
    resonanceSmoother = res;
}
