/*
 * Ties the synth's parameter state to the user's preset files and to the factory list. It loads,
 * saves, renames, deletes and imports presets; each operation reports through juce::Result, and
 * the menu and dialog paths also show an alert. A load passes through the undo history as one
 * whole-state step. Browser auditions are the exception: they are applied directly, and the state
 * from before them is kept in beforeAuditions so that closing the browser either records them as
 * one step (keepAuditions) or puts everything back (undoAuditions). A background scanner delivers
 * the user folder's list into the catalogue, and the controller's own file changes are merged into
 * that list at once, before a rescan. tick() compares the live parameters and user wavetables with
 * a baseline taken at the last load or save, and writes the preset name to the label, adding " *"
 * when they differ.
 */
#include "PresetController.h"

#include "../engine/ParameterTable.h"
#include "../engine/PluginProcessor.h"
#include "../presets/FactoryPresets.h"
#include "../presets/PresetApply.h"
#include "../presets/PresetAuthor.h"
#include "../presets/PresetFile.h"
#include "../presets/PresetName.h"
#include "../presets/PresetRename.h"
#include "../presets/PresetWavetables.h"
#include "../presets/Trash.h"
#include "../presets/UserPresetFolder.h"
#include "ChooserFolder.h"
#include "PresetDialogs.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace
{
// The order is fixed: index 0 is the factory index, 1 the name and 2 the stored file path.
// identity(), tick() and beforeAuditions.properties all rely on these positions.
const juce::Identifier presetProperties[] { "presetIdx", "presetName", "presetFile" };

juce::File presetsFolder() { return userfolder::presetsFolder(); }
} // namespace

PresetController::PresetController (TavrelSynthProcessor& p, juce::Component& w, juce::Label& l)
    : history (p),
      favourites (presetsFolder().getChildFile (PresetFavourites::fileName)),
      synth (p),
      window (w),
      label (l)
{
    // The pointers are kept in parameter-table order, so rawValues[i] pairs with the table's
    // specs[i] and with baseline[i] in tick().
    for (const auto& spec : paramtable::all())
        rawValues.push_back (synth.apvts.getRawParameterValue (spec.id));
    favourites.load();
    // The destructor clears this callback, so no delivery reaches a destroyed controller.
    scanner.onScanned = [this] (std::vector<userlibrary::Entry> entries) { takeUserList (std::move (entries)); };
    rescan();
    // Every recorded step, undo and redo refreshes the label.
    history.onChange = [this] { tick(); };
    // Clicks on the label reach mouseUp, which opens the browser.
    label.addMouseListener (this, false);
    label.setTooltip ("Click to browse and search every preset");
    label.setDescription (label.getTooltip());
    // The default reporter shows a warning alert with a single OK button.
    showMessage = [this] (const juce::String& title, const juce::String& message)
    {
        presetdialogs::showAlert (window, juce::MessageBoxIconType::WarningIcon, title, message, { "OK" }, {});
    };
    tick();
}

PresetController::~PresetController()
{
    scanner.onScanned = nullptr;
    label.removeMouseListener (this);
    // The browser holds references to the catalogue and the favourites, so it is destroyed first.
    browser.reset();
}

//==============================================================================
void PresetController::ensureScanned()
{
    // The first use triggers the scan lazily.
    if (! scanned)
        rescan();
}

void PresetController::rescan()
{
    // The flag is set before the request, so ensureScanned does not request a second scan while
    // one is pending.
    scanned = true;
    scanner.requestScan (presetsFolder());
}

bool PresetController::waitForScan (int timeoutMs) { return scanner.waitUntilDelivered (timeoutMs); }

void PresetController::takeUserList (std::vector<userlibrary::Entry> entries)
{
    // The browser keeps the same preset selected, wherever the new list puts it.
    juce::String selectedKey;
    // Catalogue positions shift when the user list changes, so the selection is remembered by its
    // favourite key.
    if (browser != nullptr)
        if (const int at = browser->selectedPosition(); at >= 0 && at < (int) catalogue.items().size())
            selectedKey = catalogue.items()[(size_t) at].favouriteKey;
    catalogue.setUser (std::move (entries));
    if (browser == nullptr)
        return;
    // Falls back to the current preset's position. The loop replaces it when the remembered key is
    // found in the new list.
    int select = currentPosition();
    for (size_t i = 0; i < catalogue.items().size() && selectedKey.isNotEmpty(); ++i)
        if (catalogue.items()[i].favouriteKey == selectedKey)
            select = (int) i;
    browser->refresh (select);
}

