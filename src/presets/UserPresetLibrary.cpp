#include "UserPresetLibrary.h"

#include "AtomicFileWrite.h"
#include "PresetFile.h"
#include "PresetName.h"
#include "UserPresetFolder.h"

#include <algorithm>

namespace userlibrary
{
std::vector<Entry> scan (const juce::File& folder)
{
    std::vector<Entry> entries;
    if (! folder.isDirectory())
        return entries;

    for (const auto& item : juce::RangedDirectoryIterator (folder, true, juce::String ("*") + presetname::fileExtension,
                                                           juce::File::findFiles | juce::File::ignoreHiddenFiles))
    {
        const auto file = item.getFile();
        presetfile::Preset header;
        if (presetfile::readHeader (file, header).failed())
            continue;
        entries.push_back ({ file, userfolder::relativePathOf (folder, file), header.name, header.category,
                             header.author, header.comment });
    }

    const auto& categories = presetfile::categories();
    std::stable_sort (entries.begin(), entries.end(), [&categories] (const Entry& a, const Entry& b)
    {
        const int ca = categories.indexOf (a.category), cb = categories.indexOf (b.category);
        if (ca != cb)
            return ca < cb;
        if (const int byName = a.name.compareNatural (b.name); byName != 0)
            return byName < 0;
        return a.relativePath < b.relativePath;
    });
    return entries;
}

int indexOfPath (const std::vector<Entry>& entries, const juce::String& relativePath)
{
    if (relativePath.isEmpty())
        return -1;
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].relativePath == relativePath)
            return (int) i;
    return -1;
}

int indexOfName (const std::vector<Entry>& entries, const juce::String& name)
{
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].name == name)
            return (int) i;
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].name.equalsIgnoreCase (name))
            return (int) i;
    return -1;
}

std::vector<ImportOutcome> importFiles (const juce::Array<juce::File>& files, const juce::File& folder)
{
    std::vector<ImportOutcome> outcomes;
    for (const auto& source : files)
    {
        ImportOutcome outcome { source, {}, {} };
        // Checked and copied from the same bytes, so what lands in the folder is what was checked.
        presetfile::Preset preset;
        juce::MemoryBlock bytes;
        juce::Result read = juce::Result::ok();
        if (! source.existsAsFile())
            read = juce::Result::fail (source.getFullPathName() + " cannot be read: there is no such file.");
        else if (source.getSize() > presetfile::maxFileBytes)
            read = juce::Result::fail (source.getFullPathName() + " is not a usable Tavrel Synth preset: it is larger than 64 MB.");
        else if (! source.loadFileAsData (bytes))
            read = juce::Result::fail (source.getFullPathName() + " cannot be read.");
        else
            read = presetfile::parse (bytes.getData(), bytes.getSize(), source.getFullPathName(), preset);

        if (read.failed())
        {
            outcome.error = read.getErrorMessage();
        }
        else if (source.isAChildOf (folder))
        {
            outcome.imported = source;
        }
        else if (const auto made = userfolder::ensureExists (folder); made.failed())
        {
            outcome.error = made.getErrorMessage();
        }
        else
        {
            // Named after the preset inside, so that a file renamed by a download ("preset (1).xml")
            // comes home under its own name.
            const auto wanted = presetname::fileFor (folder, preset.name);
            const auto target = wanted.exists() ? folder.getNonexistentChildFile (wanted.getFileNameWithoutExtension(),
                                                                                  presetname::fileExtension, true)
                                                : wanted;
            const auto written = atomicwrite::replaceFile (target, [&bytes] (juce::OutputStream& out)
                                                           { return out.write (bytes.getData(), bytes.getSize()); });
            if (written.failed())
                outcome.error = written.getErrorMessage();
            else
                outcome.imported = target;
        }
        outcomes.push_back (outcome);
    }
    return outcomes;
}
} // namespace userlibrary
