#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// The user's presets as a list: what a scan of the presets folder finds, in the order the menu,
// the browser and "<"/">" show them.
namespace userlibrary
{
struct Entry
{
    juce::File file;
    juce::String relativePath; // inside the folder, '/'-separated: what a saved state stores
    juce::String name, category, author, comment;
};

// Every preset file in the folder and its sub-folders whose header reads, grouped by category (the
// nine factory categories in their order, then "User") and sorted by name within each (then by
// path, so the order never depends on the file system). A missing folder is an empty list.
std::vector<Entry> scan (const juce::File& folder);

// Position of the entry stored under this relative path, or -1.
int indexOfPath (const std::vector<Entry>& entries, const juce::String& relativePath);

// Position of the first entry with this name (exact, else ignoring case), or -1.
int indexOfName (const std::vector<Entry>& entries, const juce::String& name);

// One file the user asked to import, and what became of it.
struct ImportOutcome
{
    juce::File source;
    juce::File imported;       // the copy in the folder (or the file itself when already there)
    juce::String error;        // empty on success
};

// Copies preset files into the folder, each read in full first so that nothing unusable is ever
// copied; a file name already taken gets a number, so an import never replaces anything.
std::vector<ImportOutcome> importFiles (const juce::Array<juce::File>& files, const juce::File& folder);
} // namespace userlibrary