const PresetCatalogue& PresetController::getCatalogue()
{
    ensureScanned();
    return catalogue;
}

juce::File PresetController::currentFile() const
{
    // The property holds a path relative to the presets folder. A missing file yields an empty
    // File, which disables Save, Rename and Delete.
    const auto file = userfolder::resolveStoredPath (presetsFolder(), synth.apvts.state.getProperty ("presetFile").toString());
    return file.existsAsFile() ? file : juce::File();
}

int PresetController::currentPosition()
{
    ensureScanned();
    const auto& state = synth.apvts.state;
    const auto file = currentFile();
    const auto relative = file != juce::File() ? userfolder::relativePathOf (presetsFolder(), file) : juce::String();
    const double stored = state.hasProperty ("presetIdx") ? (double) state.getProperty ("presetIdx") : 0.0;
    // The stored index counts only if it is finite and within [0, numFactory). With 150 factory
    // presets, 3.0 gives 3 and 200 gives -1.
    const int index = std::isfinite (stored) && stored >= 0.0 && stored < (double) catalogue.numFactory() ? (int) stored : -1;
    // While presetFile is set, the index is passed as -1 so that the relative path decides the
    // position; the path is empty if the file has gone.
    return catalogue.positionOf (state.hasProperty ("presetFile") ? -1 : index, relative);
}

//==============================================================================
void PresetController::loadFactory (int index)
{
    if (index < 0 || index >= (int) factoryPresets().size())
        return;
    // Pending auditions first become their own undo step, so Undo goes back through them one step
    // at a time.
    keepAuditions();
    // The apply runs inside the recorder as one undoable step named "Load Preset".
    history.recordWholeStateChange ("Load Preset", [this, index] { ::applyPreset (synth, index); });
    // A fresh baseline makes the label show the name without " *".
    refreshBaseline();
    tick();
}

juce::Result PresetController::loadFile (const juce::File& file)
{
    presetfile::Preset preset;
    // If the read fails, nothing is applied; an alert is shown and the failure is returned.
    if (const auto read = presetfile::readFile (file, preset); read.failed())
    {
        showMessage ("Cannot load the preset", read.getErrorMessage());
        return read;
    }
    const auto relative = userfolder::relativePathOf (presetsFolder(), file);
    keepAuditions();
    // The lambda captures by reference, which is fine because it runs inside this call.
    history.recordWholeStateChange ("Load Preset", [&] { applyPresetFile (synth, preset, relative); });
    refreshBaseline();
    tick();
    return juce::Result::ok();
}

void PresetController::loadPosition (int position)
{
    ensureScanned();
    const auto& items = catalogue.items();
    if (position < 0 || position >= (int) items.size())
        return;
    const auto& item = items[(size_t) position];
    // User items lead through userIndex to the scanned file; factory items lead through
    // factoryIndex.
    if (item.isUser)
        loadFile (catalogue.user()[(size_t) item.userIndex].file);
    else
        loadFactory (item.factoryIndex);
}

void PresetController::audition (int position)
{
    ensureScanned();
    const auto& items = catalogue.items();
    if (position < 0 || position >= (int) items.size())
        return;
    const auto& item = items[(size_t) position];
    presetfile::Preset preset;
    juce::String relative;
    if (item.isUser)
    {
        const auto file = catalogue.user()[(size_t) item.userIndex].file;
        // The file is read before beginAuditions, so a failed read leaves both the sound and the
        // audition state untouched.
        if (const auto read = presetfile::readFile (file, preset); read.failed())
        {
            showMessage ("Cannot load the preset", read.getErrorMessage());
            return;
        }
        relative = userfolder::relativePathOf (presetsFolder(), file);
    }
    // Only the first audition saves the state from before the browser opened; later auditions keep
    // that saved state.
    if (! auditioning)
        beginAuditions();
    // Not a step of the history: the auditions make one step together once one is kept.
    if (item.isUser)
        applyPresetFile (synth, preset, relative);
    else
        ::applyPreset (synth, item.factoryIndex);
    // An auditioned preset shows its name without " *".
    refreshBaseline();
    tick();
}

