/*
 * Turns the renderer's preset and state options into changes on a processor, and turns a
 * processor's sound back into files. applyPresetArgument resolves one --preset text against the
 * factory presets first, then the user library, then a path. checkPresetFields normalises --name
 * and --category before savePresetFile captures the sound and writes it. listPresets prints
 * factory presets and then user presets. loadStateFile and saveStateFile move the processor's
 * whole state to and from disk, and unloadable data is refused before the processor sees it.
 */
#include "RenderSound.h"
#include "RenderText.h"

#include "engine/AtomicFileWrite.h"
#include "engine/PluginProcessor.h"
#include "presets/FactoryPresets.h"
#include "presets/PresetApply.h"
#include "presets/PresetAuthor.h"
#include "presets/PresetFile.h"
#include "presets/PresetName.h"
#include "presets/UserPresetFolder.h"
#include "presets/UserPresetLibrary.h"

#include <limits>
#include <ostream>

namespace render
{
juce::Result applyPresetArgument (TavrelSynthProcessor& processor, const juce::String& nameIndexOrFile, PresetChoice* choice)
{
    // A caller that passes no PresetChoice runs the same code; its results are written into this
    // local and dropped.
    PresetChoice ignored;
    auto& chosen = choice != nullptr ? *choice : ignored;
    // Reset first, so a failed call never reports a category from an earlier one.
    chosen = {};
    const auto& arg = nameIndexOrFile;
    const auto& presets = factoryPresets();
    // Resolved against the working folder so a relative path works; used as a fallback for
    // digit-only text and as the last resort below.
    const auto asFile = juce::File::getCurrentWorkingDirectory().getChildFile (arg);

    int index = -1;
    if (isIndex (arg))
    {
        // At most eight digits always fit an int, and a longer run counts as no index: "3" gives
        // 3, "123456789" gives -1.
        index = arg.length() < 9 ? arg.getIntValue() : -1;
        // A digit-only text that is no valid index still goes on when a file of that name exists
        // here, so a preset file named "12" stays reachable.
        if ((index < 0 || index >= (int) presets.size()) && ! asFile.existsAsFile())
            return juce::Result::fail ("preset index " + arg + " is out of range (0.."
                                       + juce::String ((int) presets.size() - 1) + ")");
    }
    else
    {
        index = findPreset (arg);
        // When findPreset finds nothing, a factory name typed in another letter case still matches
        // here.
        for (size_t i = 0; index < 0 && i < presets.size(); ++i)
            if (arg.equalsIgnoreCase (presets[i].name))
                index = (int) i;
    }
    if (index >= 0 && index < (int) presets.size())
    {
        applyPreset (processor, index);
        chosen.category = factoryCategoryOf (index);
        return juce::Result::ok();
    }

    // Reached only when no factory preset matched. A user preset's name is tried before a path, so
    // it wins over a same-named file in the working folder.
    const auto folder = userfolder::presetsFolder();
    const auto user = userlibrary::scan (folder);
    juce::File file;
    if (const int u = userlibrary::indexOfName (user, arg); u >= 0)
        file = user[(size_t) u].file;
    else if (asFile.existsAsFile())
        file = asFile;
    else if (asFile.isDirectory())
        return juce::Result::fail ("--preset: " + asFile.getFullPathName() + " is a folder, not a file");
    else
        return juce::Result::fail ("unknown preset \"" + arg + "\": neither a preset's name nor a file (--list-presets shows them all)");

    presetfile::Preset preset;
    if (const auto r = presetfile::readFile (file, preset); r.failed())
    {
        // Only this failure sets the flag; every earlier return leaves it false.
        chosen.unusableFile = true;
        return r;
    }
    applyPresetFile (processor, preset, userfolder::relativePathOf (folder, file));
    chosen.category = preset.category;
    return juce::Result::ok();
}

juce::Result checkPresetFields (PresetFields& fields)
{
    if (fields.name.has_value())
        if (const auto problem = presetname::problemWith (*fields.name); problem.isNotEmpty())
            return juce::Result::fail ("--name \"" + *fields.name + "\": " + problem);
    if (fields.category.has_value())
    {
        const auto& categories = presetfile::categories();
        // The text is trimmed and matched ignoring case, then replaced by the list's own spelling.
        // That lets the exact contains() test in savePresetFile accept it.
        const int index = categories.indexOf (fields.category->trim(), true);
        if (index < 0)
            return juce::Result::fail ("--category \"" + *fields.category + "\" is not one of "
                                       + categories.joinIntoString (", "));
        fields.category = categories[index];
    }
    return juce::Result::ok();
}

juce::Result savePresetFile (TavrelSynthProcessor& processor, const juce::File& file, const juce::String& category,
                             const PresetFields& fields)
{
    auto preset = captureSound (processor);
    if (fields.name.has_value())
    {
        // A given name is only tidied here; it is expected to have passed checkPresetFields
        // already.
        preset.name = presetname::tidy (*fields.name);
    }
    else
    {
        // Without --name the preset takes the file's name minus its extension, and that name must
        // pass the same rules.
        preset.name = file.getFileNameWithoutExtension().trim();
        if (const auto problem = presetname::problemWith (preset.name); problem.isNotEmpty())
            return juce::Result::fail ("cannot name a preset after " + file.getFullPathName() + ": " + problem
                                       + " (--name names it)");
    }
    const auto chosen = fields.category.value_or (category);
    // The match is exact, so a category outside the list falls back to the user category; an empty
    // one does too.
    preset.category = presetfile::categories().contains (chosen) ? chosen : juce::String (presetfile::userCategory);
    preset.author = fields.author.has_value() ? fields.author->trim() : presetauthor::remembered (userfolder::presetsFolder());
    preset.comment = fields.comment.value_or (juce::String());
    return presetfile::writeFile (file, preset);
}

void listPresets (std::ostream& out)
{
    const auto& presets = factoryPresets();
    // Factory lines carry their index, which --preset accepts back; user lines carry "user" in its
    // place.
    for (size_t i = 0; i < presets.size(); ++i)
        out << i << "\t" << presets[i].name << "\t" << factoryCategoryOf ((int) i) << "\n";
    for (const auto& entry : userlibrary::scan (userfolder::presetsFolder()))
        out << "user\t" << entry.name.toStdString() << "\t" << entry.category.toStdString() << "\n";
}

juce::Result loadStateFile (TavrelSynthProcessor& processor, const juce::File& file)
{
    if (! file.existsAsFile())
        return juce::Result::fail ("state file not found: " + file.getFullPathName());

    juce::MemoryBlock data;
    if (! file.loadFileAsData (data))
        return juce::Result::fail ("cannot read " + file.getFullPathName());

    // The processor quietly ignores data it would not load (damaged, cut short, someone else's);
    // the tool says so instead, with the plug-in's own check, before anything parses the bytes.
    if (data.getSize() > (size_t) std::numeric_limits<int>::max()
        || ! TavrelSynthProcessor::isLoadableState (data.getData(), (int) data.getSize()))
        return juce::Result::fail ("not a usable Tavrel Synth state (damaged, cut short or from something else): "
                                   + file.getFullPathName());

    processor.setStateInformation (data.getData(), (int) data.getSize());
    return juce::Result::ok();
}

juce::Result saveStateFile (TavrelSynthProcessor& processor, const juce::File& file)
{
    juce::MemoryBlock data;
    processor.getStateInformation (data);
    // A missing parent folder is created before the write; if that fails, nothing is written.
    if (! file.getParentDirectory().isDirectory() && file.getParentDirectory().createDirectory().failed())
        return juce::Result::fail ("cannot create folder " + file.getParentDirectory().getFullPathName());
    return atomicwrite::replaceFile (file, data.getData(), data.getSize());
}
} // namespace render
