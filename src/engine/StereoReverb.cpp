/*
 * Runs a Freeverb-style reverb per channel, eight damped combs in parallel feeding four all-passes
 * in series, over a block cut into stretches of at most 64 samples. setSampleRate sizes and clears
 * every delay line and is the only step that allocates; the constructor calls it at 44.1 kHz, so
 * processing works before any other setup. setParameters only moves the targets of the 10 ms
 * ramps, plus the input gain, which changes at once. Each stretch mixes the input to one signal,
 * draws the damping and feedback ramps once for both channels, runs combs then all-passes, mixes
 * wet and dry, and finally advances every line.
 */
#include "StereoReverb.h"

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 #define TAVREL_REVERB_SSE 1
#endif

namespace
{
// JUCE's tunings at 44.1 kHz, the right channel's lines 23 samples longer.
constexpr short combTunings[] = { 1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617 };
constexpr short allPassTunings[] = { 556, 441, 341, 225 };
constexpr int stereoSpread = 23;

// JUCE's own guard against denormals, kept because it also rounds what the lines store.
inline float undenormalise (float x) noexcept
{
    // Values far below the last bit of 0.1 vanish in the addition, so denormals come back as zero.
    x += 0.1f;
    x -= 0.1f;
    return x;
}
} // namespace

void StereoReverb::Line::setSize (int newSize)
{
    // A new size restarts the line at index 0; the same size only clears it and keeps the
    // allocation.
    if (newSize != size)
    {
        index = 0;
        buffer.assign ((size_t) newSize, 0.0f);
        size = newSize;
        return;
    }
    std::fill (buffer.begin(), buffer.end(), 0.0f);
}

StereoReverb::StereoReverb()
{
    setParameters (Parameters());
    setSampleRate (44100.0);
}

void StereoReverb::setParameters (const Parameters& p) noexcept
{
    // For example, wetLevel 0.33 and width 1 give wetGain1 0.99 and wetGain2 0, so neither channel
    // is crossfed into the other.
    const float wet = p.wetLevel * 3.0f;
    dryGain.setTargetValue (p.dryLevel * 2.0f);
    wetGain1.setTargetValue (0.5f * wet * (1.0f + p.width));
    wetGain2.setTargetValue (0.5f * wet * (1.0f - p.width));

    // Freeze stops new input and undamps the combs with feedback 1, so they circulate what they
    // hold indefinitely.
    const bool frozen = p.freezeMode >= 0.5f;
    gain = frozen ? 0.0f : 0.015f;
    damping.setTargetValue (frozen ? 0.0f : p.damping * 0.4f);
    // A roomSize of 0..1 maps to a comb feedback of 0.7..0.98.
    feedback.setTargetValue (frozen ? 1.0f : p.roomSize * 0.28f + 0.7f);
}

void StereoReverb::setSampleRate (double sampleRate)
{
    // Lengths scale by integer truncation: at 48000 Hz the first left comb is 48000 * 1116 / 44100
    // = 1214 samples.
    const int rate = (int) sampleRate;
    for (int i = 0; i < numCombs; ++i)
    {
        comb[0][i].setSize ((rate * combTunings[i]) / 44100);
        comb[1][i].setSize ((rate * (combTunings[i] + stereoSpread)) / 44100);
        combLast[0][i] = combLast[1][i] = 0.0f;
    }
    for (int i = 0; i < numAllPasses; ++i)
    {
        allPass[0][i].setSize ((rate * allPassTunings[i]) / 44100);
        allPass[1][i].setSize ((rate * (allPassTunings[i] + stereoSpread)) / 44100);
    }

    // Resetting at the new rate also ends any running ramp.
    for (auto* s : { &damping, &feedback, &dryGain, &wetGain1, &wetGain2 })
        s->reset (sampleRate, 0.01);
}

// Keeps line sizes, indices and ramp states; only the stored audio and the comb filter memories
// are cleared.
void StereoReverb::reset() noexcept
{
    for (int c = 0; c < 2; ++c)
    {
        for (auto& line : comb[c])
            std::fill (line.buffer.begin(), line.buffer.end(), 0.0f);
        for (auto& line : allPass[c])
            std::fill (line.buffer.begin(), line.buffer.end(), 0.0f);
        std::fill (std::begin (combLast[c]), std::end (combLast[c]), 0.0f);
    }
}

void StereoReverb::processStereo (float* left, float* right, int numSamples) noexcept
{
    process<2> (left, right, numSamples);
}

void StereoReverb::processMono (float* samples, int numSamples) noexcept
{
    process<1> (samples, nullptr, numSamples);
}

// The longest stretch from here on in which no line of the used channels wraps.
template <int Channels>
int StereoReverb::stretchLength (int wanted) const noexcept
{
    // For example, a comb of 1214 samples at index 1200 limits the stretch to 14, and advance then
    // wraps it to exactly 0.
    int n = wanted;
    for (int c = 0; c < Channels; ++c)
    {
        for (const auto& line : comb[c])
            n = std::min (n, line.size - line.index);
        for (const auto& line : allPass[c])
            n = std::min (n, line.size - line.index);
    }
    return n;
}