void PresetController::beginAuditions()
{
    auditioning = true;
    auto& b = beforeAuditions;
    // The full state blob is what recordWholeStateChangeSince later diffs against.
    synth.getStateInformation (b.state);
    b.sound = captureSound (synth);
    // The tables are put back as they are (the very tables, not copies rebuilt from the preset).
    b.sound.extras.erase (std::remove_if (b.sound.extras.begin(), b.sound.extras.end(),
                                          [] (const juce::XmlElement& x) { return x.hasTagName (presetwavetables::tag); }),
                          b.sound.extras.end());
    const auto& state = synth.apvts.state;
    // An absent property is stored as void, and undoAuditions turns void back into a removal.
    for (size_t i = 0; i < b.properties.size(); ++i)
        b.properties[i] = state.getProperty (presetProperties[i]);
    for (int osc = 0; osc < 2; ++osc)
    {
        b.tables[(size_t) osc] = synth.getUserWavetable (osc);
        b.tableNames[(size_t) osc] = synth.getUserWavetableName (osc);
        b.tableCodes[(size_t) osc] = state.getProperty (TavrelSynthProcessor::userTableProperty (osc)).toString();
        // The label's baseline is saved too, so undoing the auditions restores the " *" exactly.
        b.baselineTables[(size_t) osc] = baselineTables[osc];
    }
    b.baselineIdentity = baselineIdentity;
    b.baseline = baseline;
    b.unsaved = unsaved;
}

void PresetController::keepAuditions()
{
    if (! auditioning)
        return;
    auditioning = false;
    // One step covers everything from the state before the first audition to now.
    history.recordWholeStateChangeSince (beforeAuditions.state, "Load Preset");
    // Clearing drops the saved state and the table references.
    beforeAuditions = {};
}

void PresetController::undoAuditions()
{
    if (! auditioning)
        return;
    auditioning = false;
    auto& b = beforeAuditions;
    // The saved sound is applied with no file path. The tables and properties restored below then
    // override whatever this apply wrote.
    applyPresetFile (synth, b.sound, {});
    for (int osc = 0; osc < 2; ++osc)
    {
        // A saved table is put back as the same object. A slot that was empty is cleared only if
        // something now fills it.
        if (const auto& table = b.tables[(size_t) osc])
            synth.setUserWavetable (osc, table, b.tableNames[(size_t) osc], b.tableCodes[(size_t) osc]);
        else if (synth.getUserWavetable (osc) != nullptr)
            synth.clearUserWavetable (osc);
    }
    auto& state = synth.apvts.state;
    for (size_t i = 0; i < b.properties.size(); ++i)
    {
        // Void means the property was absent before the auditions.
        if (b.properties[i].isVoid())
            state.removeProperty (presetProperties[i], nullptr);
        else
            state.setProperty (presetProperties[i], b.properties[i], nullptr);
    }
    // The label shows what it showed, " *" included.
    baselineIdentity = b.baselineIdentity;
    // Forces identityChanged to read the properties again on the next tick.
    identityChecked = false;
    // Pointing baselineTree at the current tree keeps tick() from refreshing the baseline, which
    // would drop the restored unsaved flag.
    baselineTree = state;
    baseline = b.baseline;
    for (int osc = 0; osc < 2; ++osc)
        baselineTables[osc] = b.baselineTables[(size_t) osc];
    unsaved = b.unsaved;
    beforeAuditions = {};
    tick();
}

void PresetController::step (int delta)
{
    ensureScanned();
    const int n = (int) catalogue.items().size();
    if (n == 0)
        return;
    const int at = currentPosition();
    // The step wraps both ways: from position 0 with delta -1 and n = 150, ((-1 % 150) + 150) %
    // 150 = 149. With no current position, the step starts at the first or last item.
    const int next = at < 0 ? (delta > 0 ? 0 : n - 1) : ((at + delta) % n + n) % n;
    loadPosition (next);
}

