/*
 * Tests the editor's preset handling against a temporary user folder that holds three user
 * presets. The areas covered are the browser's search, filters, keyboard audition and favourites;
 * Save, Save As, rename and delete, with the " *" modified mark; undo of auditions; refusing a
 * stored path that points outside the folder; dropped preset files; the wavetable elements that
 * Save writes; and background rescans. The UserPresets fixture writes the presets in SetUp, before
 * any editor opens. openEditor then sends the controller's messages into a list and waits for the
 * first scan, so the catalogue already lists all three when a test starts.
 */
#include "XDisplay.h"
#include "EditorTestSupport.h"
#include "UiTestSupport.h"

#include "../TempUserFolder.h"
#include "engine/ParameterTable.h"
#include "presets/FactoryPresets.h"
#include "presets/PresetApply.h"
#include "presets/PresetFile.h"
#include "presets/PresetWavetables.h"
#include "presets/UserPresetFolder.h"
#include "dsp/UserWavetable.h"
#include "engine/WavetableEncoding.h"

namespace
{
// An editor over a fresh presets folder holding three presets of the user's, with the messages the
// editor would show collected instead.
struct UserPresets : uitest::EditorFixture
{
    // Preset files are written under its presets() folder. The tests use root for folders of their
    // own, such as Downloads and data/Trash.
    testutil::TempUserFolder user;
    // Message bodies in the order the controller showed them. The titles are dropped.
    juce::StringArray messages;

    void SetUp() override
    {
        // Each preset has a different category and cutoff, and one has an empty comment and
        // another an empty author. The cutoffs (2500, 300, 6000) let a test tell from f_cut alone
        // which preset was loaded.
        save ("Wide Saw Lead", "EDM", "Ana", "bright and wide", "f_cut", 2500.0f);
        save ("Sub Rumble", "User", "Bo", "", "f_cut", 300.0f);
        save ("Glass Keys", "Keys", "", "a bell for the bridge", "f_cut", 6000.0f);
    }

    juce::File save (const juce::String& name, const juce::String& category, const juce::String& author,
                     const juce::String& comment, const char* id, float value)
    {
        // Starts from the default sound and changes only the parameter whose table spec ID equals
        // `id`. If no spec matches, every value stays at its default.
        auto p = presetfile::defaultSound();
        p.name = name;
        p.category = category;
        p.author = author;
        p.comment = comment;
        const auto& specs = paramtable::all();
        for (size_t i = 0; i < specs.size(); ++i)
            if (specs[i].id == id)
                p.values[i] = value;
        // Creating the folder each time does no harm when it already exists, and it is needed
        // before the first write.
        user.presets().createDirectory();
        // The file name is the preset name plus the extension, so names passed here must be usable
        // as file names.
        const auto file = user.presets().getChildFile (name + ".tavrelpreset");
        // EXPECT rather than ASSERT, because an ASSERT cannot return from a function that returns
        // a value.
        EXPECT_TRUE (presetfile::writeFile (file, p).wasOk());
        return file;
    }

    TavrelSynthEditor& openEditor()
    {
        auto& e = open();
        // Replaces the controller's dialog with a collector, so errors become entries in
        // `messages` instead of windows.
        e.presets->showMessage = [this] (const juce::String&, const juce::String& m) { messages.add (m); };
        EXPECT_TRUE (e.presets->waitForScan()); // the folder is scanned in the background
        return e;
    }

    juce::String presetName() { return processor.apvts.state["presetName"].toString(); }

    static void type (juce::TextEditor& field, const juce::String& text)
    {
        // Each character is sent as a key press whose code and text are that character. The field
        // filters after each one, as it does when a user types.
        for (auto c : text)
            field.keyPressed (juce::KeyPress ((int) c, 0, c));
    }

    // Keys go to the search field. The browser turns arrows, Return and Escape into list actions
    // from there, so the field's text stays as it was.
    static void press (PresetBrowser& b, int keyCode) { b.search.keyPressed (juce::KeyPress (keyCode)); }

    // A click on the preset label, as the label hands it to its listeners.
    static void clickLabel (TavrelSynthEditor& e)
    {
        const auto at = e.presetLabel.getLocalBounds().getCentre().toFloat();
        // Only mouseUp is sent, and that alone opens the browser.
        e.presets->mouseUp (uitest::mouseEvent (e.presetLabel, at, at));
    }

