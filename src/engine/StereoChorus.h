#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

// The master chorus: the same chorus as juce::dsp::Chorus<float> (a sine LFO sweeping a linearly
// interpolated delay line, with feedback and a linear dry/wet mix, and the same 50 ms ramps for
// rate, depth, feedback and mix), giving the same samples.
//
// JUCE's version wraps its delay line's read and write positions with an integer division per
// channel and sample and goes through several buffers per block; here each line is written twice
// (at its position and one line length further on), so every read is a plain offset, and the
// LFO, both channels and the mix run in one pass. Memory is allocated by prepare() only.
class StereoChorus
{
public:
    StereoChorus();

    // Each setting is held to its range (NaN to its bottom end).
    void setRate (float hz) noexcept;              // 0..99 Hz
    void setDepth (float newDepth) noexcept;       // 0..1
    void setCentreDelay (float ms) noexcept;       // 1..100 ms
    void setFeedback (float newFeedback) noexcept; // -1..1
    void setMix (float wetProportion) noexcept;    // 0..1 (dry to wet)
    float getMix() const noexcept { return mix; }

    // Allocates the lines for this rate and clears everything; the settings take effect at once.
    void prepare (double sampleRate);
    // Clears the lines and the LFO and ends any running ramp; keeps the allocation.
    void reset() noexcept;

    // Processes n samples in place; right may be null for a mono bus (the right line then keeps
    // its state untouched). Any n is fine.
    void process (float* left, float* right, int n) noexcept;

private:
    using Smoother = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    struct Line
    {
        std::vector<float> buffer; // 2 * size: each sample also stored one size further on
        int pos = 0;
        float lastOutput = 0.0f; // output times feedback, subtracted from the next input
        Smoother feedback;
    };

    template <bool Ramping, bool Stereo>
    void run (float* left, float* right, int n) noexcept;
    template <bool Ramping>
    void runLine (Line& line, float* io, int n, const int* whole, const float* frac, const float* wet, const float* dry,
                  const float* fb) noexcept;
    void update() noexcept;

    Line lines[2];
    int size = 4;
    double sampleRate = 44100.0;
    float oscRate = 44100.0f; // the LFO keeps its own copy of the rate, in single precision
    float phase = 0.0f;
    Smoother frequency { 440.0f }, oscVolume, dryVolume, wetVolume;
    float rate = 1.0f, depth = 0.25f, feedback = 0.0f, mix = 0.5f, centreDelay = 7.0f;
};
