/*
 * One stereo ladder filter. Its setters turn cutoff, resonance, drive and mode into smoother
 * targets, gains and output taps. process runs the per-sample loop on state[2][5]: on SSE2 builds
 * through LadderGroup with this ladder as the only voice, otherwise in the scalar loop below with
 * the same arithmetic. prepare must be given the real sample rate before rendering, because it
 * sets the cutoff scaling and the smoothers' ramp length.
 */
#include "StereoLadder.h"

#include "LadderGroup.h"
#include "LadderSaturation.h"

#include <cmath>

#if defined(__SSE2__) || defined(_M_X64)
 #define TAVREL_LADDER_SSE 1
#endif

StereoLadder::StereoLadder()
{
    LadderSaturation::get(); // built here, on the thread that creates voices, never while rendering
    prepare (1000.0); // JUCE's placeholder rate until the real one arrives
    setResonance (0.0f);
    setDrive (1.2f);
    // Setting a different mode first keeps setMode's early return from skipping LPF12, which would
    // leave every tap at zero.
    mode = Mode::LPF24;
    setMode (Mode::LPF12);
}

void StereoLadder::prepare (double sampleRate) noexcept
{
    const auto sr = (float) sampleRate;
    // With this scaler the cutoff target is exp(-2 pi fc / sr), the one-pole coefficient: 200 Hz
    // at 48000 Hz gives exp(-0.02618), about 0.974.
    cutoffScaler = (float) (-2.0 * juce::MathConstants<double>::pi) / sr;
    cutoffSmoother.reset (sr, 0.05f);
    resonanceSmoother.reset (sr, 0.05f);
    // The target is updated before reset, which snaps each smoother to its target, so the new
    // rate's cutoff takes effect at once without a ramp.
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
    // Choosing the current mode again keeps the taps and the state; nothing is reset.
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
    // The 1.2 output gain is folded into the taps, so LPF12 becomes 0, 0, 1.2, 0, 0.
    for (auto& a : A)
        a *= 1.2f;

    mode = newMode;
    // The state is cleared so that the new taps never mix in the old mode's history.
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
    // The gain falls as drive rises: drive 1 gives 0.6103 + 0.3903, about 1.0; drive 1.2 gives
    // drive2 = 1.008.
    gain = std::pow (drive, -2.642f) * 0.6103f + 0.3903f;
    drive2 = drive * 0.04f + 0.96f;
    gain2 = std::pow (drive2, -2.642f) * 0.6103f + 0.3903f;
}

void StereoLadder::process (float* left, float* right, int n) noexcept
{
#if TAVREL_LADDER_SSE
    // The grouped ladder's loop with this ladder alone in lanes 0 and 1.
    StereoLadder* self = this;
    // The addresses of single local pointers act as one-voice arrays for the group's loop.
    LadderGroup::runSse<1> (&self, &left, &right, n);
#else
    const auto& sat = LadderSaturation::get();
    // Local copies keep the ramps in registers instead of a store and load per sample.
    auto cutoff = cutoffSmoother, res = resonanceSmoother;
    // The feedback reads the table at scaler * drive2 * e + offset.
    const float fbScale = sat.scaler * drive2, fbOffset = sat.offset;
    for (int i = 0; i < n; ++i)
    {
        const float a1 = cutoff.getNextValue();
        // updateResonance maps resonance onto 0.1..1, so r4 lies in -4..-0.4.
        const float r4 = res.getNextValue() * -4.0f;
        const float g = a1 * -1.0f + 1.0f;
        // b0 + b1 = g, so the two coefficients split 1 - a1 between the new input and the state.
        const float b0 = g * 0.76923076923f, b1 = g * 0.23076923076f;
        const float p2 = b0 * b0, p3 = p2 * b0, p4 = p2 * p2;
        float* io[2] = { left + i, right + i };
        for (int ch = 0; ch < 2; ++ch)
        {
            float* s = state[ch];
            const float dx = gain * sat (drive * *io[ch]);
            // comp is 0 in the high-pass modes, so there the input gets no resonance compensation.
            const float a = dx - r4 * comp * dx + r4 * gain2 * sat.at (s[4] * fbScale + fbOffset);
            // pre0..qe depend only on the old state, so they can be computed while the feedback
            // table read is still running; each new stage is then that term plus b0^k times a.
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
    // The advanced ramps are written back so the next block continues from where this one stopped.
    cutoffSmoother = cutoff;
    resonanceSmoother = res;
#endif
}