    // The component that draws row `index` (on screen) and takes its clicks.
    static juce::Component* row (PresetBrowser& b, int index)
    {
        // getRowPosition with relative=false gives the position in the viewed content's
        // coordinates, which is where its row components live.
        auto* content = b.list.getViewport()->getViewedComponent();
        const auto at = b.list.getRowPosition (index, false).getCentre();
        auto* c = content != nullptr ? content->getComponentAt (at) : nullptr;
        // getComponentAt returns the content itself when no row component covers the point, for
        // example when the row is scrolled away. That case becomes null so callers can ASSERT on
        // it.
        return c != content ? c : nullptr;
    }

    std::vector<juce::String> shownNames (PresetBrowser& b)
    {
        std::vector<juce::String> names;
        // shown() gives catalogue positions in display order. They are turned into names through
        // the live editor's catalogue.
        for (int position : b.shown())
            names.push_back (editor->presets->getCatalogue().items()[(size_t) position].name);
        return names;
    }
};

bool contains (const std::vector<juce::String>& names, const juce::String& name)
{
    return std::find (names.begin(), names.end(), name) != names.end();
}
} // namespace

// ---- The browser -----------------------------------------------------------------------------

TEST_F (UserPresets, TheBrowserFiltersAsYouTypeAndTheKeysAuditionLoadAndClose)
{
    auto& e = openEditor();
    clickLabel (e);
    auto* browser = e.presets->getBrowser();
    ASSERT_NE (browser, nullptr);
    EXPECT_TRUE (browser->isVisible());
    // The browser covers exactly the band between the header and the footer.
    EXPECT_EQ (browser->getBounds(), e.getLocalBounds().withTop (e.headerArea.getBottom()).withBottom (e.footerArea.getY()));
    // All factory presets plus the three the fixture wrote.
    EXPECT_EQ (browser->shown().size(), factoryPresets().size() + 3);

    // Case-insensitive, on name, category, author and comment; every word must match.
    struct Query { const char* text; std::vector<const char*> mustShow; };
    // mustShow lists the presets a query has to find. The loop below also requires every shown
    // item to contain every word, so extra matches fail too. "BELL" reaches one preset through its
    // comment and "ana" through its author. "edm wide" matches words from the category and the
    // name.
    for (const auto& q : { Query { "BELL", { "Glass Keys", "Bell Keys" } }, Query { "ana", { "Wide Saw Lead" } },
                           Query { "rumble", { "Sub Rumble" } }, Query { "edm wide", { "Wide Saw Lead" } } })
    {
        // Cleared with no change notification, so the next query starts from an empty field.
        browser->search.setText ({}, false);
        type (browser->search, q.text);
        const auto names = shownNames (*browser);
        for (const char* name : q.mustShow)
            EXPECT_TRUE (contains (names, name)) << q.text << ": " << name;
        // Splits the query into lowercase words on spaces, the same matching rule the browser must
        // follow.
        auto words = juce::StringArray::fromTokens (juce::String (q.text).toLowerCase(), " ", "");
        for (int position : browser->shown())
        {
            const auto& item = e.presets->getCatalogue().items()[(size_t) position];
            const auto text = (item.name + " " + item.category + " " + item.author + " " + item.comment).toLowerCase();
            for (const auto& w : words)
                EXPECT_TRUE (text.contains (w)) << q.text << " listed " << item.name;
        }
    }
    browser->search.setText ({}, false);
    type (browser->search, "rumble bo");
    // One word of the name and one of the author together narrow the list to a single preset.
    ASSERT_EQ (shownNames (*browser), std::vector<juce::String> { "Sub Rumble" });

    // Filter buttons narrow further: the user's presets only.
    browser->search.setText ({}, false);
    type (browser->search, "e");
    // filterButtons[10] is the User filter, as the check of its text confirms. triggerClick posts
    // its click asynchronously, so the message loop runs for 20 ms before the list is read.
    browser->filterButtons[10]->triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (browser->filterButtons[10]->getButtonText(), "User");
    // With "e" and the User filter, the order is EDM, then Keys, then User, and by name within a
    // category.
    EXPECT_EQ (shownNames (*browser), (std::vector<juce::String> { "Wide Saw Lead", "Glass Keys", "Sub Rumble" }))
        << "by category, then name";

    // Down and Up move through the list and load what is under the cursor; the browser stays open.
    press (*browser, juce::KeyPress::downKey);
    // The first Down selects the first row and loads it straight away.
    EXPECT_EQ (presetName(), "Wide Saw Lead");
    press (*browser, juce::KeyPress::downKey);
    EXPECT_EQ (presetName(), "Glass Keys");
    // The cutoff the fixture saved for this preset shows that its parameters were loaded, not just
    // its name.
    EXPECT_EQ (uitest::raw (processor, "f_cut"), 6000.0f);
    press (*browser, juce::KeyPress::upKey);
    EXPECT_EQ (presetName(), "Wide Saw Lead");
    EXPECT_TRUE (browser->isVisible());
    EXPECT_TRUE (browser->search.getText() == "e") << "the keys never reach the text";

    // Enter loads the one under the cursor and closes; Escape closes and keeps what is loaded.
    press (*browser, juce::KeyPress::downKey);
    press (*browser, juce::KeyPress::returnKey);
    EXPECT_EQ (presetName(), "Glass Keys");
    EXPECT_FALSE (browser->isVisible());

    clickLabel (e);
    browser = e.presets->getBrowser();
    ASSERT_TRUE (browser->isVisible());
    // Reopening the browser puts the cursor on the preset that is loaded.
    EXPECT_EQ (browser->selectedPosition(), e.presets->currentPosition()) << "opens on the current preset";
    press (*browser, juce::KeyPress::escapeKey);
    EXPECT_FALSE (browser->isVisible());
    EXPECT_EQ (presetName(), "Glass Keys");
}

