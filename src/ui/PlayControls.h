#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

#include "KnobSlider.h"

#include <functional>

// The controls beside the on-screen keyboard, for playing without a MIDI keyboard.

// A wheel played with the mouse, drawn as a ridged wheel in a slot: drag up to raise it. The
// pitch-bend wheel springs back to its centre when let go; the mod wheel stays where it is left
// (a double-click returns it to zero) and also turns with the mouse wheel.
class PlayWheel : public juce::Component, public juce::SettableTooltipClient
{
public:
    // `maximum`: the top value (16383 for pitch bend, 127 for the mod wheel); `rest`: where it
    // starts, where a spring-back wheel returns, and where a double-click puts the other kind.
    PlayWheel (const juce::String& caption, int maximum, int rest, bool springsBack);

    int getValue() const noexcept { return value; }
    int getMaximum() const noexcept { return maximum; }
    bool isBeingDragged() const noexcept { return dragging; }
    // Shows a value that came from elsewhere (a hardware wheel), without calling onChange;
    // ignored while the mouse holds the wheel.
    void showValue (int newValue);

    // Called with every value the mouse gives it, the spring back included.
    std::function<void (int)> onChange;

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

    // The slot the wheel turns in (below the caption), in the component's coordinates.
    juce::Rectangle<float> slotBounds() const;

private:
    void setValueFromMouse (int newValue);

    juce::String caption;
    const int maximum, rest;
    const bool springsBack;
    int value, valueOnMouseDown = 0;
    bool dragging = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlayWheel)
};

// The Standalone's tempo (20..400 BPM): drag up or down (Shift or Ctrl: fine), the arrow keys once
// clicked, or click the number and type one. Not a parameter of the sound.
class TempoField : public KnobSlider
{
public:
    TempoField();

    void paint (juce::Graphics&) override;
};

// The on-screen keyboard, with its help for the mouse pointer.
//
// The keyboard state calls its listeners on the audio thread, under its lock. Being a class of its
// own, this one's vtable is written after the base registered it and rewritten before the base
// lets go, so it registers again once it is whole and leaves before it is taken apart, each under
// that lock: no call can meet a vtable being written.
class PlayKeyboard : public juce::MidiKeyboardComponent, public juce::SettableTooltipClient
{
public:
    PlayKeyboard (juce::MidiKeyboardState& keys, Orientation layout);
    ~PlayKeyboard() override;

    // The keys' width when the whole range does not fit (the framework's default).
    static constexpr float defaultKeyWidth = 16.0f;

    // Lays the keys out so that they fill the whole width at every size, and gives the scroll
    // buttons at its ends their help.
    void resized() override;

private:
    juce::MidiKeyboardState& keyState;
    bool startingAtTheTop = false;
};
