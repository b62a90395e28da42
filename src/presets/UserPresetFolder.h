#pragma once

#include <juce_core/juce_core.h>

// Where a user's own presets live: $XDG_DATA_HOME/Quillon Studios/Tavrel Synth/Presets, or
// ~/.local/share/... when XDG_DATA_HOME is unset or empty (or not an absolute path, which the XDG
// rules say to ignore). Sub-folders are the user's own grouping and are browsed too.
namespace userfolder
{
// The folder, whether or not it exists yet (read from the environment on every call, so tests can
// point it elsewhere).
juce::File presetsFolder();

// Creates the folder when it is missing; fails with the reason.
juce::Result ensureExists (const juce::File& folder);

// The path a saved state stores for a preset file: relative to the folder, '/'-separated. Empty
// when the file is not inside the folder.
juce::String relativePathOf (const juce::File& folder, const juce::File& file);

// The file a stored relative path names, or an invalid File when the path is empty, absolute,
// holds a ".." component, or would resolve outside the folder (also through a symbolic link): a
// project file must never make "Save" write anywhere else.
juce::File resolveStoredPath (const juce::File& folder, const juce::String& relativePath);
} // namespace userfolder