// The line under the list counts the rows shown, of all the presets, as the search narrows them.
TEST_F (UserPresets, TheCountFollowsTheSearch)
{
    auto& e = openEditor();
    e.presets->openBrowser();
    auto* browser = e.presets->getBrowser();
    ASSERT_NE (browser, nullptr);
    // Finds the visible label that is not just digits and contains " of ", and keeps the text
    // before " presets", for example "3 of 40".
    const auto countShown = [browser]
    {
        for (auto* child : browser->getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && label->isVisible())
                if (label->getText().containsOnly ("0123456789") == false && label->getText().contains (" of "))
                    return label->getText().upToFirstOccurrenceOf (" presets", false, false);
        return juce::String();
    };
    const auto all = juce::String ((int) factoryPresets().size() + 3);
    EXPECT_EQ (countShown(), all + " of " + all);
    type (browser->search, "rumble");
    // Shows that the search really narrowed the list before the count is checked.
    ASSERT_LT (browser->shown().size(), factoryPresets().size());
    EXPECT_EQ (countShown(), juce::String ((int) browser->shown().size()) + " of " + all);
    browser->setFilter (PresetCatalogue::Filter::Favourites);
    // No stars have been set in this test, so the Favourites filter shows none.
    EXPECT_EQ (countShown(), "0 of " + all);
}

// Up and Down audition; Escape brings back the sound from before the browser opened (its " *"
// too) and leaves no undo step; Enter or a double-click keeps the chosen one, and all the auditions
// are one step, undone back to where the browser opened.
TEST_F (UserPresets, EscapeBringsBackTheSoundAndAuditionsAreOneStep)
{
    auto& e = openEditor();
    auto& history = e.presets->history;
    // Factory preset 4 is loaded and its cutoff changed. timerCallback refreshes the label so it
    // shows the " *" mark.
    e.applyPreset (4);
    uitest::setParam (processor, "f_cut", 1234.0f);
    e.timerCallback();
    const auto label = e.presetLabel.getText();
    ASSERT_EQ (label, juce::String (factoryPresets()[4].name) + " *");
    // Clearing the history means canUndo below reports only what the browser recorded.
    history.clear();

    const auto values = [this]
    {
        std::vector<float> v;
        for (const auto& spec : paramtable::all())
            v.push_back (uitest::raw (processor, spec.id));
        return v;
    };
    // Every parameter's value, in table order, so a restore can be compared whole.
    const auto before = values();

    e.presets->openBrowser();
    auto* browser = e.presets->getBrowser();
    for (int i = 0; i < 3; ++i)
        press (*browser, juce::KeyPress::downKey);
    EXPECT_NE (presetName(), factoryPresets()[4].name);
    press (*browser, juce::KeyPress::escapeKey);
    EXPECT_FALSE (browser->isVisible());
    // Escape restores all values, the preset name and index, and after the next timer tick the
    // starred label as well.
    EXPECT_EQ (values(), before);
    EXPECT_EQ (presetName(), factoryPresets()[4].name);
    EXPECT_EQ ((int) processor.apvts.state["presetIdx"], 4);
    e.timerCallback();
    EXPECT_EQ (e.presetLabel.getText(), label);
    EXPECT_FALSE (history.canUndo()) << "nothing to undo";

    // Enter keeps the one chosen; undoing it goes back past every audition at once.
    e.presets->openBrowser();
    browser = e.presets->getBrowser();
    // Four auditions and then Return still give one undo step, which leads back to the sound from
    // before the browser opened.
    for (int i = 0; i < 4; ++i)
        press (*browser, juce::KeyPress::downKey);
    const auto chosen = presetName();
    press (*browser, juce::KeyPress::returnKey);
    EXPECT_EQ (presetName(), chosen);
    ASSERT_TRUE (history.canUndo());
    history.undo();
    EXPECT_FALSE (history.canUndo()) << "one step for the lot";
    EXPECT_EQ (values(), before);
    EXPECT_EQ (presetName(), factoryPresets()[4].name);
    history.redo();
    EXPECT_EQ (presetName(), chosen);

    // A double-click on a row not auditioned keeps it too, as one step.
    e.presets->openBrowser();
    browser = e.presets->getBrowser();
    press (*browser, juce::KeyPress::downKey);
    // The row below the cursor, which has not been auditioned yet. The double-click at (20, 8)
    // lands near the left edge, away from the star.
    auto* r = row (*browser, browser->list.getSelectedRow() + 1);
    ASSERT_NE (r, nullptr);
    uitest::doubleClick (*r, { 20.0f, 8.0f });
    EXPECT_FALSE (browser->isVisible());
    const auto doubleClicked = presetName();
    EXPECT_NE (doubleClicked, chosen);
    // A single undo returns to the preset Return kept, so the double-click was one step of its
    // own.
    history.undo();
    EXPECT_EQ (presetName(), chosen);
}

