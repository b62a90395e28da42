#include "ModLanes.h"

#include "../engine/PluginProcessor.h"
#include "Theme.h"

EnvLane::EnvLane (TavrelSynthProcessor& p, const juce::String& px, const juce::String& t, juce::Colour c,
                  const std::atomic<float>* liveValue)
    : processor (p), prefix (px), title (t), colour (c), live (liveValue)
{
}

void EnvLane::paint (juce::Graphics&) {}

LfoLane::LfoLane (TavrelSynthProcessor& p, const juce::String& px, const juce::String& t, juce::Colour c,
                  const std::atomic<float>* liveValue)
    : processor (p), prefix (px), title (t), colour (c), live (liveValue)
{
}

void LfoLane::paint (juce::Graphics&) {}
