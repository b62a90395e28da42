#pragma once

#include <juce_core/juce_core.h>

// Where the editor's file choosers open: the folder a file was last chosen from (in this run of
// the program), else the user's home folder; never the program's working folder, which a host
// sets to anything.
namespace chooserfolder
{
juce::File start();
// Remembers the folder of a chosen file (or a chosen folder).
void remember (const juce::File& chosen);
} // namespace chooserfolder
