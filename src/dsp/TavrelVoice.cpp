#include "TavrelVoice.h"
#include "TavrelSound.h"

TavrelVoice::TavrelVoice (SynthParams& p) : params (p) {}

void TavrelVoice::prepareVoice (double sampleRate, int maxBlockSize)
{
    const int size = juce::jmax (32, maxBlockSize);
    if (scratch.getNumChannels() != 2 || scratch.getNumSamples() != size)
        scratch.setSize (2, size);
    filter.prepare ({ sampleRate, (juce::uint32) size, 2 });
    filter.setEnabled (true);
}

bool TavrelVoice::canPlaySound (juce::SynthesiserSound* s) { return dynamic_cast<TavrelSound*> (s) != nullptr; }

void TavrelVoice::startNote (int, float, juce::SynthesiserSound*, int) {}

void TavrelVoice::stopNote (float, bool) { clearCurrentNote(); }

void TavrelVoice::pitchWheelMoved (int) {}

void TavrelVoice::updateEnvParams() {}

void TavrelVoice::renderNextBlock (juce::AudioBuffer<float>&, int, int) {}