//==============================================================================
void PresetController::addMenuItems (juce::PopupMenu& menu)
{
    rescan(); // the folder may have changed behind our back since the last look
    const int current = currentPosition();

    menu.addSeparator();
    juce::PopupMenu user;
    const auto& entries = catalogue.user();
    // A scan may finish while the menu is open: a choice loads what the menu showed.
    menuFiles.clear();
    for (const auto& e : entries)
        menuFiles.push_back (e.file);
    // An empty list gets a disabled placeholder with id -1.
    if (entries.empty())
        user.addItem (-1, "(no user presets yet)", false);
    juce::String category;
    juce::PopupMenu group;
    // Consecutive entries of the same category share one sub-menu. flush() closes the open group
    // when the category changes and once more after the loop.
    auto flush = [&]
    {
        if (group.getNumItems() > 0)
            user.addSubMenu (category, group, true);
        group = {};
    };
    for (size_t i = 0; i < entries.size(); ++i)
    {
        if (entries[i].category != category)
        {
            flush();
            category = entries[i].category;
        }
        // User items follow the factory ones in the catalogue, so entry i sits at position
        // numFactory + i; that position is ticked when it is current.
        const int position = catalogue.numFactory() + (int) i;
        // The item id userBase + i maps back to menuFiles[i] in menuItemChosen.
        group.addItem (userBase + (int) i, entries[i].name, true, position == current);
    }
    flush();
    menu.addSubMenu ("User", user, true);

    // Save, Rename and Delete act on the current file, so they need one.
    const bool fromFile = currentFile() != juce::File();
    menu.addItem (saveId, "Save", fromFile);
    menu.addItem (saveAsId, "Save As...");
    menu.addItem (renameId, "Rename...", fromFile);
    menu.addItem (deleteId, "Delete...", fromFile);
    menu.addItem (importId, "Import...");
    menu.addItem (showFolderId, "Show Presets Folder");
    menu.addItem (browseId, "Browse...");
    menu.addSeparator();
    menu.addItem (undoId, history.canUndo() ? history.undoText() : juce::String ("Undo"), history.canUndo());
    menu.addItem (redoId, history.canRedo() ? history.redoText() : juce::String ("Redo"), history.canRedo());
}

bool PresetController::menuItemChosen (int id)
{
    // The id range is checked against the snapshot the menu was built from.
    if (id >= userBase && id < userBase + (int) menuFiles.size())
    {
        loadFile (menuFiles[(size_t) (id - userBase)]);
        return true;
    }
    switch (id)
    {
        case saveId:
            if (const auto r = saveToCurrent(); r.failed())
                showMessage ("Could not save the preset", r.getErrorMessage());
            return true;
        case saveAsId: showSaveAsDialog(); return true;
        case renameId: showRenameDialog(); return true;
        case deleteId: confirmDelete(); return true;
        case importId: chooseFilesToImport(); return true;
        case showFolderId:
            // The folder is created first, then opened with the system's file manager.
            if (const auto r = userfolder::ensureExists (presetsFolder()); r.failed())
                showMessage ("No presets folder", r.getErrorMessage());
            else
                presetsFolder().startAsProcess();
            return true;
        case browseId: openBrowser(); return true;
        // Pending auditions become a step first, so Undo takes back the auditioned sound as a
        // whole.
        case undoId: keepAuditions(); history.undo(); tick(); return true;
        case redoId: keepAuditions(); history.redo(); tick(); return true;
        default: return false;
    }
}

//==============================================================================
juce::Result PresetController::saveToCurrent()
{
    const auto file = currentFile();
    // Only a sound loaded from an existing user file can be saved over.
    if (file == juce::File())
        return juce::Result::fail ("The sound did not come from one of your presets: use Save As...");
    presetfile::Preset old;
    auto preset = captureSound (synth);
    // Category, author and comment carry over from the old file. If its header cannot be read, the
    // captured values stay.
    if (presetfile::readHeader (file, old).wasOk())
    {
        preset.category = old.category;
        preset.author = old.author;
        preset.comment = old.comment;
    }
    // Elements of the file this version does not write stay with it; its tables are the sound's.
    if (presetfile::Preset full; presetfile::readFile (file, full).wasOk())
        for (auto& extra : full.extras)
            if (! extra.hasTagName (presetwavetables::tag))
                preset.extras.push_back (std::move (extra));
    if (const auto r = presetfile::writeFile (file, preset); r.failed())
        return r;
    // The rewritten file updates the list and resets the baseline, which clears the " *".
    afterFilesChanged ({}, { file });
    return juce::Result::ok();
}