// One channel's eight combs over a stretch; sum receives their outputs added in JUCE's order.
void StereoReverb::runCombs (int channel, const float* input, const float* damp, const float* fb, float* sum, int n) noexcept
{
    // Each comb adds the output it reads before overwriting that slot, so sum holds outputs from
    // before this stretch's writes.
    std::fill (sum, sum + n, 0.0f);
    for (int group = 0; group < numCombs; group += 4)
    {
        Line* lines = comb[channel] + group;
        float* last = combLast[channel] + group;
        float* p[4] = { lines[0].here(), lines[1].here(), lines[2].here(), lines[3].here() };
        int t = 0;
#if TAVREL_REVERB_SSE
        // Four combs side by side: four samples of each are read, turned so that each vector
        // holds one sample of all four, stepped through the damping and feedback, turned back
        // and written.
        const __m128 one = _mm_set1_ps (1.0f), tiny = _mm_set1_ps (0.1f);
        __m128 lastV = _mm_loadu_ps (last);
        // Four samples per pass; the scalar loop below finishes any remainder, continuing from the
        // filter memories stored back after the loop.
        for (; t + 4 <= n; t += 4)
        {
            __m128 r0 = _mm_loadu_ps (p[0] + t), r1 = _mm_loadu_ps (p[1] + t), r2 = _mm_loadu_ps (p[2] + t),
                   r3 = _mm_loadu_ps (p[3] + t);
            __m128 acc = _mm_loadu_ps (sum + t);
            acc = _mm_add_ps (acc, r0);
            acc = _mm_add_ps (acc, r1);
            acc = _mm_add_ps (acc, r2);
            acc = _mm_add_ps (acc, r3);
            _mm_storeu_ps (sum + t, acc);

            // The damping filter is recursive in time, so after this turn each vector is one
            // sample of all four combs and is stepped in sample order.
            _MM_TRANSPOSE4_PS (r0, r1, r2, r3);
            auto step = [&] (__m128 out, int k) noexcept
            {
                const __m128 d = _mm_set1_ps (damp[t + k]);
                lastV = _mm_add_ps (_mm_mul_ps (out, _mm_sub_ps (one, d)), _mm_mul_ps (lastV, d));
                // The vector form of undenormalise, keeping the same rounding as the scalar path.
                lastV = _mm_sub_ps (_mm_add_ps (lastV, tiny), tiny);
                const __m128 temp = _mm_add_ps (_mm_set1_ps (input[t + k]), _mm_mul_ps (lastV, _mm_set1_ps (fb[t + k])));
                return _mm_sub_ps (_mm_add_ps (temp, tiny), tiny);
            };
            r0 = step (r0, 0);
            r1 = step (r1, 1);
            r2 = step (r2, 2);
            r3 = step (r3, 3);
            _MM_TRANSPOSE4_PS (r0, r1, r2, r3);

            _mm_storeu_ps (p[0] + t, r0);
            _mm_storeu_ps (p[1] + t, r1);
            _mm_storeu_ps (p[2] + t, r2);
            _mm_storeu_ps (p[3] + t, r3);
        }
        _mm_storeu_ps (last, lastV);
#endif
        for (; t < n; ++t)
        {
            for (int j = 0; j < 4; ++j)
            {
                const float output = p[j][t];
                last[j] = undenormalise (output * (1.0f - damp[t]) + last[j] * damp[t]);
                p[j][t] = undenormalise (input[t] + last[j] * fb[t]);
                sum[t] += output;
            }
        }
    }
}

template <int Channels>
void StereoReverb::process (float* left, float* right, int numSamples) noexcept
{
    for (int start = 0; start < numSamples;)
    {
        // A stretch never crosses a line's end, so here() plus any offset below n stays inside
        // every buffer.
        const int n = stretchLength<Channels> (std::min (maxPass, numSamples - start));
        float* const L = left + start;
        float* const R = Channels == 2 ? right + start : nullptr;

        alignas (16) float input[maxPass], damp[maxPass], fb[maxPass], sum[2][maxPass];
        for (int i = 0; i < n; ++i)
            input[i] = Channels == 2 ? (L[i] + R[i]) * gain : L[i] * gain;
        {
            // Ramps are stepped on copies and written back, advancing exactly n steps; both
            // channels then read the same damp and fb values.
            auto d = damping, f = feedback;
            for (int i = 0; i < n; ++i)
            {
                damp[i] = d.getNextValue();
                fb[i] = f.getNextValue();
            }
            damping = d;
            feedback = f;
        }

        for (int c = 0; c < Channels; ++c)
        {
            runCombs (c, input, damp, fb, sum[c], n);

            // The all-passes in series, each along the whole stretch.
            float* const x = sum[c];
            for (auto& line : allPass[c])
            {
                float* const p = line.here();
                for (int i = 0; i < n; ++i)
                {
                    const float buffered = p[i];
                    // Each all-pass stores input plus half its delayed sample and outputs the
                    // delayed sample minus the input.
                    p[i] = undenormalise (x[i] + buffered * 0.5f);
                    x[i] = buffered - x[i];
                }
            }
        }

        auto dry = dryGain, wet1 = wetGain1, wet2 = wetGain2;
        for (int i = 0; i < n; ++i)
        {
            const float d = dry.getNextValue();
            const float w1 = wet1.getNextValue();
            if constexpr (Channels == 2)
            {
                const float w2 = wet2.getNextValue();
                const float l = L[i], r = R[i];
                // wetGain2 crossfeeds the other channel's reverb, so a width below 1 narrows the
                // image.
                L[i] = sum[0][i] * w1 + sum[1][i] * w2 + l * d;
                R[i] = sum[1][i] * w1 + sum[0][i] * w2 + r * d;
            }
            else
            {
                L[i] = sum[0][i] * w1 + L[i] * d; // the mono path leaves the second wet ramp alone
            }
        }
        dryGain = dry;
        wetGain1 = wet1;
        wetGain2 = wet2;

        // Lines advance only after both channels have used the same indices for the whole stretch.
        for (int c = 0; c < Channels; ++c)
        {
            for (auto& line : comb[c])
                line.advance (n);
            for (auto& line : allPass[c])
                line.advance (n);
        }
        start += n;
    }
}
