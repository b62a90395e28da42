#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include "../engine/SynthParams.h"

// One synthesiser voice: two wavetable oscillators with unison and warp, sub, noise,
// two envelopes, two LFOs, the modulation matrix and a ladder filter.
class TavrelVoice : public juce::SynthesiserVoice
{
public:
    explicit TavrelVoice (SynthParams& p);
    ~TavrelVoice() override = default;

    // Sizes the scratch buffer (at least 32 samples per channel, whatever the host announces)
    // and prepares the filter. Called by the processor off the audio thread.
    void prepareVoice (double sampleRate, int maxBlockSize);

    bool canPlaySound (juce::SynthesiserSound*) override;
    void startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound*, int currentPitchWheelPosition) override;
    void stopNote (float velocity, bool allowTailOff) override;
    void pitchWheelMoved (int newPitchWheelValue) override;
    void controllerMoved (int, int) override {}

    using juce::SynthesiserVoice::renderNextBlock;
    void renderNextBlock (juce::AudioBuffer<float>& output, int startSample, int numSamples) override;

    void updateEnvParams();

private:
    SynthParams& params;
    juce::AudioBuffer<float> scratch;
    juce::dsp::LadderFilter<float> filter;
    juce::ADSR ampEnv, modEnv;
    juce::Random rng;
};
