#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

// The master reverb: the same reverb as juce::Reverb (its eight damped combs and four all-passes
// per channel, tunings, gains and 10 ms parameter ramps), giving the same samples, but computed a
// stretch at a time instead of one sample through all 24 delay lines.
//
// Every delay line is longer than a stretch, so within one stretch each line only reads samples
// written before it: the all-passes run straight along the stretch, and the combs four at a time
// in vector lanes, with no per-sample wrap of the line positions (JUCE's integer division per line
// and sample is what makes its reverb slow). Memory is allocated by setSampleRate only.
class StereoReverb
{
public:
    using Parameters = juce::Reverb::Parameters;

    StereoReverb();

    void setParameters (const Parameters& newParams) noexcept;
    void setSampleRate (double sampleRate);
    void reset() noexcept;

    void processStereo (float* left, float* right, int numSamples) noexcept;
    void processMono (float* samples, int numSamples) noexcept;

private:
    static constexpr int numCombs = 8, numAllPasses = 4, maxPass = 64;

    struct Line
    {
        std::vector<float> buffer;
        int size = 0, index = 0;
        void setSize (int newSize);
        float* here() noexcept { return buffer.data() + index; }
        void advance (int n) noexcept { index = index + n == size ? 0 : index + n; }
    };

    template <int Channels>
    void process (float* left, float* right, int numSamples) noexcept;
    template <int Channels>
    int stretchLength (int wanted) const noexcept;
    void runCombs (int channel, const float* input, const float* damp, const float* fb, float* sum, int n) noexcept;

    Line comb[2][numCombs], allPass[2][numAllPasses];
    alignas (16) float combLast[2][numCombs] {};
    juce::SmoothedValue<float> damping, feedback, dryGain, wetGain1, wetGain2;
    float gain = 0.015f;
};