juce::Result PresetController::saveAs (const juce::String& name, const juce::String& category, const juce::String& author,
                                       const juce::String& comment)
{
    // The name is checked before anything touches the disk.
    if (const auto problem = presetname::problemWith (name); problem.isNotEmpty())
        return juce::Result::fail (problem);
    const auto folder = presetsFolder();
    if (const auto made = userfolder::ensureExists (folder); made.failed())
        return made;

    auto preset = captureSound (synth);
    preset.name = presetname::tidy (name);
    // An unknown category falls back to the user category.
    preset.category = presetfile::categories().contains (category) ? category : juce::String (presetfile::userCategory);
    preset.author = author;
    preset.comment = comment;
    // The file name comes from the name alone. An existing file of that name is overwritten; the
    // dialog path asks about this first.
    const auto file = presetname::fileFor (folder, preset.name);
    if (const auto r = presetfile::writeFile (file, preset); r.failed())
        return r;

    rememberAuthor (author);
    auto& state = synth.apvts.state;
    // An index of -1 together with presetFile marks the sound as the file's, so currentPosition
    // finds it by path.
    state.setProperty ("presetIdx", -1, nullptr);
    state.setProperty ("presetName", preset.name, nullptr);
    state.setProperty ("presetFile", userfolder::relativePathOf (folder, file), nullptr);
    afterFilesChanged ({}, { file });
    return juce::Result::ok();
}

juce::Result PresetController::renameCurrent (const juce::String& newName)
{
    const auto file = currentFile();
    if (file == juce::File())
        return juce::Result::fail ("The sound did not come from one of your presets.");
    juce::File renamed;
    // A failed rename leaves the file, the favourites and the state as they were.
    if (const auto r = presetrename::renameFile (file, newName, renamed); r.failed())
        return r;

    const auto oldRelative = userfolder::relativePathOf (presetsFolder(), file);
    const auto newRelative = userfolder::relativePathOf (presetsFolder(), renamed);
    // Favourites are keyed by relative path, so the star moves to the new path. If that fails, the
    // error is reported but the rename stands.
    if (oldRelative != newRelative)
        if (const auto r = favourites.rename (PresetFavourites::userKey (oldRelative), PresetFavourites::userKey (newRelative)); r.failed())
            showMessage ("Could not keep the preset's star", r.getErrorMessage());
    synth.apvts.state.setProperty ("presetName", presetname::tidy (newName), nullptr);
    synth.apvts.state.setProperty ("presetFile", newRelative, nullptr);
    // The old path leaves the list and the renamed file joins it.
    afterFilesChanged (file, { renamed });
    return juce::Result::ok();
}

juce::Result PresetController::deleteCurrent (bool* noTrash)
{
    // The out flag defaults to false, so every early return leaves it defined.
    if (noTrash != nullptr)
        *noTrash = false;
    const auto file = currentFile();
    if (file == juce::File())
        return juce::Result::fail ("The sound did not come from one of your presets.");
    const auto moved = trash::moveToTrash (file);
    if (moved.outcome != trash::Outcome::moved)
    {
        if (noTrash != nullptr)
            *noTrash = moved.outcome == trash::Outcome::noTrash;
        return juce::Result::fail ("Could not move " + file.getFullPathName() + " to the trash; the file is kept. "
                                   + moved.message);
    }
    afterDelete (file);
    return juce::Result::ok();
}

juce::Result PresetController::deleteCurrentForGood()
{
    const auto file = currentFile();
    if (file == juce::File())
        return juce::Result::fail ("The sound did not come from one of your presets.");
    // If the delete fails, the file, the list and the state are left as they were.
    if (! file.deleteFile())
        return juce::Result::fail ("Could not delete " + file.getFullPathName() + "; the file is kept.");
    afterDelete (file);
    return juce::Result::ok();
}

void PresetController::afterDelete (const juce::File& file)
{
    // The sound plays on under its name, but nothing holds it any more: it shows as unsaved.
    synth.apvts.state.removeProperty ("presetFile", nullptr);
    afterFilesChanged (file, {});
    // Set after afterFilesChanged, whose baseline refresh clears the flag.
    unsaved = true;
    tick();
}

juce::String PresetController::importAndLoad (const juce::Array<juce::File>& files)
{
    // Each file gets either an imported file or an error.
    const auto outcomes = userlibrary::importFiles (files, presetsFolder());
    juce::StringArray refusals;
    juce::Array<juce::File> imported;
    for (const auto& o : outcomes)
    {
        if (o.error.isNotEmpty())
            refusals.add (o.error);
        else
            imported.add (o.imported);
    }
    // Imported files join the list at once. The baseline stays, because the sound has not changed.
    takeChangedFiles ({}, imported);
    // Only a single imported file is loaded; several are just listed.
    if (imported.size() == 1)
        loadFile (imported[0]);
    if (! refusals.isEmpty())
        showMessage ("Some files were not imported", refusals.joinIntoString ("\n"));
    // The refusals are also returned, joined by newlines and empty when all files were imported.
    return refusals.joinIntoString ("\n");
}

