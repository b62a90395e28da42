/*
 * Builds the preset dialogs as JUCE alert windows over a given component, drawn in that
 * component's look and the theme palette. showAlert, showSaveAs and showRename each create a
 * window, add fields and buttons, then hand it to show, which colours it, makes it modal and
 * focuses any name field. The window deletes itself when dismissed, and its result code reaches
 * the caller's callback. Name fields get a NameFilter, which trims typed or pasted text so the
 * whole name still passes presetname::fits.
 */
#include "PresetDialogs.h"

#include "../presets/PresetName.h"
#include "Theme.h"

namespace presetdialogs
{
// Accepts characters one at a time and stops at the first that would make the name not fit. For
// example, with text "abc", "b" selected and "XY" typed, it tests "aXc" and then "aXYc", and
// returns "X" if only the first fits. Stopping instead of skipping keeps the inserted text a
// prefix of what was typed.
juce::String NameFilter::filterNewText (juce::TextEditor& field, const juce::String& newInput)
{
    // The text as it would be with the selection replaced, grown one character at a time.
    const auto selection = field.getHighlightedRegion();
    const auto text = field.getText();
    const auto before = text.substring (0, selection.getStart()), after = text.substring (selection.getEnd());
    juce::String taken;
    for (auto p = newInput.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        // Drops C0 controls, DEL, C1 controls and the Unicode line and paragraph separators, so
        // pasted multi-line text joins into one line.
        if (c < 0x20 || c == 0x7f || (c >= 0x80 && c < 0xa0) || c == 0x2028 || c == 0x2029)
            continue;
        const auto longer = taken + juce::String::charToString (c);
        if (! presetname::fits (before + longer + after))
            break;
        taken = longer;
    }
    return taken;
}

namespace
{
juce::AlertWindow* makeDialog (juce::Component& window, const juce::String& title, const juce::String& message)
{
    auto* w = new juce::AlertWindow (title, message, juce::MessageBoxIconType::NoIcon, &window);
    w->setLookAndFeel (&window.getLookAndFeel());
    return w;
}

void limitName (juce::AlertWindow& w)
{
    // The true hands ownership of the filter to the editor; a dialog with no "name" field is left
    // unfiltered.
    if (auto* field = w.getTextEditor ("name"))
        field->setInputFilter (new NameFilter(), true);
}

// The palette's colours on the window and its fields (the stock ones are grey-blue).
void style (juce::AlertWindow& w)
{
    w.setColour (juce::AlertWindow::backgroundColourId, theme::panel);
    w.setColour (juce::AlertWindow::textColourId, theme::text);
    w.setColour (juce::AlertWindow::outlineColourId, theme::gridBold);
    // Only children present now are coloured, so this must run after every field is added, as show
    // does.
    for (auto* child : w.getChildren())
        if (auto* field = dynamic_cast<juce::TextEditor*> (child))
        {
            field->setColour (juce::TextEditor::backgroundColourId, theme::panelUp);
            field->setColour (juce::TextEditor::textColourId, theme::text);
            field->setColour (juce::TextEditor::outlineColourId, theme::gridBold);
            field->setColour (juce::TextEditor::focusedOutlineColourId, theme::accent1);
            field->setColour (juce::TextEditor::highlightColourId, theme::accent2.withAlpha (0.45f));
            field->setColour (juce::TextEditor::highlightedTextColourId, theme::text);
            field->setColour (juce::CaretComponent::caretColourId, theme::text);
            // Text already in the field keeps the colour it was inserted with; setting the colour
            // id alone would not change it.
            field->applyColourToAllText (theme::text);
        }
}

void show (juce::AlertWindow* w, std::function<void (juce::AlertWindow&, int)> done)
{
    style (*w);
    // The last true makes the window delete itself once dismissed, so a caller must not use the
    // returned pointer after that.
    w->enterModalState (true, juce::ModalCallbackFunction::create ([w, done] (int result) { done (*w, result); }), true);
    // Focus is taken after going modal so that typing goes straight into the name.
    if (auto* field = w->getTextEditor ("name"))
        field->grabKeyboardFocus();
}
} // namespace

juce::AlertWindow* showAlert (juce::Component& window, juce::MessageBoxIconType icon, const juce::String& title,
                              const juce::String& message, const juce::StringArray& buttons, std::function<void (int)> done)
{
    auto* w = new juce::AlertWindow (title, message, icon, &window);
    w->setLookAndFeel (&window.getLookAndFeel());
    for (int i = 0; i < buttons.size(); ++i)
    {
        // With several buttons the last one declines. For example, Save, Discard, Cancel give 1 on
        // Return, 2, and 0 on Escape; a single OK button gives 1 on Return and has no Escape key.
        const bool declines = i == buttons.size() - 1 && buttons.size() > 1;
        w->addButton (buttons[i], declines ? 0 : i + 1,
                      i == 0 ? juce::KeyPress (juce::KeyPress::returnKey)
                             : (declines ? juce::KeyPress (juce::KeyPress::escapeKey) : juce::KeyPress()));
    }
    show (w, [done] (juce::AlertWindow&, int result)
    {
        if (done)
            done (result);
    });
    return w;
}

juce::AlertWindow* showSaveAs (juce::Component& window, const SaveAsFields& fields, const juce::StringArray& categories,
                               const juce::String& message, std::function<void (const SaveAsFields&)> onSave)
{
    auto* w = makeDialog (window, "Save Preset As", message);
    w->addTextEditor ("name", fields.name, "Name");
    limitName (*w);
    w->addComboBox ("category", categories, "Category");
    w->getComboBoxComponent ("category")->setText (fields.category, juce::dontSendNotification);
    w->addTextEditor ("author", fields.author, "Author");
    w->addTextEditor ("comment", fields.comment, "Comment");
    w->addButton ("Save", 1, juce::KeyPress (juce::KeyPress::returnKey));
    w->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    show (w, [onSave] (juce::AlertWindow& d, int result)
    {
        if (result == 1 && onSave)
            onSave ({ d.getTextEditorContents ("name"), d.getComboBoxComponent ("category")->getText(),
                      d.getTextEditorContents ("author"), d.getTextEditorContents ("comment") });
    });
    return w;
}

juce::AlertWindow* showRename (juce::Component& window, const juce::String& name, const juce::String& message,
                               std::function<void (const juce::String&)> onRename)
{
    auto* w = makeDialog (window, "Rename Preset", message);
    w->addTextEditor ("name", name, "Name");
    limitName (*w);
    w->addButton ("Rename", 1, juce::KeyPress (juce::KeyPress::returnKey));
    w->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    show (w, [onRename] (juce::AlertWindow& d, int result)
    {
        if (result == 1 && onRename)
            onRename (d.getTextEditorContents ("name"));
    });
    return w;
}
} // namespace presetdialogs
