#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "../presets/PresetCatalogue.h"

#include <functional>
#include <memory>
#include <vector>

class PresetFavourites;

// The preset browser: an overlay over the window body with a search field (which keeps the keyboard
// focus), filter buttons (All, the nine categories, User, Favourites), the list of matching
// presets with a star each and a line counting them. Typing filters as you type; Up and Down move
// through the list and audition the preset under the cursor; Enter or a double-click chooses it and
// closes; Escape closes, and its owner then brings back the sound from before the browser opened.
// A click on a star marks or clears a favourite. While it is open, nothing it covers takes a key:
// the focus stays inside, and keys it does not use go no further (shortcuts with Ctrl do).
class PresetBrowser : public juce::Component, private juce::ListBoxModel, private juce::FocusChangeListener
{
public:
    PresetBrowser (const PresetCatalogue&, PresetFavourites&);
    ~PresetBrowser() override;

    // Catalogue positions: load (and stay open), load and close; and close.
    std::function<void (int)> onAudition, onChoose;
    std::function<void()> onClose;
    // A favourite could not be saved (the message says why).
    std::function<void (const juce::String&)> onError;

    // Runs the search again (after the catalogue changed) and marks `currentPosition` if listed.
    void refresh (int currentPosition);
    // The catalogue positions listed, in order.
    const std::vector<int>& shown() const noexcept { return results; }
    int selectedPosition() const;

    void setFilter (PresetCatalogue::Filter, const juce::String& category = {});
    void focusSearch();

    void paint (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;
    bool keyStateChanged (bool isKeyDown) override;
    void visibilityChanged() override;

    // Hands Up, Down, Enter and Escape to the browser and filters after every edit, at once.
    struct SearchField : juce::TextEditor
    {
        bool keyPressed (const juce::KeyPress&) override;
        std::function<bool (const juce::KeyPress&)> onNavigationKey;
        std::function<void()> onEdited;
    };

    SearchField search;
    juce::OwnedArray<juce::TextButton> filterButtons;
    juce::ListBox list;
    juce::Label countLine; // "7 of 146 presets", and the keys

    static constexpr int rowHeight = 24, starWidth = 30;

private:
    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent&) override;
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;
    void returnKeyPressed (int row) override;

    void globalFocusChanged (juce::Component* focused) override;
    bool navigate (const juce::KeyPress&);
    void runSearch();
    void moveSelection (int delta);

    const PresetCatalogue& catalogue;
    PresetFavourites& favourites;
    PresetCatalogue::Filter filter = PresetCatalogue::Filter::All;
    juce::String filterCategory;
    std::vector<int> results;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBrowser)
};
