#pragma once

#include <juce_core/juce_core.h>

// Renaming a user preset. The file is the user's: it may hold parameters of a newer build, values
// this version would clamp, comments and their own layout. So a rename changes the file's name and
// the value of the root's `name` attribute, and keeps every other byte.
namespace presetrename
{
// Renames `file` to the preset name `newName`: the name inside is changed (through the safe writer)
// and the file is then moved to the new file name in one rename, never over another preset. When
// the new file name is the same file (a case-insensitive folder given a change of letter case, or
// two names that make the same file name) only the name inside changes. `renamed` is the file the
// preset now lives in. On failure the preset is as it was, under its old name.
juce::Result renameFile (const juce::File& file, const juce::String& newName, juce::File& renamed);

// The preset text with its root element's `name` attribute set to `name` (escaped for XML; added
// when missing) and every other byte unchanged. False when the root's start tag cannot be found.
bool withName (const juce::MemoryBlock& text, const juce::String& name, juce::MemoryBlock& out);

// Whether two paths name the same file (same device and inode), whatever their spelling.
bool isSameFile (const juce::File& a, const juce::File& b);
} // namespace presetrename
