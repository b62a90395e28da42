#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

// The fixed master chain after the voices: grit, chorus, tempo-synced ping-pong delay, reverb,
// and the output stage (width, gain, tanh soft clip).
class MasterChain
{
public:
    // Raw-value pointers of the master parameters.
    struct Params
    {
        std::atomic<float>* grit {};
        std::atomic<float>* gain {};
        std::atomic<float>* cho {};
        std::atomic<float>* width {};
        std::atomic<float>* dlyDiv {};
        std::atomic<float>* dlyFb {};
        std::atomic<float>* dlyMix {};
        std::atomic<float>* revSize {};
        std::atomic<float>* revMix {};
    };

    explicit MasterChain (const Params& p);

    void prepare (double sampleRate, int maxBlockSize);

    // Processes channels 0 (and 1, when present) of the first n samples in place.
    void process (juce::AudioBuffer<float>& buffer, int n, float hostBpm) noexcept;

    // Delay length in samples for a "dly_div" index, tempo and sample rate, with the clamps.
    static double delayLengthSamples (float divIndex, float bpm, double sampleRate) noexcept;

private:
    Params p;
    double sampleRate = 44100.0;
};
