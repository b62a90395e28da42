#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The editor's tooltip window. A tip waits until the pointer has rested on a control for a
// moment, so that moving across the window to reach a knob shows nothing, and it keeps out of
// the way of hands at work:
//  - a press anywhere hides the tip at once, and none shows while a button is held, so a tip
//    never covers the knob being dragged;
//  - after a press or a release the tip waits again, so a click or a short drag is not answered
//    by a tip popping straight back over the control;
//  - a pop-up menu or list opened by the press closes the tip with it, and none shows while one
//    is open.
class Tooltips : public juce::TooltipWindow
{
public:
    // How long the pointer rests before a tip shows.
    static constexpr int delayMs = 800;
    // After a press or a release, tips stay away this long before the usual wait begins.
    static constexpr int settleMs = 500;

    explicit Tooltips (juce::Component* parent);

    juce::String getTipFor (juce::Component&) override;

private:
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    void pressedOrReleased();

    juce::uint32 lastPressOrRelease = 0;
    bool pressedYet = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Tooltips)
};
