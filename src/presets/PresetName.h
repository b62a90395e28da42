#pragma once

#include <juce_core/juce_core.h>

// The rules for a user preset's name and the file name made from it.
namespace presetname
{
constexpr int maxLength = 64;
inline constexpr const char* fileExtension = ".tavrelpreset";

// The name as stored: surrounding white space trimmed.
juce::String tidy (const juce::String& name);

// Why a name cannot be used (empty when it can): 1 to 64 characters after trimming, none of them a
// control character.
juce::String problemWith (const juce::String& name);

// The file name for a (valid) name, with the extension: / \ : * ? " < > | become '_' and a leading
// dot becomes '_', so no name makes a hidden file or reaches into another folder.
juce::String fileNameFor (const juce::String& name);

// The file a save under this name writes in `folder`. Two names may share a file ("a/b" and "a_b"),
// so the editor asks before saving over whatever is there: see collidesWithExisting.
juce::File fileFor (const juce::File& folder, const juce::String& name);

// Whether saving `name` into `folder` would replace an existing file (other than `current`, the
// file the sound came from, which "Save" overwrites on purpose). Case-insensitive file systems
// would merge names differing only in case, so those count as collisions too.
bool collidesWithExisting (const juce::File& folder, const juce::String& name, const juce::File& current = {});
} // namespace presetname
