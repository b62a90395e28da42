#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "PingPongDelay.h"
#include "StereoChorus.h"
#include "../dsp/SynthParams.h"
#include "StereoReverb.h"

#include <array>
#include <atomic>

// The fixed master chain after the voices: grit, chorus, tempo-synced ping-pong delay, reverb,
// and the output stage (width, gain, tanh soft clip).
//
// All memory (the two 384000-sample delay lines, the chorus and reverb buffers) is allocated by
// the constructor and prepare(); process() never allocates, so it is safe on the audio thread.
// The constructor prepares the chain for 44.1 kHz so that a host calling process() before
// prepareToPlay still gets sound rather than a crash.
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

    // The same parameters with the ranges and defaults of their entries in the parameter table.
    struct Refs
    {
        ParamRef grit, gain, cho, width, dlyDiv, dlyFb, dlyMix, revSize, revMix;
    };

    static constexpr int maxDelayLineSamples = 384000;
    // Kept below the line length so that the interpolated read never wraps onto fresh samples.
    static constexpr double maxDelayLengthSamples = 380000.0;

    // Delay length in quarter-note beats for each "dly_div" choice:
    // 1/16, 1/8, 1/8T, 1/8., 1/4, 1/4T, 1/2.
    static constexpr std::array<double, 7> divBeats { 0.25, 0.5, 1.0 / 3.0, 0.75, 1.0, 2.0 / 3.0, 2.0 };

    explicit MasterChain (const Params& p);

    void prepare (double sampleRate, int maxBlockSize);

    // Processes channels 0 (and 1, when present) of the first n samples in place.
    // One channel is treated as a mono bus.
    void process (juce::AudioBuffer<float>& buffer, int n, float hostBpm) noexcept;

    // Delay length in samples for a "dly_div" index, tempo and sample rate: tempo clamped to
    // 30..300 BPM, result clamped to 1..380000 samples. The one place this rule lives.
    static double delayLengthSamples (float divIndex, float bpm, double sampleRate) noexcept;

    double getSampleRate() const noexcept { return sampleRate; }

    // Samples the input guard had to replace since construction: not finite, or beyond the
    // +-1000 the effects can hold. The voices never produce such samples, so any count here is a
    // fault upstream that the guard has hidden from the output; tests and tools read it.
    juce::uint64 replacedInputSamples() const noexcept { return replacedInput.load (std::memory_order_relaxed); }
    // Runs JUCE's own chorus, reverb and delay lines, which the chain's must match. Tests only; message
    // thread, before audio (it allocates JUCE's lines on first use).
    void useReferenceDsp (bool shouldUse);

private:
    void setUp (double sampleRate, int maxBlockSize);
    using Smoother = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    void runChorus (juce::AudioBuffer<float>& buffer, int numChannels, int n) noexcept;

    Refs p;
    double sampleRate = 44100.0;
    int maxBlock = 512;

    Smoother gainSmoothed, gritSmoothed, widthSmoothed, fbSmoothed, mixSmoothed, delaySmoothed;

    StereoChorus chorus;
    std::unique_ptr<juce::dsp::Chorus<float>> referenceChorus; // only while the reference is in use
    PingPongDelay delay { maxDelayLineSamples };
    struct ReferenceDelay
    {
        juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear> left { maxDelayLineSamples },
            right { maxDelayLineSamples };
    };
    std::unique_ptr<ReferenceDelay> referenceDelay; // only while the reference is in use
    void prepareReference();
    StereoReverb reverb;
    std::unique_ptr<juce::Reverb> referenceReverb; // only while the reference is in use
    bool referenceDsp = false;

    std::atomic<juce::uint64> replacedInput { 0 };
};
