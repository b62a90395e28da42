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
// Secondary text (captions, hints, value readouts, the footer) and quiet glyphs. Drawn as it is,
// never fainter: it keeps a contrast of at least 4.5:1 on the window, the panels, raised
// controls and the display.
inline const juce::Colour textDim { 0xff968688 };
inline const juce::Colour accent1 { 0xffff3b30 };
inline const juce::Colour accent2 { 0xffd6152e };
inline const juce::Colour accent3 { 0xff8c0f26 };
inline const juce::Colour amber { 0xffff6a45 };

// The smallest text the editor writes, in pixels at 100 % zoom: small enough for a knob's
// caption to fit its knob, large enough to read.
inline constexpr float smallestSize = 10.0f;

// The sans face at a height of `size` pixels; `bold` asks for the demi-bold weight.
juce::Font font (float size, bool bold);
// The monospaced face at a height of `size` pixels.
juce::Font mono (float size);
} // namespace theme

// Recolours the stock controls and draws every rotary knob as a thin arc with a glowing value arc.
// Menus, in their boxes and in their pop-up lists, all read in one size of the sans face.
class TavrelLookAndFeel : public juce::LookAndFeel_V4
{
public:
    // The menu text's height: small enough that every choice reads whole in the narrowest box the
    // layout gives ("1/16T" in 58 px), large enough to read at a glance.
    static constexpr float menuFontHeight = 12.0f;
    // Every pop-up list's item height, whatever a menu asks for, so that all lists look alike.
    static constexpr int menuItemHeight = 20;
    // A combo box's arrow sits in this many pixels at its right; the text has the rest.
    static constexpr int comboArrowWidth = 18;

    TavrelLookAndFeel();

    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;

    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getPopupMenuFont() override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;
};

// A linear slider whose thumb can be grabbed: a press on the thumb keeps the value where it is
// and a drag moves the thumb with the mouse; a press elsewhere on the track jumps there.
class ThumbSlider : public KnobSlider
{
public:
    void mouseDown (const juce::MouseEvent&) override;
};

// A rotary knob with an upper-case caption above it. The caption shows the knob's tooltip too.
class LabeledKnob : public juce::Component, public juce::TooltipClient
{
public:
    LabeledKnob (const juce::String& caption, juce::Colour colour);

    juce::String getTooltip() override { return slider.getTooltip(); }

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
