#pragma once

#include <juce_core/juce_core.h>

// The author a user last signed a preset with, kept beside their presets so the next save (from
// the editor's Save As or the renderer's --save-preset) offers it again.
namespace presetauthor
{
inline constexpr const char* fileName = "Author.txt";

// The remembered author, trimmed; empty when there is none (or the file is unreadable).
juce::String remembered (const juce::File& presetsFolder);

// Remembers an author for next time, written safely (see atomicwrite::replaceFile).
juce::Result remember (const juce::File& presetsFolder, const juce::String& author);
} // namespace presetauthor
