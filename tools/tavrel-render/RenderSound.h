#pragma once

#include <juce_core/juce_core.h>

#include <iosfwd>
#include <optional>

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

// What --name, --category, --author and --comment put in a preset --save-preset writes; a field
// not given keeps its default (see savePresetFile).
struct PresetFields
{
    std::optional<juce::String> name, category, author, comment;
};

// Checks the fields as the editor's Save As does: a name the preset rules accept (see
// presetname::problemWith) and one of the preset categories (in any case; `fields.category`
// becomes its own spelling). Fails with a message naming the option.
juce::Result checkPresetFields (PresetFields& fields);

// Writes the processor's sound as a preset file. Without --name it is named after the file; without
// --category it takes `category` (the category of the sound it came from) when that is one of the
// preset categories, else "User"; without --author it is signed with the author the editor
// remembers (see presetauthor); without --comment it has none. Written through the safe writer.
juce::Result savePresetFile (TavrelSynthProcessor& processor, const juce::File& file, const juce::String& category,
                             const PresetFields& fields = {});

// Every preset, one a line: factory ones as INDEX<TAB>NAME<TAB>CATEGORY, then the user's as
// user<TAB>NAME<TAB>CATEGORY.
void listPresets (std::ostream& out);
juce::Result loadStateFile (TavrelSynthProcessor& processor, const juce::File& file);
juce::Result saveStateFile (TavrelSynthProcessor& processor, const juce::File& file);
} // namespace render
