#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "KnobSlider.h"

// The editor's palette and fonts. Every colour and every font the editor draws with comes from
// here; the two font functions are the only place that builds a juce::Font.
namespace theme
{
inline const juce::Colour bg { 0xff0a0708 };
inline const juce::Colour panel { 0xff0e0a0b };
inline const juce::Colour panelUp { 0xff181012 };
inline const juce::Colour grid { 0x0dffffff };
inline const juce::Colour gridBold { 0x1affffff };
inline const juce::Colour text { 0xfff2eaea };
inline const juce::Colour textDim { 0xff8a7a7c };
inline const juce::Colour accent1 { 0xffff3b30 };
inline const juce::Colour accent2 { 0xffd6152e };
inline const juce::Colour accent3 { 0xff8c0f26 };
inline const juce::Colour amber { 0xffff6a45 };

// The sans face at a height of `size` pixels; `bold` asks for the demi-bold weight.
juce::Font font (float size, bool bold);
// The monospaced face at a height of `size` pixels.
juce::Font mono (float size);
} // namespace theme

// Recolours the stock controls and draws every rotary knob as a thin arc with a glowing value arc.
class TavrelLookAndFeel : public juce::LookAndFeel_V4
{
public:
    TavrelLookAndFeel();

    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
};

// A rotary knob with an upper-case caption above it.
class LabeledKnob : public juce::Component
{
public:
    LabeledKnob (const juce::String& caption, juce::Colour colour);

    void paint (juce::Graphics&) override;
    void resized() override;

    const juce::String& getCaption() const noexcept { return caption; }

    KnobSlider slider;

private:
    juce::String caption;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LabeledKnob)
};

// A small toggle drawn as a glyph; kind 0 is the power glyph.
class IconButton : public juce::Button
{
public:
    IconButton (juce::Colour accentColour, int iconKind);

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

private:
    juce::Colour accent;
    int kind = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IconButton)
};
