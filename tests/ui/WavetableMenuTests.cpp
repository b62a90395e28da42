#include "EditorTestSupport.h"

#include "../WavetableTestFiles.h"
#include "dsp/UserWavetable.h"

#include <juce_events/juce_events.h>

using uitest::EditorFixture;

namespace
{
// Lets the background import finish and its result reach the message thread.
template <typename Done>
bool waitFor (Done done)
{
    for (int i = 0; i < 500 && ! done(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    return done();
}

std::shared_ptr<const wt::UserTable> tableOf (int frames)
{
    std::vector<float> x;
    for (int f = 0; f < frames; ++f)
    {
        const auto frame = wtfiles::harmonics ({ { 1, 0.5 }, { 2 + f % 7, 0.3 } }, 2048, 2048);
        x.insert (x.end(), frame.begin(), frame.end());
    }
    return wt::UserTable::build (x);
}
} // namespace

// The menu: twelve tables, then the import item; a user table's name while it plays; a host's
// change of the table parameter keeps the user table, a factory table chosen here ends it.
TEST_F (EditorFixture, WavetableMenuShowsUserTablesAndFactoryChoicesEndThem)
{
    auto& e = open();
    auto& box = e.tableBoxes[0];
    ASSERT_EQ (box.getNumItems(), 13);
    EXPECT_EQ (box.getItemText (11), "Glass");
    EXPECT_EQ (box.getItemText (12), "Import Wavetable...");
    EXPECT_EQ (box.getItemId (12), WavetableMenu::importItemId);

    processor.setUserWavetable (0, tableOf (3), "Choir Slice");
    e.timerCallback();
    EXPECT_EQ (box.getText(), "Choir Slice");

    uitest::setParam (processor, "o1_table", 4.0f); // the host automates the parameter
    EXPECT_EQ (box.getText(), "Choir Slice");
    EXPECT_NE (processor.getUserWavetable (0), nullptr);

    box.setSelectedId (8, juce::sendNotificationSync); // the user picks "Fold"
    EXPECT_EQ (processor.getUserWavetable (0), nullptr);
    EXPECT_EQ (uitest::raw (processor, "o1_table"), 7.0f);
    EXPECT_EQ (box.getText(), "Fold");
    EXPECT_FALSE (processor.apvts.state.hasProperty ("o1_userTable"));
}

// A file dropped on an oscillator's panel, or on its display page, loads into that oscillator;
// elsewhere nothing happens; a refused file says why, naming it.
TEST_F (EditorFixture, DroppedAudioFilesLoadIntoTheOscillatorUnderThem)
{
    wtfiles::Folder folder;
    const auto good = folder["Bright Cycle.wav"], bad = folder["broken.wav"];
    ASSERT_TRUE (wtfiles::write (good, wtfiles::harmonics ({ { 1, 0.5 }, { 6, 0.3 } }, 2048, 2 * 2048)));
    bad.replaceWithText ("not audio");

    auto& e = open();
    e.setSize (TavrelSynthEditor::defaultWidth, TavrelSynthEditor::defaultHeight);
    juce::String reported;
    e.tableMenus[0]->reportError = [&reported] (const juce::String& m) { reported = m; };
    EXPECT_TRUE (e.isInterestedInFileDrag ({ good.getFullPathName() }));
    EXPECT_FALSE (e.isInterestedInFileDrag ({ folder["notes.txt"].getFullPathName() }));

    const auto osc2 = e.osc2Area.getCentre();
    EXPECT_EQ (e.oscillatorAt (e.osc1Area.getCentre()), 0);
    EXPECT_EQ (e.oscillatorAt (osc2), 1);
    EXPECT_EQ (e.oscillatorAt (e.filterArea.getCentre()), -1);

    e.filesDropped ({ good.getFullPathName() }, osc2.x, osc2.y);
    ASSERT_TRUE (waitFor ([this] { return processor.getUserWavetable (1) != nullptr; }));
    EXPECT_EQ (processor.getUserWavetableName (1), "Bright Cycle");
    EXPECT_EQ (e.display.getTab(), 1);
    e.timerCallback();
    EXPECT_EQ (e.tableBoxes[1].getText(), "Bright Cycle");

    // On the display while it shows oscillator 1's page.
    e.display.showTab (0);
    const auto onDisplay = e.display.getBounds().getCentre();
    EXPECT_EQ (e.oscillatorAt (onDisplay), 0);
    e.filesDropped ({ bad.getFullPathName() }, onDisplay.x, onDisplay.y);
    ASSERT_TRUE (waitFor ([&e] { return e.tableMenus[0]->lastError().isNotEmpty(); }));
    EXPECT_TRUE (reported.startsWith ("\"broken.wav\" is not an audio file.")) << reported;
    EXPECT_EQ (processor.getUserWavetable (0), nullptr);

    // Audio the reader does not take is not turned away at the door: the drop says what to do.
    const auto mp3 = folder["Vocal Chop.mp3"];
    mp3.replaceWithText ("ID3 and an MPEG stream");
    EXPECT_TRUE (e.isInterestedInFileDrag ({ mp3.getFullPathName() }));
    EXPECT_EQ (WavetableMenu::firstImportable ({ mp3.getFullPathName(), good.getFullPathName() }), good) << "a readable file goes first";
    reported.clear();
    e.filesDropped ({ mp3.getFullPathName() }, onDisplay.x, onDisplay.y);
    ASSERT_TRUE (waitFor ([&reported] { return reported.isNotEmpty(); }));
    EXPECT_TRUE (reported.startsWith ("\"Vocal Chop.mp3\" is MP3 audio, which Tavrel Synth cannot read: convert it to WAV")) << reported;
    EXPECT_EQ (processor.getUserWavetable (0), nullptr);
}

// The oscillator page draws a user table's frames and live trace like a factory one, for tables
// of one frame, a few and many.
TEST_F (EditorFixture, OscillatorPageDrawsUserTables)
{
    auto& e = open();
    e.setSize (TavrelSynthEditor::defaultWidth, TavrelSynthEditor::defaultHeight);
    e.display.showTab (0);
    const auto area = e.display.getBounds();
    const int factoryPixels = uitest::countNear (paintEditor(), theme::accent1, 40, area);
    for (int frames : { 1, 5, 200 })
    {
        processor.setUserWavetable (0, tableOf (frames), "T" + juce::String (frames));
        uitest::setParam (processor, "o1_pos", 50.0f);
        e.timerCallback();
        const auto image = paintEditor();
        EXPECT_GT (uitest::countNear (image, theme::accent1, 40, area), factoryPixels / 4) << frames;
    }
}

// Importing a table and choosing a factory table over a user one are undo steps; undo and redo
// bring back exactly the table that played.
TEST_F (EditorFixture, WavetableImportAndFactoryChoiceAreUndoSteps)
{
    wtfiles::Folder folder;
    const auto file = folder["Reed.wav"];
    ASSERT_TRUE (wtfiles::write (file, wtfiles::harmonics ({ { 1, 0.5 }, { 4, 0.3 } }, 2048, 2048)));

    auto& e = open();
    auto& history = e.presets->history;
    e.tableMenus[1]->import (file);
    ASSERT_TRUE (waitFor ([this] { return processor.getUserWavetable (1) != nullptr; }));
    const auto imported = processor.getUserWavetable (1)->source();
    EXPECT_EQ (history.undoText(), "Undo Import Wavetable");

    e.tableBoxes[1].setSelectedId (3, juce::sendNotificationSync); // "Digital" over the user table
    EXPECT_EQ (processor.getUserWavetable (1), nullptr);
    EXPECT_EQ (history.undoText(), "Undo Choose Wavetable");

    ASSERT_TRUE (history.undo());
    ASSERT_NE (processor.getUserWavetable (1), nullptr);
    EXPECT_EQ (processor.getUserWavetable (1)->source(), imported);
    EXPECT_EQ (processor.getUserWavetableName (1), "Reed");
    e.timerCallback();
    EXPECT_EQ (e.tableBoxes[1].getText(), "Reed");

    ASSERT_TRUE (history.undo());
    EXPECT_EQ (processor.getUserWavetable (1), nullptr);
    EXPECT_FALSE (processor.apvts.state.hasProperty ("o2_userTable"));

    ASSERT_TRUE (history.redo());
    ASSERT_NE (processor.getUserWavetable (1), nullptr);
    EXPECT_EQ (processor.getUserWavetable (1)->source(), imported);
    ASSERT_TRUE (history.redo());
    EXPECT_EQ (processor.getUserWavetable (1), nullptr);
    EXPECT_EQ (uitest::raw (processor, "o2_table"), 2.0f);

    // With no user table playing, a factory choice stays an ordinary parameter step.
    e.tableBoxes[1].setSelectedId (5, juce::sendNotificationSync);
    EXPECT_NE (history.undoText(), "Undo Choose Wavetable");
    ASSERT_TRUE (history.undo());
    EXPECT_EQ (uitest::raw (processor, "o2_table"), 2.0f);
}
