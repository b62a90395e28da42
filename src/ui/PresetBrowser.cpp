/*
 * Runs the preset browser overlay. The search text, the chosen filter and the favourites go to the
 * catalogue's search, which returns a list of catalogue positions; the list box draws that list
 * and every callback hands those positions on. Keys reach navigate() from the search field before
 * it edits, or from the browser when the field left them, so the Page keys, Enter and Escape work
 * wherever the focus sits inside. A click in the star column toggles a favourite and a click
 * elsewhere auditions; a double-click or Enter chooses. A desktop focus listener pulls the focus
 * back to the search field whenever it lands on the window behind the overlay.
 */
#include "PresetBrowser.h"

#include "../presets/PresetFavourites.h"
#include "../presets/PresetFile.h"
#include "FocusGrab.h"
#include "Theme.h"

#include <algorithm>

namespace
{
// A five-pointed star in a square.
juce::Path starPath (juce::Rectangle<float> area)
{
    juce::Path p;
    // The outer radius is half the width, so the points touch the square's sides; the inner radius
    // is a fifth of the width. For a 14 px square the radii are 7 and 2.8.
    p.addStar (area.getCentre(), 5, area.getWidth() * 0.2f, area.getWidth() * 0.5f);
    return p;
}
} // namespace

bool PresetBrowser::SearchField::keyPressed (const juce::KeyPress& key)
{
    // Navigation keys go to the browser first and never reach the editor. navigate() returns false
    // for every other key, and those fall through to the text editor.
    if (onNavigationKey && onNavigationKey (key))
        return true;
    // Comparing the text before and after separates a real edit from a key the editor used without
    // changing anything, such as Left moving the caret. The search reruns only on edits.
    const auto before = getText();
    const bool used = juce::TextEditor::keyPressed (key);
    if (getText() != before && onEdited)
        onEdited();
    return used;
}

PresetBrowser::PresetBrowser (const PresetCatalogue& c, PresetFavourites& f) : catalogue (c), favourites (f)
{
    // The search field takes the keys, not the overlay itself.
    setWantsKeyboardFocus (false);
    setInterceptsMouseClicks (true, true); // the overlay takes every click over the body

    search.setFont (theme::font (14.0f, false));
    search.setTextToShowWhenEmpty ("Search name, category, author, comment", theme::textDim);
    search.setColour (juce::TextEditor::backgroundColourId, theme::panelUp);
    search.setColour (juce::TextEditor::textColourId, theme::text);
    search.setColour (juce::TextEditor::outlineColourId, theme::gridBold);
    search.setColour (juce::TextEditor::focusedOutlineColourId, theme::accent1);
    search.setTitle ("Search presets");
    // Keys the search field leaves unused go to navigate().
    search.onNavigationKey = [this] (const juce::KeyPress& k) { return navigate (k); };
    search.onEdited = [this] { runSearch(); };
    // Edits that do not arrive as key presses (paste, cut from a menu) filter too.
    search.onTextChange = [this] { runSearch(); };
    addAndMakeVisible (search);

    // The button labels double as filter keys. onClick maps a label back to its filter, and
    // setFilter lights the buttons by the same text.
    juce::StringArray names { "All" };
    names.addArray (presetfile::categories());
    names.add ("Favourites");
    for (const auto& name : names)
    {
        auto* b = filterButtons.add (new juce::TextButton (name));
        b->setClickingTogglesState (true);
        // All the filter buttons share one radio group, so only one is on at a time.
        b->setRadioGroupId (0x7a5e7);
        b->setWantsKeyboardFocus (false);
        b->setTitle ("Show " + name);
        b->onClick = [this, name]
        {
            if (name == "All")
                setFilter (PresetCatalogue::Filter::All);
            else if (name == "Favourites")
                setFilter (PresetCatalogue::Filter::Favourites);
            else if (name == presetfile::userCategory)
                setFilter (PresetCatalogue::Filter::User);
            else
                setFilter (PresetCatalogue::Filter::Category, name);
        };
        addAndMakeVisible (b);
    }
    // "All" starts on, which matches the filter's default. No notification is sent, so onClick
    // does not run before the search at the end of the constructor.
    filterButtons[0]->setToggleState (true, juce::dontSendNotification);

    list.setModel (this);
    list.setRowHeight (rowHeight);
    list.setWantsKeyboardFocus (false); // typing always goes to the search field
    list.setColour (juce::ListBox::backgroundColourId, theme::panel);
    list.setColour (juce::ListBox::outlineColourId, theme::gridBold);
    list.setOutlineThickness (1);
    list.setTitle ("Presets");
    addAndMakeVisible (list);

    countLine.setFont (theme::font (11.0f, false));
    countLine.setColour (juce::Label::textColourId, theme::textDim);
    countLine.setJustificationType (juce::Justification::centredLeft);
    countLine.setBorderSize ({});
    countLine.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (countLine);

    // The listener is removed again in the destructor.
    juce::Desktop::getInstance().addFocusChangeListener (this);
    // Fills the list before it is first shown.
    runSearch();
}