void PresetController::afterFilesChanged (const juce::File& gone, const juce::Array<juce::File>& written)
{
    takeChangedFiles (gone, written);
    refreshBaseline();
    tick();
}

void PresetController::takeChangedFiles (const juce::File& gone, const juce::Array<juce::File>& written)
{
    // The list follows our own changes at once; the scan that follows catches everyone else's.
    const auto folder = presetsFolder();
    // Works on a copy, handed back through takeUserList so an open browser keeps its selection.
    auto entries = catalogue.user();
    const auto drop = [&entries, &folder] (const juce::File& f)
    {
        // Entries match by path relative to the presets folder.
        const auto relative = userfolder::relativePathOf (folder, f);
        entries.erase (std::remove_if (entries.begin(), entries.end(),
                                       [&relative] (const userlibrary::Entry& e) { return e.relativePath == relative; }),
                       entries.end());
    };
    if (gone != juce::File())
        drop (gone);
    for (const auto& f : written)
    {
        // Dropping first means an overwritten file is never listed twice.
        drop (f);
        // Files outside the folder, or whose entry cannot be read, are left out.
        if (userlibrary::Entry entry; f.isAChildOf (folder) && userlibrary::readEntry (folder, f, entry))
            entries.push_back (std::move (entry));
    }
    userlibrary::sortEntries (entries);
    takeUserList (std::move (entries));
    // The rescan catches changes made outside this controller.
    rescan();
}

void PresetController::rememberAuthor (const juce::String& author)
{
    presetauthor::remember (presetsFolder(), author);
}

juce::String PresetController::rememberedAuthor() const
{
    return presetauthor::remembered (presetsFolder());
}

//==============================================================================
void PresetController::showSaveAsDialog()
{
    const auto& state = synth.apvts.state;
    // Defaults: the current name, the user category, the remembered author and an empty comment.
    presetdialogs::SaveAsFields fields { state.getProperty ("presetName").toString(), presetfile::userCategory,
                                         rememberedAuthor(), {} };
    presetfile::Preset header;
    const auto file = currentFile();
    // A sound from a file takes that file's category and comment; a factory sound takes its
    // preset's category.
    if (file != juce::File() && presetfile::readHeader (file, header).wasOk())
        fields.category = header.category, fields.comment = header.comment;
    else if (const int idx = (int) state.getProperty ("presetIdx", -1); idx >= 0)
        fields.category = factoryCategoryOf (idx);
    showSaveAsDialog (fields, "Save the sound as one of your presets.");
}

void PresetController::showSaveAsDialog (const presetdialogs::SaveAsFields& fields, const juce::String& message)
{
    // The dialogs can outlive the controller, so each callback checks the weak reference before
    // using it.
    juce::WeakReference<PresetController> safe (this);
    presetdialogs::showSaveAs (window, fields, presetfile::categories(), message, [safe] (const presetdialogs::SaveAsFields& f)
    {
        if (safe == nullptr)
            return;
        // Whatever goes wrong, the dialog comes back with what was typed.
        if (const auto problem = presetname::problemWith (f.name); problem.isNotEmpty())
            return safe->showSaveAsDialog (f, problem);
        const auto save = [safe, f]
        {
            if (safe == nullptr)
                return;
            if (const auto r = safe->saveAs (f.name, f.category, f.author, f.comment); r.failed())
                safe->showSaveAsDialog (f, r.getErrorMessage());
        };
        // Without a name collision the preset is saved at once; otherwise a confirmation comes
        // first.
        if (! presetname::collidesWithExisting (presetsFolder(), f.name))
            return save();
        presetdialogs::showAlert (safe->window, juce::MessageBoxIconType::QuestionIcon, "Replace the preset?",
                                  "A preset saved as \"" + presetname::fileNameFor (f.name) + "\" is already there. Replace it?",
                                  { "Replace", "Cancel" },
                                      [safe, save, f] (int answer)
                                      {
                                          // Answer 1 is taken as Replace. Any other answer reopens
                                          // the dialog with the typed fields.
                                          if (answer == 1)
                                              save();
                                          else if (safe != nullptr)
                                              safe->showSaveAsDialog (f, "Choose another name, or Save again to replace it.");
                                      });
    });
}

void PresetController::showRenameDialog() { showRenameDialog (synth.apvts.state.getProperty ("presetName").toString(), "A new name for the preset."); }

