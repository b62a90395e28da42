#pragma once

#include <juce_core/juce_core.h>

#include <iosfwd>

class TavrelSynthProcessor;

// The sound a render plays, from presets and saved states, and the files it can save it to.
namespace render
{
// Sound selection on a fresh processor. --preset names, in this order of preference, a factory
// preset by name or index, a user preset by name, or a preset file by path.
struct PresetChoice
{
    bool unusableFile = false; // a failure was a preset file that could not be used, not an unknown name
    juce::String category;     // the chosen preset's category
};
juce::Result applyPresetArgument (TavrelSynthProcessor& processor, const juce::String& nameIndexOrFile,
                                  PresetChoice* choice = nullptr);

// Writes the processor's sound as a preset file named after the file, in this category (one of the
// preset categories, else "User").
juce::Result savePresetFile (TavrelSynthProcessor& processor, const juce::File& file, const juce::String& category);

// Every preset, one a line: factory ones as INDEX<TAB>NAME<TAB>CATEGORY, then the user's as
// user<TAB>NAME<TAB>CATEGORY.
void listPresets (std::ostream& out);
juce::Result loadStateFile (TavrelSynthProcessor& processor, const juce::File& file);
juce::Result saveStateFile (TavrelSynthProcessor& processor, const juce::File& file);
} // namespace render
