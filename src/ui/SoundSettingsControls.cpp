/*
 * Builds and drives the sound-settings controls: ExpressionRows lays out and draws one row per
 * expression source, and SoundSettingsControls connects those rows and the voice, bend and MPE
 * controls to the processor. Most handlers edit a copy of the processor's SoundSettings through
 * change, which records the edit in UndoHistory and then calls refresh. refresh copies the
 * processor's state back into the controls without notifications, so filling them never re-enters
 * a handler. `shown` holds the settings last pushed into the controls, and handlers compare
 * against it so that re-picking the current value records nothing. An amount drag writes straight
 * to the processor and becomes a single undo step when it ends.
 */
#include "SoundSettingsControls.h"

#include "../engine/ParameterTable.h"
#include "../engine/PluginProcessor.h"
#include "UndoHistory.h"

namespace
{
// One tip per source, in the same order as SoundSettings::sourceNames(), since both are indexed by
// k.
const char* const sourceTips[SoundSettings::numSources] = {
    "how hard a held key is pressed: an MPE controller's per-note pressure, or a keyboard's aftertouch",
    "an MPE controller's slide (controller 74): moving the finger along the key",
};

// Builds the bend menu's item text from a fixed prefix followed by the semitone count.
juce::String bendText (int semitones) { return juce::String (juce::CharPointer_UTF8 ("BEND \xc2\xb1")) + juce::String (semitones); }
} // namespace

ExpressionRows::ExpressionRows()
{
    setTooltip ("Per-note expression: PRESSURE (aftertouch, or an MPE controller's pressure) and SLIDE "
                "(an MPE controller's slide, controller 74) each move a matrix target of their own");
    for (int k = 0; k < SoundSettings::numSources; ++k)
    {
        auto& box = targetBoxes[(size_t) k];
        // IDs start at 1, so destination i gets ID i + 1; the handlers subtract 1, and ID 0 keeps
        // its ComboBox meaning of "nothing selected".
        box.addItemList (paramtable::lists::matrixDestinations(), 1);
        const auto name = SoundSettings::sourceNames()[k];
        box.setTooltip (name + ": what it moves - the oscillators' position, pitch, level or warp, the filter, the pan "
                               "or LFO 1's speed; " + sourceTips[k]);
        box.setTitle (name + " Target");
        addAndMakeVisible (box);

        auto& slider = amountSliders[(size_t) k];
        slider.setSliderStyle (juce::Slider::LinearHorizontal);
        slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 58, 16);
        slider.setColour (juce::Slider::thumbColourId, theme::accent1);
        slider.setColour (juce::Slider::trackColourId, theme::accent2.withAlpha (0.5f));
        slider.setColour (juce::Slider::backgroundColourId, theme::panelUp);
        // Whole percent steps from -100 to 100; because the range is bipolar, the look-and-feel
        // fills the track from its middle.
        slider.setRange (-100.0, 100.0, 1.0);
        slider.setDoubleClickReturnValue (true, 0.0);
        slider.setTextValueSuffix (" %");
        slider.setTooltip (name + ": how far, and which way: left of the centre moves the target down");
        slider.setTitle (name + " Amount");
        addAndMakeVisible (slider);
    }
}

void ExpressionRows::paint (juce::Graphics& g)
{
    g.setColour (theme::grid);
    g.drawHorizontalLine (0, 14.0f, (float) getWidth() - 14.0f);
    auto f = theme::font (theme::smallestSize, true);
    f.setExtraKerningFactor (0.16f);
    g.setFont (f);
    for (int k = 0; k < SoundSettings::numSources; ++k)
    {
        g.setColour (theme::accent1);
        // Row k's label sits at y = 6 + 30k, which matches the target box and slider placed in
        // resized().
        g.drawText (SoundSettings::sourceNames()[k].toUpperCase(), juce::Rectangle<float> (24.0f, 6.0f + 30.0f * (float) k, 118.0f, 22.0f),
                    juce::Justification::centredLeft, true);
    }
}

void ExpressionRows::resized()
{
    for (size_t k = 0; k < (size_t) SoundSettings::numSources; ++k)
    {
        // Rows are 30 px apart, so the first two rows start at y 6 and 36.
        const int y = 6 + 30 * (int) k;
        targetBoxes[k].setBounds (148, y, 118, 22);
        // The slider runs from x 272 to 24 px short of the right edge; a width of 600 gives 304
        // px, and jmax keeps a narrow component from getting a negative width.
        amountSliders[k].setBounds (272, y - 1, juce::jmax (0, getWidth() - 296), 24);
    }
}

