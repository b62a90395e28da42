#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The slider behind every knob and fader of the editor: JUCE's slider, played the way producers
// expect.
//  - Shift-drag or Ctrl-drag moves at a tenth of the speed; pressing or releasing the key during
//    a drag changes the speed from there on, without a jump. The mouse wheel with Shift or Ctrl
//    steps a tenth as far too.
//  - A focused slider steps with the arrow keys (a hundredth of its travel; with Shift a
//    thousandth), every step one host gesture. Other keys pass on to the window.
//  - A right-click never starts a drag: the editor shows the control's menu instead.
//  - It shows a small mark when a MIDI controller is mapped to it, and a thin second arc where
//    modulation has moved the sound.
class KnobSlider : public juce::Slider
{
public:
    static constexpr double fineFactor = 0.1;
    static constexpr double keyStep = 0.01, fineKeyStep = 0.001; // of the travel

    KnobSlider();

    // The mapped controller (-1: none); `learning` draws the mark hollow while a learn waits.
    void setMidiMark (int controller, bool learning);
    int getMidiController() const noexcept { return midiController; }
    bool isLearning() const noexcept { return learningMark; }

    // Where modulation has taken the sound, in the slider's own values; NaN hides the arc.
    void setModulatedValue (double value);
    double getModulatedValue() const noexcept { return modulated; }

    // The tooltip, for the value text too: the slider hands it to its text box only when it
    // builds the box.
    void setTooltip (const juce::String& newTooltip) override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void paint (juce::Graphics&) override;
    void focusGained (FocusChangeType) override { repaint(); }
    void focusLost (FocusChangeType) override { repaint(); }

    // The ring a rotary knob draws its value on (centre and radius), as the look-and-feel lays it out.
    struct Ring
    {
        juce::Point<float> centre;
        float radius = 0.0f;
    };
    Ring ring();

private:
    juce::Point<float> lastMouse, virtualMouse;
    int midiController = -1;
    bool learningMark = false;
    double modulated = std::numeric_limits<double>::quiet_NaN();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KnobSlider)
};