PresetBrowser::~PresetBrowser()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    // Detaches the model, so the list cannot call back into this object while the object is being
    // destroyed.
    list.setModel (nullptr);
}

void PresetBrowser::focusSearch()
{
    // A component that is not showing cannot take the keyboard focus.
    if (isShowing())
        focusgrab::give (search);
}

void PresetBrowser::visibilityChanged()
{
    // The search field takes the focus each time the overlay appears.
    if (isShowing())
        focusSearch();
}

void PresetBrowser::globalFocusChanged (juce::Component* focused)
{
    // The focus never stays on a control the overlay covers (nor on the window around it).
    if (focused == nullptr || ! isShowing() || isParentOf (focused) || focused == this)
        return;
    if (auto* modal = juce::Component::getCurrentlyModalComponent(); modal != nullptr && (modal == focused || modal->isParentOf (focused)))
        return; // a dialog over the window
    // Focus that lands on the window, or on a control in it outside the overlay, is pulled back.
    // Focus that goes elsewhere, such as to another window, is left alone.
    if (auto* window = getParentComponent(); window != nullptr && (focused == window || window->isParentOf (focused)))
        focusSearch();
}

bool PresetBrowser::keyPressed (const juce::KeyPress& key)
{
    // Reached only when the search field left the key: Escape closes whatever holds the focus
    // inside; shortcuts with Ctrl (the zoom) go on to the window; nothing else does.
    if (key == juce::KeyPress::escapeKey)
        return navigate (key);
    // Returning true swallows the key. With Ctrl or Command down it returns false, so the key goes
    // on to the parent.
    return ! key.getModifiers().isCommandDown();
}

bool PresetBrowser::keyStateChanged (bool)
{
    // Letters typed here never play the on-screen keyboard behind.
    return true;
}

void PresetBrowser::setFilter (PresetCatalogue::Filter newFilter, const juce::String& category)
{
    // filterCategory is only matched when the filter is Category.
    filter = newFilter;
    filterCategory = category;
    for (auto* b : filterButtons)
    {
        const auto& t = b->getButtonText();
        const bool on = (filter == PresetCatalogue::Filter::All && t == "All")
                        || (filter == PresetCatalogue::Filter::Favourites && t == "Favourites")
                        || (filter == PresetCatalogue::Filter::User && t == presetfile::userCategory)
                        || (filter == PresetCatalogue::Filter::Category && t == category);
        // Setting the state without a notification keeps onClick from calling setFilter again.
        b->setToggleState (on, juce::dontSendNotification);
    }
    runSearch();
}

void PresetBrowser::refresh (int currentPosition)
{
    runSearch();
    // runSearch has already kept the previous selection if it is still listed. Here
    // currentPosition replaces it when currentPosition is listed, and the list scrolls to it.
    const auto it = std::find (results.begin(), results.end(), currentPosition);
    if (it != results.end())
    {
        const int row = (int) (it - results.begin());
        list.selectRow (row, false, true);
    }
}

void PresetBrowser::runSearch()
{
    // This is read before the results are replaced, because it maps the row through the old
    // results.
    const int previous = selectedPosition();
    results = catalogue.search (search.getText(), filter, filterCategory, favourites);
    list.updateContent();
    // The same preset is selected again at its new row. For example, position 42 at row 5 becomes
    // row 2 once a filter removes three rows above it.
    list.deselectAllRows();
    const auto it = std::find (results.begin(), results.end(), previous);
    if (it != results.end())
        list.selectRow ((int) (it - results.begin()), false, true);
    list.repaint();
    countLine.setText (juce::String ((int) results.size()) + " of " + juce::String ((int) catalogue.items().size())
                           + " presets   -   Up/Down to audition, Enter to load, Esc to close",
                       juce::dontSendNotification);
}

int PresetBrowser::selectedPosition() const
{
    const int row = list.getSelectedRow();
    // Returns -1 when nothing is selected or the row is stale.
    return row >= 0 && row < (int) results.size() ? results[(size_t) row] : -1;
}

void PresetBrowser::moveSelection (int delta)
{
    if (results.empty())
        return;
    const int row = list.getSelectedRow();
    // With no selection, Down picks the first row and Up picks the last. Otherwise the move is
    // clamped: row 3 of 5 plus 10 gives row 4.
    const int next = row < 0 ? (delta > 0 ? 0 : (int) results.size() - 1)
                             : juce::jlimit (0, (int) results.size() - 1, row + delta);
    list.selectRow (next);
    // Auditions only when the row actually changed, so Down on the last row does not reload the
    // preset.
    if (next != row && onAudition)
        onAudition (results[(size_t) next]);
}