TEST_F (UserPresets, DoubleClickLoadsAndStarsArePersistentFavourites)
{
    auto& e = openEditor();
    e.presets->openBrowser();
    auto* browser = e.presets->getBrowser();
    ASSERT_NE (browser, nullptr);

    // Star the first factory preset and the last user preset, by clicking their stars.
    const auto starOf = [&] (int r)
    {
        auto* c = row (*browser, r);
        EXPECT_NE (c, nullptr);
        // The star sits 10 px in from the row's right edge, at half the row's height.
        return juce::Point<float> ((float) c->getWidth() - 10.0f, (float) c->getHeight() / 2.0f);
    };
    const int lastRow = (int) browser->shown().size() - 1;
    juce::MemoryBlock before, after;
    processor.getStateInformation (before);
    // A row has a component only while it is on screen, so each row is scrolled into view before
    // row() looks it up.
    browser->list.scrollToEnsureRowIsOnscreen (0);
    auto* first = row (*browser, 0);
    ASSERT_NE (first, nullptr);
    first->mouseDown (uitest::mouseEvent (*first, starOf (0), starOf (0)));
    first->mouseUp (uitest::mouseEvent (*first, starOf (0), starOf (0)));
    browser->list.scrollToEnsureRowIsOnscreen (lastRow);
    auto* last = row (*browser, lastRow);
    ASSERT_NE (last, nullptr);
    last->mouseDown (uitest::mouseEvent (*last, starOf (lastRow), starOf (lastRow)));
    last->mouseUp (uitest::mouseEvent (*last, starOf (lastRow), starOf (lastRow)));
    processor.getStateInformation (after);
    // Byte-for-byte equal state proves that a star click did not load a preset.
    EXPECT_EQ (before, after) << "a star click loads nothing";

    browser->setFilter (PresetCatalogue::Filter::Favourites);
    // Row 0 is the first factory preset. The last row is Sub Rumble, because the User category
    // sorts after EDM and Keys.
    EXPECT_EQ (shownNames (*browser), (std::vector<juce::String> { "Init", "Sub Rumble" }));

    // They survive the editor, and a restart of the whole plug-in.
    editor.reset();
    PresetFavourites reread (user.presets().getChildFile (PresetFavourites::fileName));
    reread.load();
    EXPECT_TRUE (reread.contains ("factory:Init"));
    EXPECT_TRUE (reread.contains ("user:Sub Rumble.tavrelpreset"));

    auto& again = openEditor();
    again.presets->openBrowser();
    browser = again.presets->getBrowser();
    browser->setFilter (PresetCatalogue::Filter::Favourites);
    ASSERT_EQ (browser->shown().size(), 2u);

    // A double-click on a name loads it and closes the browser.
    auto* second = row (*browser, 1);
    ASSERT_NE (second, nullptr);
    uitest::doubleClick (*second, { 20.0f, 8.0f });
    EXPECT_EQ (presetName(), "Sub Rumble");
    EXPECT_FALSE (browser->isVisible());
}

// ---- Files from the editor -------------------------------------------------------------------