void PresetController::showRenameDialog (const juce::String& name, const juce::String& message)
{
    juce::WeakReference<PresetController> safe (this);
    presetdialogs::showRename (window, name, message, [safe] (const juce::String& newName)
    {
        if (safe != nullptr)
            if (const auto r = safe->renameCurrent (newName); r.failed())
                safe->showRenameDialog (newName, r.getErrorMessage());
    });
}

void PresetController::confirmDelete()
{
    const auto file = currentFile();
    // With no current file there is nothing to delete, so no dialog opens.
    if (file == juce::File())
        return;
    juce::WeakReference<PresetController> safe (this);
    presetdialogs::showAlert (window, juce::MessageBoxIconType::QuestionIcon, "Delete the preset?",
                              "Move \"" + synth.apvts.state.getProperty ("presetName").toString() + "\" ("
                                  + file.getFileName() + ") to the trash?",
                              { "Delete", "Cancel" },
                                  [safe] (int answer)
                                  {
                                      if (answer != 1 || safe == nullptr)
                                          return;
                                      bool noTrash = false;
                                      if (const auto r = safe->deleteCurrent (&noTrash); r.failed())
                                      {
                                          // A failure because there is no trash offers deleting
                                          // for good; other failures only show an alert.
                                          if (noTrash)
                                              safe->confirmDeleteForGood (r.getErrorMessage());
                                          else
                                              safe->showMessage ("Could not delete the preset", r.getErrorMessage());
                                      }
                                  });
}

void PresetController::confirmDeleteForGood (const juce::String& why)
{
    const auto file = currentFile();
    if (file == juce::File())
        return;
    juce::WeakReference<PresetController> safe (this);
    presetdialogs::showAlert (window, juce::MessageBoxIconType::WarningIcon, "Delete the preset for good?",
                              why + "\n\nDelete \"" + file.getFileName() + "\" for good? It cannot be brought back.",
                              { "Delete for Good", "Keep It" },
                                  [safe] (int answer)
                                  {
                                      if (answer == 1 && safe != nullptr)
                                          if (const auto r = safe->deleteCurrentForGood(); r.failed())
                                              safe->showMessage ("Could not delete the preset", r.getErrorMessage());
                                  });
}

void PresetController::chooseFilesToImport()
{
    // The chooser is kept as a member so it lives on while it is open asynchronously.
    chooser = std::make_unique<juce::FileChooser> ("Import presets", chooserfolder::start(),
                                                   juce::String ("*") + presetname::fileExtension, true, false, &window);
    juce::WeakReference<PresetController> safe (this);
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles
                              | juce::FileBrowserComponent::canSelectMultipleItems,
                          [safe] (const juce::FileChooser& fc)
                          {
                              chooserfolder::remember (fc.getResult());
                              // A cancelled chooser returns no results and imports nothing.
                              if (safe != nullptr && ! fc.getResults().isEmpty())
                                  safe->importAndLoad (fc.getResults());
                          });
}

//==============================================================================
void PresetController::setBodyArea (juce::Rectangle<int> area)
{
    // The area is kept so that a browser created later gets it too.
    bodyArea = area;
    if (browser != nullptr)
        browser->setBounds (bodyArea);
}

void PresetController::openBrowser()
{
    favourites.load(); // another editor may have starred something since
    rescan();
    if (browser == nullptr)
    {
        browser = std::make_unique<PresetBrowser> (catalogue, favourites);
        browser->onAudition = [this] (int position) { audition (position); };
        browser->onChoose = [this] (int position)
        {
            // A preset chosen without having been auditioned, or while another one sounds, is
            // applied now. closeBrowser then keeps it as one step.
            if (position != currentPosition() || ! auditioning)
                audition (position);
            closeBrowser();
        };
        // Escape puts back the sound from before the browser opened.
        browser->onClose = [this] { cancelBrowser(); };
        browser->onError = [this] (const juce::String& m) { showMessage ("Could not save the favourites", m); };
        // The browser is a child of the window, laid over the body area.
        window.addAndMakeVisible (*browser);
    }
    browser->setBounds (bodyArea);
    browser->setVisible (true);
    // The browser comes to the front without grabbing the focus; focusSearch hands the focus to
    // the field.
    browser->toFront (false);
    browser->refresh (currentPosition());
    browser->focusSearch();
}

void PresetController::cancelBrowser()
{
    undoAuditions();
    closeBrowser();
}

