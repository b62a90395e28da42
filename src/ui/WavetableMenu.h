#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

class TavrelSynthProcessor;
class UndoHistory;

// An oscillator's wavetable menu: the twelve factory tables, then "Import Wavetable...", which
// opens an asynchronous file chooser for audio files. While a user table plays, the menu shows
// its name. Choosing a factory table ends the user table; the host automating the table
// parameter never does (the menu keeps showing the user table).
class WavetableMenu
{
public:
    static constexpr int importItemId = 100;

    WavetableMenu (juce::ComboBox& box, TavrelSynthProcessor& processor, int osc);
    ~WavetableMenu();

    // Shows what the oscillator plays; cheap when nothing changed (the editor calls it every tick).
    void refresh();

    // Loads an audio file into the oscillator in the background; a refused file is reported in
    // an alert naming it (and kept in lastError).
    void import (const juce::File& file);
    void chooseFile();

    const juce::String& lastError() const noexcept { return error; }
    // How a refused file is reported: an alert by default.
    std::function<void (const juce::String&)> reportError;
    juce::FileChooser* activeChooser() const noexcept { return chooser.get(); }

    // Where choosing a factory table over a user table, and importing a table, are recorded as
    // undo steps (the editor's history; none by default).
    UndoHistory* history = nullptr;

    // Whether dropped files include one this menu can import, and the first such file. Audio in
    // a format the reader does not take (MP3, Ogg, AAC) is taken too, so that dropping it says
    // why it cannot become a table instead of being turned away without a word; a readable file
    // among the dropped ones goes first.
    static bool canImport (const juce::StringArray& files);
    static juce::File firstImportable (const juce::StringArray& files);

private:
    void chosen (int id);

    juce::ComboBox& box;
    TavrelSynthProcessor& synth;
    const int osc;
    juce::RangedAudioParameter* param;
    juce::ParameterAttachment attachment; // the host's changes reach the menu at once
    std::unique_ptr<juce::FileChooser> chooser;
    juce::String shownName;
    int shownIndex = -2;
    juce::String error;

    JUCE_DECLARE_WEAK_REFERENCEABLE (WavetableMenu)
    JUCE_DECLARE_NON_COPYABLE (WavetableMenu)
};