TEST_F (UserPresets, SaveStepRenameDeleteAndTheModifiedMark)
{
    auto& e = openEditor();
    auto& c = *e.presets;
    const int factory = (int) factoryPresets().size();

    // Loads factory preset 3 and changes its cutoff, so the label shows the " *" mark.
    e.applyPreset (3);
    uitest::setParam (processor, "f_cut", 1111.0f);
    e.timerCallback();
    EXPECT_EQ (e.presetLabel.getText(), juce::String (factoryPresets()[3].name) + " *");

    // Save As trims the name's surrounding spaces. It stores the file name relative to the folder
    // and sets the index to -1, which marks no factory preset.
    ASSERT_TRUE (c.saveAs ("  My Lead  ", "EDM", "Ana", "first").wasOk());
    EXPECT_EQ (e.presetLabel.getText(), "My Lead");
    EXPECT_EQ (processor.apvts.state["presetFile"].toString(), "My Lead.tavrelpreset");
    EXPECT_EQ (processor.apvts.state["presetIdx"].toString(), "-1");

    uitest::setParam (processor, "f_cut", 2222.0f);
    e.timerCallback();
    EXPECT_EQ (e.presetLabel.getText(), "My Lead *");
    // saveToCurrent rewrites the same file. The read-back checks that it kept the category and
    // author from Save As.
    ASSERT_TRUE (c.saveToCurrent().wasOk());
    EXPECT_EQ (e.presetLabel.getText(), "My Lead");
    presetfile::Preset saved;
    ASSERT_TRUE (presetfile::readFile (c.currentFile(), saved).wasOk());
    EXPECT_EQ (saved.author, "Ana") << "Save keeps what Save As wrote";
    EXPECT_EQ (saved.category, "EDM");

    // "<" and ">" run through the factory presets, then the user's by category and name, and wrap.
    // EDM: My Lead, Wide Saw Lead; Keys: Glass Keys; User: Sub Rumble.
    const std::vector<juce::String> order { "Wide Saw Lead", "Glass Keys", "Sub Rumble", factoryPresets()[0].name };
    // From My Lead (EDM), ">" goes to Wide Saw Lead, which sorts after it by name in EDM. It then
    // goes to Glass Keys (Keys) and Sub Rumble (User), and wraps to the first factory preset.
    for (const auto& expected : order)
    {
        e.nextButton.onClick();
        EXPECT_EQ (e.presetLabel.getText(), expected);
    }
    e.prevButton.onClick();
    EXPECT_EQ (e.presetLabel.getText(), "Sub Rumble");
    // From the last factory preset, ">" moves on to the first user preset.
    e.applyPreset (factory - 1);
    e.nextButton.onClick();
    EXPECT_EQ (e.presetLabel.getText(), "My Lead");

    // Reopened from the saved project, ">" carries on from the user preset.
    juce::MemoryBlock project;
    // The saved state holds presetFile, so a fresh editor over the restored state resolves the
    // user preset, and navigation continues from it.
    processor.getStateInformation (project);
    editor.reset();
    processor.setStateInformation (project.getData(), (int) project.getSize());
    auto& reopened = openEditor();
    EXPECT_EQ (reopened.presetLabel.getText(), "My Lead");
    reopened.nextButton.onClick();
    EXPECT_EQ (reopened.presetLabel.getText(), "Wide Saw Lead");
    // Goes back to My Lead so that the rename and delete below act on it.
    reopened.prevButton.onClick();

    // Rename moves the file and keeps its favourite; a taken name is refused.
    EXPECT_TRUE (reopened.presets->renameCurrent ("Wide Saw Lead").failed());
    // The star is set under the old file name before the rename, to show that the rename carries
    // it to the new key.
    reopened.presets->favourites.toggle (PresetFavourites::userKey ("My Lead.tavrelpreset"));
    ASSERT_TRUE (reopened.presets->renameCurrent ("Our Lead").wasOk());
    EXPECT_FALSE (user.presets().getChildFile ("My Lead.tavrelpreset").exists());
    EXPECT_TRUE (user.presets().getChildFile ("Our Lead.tavrelpreset").existsAsFile());
    EXPECT_TRUE (reopened.presets->favourites.contains ("user:Our Lead.tavrelpreset"));
    EXPECT_EQ (reopened.presetLabel.getText(), "Our Lead");

    // Delete goes to the trash, made for a user who has none yet, with the info that restores it.
    const auto file = reopened.presets->currentFile();
    const auto trash = user.root.getChildFile ("data/Trash");
    ASSERT_FALSE (trash.exists());
    ASSERT_TRUE (reopened.presets->deleteCurrent().wasOk());
    EXPECT_FALSE (file.exists());
    EXPECT_TRUE (trash.getChildFile ("files/Our Lead.tavrelpreset").existsAsFile());
    EXPECT_TRUE (trash.getChildFile ("info/Our Lead.tavrelpreset.trashinfo").existsAsFile());
    // After the delete, no file backs the sound, so the label marks it unsaved.
    EXPECT_EQ (reopened.presetLabel.getText(), "Our Lead *") << "the sound plays on under its name, unsaved";
    reopened.timerCallback();
    EXPECT_EQ (reopened.presetLabel.getText(), "Our Lead *");
    EXPECT_TRUE (reopened.presets->saveAs ("Our Lead", "EDM", "", "").wasOk());
    EXPECT_EQ (reopened.presetLabel.getText(), "Our Lead") << "saved again";

    // With no trash to use, the file is kept and the dialog may offer to delete it for good.
    ASSERT_TRUE (trash.deleteRecursively());
    // A plain file where the trash folder should be means the trash cannot be created, which
    // forces the no-trash path.
    ASSERT_TRUE (trash.replaceWithText ("a file in the way"));
    bool noTrash = false;
    // The delete fails, the flag tells the caller that no trash was available, and both the file
    // and the label are left as they were.
    EXPECT_TRUE (reopened.presets->deleteCurrent (&noTrash).failed());
    EXPECT_TRUE (noTrash);
    EXPECT_TRUE (reopened.presets->currentFile().existsAsFile());
    EXPECT_EQ (reopened.presetLabel.getText(), "Our Lead");
    ASSERT_TRUE (reopened.presets->deleteCurrentForGood().wasOk());
    EXPECT_FALSE (user.presets().getChildFile ("Our Lead.tavrelpreset").exists());
    // After the permanent delete, the label shows the unsaved mark again, as it did after moving
    // the file to the trash.
    EXPECT_EQ (reopened.presetLabel.getText(), "Our Lead *");
}

