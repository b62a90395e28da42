/*
 * Drives one oscillator's table combo box: factory items, a separator and an import item, kept in
 * step with the table parameter and any user table the processor holds. The constructor fills the
 * box and hooks a parameter attachment whose callback, like the editor's tick, calls refresh,
 * which changes the box only when the shown index or name moved. A pick goes through chosen: a
 * factory item clears the user table and sets the parameter, while the import item opens an
 * asynchronous chooser whose result reaches import. The asynchronous callbacks hold weak
 * references, so a menu destroyed meanwhile is skipped.
 */
#include "WavetableMenu.h"

#include "ChooserFolder.h"

#include "../dsp/WavetableBank.h"
#include "../engine/PluginProcessor.h"
#include "../engine/WavetableFile.h"
#include "UndoHistory.h"

WavetableMenu::WavetableMenu (juce::ComboBox& b, TavrelSynthProcessor& p, int oscillator)
    : box (b), synth (p), osc (oscillator & 1),
      param (p.apvts.getParameter (oscillator == 0 ? "o1_table" : "o2_table")),
      attachment (*param, [this] (float) { refresh(); })
{
    // Item ids are table index + 1, because a ComboBox reserves id 0 for "nothing selected";
    // refresh and chosen both rely on this offset.
    for (int t = 0; t < wt::numTables; ++t)
        box.addItem (wt::tableNames[t], t + 1);
    box.addSeparator();
    box.addItem ("Import Wavetable...", importItemId);
    box.onChange = [this] { chosen (box.getSelectedId()); };
    reportError = [] (const juce::String& message)
    {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Import Wavetable", message);
    };
    refresh();
}

WavetableMenu::~WavetableMenu()
{
    // The box is held by reference and may outlive the menu, so its callback must stop pointing at
    // this object.
    box.onChange = nullptr;
}

void WavetableMenu::refresh()
{
    const auto name = synth.getUserWavetableName (osc);
    const bool user = synth.getUserWavetable (osc) != nullptr;
    // A user table is marked with -1, an index no factory table has, so switching between a user
    // and a factory table always counts as a change.
    const int index = user ? -1 : juce::roundToInt (param->convertFrom0to1 (param->getValue()));
    // Without this early return, the per-tick call would reset the box text every frame.
    if (index == shownIndex && name == shownName)
        return;
    shownIndex = index;
    shownName = name;
    if (user)
        box.setText (name.isNotEmpty() ? name : juce::String ("User Table"), juce::dontSendNotification);
    else
        box.setSelectedId (juce::jlimit (0, wt::numTables - 1, index) + 1, juce::dontSendNotification);
}

void WavetableMenu::chosen (int id)
{
    if (id == importItemId)
    {
        // -2 matches neither -1 nor any factory index, so the refresh below always rewrites the
        // box and it stops showing the import item.
        shownIndex = -2; // the menu goes back to what plays
        refresh();
        chooseFile();
        return;
    }
    // Anything outside the factory ids (such as id 0 from a cleared box) is ignored.
    if (id < 1 || id > wt::numTables)
        return;
    // A factory table chosen here ends the user table, even the one the parameter already names.
    // With no user table playing, the choice is an ordinary parameter gesture (and undo step).
    const auto choose = [this, id]
    {
        synth.clearUserWavetable (osc);
        attachment.setValueAsCompleteGesture ((float) (id - 1));
    };
    // Clearing a user table is not a parameter change, so it needs a whole-state undo step;
    // without a user table, the attachment gesture alone is enough.
    if (history != nullptr && synth.getUserWavetable (osc) != nullptr)
        history->recordWholeStateChange ("Choose Wavetable", choose);
    else
        choose();
    refresh();
}

void WavetableMenu::chooseFile()
{
    // Over the plug-in window (and in its look, where the framework draws the chooser itself).
    chooser = std::make_unique<juce::FileChooser> ("Import Wavetable", chooserfolder::start(), wavetablefile::fileWildcard(),
                                                   true, false, box.findParentComponentOfClass<juce::AudioProcessorEditor>());
    // The chooser can finish after the menu is gone, so the callback checks this weak reference
    // before touching members.
    juce::WeakReference<WavetableMenu> self (this);
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [self] (const juce::FileChooser& fc)
                          {
                              if (self == nullptr)
                                  return;
                              const auto file = fc.getResult();
                              chooserfolder::remember (file);
                              // A cancelled chooser gives an empty File, which is not imported.
                              if (file != juce::File())
                                  self->import (file);
                          });
}

void WavetableMenu::import (const juce::File& file)
{
    juce::WeakReference<WavetableMenu> self (this);
    // The processor gets two callbacks: one for the outcome, and one that receives the step
    // installing the table, which is wrapped in an undo step when a history is set.
    synth.importUserWavetable (osc, file, [self] (const juce::Result& result)
    {
        if (self == nullptr)
            return;
        // On success the message is empty, so lastError is cleared by a good import.
        self->error = result.getErrorMessage();
        self->refresh();
        if (result.failed() && self->reportError)
            self->reportError (result.getErrorMessage());
    },
    [self] (const std::function<void()>& install)
    {
        if (self != nullptr && self->history != nullptr)
            self->history->recordWholeStateChange ("Import Wavetable", install);
        else
            install();
    });
}

bool WavetableMenu::canImport (const juce::StringArray& files)
{
    return firstImportable (files) != juce::File();
}

juce::File WavetableMenu::firstImportable (const juce::StringArray& files)
{
    // Two passes, so a file looksLikeAudioFile accepts wins even when a file in an unreadable
    // format is listed before it.
    for (const auto& f : files)
        if (wavetablefile::looksLikeAudioFile (f))
            return juce::File (f);
    for (const auto& f : files)
        if (juce::File::createFileWithoutCheckingPath (f).hasFileExtension ("mp3;ogg;oga;opus;m4a;aac"))
            return juce::File (f);
    // An empty File means nothing importable; canImport compares against it.
    return {};
}
