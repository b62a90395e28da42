#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Left and right bar meters with a slower peak-hold line, on a -60..0 dB scale.
class OutMeter : public juce::Component, public juce::SettableTooltipClient
{
public:
    // One editor tick: the bars jump up to the new peaks and fall by 0.82 per tick; the hold
    // lines fall by 0.995 per tick and are pushed up by the bars. Repaints when that moves what
    // it draws.
    void update (float peakL, float peakR) noexcept;
    void paint (juce::Graphics&) override;

    float levelL = 0.0f, levelR = 0.0f;
    float holdL = 0.0f, holdR = 0.0f;
};

// A round core glowing with the output's loudness and peaks, with a turning arc.
class CoreViz : public juce::Component, public juce::SettableTooltipClient
{
public:
    // One editor tick from the published output level. Repaints.
    void update (float rms, float peakL, float peakR) noexcept;
    void paint (juce::Graphics&) override;

    float loudness = 0.0f;
    float peakL = 0.0f, peakR = 0.0f;
    float phase = 0.0f;
};