// Save As limits the name as one types (by what its file name takes) and comes back with everything
// typed when a name is refused or a "Replace?" question is cancelled.
// The dialog is a window of its own: it needs a display to measure itself against.
TEST_F (UserPresets, TheSaveAsWindowLimitsTheNameAndKeepsWhatWasTyped)
{
    if (! testsupport::hasDisplay())
        GTEST_SKIP() << "no display";
    auto& e = openEditor();
    // waitForDialog runs the message loop until the modal window has the given title, and returns
    // null if that never happens.
    const auto modal = [] { return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent()); };
    const auto waitForDialog = [&] (const juce::String& title)
    {
        uitest::runMessageLoopUntil ([&] { return modal() != nullptr && modal()->getName() == title; });
        return modal() != nullptr && modal()->getName() == title ? modal() : nullptr;
    };

    // Returns true for a menu item the controller handles. The dialog itself opens asynchronously.
    ASSERT_TRUE (e.presets->menuItemChosen (PresetController::saveAsId));
    auto* dialog = waitForDialog ("Save Preset As");
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (&dialog->getLookAndFeel(), &e.getLookAndFeel()) << "the editor's look, not the stock one";
    EXPECT_EQ (dialog->findColour (juce::AlertWindow::backgroundColourId), theme::panel);
    auto* name = dialog->getTextEditor ("name");
    EXPECT_EQ (name->findColour (juce::TextEditor::backgroundColourId), theme::panelUp);
    name->setText ({}, false);
    name->insertTextAtCaret (juce::String::repeatedString ("x", 70));
    // Seventy one-byte characters are cut to the 64-character cap.
    EXPECT_EQ (name->getText().length(), 64);
    name->setText ({}, false);
    name->insertTextAtCaret (juce::String::repeatedString (juce::String::fromUTF8 ("\xf0\x9f\x8e\xb9"), 60));
    // Sixty four-byte characters are cut to 50. So the cap depends on the encoded size as well as
    // on the number of characters.
    EXPECT_EQ (name->getText().length(), 50) << "emoji take four bytes each";

    name->setText ("Wide Saw Lead", false); // taken
    dialog->getComboBoxComponent ("category")->setText ("Keys", juce::dontSendNotification);
    dialog->getTextEditor ("author")->setText ("Zed", false);
    dialog->getTextEditor ("comment")->setText ("late night", false);
    dialog->exitModalState (1);
    auto* replace = waitForDialog ("Replace the preset?");
    ASSERT_NE (replace, nullptr);
    // Exit code 0 is Cancel. It must lead back to Save As with every field as it was typed.
    replace->exitModalState (0); // Cancel

    dialog = waitForDialog ("Save Preset As");
    ASSERT_NE (dialog, nullptr) << "back to the dialog";
    EXPECT_EQ (dialog->getTextEditorContents ("name"), "Wide Saw Lead");
    EXPECT_EQ (dialog->getComboBoxComponent ("category")->getText(), "Keys");
    EXPECT_EQ (dialog->getTextEditorContents ("author"), "Zed");
    EXPECT_EQ (dialog->getTextEditorContents ("comment"), "late night");

    // A name that cannot be used brings it back too, still holding the rest.
    dialog->getTextEditor ("name")->setText ("   ", false);
    dialog->exitModalState (1);
    // Runs the loop before waiting, so the refusal is handled before the reopened dialog is looked
    // for.
    uitest::runMessageLoop (50);
    dialog = waitForDialog ("Save Preset As");
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getTextEditorContents ("comment"), "late night");

    dialog->getTextEditor ("name")->setText ("Late Keys", false);
    dialog->exitModalState (1);
    // The file is written after the dialog closes, so the test waits until it exists.
    uitest::runMessageLoopUntil ([&] { return user.presets().getChildFile ("Late Keys.tavrelpreset").existsAsFile(); });
    presetfile::Preset saved;
    ASSERT_TRUE (presetfile::readFile (user.presets().getChildFile ("Late Keys.tavrelpreset"), saved).wasOk());
    EXPECT_EQ (saved.author, "Zed");
    EXPECT_EQ (saved.category, "Keys");
    EXPECT_EQ (saved.comment, "late night");
    // No step along the way showed an error message.
    EXPECT_TRUE (messages.isEmpty()) << messages.joinIntoString ("\n");
}

