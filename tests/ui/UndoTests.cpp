#include "EditorTestSupport.h"
#include "UiTestSupport.h"

#include "engine/ParameterTable.h"
#include "presets/FactoryPresets.h"
#include "presets/PresetApply.h"

using uitest::EditorFixture;

namespace
{
const juce::KeyPress undoKey ('z', juce::ModifierKeys::commandModifier, 0);
const juce::KeyPress redoKey ('z', juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier, 0);
const juce::KeyPress redoKeyY ('y', juce::ModifierKeys::commandModifier, 0);

bool pressKey (TavrelSynthEditor& e, const juce::KeyPress& key) { return e.presets->history.keyPressed (key, &e); }

juce::String menuText (TavrelSynthEditor& e, int id)
{
    const auto menu = e.createPresetMenu();
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().itemID == id)
            return it.getItem().text + (it.getItem().isEnabled ? "" : " (disabled)");
    return {};
}
} // namespace

// A knob drag, a preset load and an A/B toggle are one step each, undone and redone in order by
// the keys and named in the menu.
TEST_F (EditorFixture, UndoAndRedoAKnobDragAPresetLoadAndAnABToggle)
{
    auto& e = open();
    auto& history = e.presets->history;
    EXPECT_EQ (menuText (e, PresetController::undoId), "Undo (disabled)");

    const float cutBefore = uitest::raw (processor, "f_cut");
    uitest::drag (e.cutoff.slider, { 30.0f, 30.0f }, { 30.0f, 120.0f });
    const float cutAfter = uitest::raw (processor, "f_cut");
    ASSERT_NE (cutAfter, cutBefore) << "the drag moved the knob";
    EXPECT_EQ (menuText (e, PresetController::undoId), "Undo Filter Cutoff");

    e.applyPreset (1);
    EXPECT_EQ (menuText (e, PresetController::undoId), "Undo Load Preset");
    const float presetCut = uitest::raw (processor, "f_cut");

    e.abButton.onClick();
    ASSERT_TRUE (processor.isB.load());

    // Back through all three.
    ASSERT_TRUE (pressKey (e, undoKey));
    EXPECT_FALSE (processor.isB.load());
    EXPECT_EQ (uitest::raw (processor, "f_cut"), presetCut);
    EXPECT_EQ (e.presetLabel.getText(), factoryPresets()[1].name);
    ASSERT_TRUE (pressKey (e, undoKey));
    EXPECT_EQ (uitest::raw (processor, "f_cut"), cutAfter);
    EXPECT_TRUE (e.presetLabel.getText().startsWith (factoryPresets()[0].name)) << e.presetLabel.getText();
    ASSERT_TRUE (pressKey (e, undoKey));
    EXPECT_EQ (uitest::raw (processor, "f_cut"), cutBefore);
    EXPECT_FALSE (history.canUndo());
    EXPECT_EQ (menuText (e, PresetController::redoId), "Redo Filter Cutoff");

    // And forward again, by both redo keys.
    ASSERT_TRUE (pressKey (e, redoKey));
    EXPECT_EQ (uitest::raw (processor, "f_cut"), cutAfter);
    ASSERT_TRUE (pressKey (e, redoKeyY));
    EXPECT_EQ (processor.apvts.state["presetName"].toString(), factoryPresets()[1].name);
    ASSERT_TRUE (pressKey (e, redoKey));
    EXPECT_TRUE (processor.isB.load());
    EXPECT_FALSE (history.canRedo());
    EXPECT_FALSE (pressKey (e, juce::KeyPress ('z', 0, 'z'))) << "a plain z is not a command";

    // Through the menu too.
    e.presetMenuClosed (PresetController::undoId);
    EXPECT_FALSE (processor.isB.load());
}

// Host automation is never recorded, and a state the host loads clears the history.
TEST_F (EditorFixture, AutomationIsNotRecordedAndAHostStateLoadClearsTheHistory)
{
    auto& e = open();
    auto& history = e.presets->history;
    uitest::setParam (processor, "f_cut", 700.0f); // the host automating, with no gesture
    EXPECT_FALSE (history.canUndo());

    // A combo choice is one step; a host state load then wipes it.
    e.filterTypeBox.setSelectedItemIndex (3, juce::sendNotificationSync);
    ASSERT_TRUE (history.canUndo());
    EXPECT_EQ (history.undoText(), "Undo Filter Type");

    juce::MemoryBlock saved;
    TavrelSynthProcessor().getStateInformation (saved);
    processor.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_FALSE (history.canUndo());
}

// A learned controller moves its parameter in a gesture the host sees, but playing is not editing.
TEST_F (EditorFixture, LearnedControllerMovesAreNotRecorded)
{
    auto& e = open();
    auto& history = e.presets->history;
    ASSERT_TRUE (processor.midiLearn.map (74, "f_cut"));
    processor.midiLearn.handleController (74, 20);
    processor.midiLearn.dispatchPending();
    ASSERT_NE (uitest::raw (processor, "f_cut"), uitest::defaultOf (processor, "f_cut")) << "the controller moved the cutoff";
    EXPECT_FALSE (history.canUndo());
}

// At least a hundred steps are kept.
TEST_F (EditorFixture, UndoKeepsAtLeastAHundredSteps)
{
    auto& e = open();
    for (int i = 0; i < 150; ++i)
        e.monoButton.setToggleState (! e.monoButton.getToggleState(), juce::sendNotificationSync);
    int undone = 0;
    while (e.presets->history.undo())
        ++undone;
    EXPECT_GE (undone, 100);
}
