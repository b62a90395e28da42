#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The preset dialogs: Save As, Rename and the messages and questions around them, small windows
// over the plug-in window drawn in its look. The name field takes no more than a preset's name may
// hold (see presetname::fits) as one types or pastes. A dialog hands back what was typed; its
// owner checks it and, when something is wrong, opens it again with the same fields and a line
// saying what.
namespace presetdialogs
{
// A message or a question over `window`. `done` (may be empty) gets 1 for the first button, 2 for
// the second and so on, and 0 for the last of several (the one that declines) or Escape.
juce::AlertWindow* showAlert (juce::Component& window, juce::MessageBoxIconType, const juce::String& title,
                              const juce::String& message, const juce::StringArray& buttons, std::function<void (int)> done);

struct SaveAsFields
{
    juce::String name, category, author, comment;
};

// Keeps a preset name field within what a name may hold; control characters are dropped.
struct NameFilter : juce::TextEditor::InputFilter
{
    juce::String filterNewText (juce::TextEditor&, const juce::String& newInput) override;
};

// `message` is the line under the title (a problem with the last answer, or the usual hint).
// `onSave` is called with the fields when Save is pressed; Cancel or Escape calls nothing.
juce::AlertWindow* showSaveAs (juce::Component& window, const SaveAsFields&, const juce::StringArray& categories,
                               const juce::String& message, std::function<void (const SaveAsFields&)> onSave);
juce::AlertWindow* showRename (juce::Component& window, const juce::String& name, const juce::String& message,
                               std::function<void (const juce::String&)> onRename);
} // namespace presetdialogs
