#pragma once

#include <juce_core/juce_core.h>

// Moving a file to the desktop's trash, the freedesktop.org way (what file managers on Linux read):
// the file goes into $XDG_DATA_HOME/Trash/files (~/.local/share/Trash when XDG_DATA_HOME is not
// set) beside a Trash/info/NAME.trashinfo that says where it came from and when, so that a file
// manager can put it back. Missing folders are made.
namespace trash
{
enum class Outcome
{
    moved,
    // There is no trash this file can go to: none can be made, or the file lives on another file
    // system (a trashed file is renamed, never copied). The file is untouched; deleting it for good
    // is the user's call.
    noTrash,
    // The file could not be moved (it is gone, or its folder may not be changed). Untouched.
    failed
};

struct Result
{
    Outcome outcome = Outcome::failed;
    juce::String message;    // why, when not moved
    juce::File trashedFile;  // where it went, when moved
};

// The home trash folder.
juce::File homeTrash();

Result moveToTrash (const juce::File& file);

// A path as a .trashinfo file's Path= key holds it: its UTF-8 bytes, percent-encoded except for
// letters, digits, '/' and "-._~".
juce::String encodePath (const juce::String& absolutePath);
} // namespace trash
