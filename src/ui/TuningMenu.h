#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class TavrelSynthProcessor;

// The header's "TUNING" button and its menu: the scale and mapping in force, Load Scale...,
// Load Mapping... and Reset to Standard Tuning. The button shows the scale's name while one is
// loaded. The tuning is the project's, so none of this is an undo step or part of a preset.
class TuningMenu : public juce::TextButton, private juce::ChangeListener
{
public:
    enum ItemIds { loadScaleId = 1, loadMappingId, resetId };

    explicit TuningMenu (TavrelSynthProcessor& processor);
    ~TuningMenu() override;

    juce::PopupMenu createMenu() const;
    void menuItemChosen (int id);
    void showMenu();

    // Loads a .scl or .kbm file; a refused one is reported (an alert by default) and kept in lastError.
    void load (const juce::File& file);
    void chooseFile (bool mapping);

    // The width the button wants for what it shows (the header gives it that much).
    int preferredWidth() const;

    const juce::String& lastError() const noexcept { return error; }
    std::function<void (const juce::String&)> reportError;
    juce::FileChooser* activeChooser() const noexcept { return chooser.get(); }

    // Whether dropped files include a tuning file.
    static bool canLoad (const juce::StringArray& files);

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void showCurrent();

    TavrelSynthProcessor& synth;
    std::unique_ptr<juce::FileChooser> chooser;
    juce::String error;

    JUCE_DECLARE_WEAK_REFERENCEABLE (TuningMenu)
    JUCE_DECLARE_NON_COPYABLE (TuningMenu)
};
