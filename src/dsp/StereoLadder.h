#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

// The voice's ladder filter: the same filter as juce::dsp::LadderFilter<float> (modes, output
// gain, cutoff and resonance smoothing, drive, tanh table, and what reset and setMode do to the
// smoothers), but for exactly two channels run side by side.
//
// JUCE's filter spends its time waiting: every stage of a sample needs the one before it, and the
// resonance feedback needs the last stage of the sample before. Here the four one-pole stages are
// expanded in closed form, so that all of them follow from the feedback input in one multiply-add
// each and the state terms they also need are computed while the feedback's table read is still
// running. The result equals JUCE's within float rounding (a few parts in 10^7 of full scale).
class StereoLadder
{
public:
    using Mode = juce::dsp::LadderFilterMode;

    StereoLadder();

    void prepare (double sampleRate) noexcept;
    void reset() noexcept;
    void setMode (Mode newMode) noexcept;
    void setCutoffFrequencyHz (float hz) noexcept;
    void setResonance (float newResonance) noexcept;
    void setDrive (float newDrive) noexcept;

    // Filters n samples of both channels in place.
    void process (float* left, float* right, int n) noexcept;

private:
    friend class LadderGroup; // runs this ladder's sample loop, alone or beside others

    void updateCutoff() noexcept { cutoffSmoother.setTargetValue (std::exp (cutoffHz * cutoffScaler)); }
    void updateResonance() noexcept { resonanceSmoother.setTargetValue (juce::jmap (resonance, 0.1f, 1.0f)); }

    juce::SmoothedValue<float> cutoffSmoother, resonanceSmoother;
    float drive = 1.2f, drive2 = 0.0f, gain = 0.0f, gain2 = 0.0f, comp = 0.5f;
    float A[5] {};
    float state[2][5] {};
    float cutoffHz = 200.0f, resonance = 0.0f, cutoffScaler = 0.0f;
    Mode mode = Mode::LPF24;
};