TEST_F (UserPresets, AStoredPathOutsideTheFolderNeverMakesSaveWriteThere)
{
    auto& state = processor.apvts.state;
    // A file outside the presets folder that must still hold its text when the test ends.
    const auto outside = user.root.getChildFile ("victim.tavrelpreset");
    outside.replaceWithText ("precious");
    // An absolute path outside the folder, a relative path that climbs out with "..", and a file
    // name that does not exist. In each case the stored name is shown, but no current file is
    // resolved.
    for (const auto& path : { outside.getFullPathName(), juce::String ("../../../../victim.tavrelpreset"), juce::String ("Gone.tavrelpreset") })
    {
        // The editor is destroyed before the state is changed, so the next one reads these
        // properties as a new instance would.
        editor.reset();
        state.setProperty ("presetIdx", -1, nullptr);
        state.setProperty ("presetName", "Stored Name", nullptr);
        state.setProperty ("presetFile", path, nullptr);
        auto& e = openEditor();
        EXPECT_EQ (e.presetLabel.getText(), "Stored Name") << path;
        EXPECT_EQ (e.presets->currentFile(), juce::File()) << path;
        EXPECT_TRUE (e.presets->saveToCurrent().failed()) << path;

        int entries = 0;
        const auto menu = e.createPresetMenu();
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().text == "Save")
            {
                ++entries;
                EXPECT_FALSE (it.getItem().isEnabled) << path;
            }
        // The menu has exactly one Save item, and it is disabled whenever there is no current
        // file.
        EXPECT_EQ (entries, 1);
    }
    EXPECT_EQ (outside.loadFileAsString(), "precious");
}

TEST_F (UserPresets, ADroppedPresetFileIsImportedAndLoadedAndABadOneChangesNothing)
{
    auto& e = openEditor();
    const auto downloads = user.root.getChildFile ("Downloads");
    downloads.createDirectory();
    // The preset is written into the presets folder and then moved to Downloads, so the folder
    // holds no copy before the drop.
    const auto mine = save ("Shared Pad", "Keys", "Cy", "", "f_cut", 4321.0f);
    const auto dropped = downloads.getChildFile ("shared.tavrelpreset");
    ASSERT_TRUE (mine.moveFileTo (dropped));
    const auto bad = downloads.getChildFile ("bad.tavrelpreset");
    // Truncated XML that cannot parse.
    bad.replaceWithText ("<TavrelPreset format=\"1\"><PARAM id=\"f_cut\"");

    EXPECT_TRUE (e.isInterestedInFileDrag ({ dropped.getFullPathName() }));
    EXPECT_FALSE (e.isInterestedInFileDrag ({ "/tmp/notes.txt" })) << "neither a preset nor audio";

    e.applyPreset (5);
    juce::MemoryBlock before, after;
    processor.getStateInformation (before);
    // The bad drop leaves the state byte-for-byte the same and shows one message that names the
    // file.
    e.filesDropped ({ bad.getFullPathName() }, 10, 10);
    processor.getStateInformation (after);
    EXPECT_EQ (before, after);
    ASSERT_EQ (messages.size(), 1);
    EXPECT_TRUE (messages[0].contains ("bad.tavrelpreset")) << messages[0];

    // The good drop is copied into the folder under its preset name, not the dropped file's name,
    // and is then loaded from there.
    e.filesDropped ({ dropped.getFullPathName() }, 10, 10);
    EXPECT_EQ (presetName(), "Shared Pad");
    EXPECT_EQ (uitest::raw (processor, "f_cut"), 4321.0f);
    EXPECT_TRUE (user.presets().getChildFile ("Shared Pad.tavrelpreset").existsAsFile());
    EXPECT_EQ (processor.apvts.state["presetFile"].toString(), "Shared Pad.tavrelpreset");
}