void PresetController::closeBrowser()
{
    // Auditions become one undo step before the browser goes away.
    keepAuditions();
    // Closing from inside one of the browser's own callbacks: it goes once they have returned.
    if (browser == nullptr)
        return;
    browser->setVisible (false);
    juce::WeakReference<PresetController> safe (this);
    juce::MessageManager::callAsync ([safe]
    {
        // The browser is destroyed only if it is still hidden, so reopening it before this call
        // runs keeps it alive.
        if (safe != nullptr && safe->browser != nullptr && ! safe->browser->isVisible())
            safe->browser.reset();
    });
}

void PresetController::mouseUp (const juce::MouseEvent& e)
{
    // mouseWasClicked excludes drags that end on the label.
    if (e.eventComponent == &label && e.mouseWasClicked())
        openBrowser();
}

//==============================================================================
std::vector<float> PresetController::currentValues() const
{
    std::vector<float> values;
    values.reserve (rawValues.size());
    // Relaxed loads are enough here, because only the values are compared.
    for (const auto* value : rawValues)
        values.push_back (value->load (std::memory_order_relaxed));
    return values;
}

juce::String PresetController::identity() const
{
    const auto& s = synth.apvts.state;
    // The three properties are joined with newlines, in presetProperties order.
    return s.getProperty (presetProperties[0]).toString() + "\n" + s.getProperty (presetProperties[1]).toString() + "\n"
           + s.getProperty (presetProperties[2]).toString();
}

bool PresetController::identityChanged()
{
    // identity() builds its text anew; a tick only needs it once one of its properties moved.
    const auto& state = synth.apvts.state;
    // After a baseline reset this starts false, forcing a full comparison.
    bool same = identityChecked;
    for (size_t i = 0; i < checkedIdentity.size() && same; ++i)
        same = state.getProperty (presetProperties[i]).equalsWithSameType (checkedIdentity[i]);
    if (same)
        return false;
    for (size_t i = 0; i < checkedIdentity.size(); ++i)
        checkedIdentity[i] = state.getProperty (presetProperties[i]);
    identityChecked = true;
    return identity() != baselineIdentity;
}

// The sound as it was when the active snapshot's preset was loaded or saved (or the snapshot itself
// came in: an A/B toggle, a state load), to tell whether it has been changed since.
void PresetController::refreshBaseline()
{
    baselineIdentity = identity();
    identityChecked = false;
    // A different state tree (for example after a state load) triggers a new baseline on the next
    // tick.
    baselineTree = synth.apvts.state;
    unsaved = false;
    baseline = currentValues();
    for (int osc = 0; osc < 2; ++osc)
        baselineTables[osc] = synth.getUserWavetable (osc).get();
}

void PresetController::tick()
{
    // Thirty times a second with the window open: nothing here allocates or looks a parameter up
    // by name unless the preset or the label changes.
    if (baselineTree != synth.apvts.state || identityChanged())
        refreshBaseline();

    const auto& specs = paramtable::all();
    // A table imported or replaced by a factory one changes the sound as much as a knob does.
    bool moved = baselineTables[0] != synth.getUserWavetable (0).get() || baselineTables[1] != synth.getUserWavetable (1).get();
    for (size_t i = 0; i < specs.size() && i < baseline.size() && i < rawValues.size() && ! moved; ++i)
        moved = std::abs (rawValues[i]->load (std::memory_order_relaxed) - baseline[i]) > 1.0e-5f * (specs[i].end - specs[i].start);
    // unsaved keeps the " *" even when every value matches, as after a delete.
    modified = moved || unsaved;

    const auto& state = synth.apvts.state;
    auto name = state.getProperty (presetProperties[1]).toString();
    if (name.isEmpty())
    {
        // A damaged or hostile index still names a preset: the nearest one in the list.
        const double stored = state.hasProperty (presetProperties[0]) ? (double) state.getProperty (presetProperties[0]) : 0.0;
        const double index = std::isfinite (stored) ? stored : 0.0;
        // The index is clamped in doubles before the cast: -3 gives the first preset, and 7.6
        // gives preset 7.
        name = factoryPresets()[(size_t) juce::jlimit (0.0, (double) factoryPresets().size() - 1.0, index)].name;
    }
    const auto shown = label.getText();
    // Checking the shown text first means setText runs only on a change. "Pad *" has length 3 + 2
    // and matches a modified "Pad".
    const bool upToDate = modified ? shown.length() == name.length() + 2 && shown.startsWith (name) && shown.endsWith (" *")
                                   : shown == name;
    if (! upToDate)
        label.setText (name + (modified ? " *" : ""), juce::dontSendNotification);
}
