/*
 * Builds the flat item list that the browser and the preset steppers use. The constructor makes
 * the factory items once; setUser swaps in the user items after them. Every item gets lower-cased
 * search text up front. search filters and matches words against that text and returns positions
 * in items(); positionOf maps a saved preset index and file back to such a position.
 */
#include "PresetCatalogue.h"

#include "FactoryPresets.h"
#include "PresetApply.h"
#include "PresetFavourites.h"

PresetCatalogue::PresetCatalogue()
{
    const auto& presets = factoryPresets();
    factoryCount = (int) presets.size();
    for (int i = 0; i < factoryCount; ++i)
    {
        Item item;
        item.factoryIndex = i;
        item.name = presets[(size_t) i].name;
        item.category = factoryCategoryOf (i);
        item.favouriteKey = PresetFavourites::factoryKey (item.name);
        item.searchText = (item.name + "\n" + item.category).toLowerCase();
        all.push_back (std::move (item));
    }
}

void PresetCatalogue::setUser (std::vector<userlibrary::Entry> entries)
{
    userEntries = std::move (entries);
    // Truncating to the factory items drops the previous user items, so setUser replaces the user
    // part rather than adding to it.
    all.resize ((size_t) factoryCount);
    for (size_t i = 0; i < userEntries.size(); ++i)
    {
        const auto& e = userEntries[i];
        Item item;
        item.isUser = true;
        // userIndex is the position in userEntries, which stays in step with these items because
        // both are rebuilt together.
        item.userIndex = (int) i;
        item.name = e.name;
        item.category = e.category;
        item.author = e.author;
        item.comment = e.comment;
        item.favouriteKey = PresetFavourites::userKey (e.relativePath);
        item.searchText = (e.name + "\n" + e.category + "\n" + e.author + "\n" + e.comment).toLowerCase();
        all.push_back (std::move (item));
    }
}

std::vector<int> PresetCatalogue::search (const juce::String& query, Filter filter, const juce::String& category,
                                          const PresetFavourites& favourites) const
{
    // Lower-casing the query matches the lower-cased searchText, which makes matching
    // case-insensitive; a blank query leaves no words, so every item that passes the filter
    // matches.
    auto words = juce::StringArray::fromTokens (query.toLowerCase(), " \t", "\"");
    words.removeEmptyStrings();

    std::vector<int> found;
    found.reserve (all.size());
    for (size_t i = 0; i < all.size(); ++i)
    {
        const auto& item = all[i];
        // Filter::All rejects nothing; the other three each test one property of the item.
        if ((filter == Filter::Category && item.category != category) || (filter == Filter::User && ! item.isUser)
            || (filter == Filter::Favourites && ! favourites.contains (item.favouriteKey)))
            continue;
        bool matches = true;
        for (const auto& word : words)
            if (! item.searchText.contains (word))
            {
                matches = false;
                break;
            }
        if (matches)
            found.push_back ((int) i);
    }
    return found;
}

int PresetCatalogue::positionOf (int presetIdx, const juce::String& presetFile) const
{
    // A user file that is still listed wins; otherwise "presetIdx" counts only inside the factory
    // range, so the -1 that file presets store yields -1.
    if (const int u = userlibrary::indexOfPath (userEntries, presetFile); u >= 0)
        return factoryCount + u;
    return presetIdx >= 0 && presetIdx < factoryCount ? presetIdx : -1;
}
