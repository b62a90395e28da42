#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

class TavrelSynthProcessor;

// Tells the editor's tick when its window is at rest: nothing has sounded, no parameter has
// moved and the mouse has not moved over the window or anything in it for two seconds. Producers
// leave a window open for hours with the song stopped; at rest it repaints only what still
// changes. The first sound, parameter move or mouse event wakes it at once.
class RestWatch : private juce::MouseListener
{
public:
    // Output at or below -80 dB: nothing the window shows of it differs from silence by a
    // hundredth of a pixel or a step of colour.
    static constexpr float quietLevel = 1.0e-4f;
    static constexpr int ticksToRest = 60;

    // Listens to the mouse on `window` and every component in it, for as long as it lives.
    explicit RestWatch (juce::Component& window);
    ~RestWatch() override;

    // One 30 Hz tick: wakes on a published output level above quietLevel, a parameter that moved
    // or a state that was loaded since the last tick. Returns whether the window now rests.
    bool tick (const TavrelSynthProcessor&);
    bool isResting() const noexcept { return quietTicks >= ticksToRest; }
    // Wakes the window at once; onWake follows when it was resting.
    void wake();
    std::function<void()> onWake;

private:
    void mouseMove (const juce::MouseEvent&) override { wake(); }
    void mouseEnter (const juce::MouseEvent&) override { wake(); }
    void mouseExit (const juce::MouseEvent&) override { wake(); }
    void mouseDown (const juce::MouseEvent&) override { wake(); }
    void mouseDrag (const juce::MouseEvent&) override { wake(); }
    void mouseUp (const juce::MouseEvent&) override { wake(); }
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override { wake(); }
    void mouseMagnify (const juce::MouseEvent&, float) override { wake(); }

    juce::Component& window;
    int quietTicks = 0;
    bool seenAny = false; // the first tick only notes the parameters and loads
    juce::uint64 seenParameters = 0;
    juce::uint32 seenStateLoads = 0;
};
