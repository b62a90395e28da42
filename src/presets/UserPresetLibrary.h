#pragma once

#include <juce_core/juce_core.h>

#include <functional>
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

// How far a scan goes. Links are followed (a folder of presets kept elsewhere), but each real
// folder and file is visited once, so a link back into the tree lists nothing twice and ends.
struct ScanLimits
{
    int maxDepth = 16;          // folders below the presets folder
    int maxPresets = 20000;     // preset files listed
    int maxEntries = 200000;    // directory entries looked at, of any kind
};

struct ScanResult
{
    std::vector<Entry> entries;
    // Why the scan stopped before the end (a limit reached, or it was asked to stop); empty when
    // it saw everything.
    juce::String cutShort;
};

// Every preset file in the folder and its sub-folders whose header reads, grouped by category (the
// nine factory categories in their order, then "User") and sorted by name within each (then by
// path, so the order never depends on the file system). A missing folder is an empty list. A file
// reached by several paths is listed once, under the first path found (breadth first, real folders
// before links). Temporary files that a crashed save left behind (more than a minute old) are
// removed on the way. A scan cut short by the limits says so in a log line.
ScanResult scanFolder (const juce::File& folder, const ScanLimits& limits = {},
                       const std::function<bool()>& shouldStop = {});
std::vector<Entry> scan (const juce::File& folder);

// The entry for one file of the folder (false when its header does not read).
bool readEntry (const juce::File& folder, const juce::File& file, Entry& out);

// Puts entries in the scan's order.
void sortEntries (std::vector<Entry>& entries);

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