bool PresetBrowser::navigate (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::upKey)
        return moveSelection (-1), true;
    if (key == juce::KeyPress::downKey)
        return moveSelection (1), true;
    if (key == juce::KeyPress::pageUpKey || key == juce::KeyPress::pageDownKey)
    {
        // A page is the visible rows less one, and never less than one. A 240 px list holds 10
        // rows, so a page is 9.
        const int page = juce::jmax (1, list.getHeight() / rowHeight - 1);
        return moveSelection (key == juce::KeyPress::pageUpKey ? -page : page), true;
    }
    if (key == juce::KeyPress::returnKey)
    {
        // Enter with nothing selected chooses the first result, if there is any.
        const int row = list.getSelectedRow() >= 0 ? list.getSelectedRow() : (results.empty() ? -1 : 0);
        returnKeyPressed (row);
        return true;
    }
    if (key == juce::KeyPress::escapeKey)
    {
        if (onClose)
            onClose();
        return true;
    }
    return false;
}

int PresetBrowser::getNumRows() { return (int) results.size(); }

void PresetBrowser::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    // Rows outside the current results are ignored.
    if (row < 0 || row >= (int) results.size())
        return;
    // A result holds a catalogue position, not a row number.
    const auto& item = catalogue.items()[(size_t) results[(size_t) row]];

    if (selected)
        g.fillAll (theme::accent3.withAlpha (0.55f));
    else if (row % 2 == 1)
        g.fillAll (theme::panelUp.withAlpha (0.5f));

    auto area = juce::Rectangle<int> (0, 0, width, height).reduced (8, 0);
    // After the 8 px margin on each side, the star takes starWidth - 8 = 22 px on the right.
    // Together with the margin that makes 30 px, the same strip that listBoxItemClicked tests.
    const auto starArea = area.removeFromRight (starWidth - 8).toFloat().withSizeKeepingCentre (14.0f, 14.0f);
    const bool favourite = favourites.contains (item.favouriteKey);
    const auto star = starPath (starArea);
    if (favourite)
        g.setColour (theme::amber), g.fillPath (star);
    else
        g.setColour (theme::textDim.withAlpha (0.6f)), g.strokePath (star, juce::PathStrokeType (1.0f));

    // The text area is split into quarters: two for the name, one for the category, and the rest
    // for the author. A 400 px area gives 200, 100 and 100.
    const int third = area.getWidth() / 4;
    g.setColour (theme::text);
    g.setFont (theme::font (13.0f, selected));
    g.drawText (item.name, area.removeFromLeft (third * 2), juce::Justification::centredLeft, true);
    g.setColour (theme::textDim);
    g.setFont (theme::font (12.0f, false));
    g.drawText (item.category, area.removeFromLeft (third), juce::Justification::centredLeft, true);
    // Only user presets show an author.
    if (item.isUser)
        g.drawText (item.author, area, juce::Justification::centredLeft, true);
}

void PresetBrowser::listBoxItemClicked (int row, const juce::MouseEvent& e)
{
    if (row < 0 || row >= (int) results.size())
        return;
    const int position = results[(size_t) row];
    // A click in the rightmost starWidth pixels of the row counts as a click on the star.
    if (e.x >= list.getVisibleRowWidth() - starWidth)
    {
        if (const auto saved = favourites.toggle (catalogue.items()[(size_t) position].favouriteKey); saved.failed() && onError)
            onError (saved.getErrorMessage());
        // Under the Favourites filter, an unstarred preset has to leave the list.
        if (filter == PresetCatalogue::Filter::Favourites)
            runSearch();
        list.repaintRow (row);
        // A click on the star never auditions.
        return;
    }
    if (onAudition)
        onAudition (position);
}

void PresetBrowser::listBoxItemDoubleClicked (int row, const juce::MouseEvent& e)
{
    // A double-click in the star column does not choose the preset.
    if (e.x < list.getVisibleRowWidth() - starWidth)
        returnKeyPressed (row);
}

void PresetBrowser::returnKeyPressed (int row)
{
    if (row >= 0 && row < (int) results.size() && onChoose)
        onChoose (results[(size_t) row]);
}

void PresetBrowser::paint (juce::Graphics& g)
{
    // The near-opaque fill hides the controls behind the overlay.
    g.fillAll (theme::bg.withAlpha (0.97f));
    g.setColour (theme::gridBold);
    g.drawRect (getLocalBounds(), 1);
}

void PresetBrowser::resized()
{
    // From the top down: 28 px search field, 8 px gap, 24 px button row, 8 px gap, the list, and a
    // 22 px strip at the bottom for the count line.
    auto area = getLocalBounds().reduced (12, 10);
    search.setBounds (area.removeFromTop (28));
    area.removeFromTop (8);
    auto row = area.removeFromTop (24);
    const int n = filterButtons.size();
    // All buttons share one width, at least 30 px. A 1000 px row with 13 buttons gives (1000 - 48)
    // / 13 = 73. jmax(n, 1) keeps an empty set from dividing by zero.
    const int gap = 4, w = juce::jmax (30, (row.getWidth() - gap * (n - 1)) / juce::jmax (n, 1));
    for (auto* b : filterButtons)
    {
        b->setBounds (row.removeFromLeft (w));
        row.removeFromLeft (gap);
    }
    area.removeFromTop (8);
    area.removeFromBottom (22);
    list.setBounds (area);
    // The count line is placed from the full bounds, inside the 22 px strip the list left free.
    countLine.setBounds (getLocalBounds().reduced (12, 6).removeFromBottom (16));
}
