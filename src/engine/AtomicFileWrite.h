#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// Replaces a file so that it is never seen half-written: the whole content goes to a temporary
// file in the same folder with plain system calls whose every result is checked (a short write, a
// full disk, a quota, a failed fsync), its size on disk is compared with what was produced, it is
// synced, takes the old file's permission bits, and only then is renamed over the target in one
// step, after which the folder is synced too. When anything fails the temporary file is removed,
// the target is left exactly as it was, and the result says why.
namespace atomicwrite
{
// Writes the content; returns false when it could not produce all of it.
using Producer = std::function<bool (juce::OutputStream&)>;

juce::Result replaceFile (const juce::File& target, const Producer& produce);
juce::Result replaceFile (const juce::File& target, const juce::String& utf8Text);
juce::Result replaceFile (const juce::File& target, const void* data, size_t numBytes);

// Gives a file another name (or moves it within its file system) in one rename, never over an
// existing file, and syncs the folder; fails with the reason.
juce::Result moveWithoutReplacing (const juce::File& from, const juce::File& to);

// The temporary file beside `target` is "." + target's name + "." + 8 hex digits + ".tmp": hidden,
// never ending in a preset's extension, and always this many bytes longer than the target's name
// (a file name that leaves this much room below the system's 255 can always be saved).
constexpr int temporaryNameExtraBytes = 14;

// Whether a file name has the temporary files' shape (also the longer random part older versions
// used), so that those a crash left behind can be recognised and removed.
bool isTemporaryName (const juce::String& fileName);

// Deletes the temporary files directly inside `folder` that were last written before `olderThan`
// (a write in progress in another process is younger). Returns how many went.
int removeStaleTemporaries (const juce::File& folder, juce::Time olderThan);
} // namespace atomicwrite
