#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

class TavrelSynthProcessor;

// Drag-editable lanes of the "MOD" page: an envelope (attack, decay, sustain, release) and an LFO.
class EnvLane : public juce::Component
{
public:
    EnvLane (TavrelSynthProcessor&, const juce::String& prefix, const juce::String& title, juce::Colour colour,
             const std::atomic<float>* liveValue);
    void paint (juce::Graphics&) override;

private:
    TavrelSynthProcessor& processor;
    juce::String prefix, title;
    juce::Colour colour;
    const std::atomic<float>* live = nullptr;
};

class LfoLane : public juce::Component
{
public:
    LfoLane (TavrelSynthProcessor&, const juce::String& prefix, const juce::String& title, juce::Colour colour,
             const std::atomic<float>* liveValue);
    void paint (juce::Graphics&) override;

private:
    TavrelSynthProcessor& processor;
    juce::String prefix, title;
    juce::Colour colour;
    const std::atomic<float>* live = nullptr;
};