// A preset playing its own table: importing another marks the sound changed, and Save writes the
// tables that play now (replacing the file's) while keeping elements this version does not know.
TEST_F (UserPresets, SaveWritesTheTablesThatPlayAndKeepsUnknownElements)
{
    // One sine cycle of 2048 samples, stored in the preset as osc 0's table named "sine".
    std::vector<float> cycle (2048);
    for (size_t i = 0; i < cycle.size(); ++i)
        cycle[i] = (float) std::sin (2.0 * juce::MathConstants<double>::pi * (double) i / 2048.0);
    auto p = presetfile::defaultSound();
    p.name = "Own Table";
    p.extras.push_back (presetwavetables::element (0, "sine", wavetableencoding::encode (cycle), 1));
    // An element that the reader does not know. Save must write it back unchanged.
    p.extras.emplace_back ("FUTURE");
    p.extras.back().setAttribute ("kept", "yes");
    const auto file = user.presets().getChildFile ("Own Table.tavrelpreset");
    ASSERT_TRUE (presetfile::writeFile (file, p).wasOk());

    auto& e = openEditor();
    ASSERT_TRUE (e.presets->loadFile (file).wasOk());
    ASSERT_NE (processor.getUserWavetable (0), nullptr);
    EXPECT_EQ (processor.getUserWavetableName (0), "sine");
    e.timerCallback();
    EXPECT_EQ (e.presetLabel.getText(), "Own Table");

    // The cycle becomes a square of plus and minus 0.5. Clearing osc 0 and giving osc 1 this table
    // changes the sound, so the label gets its mark.
    for (auto& x : cycle)
        x = x > 0.0f ? 0.5f : -0.5f;
    processor.clearUserWavetable (0);
    processor.setUserWavetable (1, wt::UserTable::build (cycle), "square");
    e.timerCallback();
    EXPECT_EQ (e.presetLabel.getText(), "Own Table *");

    ASSERT_TRUE (e.presets->saveToCurrent().wasOk());
    presetfile::Preset saved;
    ASSERT_TRUE (presetfile::readFile (file, saved).wasOk());
    juce::StringArray tags, oscs;
    for (const auto& x : saved.extras)
    {
        tags.add (x.getTagName());
        if (x.hasTagName (presetwavetables::tag))
            oscs.add (x.getStringAttribute ("osc") + ":" + x.getStringAttribute ("name"));
    }
    // The old sine element is gone, osc 1's table is written, and FUTURE follows it. The "osc"
    // attribute counts from one, so index 1 is written as "2".
    EXPECT_EQ (tags.joinIntoString (","), "WAVETABLE,FUTURE");
    EXPECT_EQ (oscs.joinIntoString (","), "2:square");
}

// The folder is scanned in the background: the browser shows the last scan and takes the next one
// when it arrives, and a choice from a menu that was open meanwhile loads what the menu showed.
TEST_F (UserPresets, TheBrowserAndTheMenuTakeABackgroundScanWhenItArrives)
{
    auto& e = openEditor();
    // The menu is built from the catalogue before the rescan, and its first user item is
    // remembered.
    juce::PopupMenu menu;
    e.presets->addMenuItems (menu);
    const auto first = e.presets->getCatalogue().user().at (0);
    e.presets->openBrowser();
    auto* browser = e.presets->getBrowser();
    ASSERT_NE (browser, nullptr);
    ASSERT_TRUE (e.presets->waitForScan());
    const auto shownBefore = browser->shown().size();

    // Another editor saves a preset that sorts first.
    save ("0 First", first.category, "", "", "f_cut", 900.0f);
    e.presets->rescan();
    ASSERT_TRUE (e.presets->waitForScan());
    EXPECT_EQ (browser->shown().size(), shownBefore + 1);
    EXPECT_EQ (e.presets->getCatalogue().user().at (0).name, "0 First");

    // userBase is the first user item of the menu built earlier. Choosing it loads the preset that
    // menu showed, not the new first one.
    ASSERT_TRUE (e.presets->menuItemChosen (PresetController::userBase));
    EXPECT_EQ (presetName(), first.name);
}
