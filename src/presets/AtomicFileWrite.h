#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// Replaces a file so that it is never seen half-written: the content goes to a temporary file in
// the same folder, is flushed to the disk, and only then renamed over the target in one step. When
// anything fails (no permission, disk full, the producer gives up) the temporary file is removed,
// the target is left exactly as it was, and the result says why.
namespace atomicwrite
{
// Writes the content; returns false when it could not produce all of it.
using Producer = std::function<bool (juce::OutputStream&)>;

juce::Result replaceFile (const juce::File& target, const Producer& produce);

juce::Result replaceFile (const juce::File& target, const juce::String& utf8Text);
} // namespace atomicwrite
