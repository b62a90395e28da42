#pragma once

#include <juce_core/juce_core.h>

// The rules for a user preset's name and the file name made from it.
namespace presetname
{
constexpr int maxLength = 64;
inline constexpr const char* fileExtension = ".tavrelpreset";

// A file name holds at most 255 bytes. Beside the name's own file, a save writes a temporary file
// named after it with a suffix (at most 32 bytes), and an import that meets a taken name adds a
// number (" (2)", room for up to 8 bytes): a name's file name leaves room for both.
constexpr int maxFileNameBytes = 255, tempSuffixBytes = 32, numberBytes = 8;
constexpr int maxFileNameBytesForName = maxFileNameBytes - tempSuffixBytes - numberBytes;

// Whether a name is short enough: at most 64 characters, and its file name at most
// maxFileNameBytesForName bytes (UTF-8), extension included. Emoji take 4 bytes each, most other
// scripts 2 or 3, so such names hold fewer characters.
bool fits (const juce::String& name);

// The name as stored: surrounding white space trimmed.
juce::String tidy (const juce::String& name);

// Why a name cannot be used (empty when it can): 1 to 64 characters after trimming that fit (see
// fits), none of them a control character.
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
