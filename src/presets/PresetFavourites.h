#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

// The presets a user has starred, factory or their own, kept in a small text file in the presets
// folder (one key a line) so that they survive restarts and travel with the folder.
//
// Several editors may have the same file open (two instances, the Standalone beside a DAW), each
// with the list it read when it opened. So a change never writes that list back: it reads the file
// again, changes the one line concerned and leaves every other line as it found it, byte for byte
// (a line that is not UTF-8 is kept, it just stars nothing). A file that cannot be read (too large,
// not readable) is never replaced: the change is refused and the result says why.
class PresetFavourites
{
public:
    static constexpr const char* fileName = "Favourites.txt";
    static constexpr juce::int64 maxFileBytes = 4 * 1024 * 1024;

    explicit PresetFavourites (juce::File fileToUse) : file (std::move (fileToUse)) {}

    static juce::String factoryKey (const juce::String& presetName) { return "factory:" + presetName; }
    static juce::String userKey (const juce::String& relativePath) { return "user:" + relativePath; }

    // Reads the file again. A missing file is an empty list; one that cannot be read keeps the list
    // as it was and says why.
    juce::Result load();

    bool contains (const juce::String& key) const { return keys.count (key) > 0; }
    // Stars or unstars one preset, in the file and here.
    juce::Result toggle (const juce::String& key);
    // A renamed preset keeps its star (nothing happens when it had none).
    juce::Result rename (const juce::String& oldKey, const juce::String& newKey);
    int size() const noexcept { return (int) keys.size(); }

    // The keys in a text; lines that are empty, too long or not UTF-8 are skipped.
    static std::set<juce::String> parse (const void* data, size_t size);

private:
    juce::Result readFile (juce::MemoryBlock& bytes) const;
    // Reads the file, lets `change` edit its lines (each as raw bytes, without its line break), and
    // writes it back when anything changed.
    juce::Result edit (const std::function<bool (std::vector<std::string>&)>& change);

    juce::File file;
    std::set<juce::String> keys;
};
