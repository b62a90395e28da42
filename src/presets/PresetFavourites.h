#pragma once

#include <juce_core/juce_core.h>

#include <set>

// The presets a user has starred, factory or their own, kept in a small text file in the presets
// folder (one key a line) so that they survive restarts and travel with the folder.
class PresetFavourites
{
public:
    static constexpr const char* fileName = "Favourites.txt";

    explicit PresetFavourites (juce::File fileToUse) : file (std::move (fileToUse)) {}

    static juce::String factoryKey (const juce::String& presetName) { return "factory:" + presetName; }
    static juce::String userKey (const juce::String& relativePath) { return "user:" + relativePath; }

    // Reads the file; a missing or unreadable one is an empty list.
    void load();
    // Writes the file (atomically); the result says why when it could not.
    juce::Result save() const;

    bool contains (const juce::String& key) const { return keys.count (key) > 0; }
    void toggle (const juce::String& key);
    void rename (const juce::String& oldKey, const juce::String& newKey);
    int size() const noexcept { return (int) keys.size(); }

    // The keys in a text; lines that are empty or too long are skipped.
    static std::set<juce::String> parse (const void* data, size_t size);

private:
    juce::File file;
    std::set<juce::String> keys;
};
