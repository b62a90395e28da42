#include "EditorTestSupport.h"
#include "UiTestSupport.h"

using uitest::EditorFixture;
using R = juce::Rectangle<int>;

// The voices and bend menus under MONO, the header's MPE switch and the matrix page's expression
// rows: each edit of the sound is one undo step; the controls follow the settings whatever
// changes them, and they fit the smallest window.

TEST_F (EditorFixture, SoundSettingsControlsEditFollowAndUndo)
{
    auto& e = open();
    auto& c = *e.soundControls;
    EXPECT_EQ (c.voicesBox.getText(), "8 VOICES");
    EXPECT_EQ (c.bendBox.getSelectedId(), 3) << "a bend of 2";
    EXPECT_FALSE (c.mpeButton.getToggleState());

    c.voicesBox.setSelectedId (24, juce::sendNotificationSync);
    EXPECT_EQ (processor.getSoundSettings().voices, 24);
    EXPECT_EQ (processor.getNumVoices(), 24);
    c.bendBox.setSelectedId (13, juce::sendNotificationSync);
    EXPECT_EQ (processor.getSoundSettings().bendRange, 12);
    c.rows.targetBoxes[0].setSelectedId (6, juce::sendNotificationSync); // Cutoff
    c.rows.amountSliders[0].setValue (60.0, juce::sendNotificationSync);
    EXPECT_EQ (processor.getSoundSettings().routes[0], (SoundSettings::Route { 5, 60.0f }));
    c.mpeButton.triggerClick();
    uitest::runMessageLoop (50);
    EXPECT_TRUE (processor.isMpeOn());
    EXPECT_TRUE (c.mpeButton.getToggleState());

    // Each edit of the sound is a step of its own; MPE belongs to the instance, as the tempo does,
    // and no undo turns it off.
    auto& history = e.presets->history;
    EXPECT_EQ (history.undoText(), "Undo Pressure Amount");
    history.undo();
    EXPECT_TRUE (processor.isMpeOn());
    EXPECT_EQ (processor.getSoundSettings().routes[0].amount, 0.0f);
    history.undo();
    history.undo();
    EXPECT_EQ (processor.getSoundSettings().bendRange, 2);
    EXPECT_EQ (processor.getSoundSettings().voices, 24);
    e.timerCallback();
    EXPECT_EQ (c.bendBox.getSelectedId(), 3) << "the menu follows an undo";

    // Whatever else changes the settings (a preset, a host's state), the controls follow on the tick.
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    processor.setSoundSettings ({});
    e.timerCallback();
    EXPECT_EQ (c.voicesBox.getText(), "8 VOICES");
    processor.setStateInformation (state.getData(), (int) state.getSize());
    e.timerCallback();
    EXPECT_EQ (c.voicesBox.getText(), "24 VOICES");
}

TEST_F (EditorFixture, SoundSettingsControlsFitTheSmallestWindow)
{
    auto& e = open();
    e.setSize (1150, 764);
    auto& c = *e.soundControls;

    // Under MONO, inside the LFO + Glide panel's third cell, apart from each other.
    for (juce::Component* box : { (juce::Component*) &c.voicesBox, (juce::Component*) &c.bendBox })
    {
        EXPECT_TRUE (e.lfoArea.contains (box->getBounds())) << box->getTitle();
        EXPECT_FALSE (box->getBounds().intersects (e.monoButton.getBounds()));
        EXPECT_FALSE (box->getBounds().intersects (e.glide.getBounds()));
    }
    EXPECT_FALSE (c.voicesBox.getBounds().intersects (c.bendBox.getBounds()));
    EXPECT_TRUE (e.lfoArea.contains (e.monoButton.getBounds()));

    // In the header between the logo and the preset bar.
    EXPECT_TRUE (e.headerArea.contains (c.mpeButton.getBounds()));
    EXPECT_LT (c.mpeButton.getRight(), e.presetsButton.getX());
    EXPECT_GT (c.mpeButton.getX(), 400);

    // The rows show with the matrix page only, below its six slots and above LFO 2.
    auto& view = e.display;
    for (int tab = 0; tab < 5; ++tab)
    {
        view.showTab (tab);
        EXPECT_EQ (c.rows.isVisible(), tab == 4) << tab;
    }
    for (size_t k = 0; k < 2; ++k)
    {
        const auto box = c.rows.targetBoxes[k].getBounds() + c.rows.getPosition();
        const auto slider = c.rows.amountSliders[k].getBounds() + c.rows.getPosition();
        EXPECT_GT (box.getY(), view.targetBoxes[5].getBottom());
        EXPECT_LT (slider.getBottom(), view.lfo2RateSlider.getY());
        EXPECT_EQ (box.getX(), view.targetBoxes[5].getX());
        EXPECT_EQ (slider.getWidth(), view.amountSliders[5].getWidth());
        EXPECT_TRUE (view.getLocalBounds().contains (slider));
    }
}
