#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// The synthesiser's single sound: it plays every note on every channel.
struct TavrelSound : public juce::SynthesiserSound
{
    bool appliesToNote (int) override { return true; }
    bool appliesToChannel (int) override { return true; }
};
