#include "EditorTestSupport.h"
#include "UiTestSupport.h"

#include "engine/ParameterTable.h"
#include "engine/UserTableCache.h"
#include "engine/WavetableEncoding.h"
#include "presets/FactoryPresets.h"
#include "presets/PresetApply.h"

#include <malloc.h>

using uitest::EditorFixture;

namespace
{
const juce::KeyPress undoKey ('z', juce::ModifierKeys::commandModifier, 0);
const juce::KeyPress redoKey ('z', juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier, 0);
const juce::KeyPress redoKeyY ('y', juce::ModifierKeys::commandModifier, 0);

bool pressKey (TavrelSynthEditor& e, const juce::KeyPress& key) { return e.presets->history.keyPressed (key, &e); }

// What the process has allocated, as glibc counts it (large blocks included).
juce::int64 heapInUse()
{
    const auto m = mallinfo2();
    return (juce::int64) (m.uordblks + m.hblkhd);
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool heapIsGlibcs = false; // the sanitizer owns the allocator
#else
constexpr bool heapIsGlibcs = true;
#endif

// A user table of noise, whose encoding no compression shrinks (2.8 MB of text for 256 frames).
struct BigTable
{
    explicit BigTable (int seed, int numFrames = wt::maxUserFrames)
    {
        std::vector<float> frames ((size_t) numFrames * 2048);
        juce::Random random (seed);
        for (auto& v : frames)
            v = random.nextFloat() * 2.0f - 1.0f;
        text = wavetableencoding::encode (frames);
        table = usertablecache::obtain (std::move (frames));
    }
    // The text as a preset file read again gives it: the same characters in a buffer of their own.
    juce::String freshText() const { return juce::String::fromUTF8 (text.toRawUTF8(), (int) text.getNumBytesAsUTF8()); }

    juce::String text;
    std::shared_ptr<const wt::UserTable> table;
};

// Whether oscillator osc plays `t` (or its factory table for null), with the state saying so.
bool plays (TavrelSynthProcessor& p, int osc, const BigTable* t)
{
    const auto text = p.apvts.state.getProperty (TavrelSynthProcessor::userTableProperty (osc)).toString();
    return t == nullptr ? p.getUserWavetable (osc) == nullptr && text.isEmpty()
                        : p.getUserWavetable (osc) == t->table && text == t->text;
}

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

// Undo brings back the sound (both snapshots and which one plays) and none of the instance's
// settings: a mapping learned, the Standalone's tempo, the zoom and the window's size chosen after
// a preset load all stay when the load is undone, and when it is redone.
TEST (UndoHistorySettings, UndoBringsBackTheSoundAndKeepsTheInstanceSettings)
{
    const auto standalone = uitest::makeProcessor (true);
    auto& proc = *standalone;
    ASSERT_TRUE (proc.playsAtOwnTempo());
    UndoHistory history (proc);
    const float cutBefore = uitest::raw (proc, "f_cut");

    history.recordWholeStateChange ("Load Preset", [&] { applyPreset (proc, 1); });
    history.recordWholeStateChange ("A/B Toggle", [&] { proc.toggleAB(); });
    const float presetCut = uitest::raw (proc, "f_cut");
    ASSERT_NE (presetCut, cutBefore);
    proc.midiLearn.map (20, "o1_pos");
    proc.ownTempo = 96.0f;
    proc.uiZoom = 1.5f;
    proc.apvts.state.setProperty ("uiW", 1234, nullptr);

    const auto settingsStay = [&] (const char* when)
    {
        SCOPED_TRACE (when);
        EXPECT_EQ (proc.midiLearn.toText(), "20=o1_pos");
        EXPECT_EQ (proc.ownTempo.load(), 96.0f);
        EXPECT_EQ (proc.uiZoom.load(), 1.5f);
        EXPECT_EQ ((int) proc.apvts.state["uiW"], 1234);
    };
    ASSERT_TRUE (history.undo());
    ASSERT_TRUE (history.undo());
    EXPECT_FALSE (proc.isB.load());
    EXPECT_EQ (uitest::raw (proc, "f_cut"), cutBefore);
    settingsStay ("undone");
    ASSERT_TRUE (history.redo());
    ASSERT_TRUE (history.redo());
    EXPECT_TRUE (proc.isB.load());
    EXPECT_EQ (uitest::raw (proc, "f_cut"), presetCut);
    EXPECT_EQ (proc.apvts.state["presetName"].toString(), factoryPresets()[1].name);
    settingsStay ("redone");
}

// Auditioning presets that bring big tables (in A, and B holding one too): each table is held once
// however many steps hold it, so a dozen steps cost a few tables' worth of memory where each used to
// keep two whole states (about 17 MB a step here); and every step undoes to its tables exactly.
TEST (UndoHistoryMemory, StepsHoldEachBigTableOnce)
{
    const BigTable tables[] { BigTable (1), BigTable (2), BigTable (3) };
    TavrelSynthProcessor proc;
    proc.setUserWavetable (0, tables[0].table, "t", tables[0].freshText());
    proc.copyToOtherSlot();
    UndoHistory history (proc);
    const auto heapBefore = heapInUse();

    constexpr int steps = 12;
    const auto stepTable = [&] (int i, int osc) { return &tables[(i + osc) % 3]; };
    for (int i = 0; i < steps; ++i)
        history.recordWholeStateChange ("Load Preset", [&]
        {
            for (int osc = 0; osc < 2; ++osc)
                proc.setUserWavetable (osc, stepTable (i, osc)->table, "t", stepTable (i, osc)->freshText());
        });

    const auto textBytes = (size_t) tables[0].text.getNumBytesAsUTF8();
    EXPECT_LT (history.heldBytes(), 4 * textBytes + (1u << 20));
    if (heapIsGlibcs)
        EXPECT_LT (heapInUse() - heapBefore, (juce::int64) 64 << 20);

    for (int i = steps - 1; i >= 0; --i)
    {
        ASSERT_TRUE (history.undo()) << i;
        if (i > 0)
        {
            EXPECT_TRUE (plays (proc, 0, stepTable (i - 1, 0))) << i;
            EXPECT_TRUE (plays (proc, 1, stepTable (i - 1, 1))) << i;
        }
    }
    EXPECT_FALSE (history.canUndo());
    EXPECT_TRUE (plays (proc, 0, &tables[0]));
    EXPECT_TRUE (plays (proc, 1, nullptr));
    proc.toggleAB();
    EXPECT_TRUE (plays (proc, 0, &tables[0]));
}

// However many different big tables the steps hold, the history stays under its limit by dropping
// its oldest steps (the newest always stays), and the steps it keeps undo to their tables exactly.
TEST (UndoHistoryMemory, OldestStepsGoToStayUnderTheLimit)
{
    std::vector<std::unique_ptr<BigTable>> tables;
    for (int t = 0; t < 8; ++t)
        tables.push_back (std::make_unique<BigTable> (100 + t, 64));
    const auto textBytes = (size_t) tables[0]->text.getNumBytesAsUTF8();

    TavrelSynthProcessor proc;
    UndoHistory history (proc);
    const size_t limit = 5 * textBytes + textBytes / 2;
    history.setMaxBytes (limit);
    const auto heapBefore = heapInUse();
    for (int i = 0; i < (int) tables.size(); ++i)
    {
        history.recordWholeStateChange ("Import Wavetable", [&] { proc.setUserWavetable (0, tables[(size_t) i]->table, "t", tables[(size_t) i]->freshText()); });
        EXPECT_LE (history.heldBytes(), limit) << i;
    }
    if (heapIsGlibcs)
        EXPECT_LT (heapInUse() - heapBefore, (juce::int64) (limit + 3 * textBytes));

    // Each kept step holds two tables, one of them shared with the step before: four steps fit.
    const int newest = (int) tables.size() - 1;
    int undone = 0;
    for (int i = newest; history.undo(); --i, ++undone)
        EXPECT_TRUE (plays (proc, 0, tables[(size_t) i - 1].get())) << i;
    EXPECT_EQ (undone, 4);
    while (history.redo())
        ;
    EXPECT_TRUE (plays (proc, 0, tables[(size_t) newest].get()));

    // The newest step stays even when it alone holds more than the limit.
    history.setMaxBytes (1);
    ASSERT_TRUE (history.undo());
    EXPECT_TRUE (plays (proc, 0, tables[(size_t) newest - 1].get()));
    EXPECT_FALSE (history.canUndo());
}
