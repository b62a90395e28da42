#pragma once

#include <juce_core/juce_core.h>

// Suggestions for a mistyped name: the known names a few keystrokes away from it.
namespace render
{
// The number of single-character insertions, deletions, substitutions and swaps of neighbours
// that turn one text into the other, ignoring case.
int editDistance (const juce::String& a, const juce::String& b);

// Up to `count` of the candidates close enough to `typed` to be what was meant, closest first (in
// the candidates' order among equals). Close enough: two edits away, three for a typed name of
// nine characters or more.
juce::StringArray closestNames (const juce::String& typed, const juce::StringArray& candidates, int count = 3);

// "; did you mean a, b or c?" for the closest names, or nothing when none is close.
juce::String didYouMean (const juce::String& typed, const juce::StringArray& candidates);
} // namespace render
