#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "../presets/PresetCatalogue.h"
#include "../presets/PresetFavourites.h"
#include "../presets/PresetFile.h"
#include "../dsp/UserWavetable.h"
#include "../presets/UserPresetScanner.h"
#include "PresetBrowser.h"
#include "UndoHistory.h"

#include <array>
#include <memory>
#include <vector>

class TavrelSynthProcessor;
namespace presetdialogs
{
struct SaveAsFields;
}

// Everything the editor does with presets beyond the factory menu: the user's preset files (save,
// save as, rename, delete, import, dropped files), stepping through factory and user presets, the
// browser overlay, the label (the active snapshot's preset, " *" once the sound differs from it)
// and the undo history. The editor owns one and hands it a few events.
//
// Message thread only. Every dialog is asynchronous: a host is never held in a modal loop.
class PresetController : public juce::MouseListener
{
public:
    // Menu item ids after the factory presets (which use 1..145).
    enum MenuId
    {
        userBase = 10000, // + position in the user list
        saveId = 20001, saveAsId, renameId, deleteId, importId, showFolderId, browseId, undoId, redoId
    };

    PresetController (TavrelSynthProcessor&, juce::Component& window, juce::Label& label);
    ~PresetController() override;

    // The part of the PRESETS menu after the factory sub-menus.
    void addMenuItems (juce::PopupMenu&);
    // Handles a menu result that addMenuItems produced; false for anything else.
    bool menuItemChosen (int id);

    // Loads a factory preset (one undo step).
    void loadFactory (int index);
    // Loads a preset file (one undo step); a file that cannot be used is reported, nothing changes.
    juce::Result loadFile (const juce::File&);
    // Loads catalogue position `position` (factory or user).
    void loadPosition (int position);
    // "<" and ">": factory presets, then the user's, wrapping around.
    void step (int delta);

    // The file the active snapshot's sound came from, when it is a user preset still in the folder
    // (an invalid File otherwise: gone, or a stored path that leads outside the folder).
    juce::File currentFile() const;
    // The active snapshot's position in the catalogue, or -1.
    int currentPosition();

    // What the dialogs do once the user has answered them.
    juce::Result saveToCurrent();
    juce::Result saveAs (const juce::String& name, const juce::String& category, const juce::String& author,
                         const juce::String& comment);
    juce::Result renameCurrent (const juce::String& newName);
    // Moves the file to the trash. Where there is no trash for it (none can be made, or the file is
    // on another file system), the file is kept and `noTrash` is set: the dialog then offers to
    // delete it for good. Either way the sound plays on, shown as unsaved.
    juce::Result deleteCurrent (bool* noTrash = nullptr);
    juce::Result deleteCurrentForGood();
    // Imports the files; one that imports is also loaded when it is the only one. Refusals are
    // returned, one line each.
    juce::String importAndLoad (const juce::Array<juce::File>&);

    void openBrowser();
    // Closes the browser keeping the sound it left (auditions included, as one undo step).
    void closeBrowser();
    // Closes it bringing back the sound from before the first audition (Escape).
    void cancelBrowser();
    // Loads a catalogue position to listen to, not as a step of the history: the auditions since
    // the browser opened count as one step once one is kept (keepAuditions, on every close but
    // Escape's and before any other load), and leave no trace when undone (undoAuditions).
    void audition (int position);
    void keepAuditions();
    void undoAuditions();
    bool isAuditioning() const noexcept { return auditioning; }
    PresetBrowser* getBrowser() const noexcept { return browser.get(); }
    void setBodyArea (juce::Rectangle<int> area);

    // The 30 Hz tick: the label follows the active snapshot and shows " *" when the sound has moved.
    void tick();
    bool isModified() const noexcept { return modified; }

    // Rescans the user folder in the background (the menu and the browser show the last scan and
    // take the new one when it is done).
    void rescan();
    // Waits (up to the timeout) until the latest scan has been taken in; false when it has not.
    bool waitForScan (int timeoutMs = 10000);
    const PresetCatalogue& getCatalogue();

    UndoHistory history;
    PresetFavourites favourites;

    // Shown to the user when something fails (tests replace it to collect the messages).
    std::function<void (const juce::String& title, const juce::String& message)> showMessage;

    // A click on the label opens the browser.
    void mouseUp (const juce::MouseEvent&) override;

private:

    void ensureScanned();
    void refreshBaseline();
    std::vector<float> currentValues() const;
    juce::String identity() const;
    // Whether identity() now differs from baselineIdentity; builds it only when one of the
    // properties it is made of changed since the last call.
    bool identityChanged();
    // After our own change of files: the list takes it at once, a scan follows for everyone else's.
    void afterFilesChanged (const juce::File& gone, const juce::Array<juce::File>& written);
    void takeChangedFiles (const juce::File& gone, const juce::Array<juce::File>& written);
    void takeUserList (std::vector<userlibrary::Entry>);
    void rememberAuthor (const juce::String&);
    juce::String rememberedAuthor() const;

    void showSaveAsDialog();
    void showSaveAsDialog (const presetdialogs::SaveAsFields&, const juce::String& message);
    void showRenameDialog();
    void showRenameDialog (const juce::String& name, const juce::String& message);
    void confirmDelete();
    void confirmDeleteForGood (const juce::String& why);
    void afterDelete (const juce::File& deleted);
    void chooseFilesToImport();

    TavrelSynthProcessor& synth;
    juce::Component& window;
    juce::Label& label;
    // Every parameter's value, in the parameter table's order: the tick compares them all.
    std::vector<const std::atomic<float>*> rawValues;

    PresetCatalogue catalogue;
    bool scanned = false;
    UserPresetScanner scanner;
    std::vector<juce::File> menuFiles; // the user presets the open menu lists, in its order
    std::unique_ptr<PresetBrowser> browser;
    juce::Rectangle<int> bodyArea;
    std::unique_ptr<juce::FileChooser> chooser;

    juce::String baselineIdentity;
    std::array<juce::var, 3> checkedIdentity; // the properties identityChanged() last compared
    bool identityChecked = false;
    juce::ValueTree baselineTree;
    std::vector<float> baseline;
    const void* baselineTables[2] {}; // identity only, never read through
    bool modified = false;
    bool unsaved = false; // the file the sound came from was deleted

    // The sound and label as they were before the first audition.
    void beginAuditions();
    bool auditioning = false;
    struct BeforeAuditions
    {
        juce::MemoryBlock state;
        presetfile::Preset sound; // its parameters; the tables are below
        std::array<juce::var, 3> properties; // presetIdx, presetName, presetFile (void: absent)
        std::array<std::shared_ptr<const wt::UserTable>, 2> tables;
        std::array<juce::String, 2> tableNames, tableCodes;
        std::array<const void*, 2> baselineTables {};
        juce::String baselineIdentity;
        std::vector<float> baseline;
        bool unsaved = false;
    } beforeAuditions;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PresetController)
};
