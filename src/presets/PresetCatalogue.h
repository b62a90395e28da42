#pragma once

#include <juce_core/juce_core.h>

#include "UserPresetLibrary.h"

#include <vector>

class PresetFavourites;

// Every preset the user can reach, factory ones first (in menu order), then the user's (by category,
// then name): the order "<" and ">" step through and the browser lists. Searching and filtering
// work on text prepared once, so a keystroke costs one pass over the list.
class PresetCatalogue
{
public:
    struct Item
    {
        bool isUser = false;
        int factoryIndex = -1;     // factory presets
        int userIndex = -1;        // user presets: position in user()
        juce::String name, category, author, comment;
        juce::String favouriteKey;
        juce::String searchText;   // name, category, author and comment, lower case
    };

    enum class Filter { All, Category, User, Favourites };

    // Factory presets only, until setUser is called.
    PresetCatalogue();

    void setUser (std::vector<userlibrary::Entry> entries);
    const std::vector<userlibrary::Entry>& user() const noexcept { return userEntries; }
    const std::vector<Item>& items() const noexcept { return all; }
    int numFactory() const noexcept { return factoryCount; }

    // Positions of the items whose text holds every word of `query` (case-insensitive) and that
    // pass the filter (`category` for Filter::Category).
    std::vector<int> search (const juce::String& query, Filter filter, const juce::String& category,
                             const PresetFavourites& favourites) const;

    // Position of the item a snapshot names: its user file when that is listed, else its factory
    // index; -1 when neither.
    int positionOf (int presetIdx, const juce::String& presetFile) const;

private:
    std::vector<userlibrary::Entry> userEntries;
    std::vector<Item> all;
    int factoryCount = 0;
};