SoundSettingsControls::SoundSettingsControls (TavrelSynthProcessor& p, UndoHistory& h) : processor (p), history (h)
{
    for (int count : SoundSettings::voiceChoices)
        voicesBox.addItem (juce::String (count) + " VOICES", count);
    voicesBox.setTooltip ("How many notes sound at once; a long release keeps more voices busy (MONO plays one)");
    voicesBox.setTitle ("Voices");
    voicesBox.setDescription (voicesBox.getTooltip());
    voicesBox.onChange = [this]
    {
        const int count = voicesBox.getSelectedId();
        // An ID of 0 means nothing is selected; a count equal to `shown` records no undo step.
        if (count > 0 && count != shown.voices)
            change ("Voices", [count] (SoundSettings& s) { s.voices = count; });
    };

    for (int semis = 0; semis <= SoundSettings::maxBendRange; ++semis)
        bendBox.addItem (bendText (semis), semis + 1);
    bendBox.setTooltip ("Bend Range: how many semitones the pitch wheel bends, up and down");
    bendBox.setTitle ("Bend Range");
    bendBox.setDescription (bendBox.getTooltip());
    bendBox.onChange = [this]
    {
        const int semis = bendBox.getSelectedId() - 1;
        if (semis >= 0 && semis != shown.bendRange)
            change ("Bend Range", [semis] (SoundSettings& s) { s.bendRange = semis; });
    };

    // The button never flips itself; its lit state is set only in refresh, from what the processor
    // reports.
    mpeButton.setClickingTogglesState (false);
    mpeButton.setTooltip ("MPE: each note on its own MIDI channel, with its own bend, pressure and slide "
                          "(an MPE controller switches this on by itself)");
    mpeButton.setTitle ("MPE");
    mpeButton.setDescription (mpeButton.getTooltip());
    mpeButton.onClick = [this]
    {
        // MPE belongs to the instance (it follows the player's controller), not to the sound: it
        // is no undo step, as the tempo and the zoom are not.
        processor.setMpeZones (processor.isMpeOn() ? 0 : 15, 0);
        refresh();
    };

    for (int k = 0; k < SoundSettings::numSources; ++k)
    {
        const auto name = SoundSettings::sourceNames()[k];
        // k and name are captured by value because the lambda runs long after this loop has
        // finished.
        rows.targetBoxes[(size_t) k].onChange = [this, k, name]
        {
            const int dst = rows.targetBoxes[(size_t) k].getSelectedId() - 1;
            if (dst >= 0 && dst != shown.routes[k].destination)
                change (name + " Target", [k, dst] (SoundSettings& s) { s.routes[k].destination = dst; });
        };
        auto& slider = rows.amountSliders[(size_t) k];
        // The settings are saved when a press begins, so the finished drag can become one step
        // that starts from this state.
        slider.onDragStart = [this] { beforeDrag = processor.getSoundSettings(); };
        slider.onValueChange = [this, k] { amountDragged (k, false); };
        slider.onDragEnd = [this, k] { amountDragged (k, true); };
    }
    refresh();
}

void SoundSettingsControls::change (const juce::String& stepName, const std::function<void (SoundSettings&)>& edit)
{
    // The edit is applied to the processor's current settings, not to `shown`, so fields changed
    // elsewhere are kept.
    history.recordWholeStateChange (stepName, [this, &edit]
    {
        auto s = processor.getSoundSettings();
        edit (s);
        processor.setSoundSettings (s);
    });
    refresh();
}

void SoundSettingsControls::amountDragged (int source, bool finished)
{
    auto& slider = rows.amountSliders[(size_t) source];
    const float amount = (float) slider.getValue();
    // While a drag is in progress, each value goes straight to the processor with no undo step.
    // `shown` follows it so refresh does not treat the change as coming from outside and reset the
    // other controls.
    if (slider.isMouseButtonDown() && ! finished)
    {
        // While dragging, the sound follows at once; the drag becomes one step when it ends.
        auto s = processor.getSoundSettings();
        s.routes[source].amount = amount;
        processor.setSoundSettings (s);
        shown = s;
        return;
    }
    // At drag end the processor is rewound to the saved settings, and change then reapplies the
    // final amount as one recorded step. A drag from 0 to 40 restores 0, sees that 40 differs, and
    // records "<name> Amount". A drag that ends where it began records nothing.
    if (finished)
        processor.setSoundSettings (beforeDrag);
    // A change made without a held mouse button, such as a typed value or a double-click reset,
    // also reaches this point and is recorded directly.
    if (amount != processor.getSoundSettings().routes[source].amount)
        change (SoundSettings::sourceNames()[source] + " Amount", [source, amount] (SoundSettings& s) { s.routes[source].amount = amount; });
}

void SoundSettingsControls::refresh()
{
    const auto s = processor.getSoundSettings();
    // A selected ID of 0 forces the first fill even when the default-constructed `shown` already
    // equals the processor's settings.
    if (s != shown || voicesBox.getSelectedId() == 0)
    {
        shown = s;
        voicesBox.setSelectedId (s.voices, juce::dontSendNotification);
        bendBox.setSelectedId (s.bendRange + 1, juce::dontSendNotification);
        for (int k = 0; k < SoundSettings::numSources; ++k)
        {
            rows.targetBoxes[(size_t) k].setSelectedId (s.routes[k].destination + 1, juce::dontSendNotification);
            // A slider under a pressed mouse button is left alone, so a drag in progress is not
            // pulled back.
            if (! rows.amountSliders[(size_t) k].isMouseButtonDown())
                rows.amountSliders[(size_t) k].setValue (s.routes[k].amount, juce::dontSendNotification);
        }
    }
    const bool mpe = processor.isMpeOn();
    // The second test catches a toggle state that no longer matches `shownMpe`.
    if (mpe != shownMpe || mpeButton.getToggleState() != mpe)
    {
        shownMpe = mpe;
        mpeButton.setToggleState (mpe, juce::dontSendNotification);
    }
}
