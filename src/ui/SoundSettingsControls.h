#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "../engine/SoundSettings.h"
#include "Theme.h"

#include <array>

class TavrelSynthProcessor;
class UndoHistory;

// The two expression routes, Pressure and Slide, as rows like the matrix's slots: the source's
// name where a slot has its source menu, then the same target menu and amount slider. They sit
// on the matrix page under the six slots.
class ExpressionRows : public juce::Component,
                       public juce::SettableTooltipClient
{
public:
    ExpressionRows();
    void paint (juce::Graphics&) override;
    void resized() override;

    std::array<juce::ComboBox, SoundSettings::numSources> targetBoxes;
    std::array<ThumbSlider, SoundSettings::numSources> amountSliders;
};

// The editor's controls for the sound's settings that are not parameters (its voice count, bend
// range and expression routes) and for the instance's MPE switch. Each edit is one undo step; the
// controls follow the state whatever changes it (a preset, A/B, undo, a host) on the editor's tick.
class SoundSettingsControls
{
public:
    SoundSettingsControls (TavrelSynthProcessor&, UndoHistory&);

    // Shows the processor's current settings; the editor calls it on every tick.
    void refresh();

    juce::ComboBox voicesBox, bendBox; // in the LFO + Glide panel, under MONO
    juce::TextButton mpeButton { "MPE" }; // in the header
    ExpressionRows rows;                  // on the matrix page

private:
    void change (const juce::String& stepName, const std::function<void (SoundSettings&)>& edit);
    void amountDragged (int source, bool finished);

    TavrelSynthProcessor& processor;
    UndoHistory& history;
    SoundSettings shown;
    bool shownMpe = false;
    SoundSettings beforeDrag; // the settings when an amount drag began
};
