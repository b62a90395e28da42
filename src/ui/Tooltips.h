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

    ~Tooltips() override;

    // At rest (the pointer has not moved over the window for a while) the framework's look for
    // the control under the pointer, eight times a second, stops, and so does the desktop's
    // look at where the pointer is, ten times a second, which lasts as long as the window
    // listens to the whole desktop: both only wake the process. The first mouse event over the
    // window wakes the editor, which starts them again. Meanwhile the window hears the presses
    // and wheel moves over its own parent.
    void setResting (bool resting);

private:
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    void pressedOrReleased();

    juce::uint32 lastPressOrRelease = 0;
    bool pressedYet = false;
    int lookPeriodMs = 0; // the framework's, or 0 where the pointer cannot hover
    bool resting = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Tooltips)
};
