#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// The framework's XML reader, handed only text it is safe with. Every XML file the synth reads
// (presets, the MIDI learn and editor defaults) comes from outside and may be damaged or hostile,
// and JUCE 7.0.5's reader has three traps: a processing instruction ("<?...?>") inside an element
// followed by text makes it loop for ever, and a document type declaration brings entities that
// expand; and it reads past the end of the text after a numeric character reference cut short
// ("&#x" at the very end). None of these ever appears in a file the synth writes, so such text
// is refused before parsing: every '&' must start one of the five named references or a numeric
// one naming a real character.
namespace safexml
{
// Why the text must not reach the reader; empty when it may.
juce::String whyRefused (const juce::String& text);

// The document's root element, or null (with `error` set when given) for refused or invalid text.
std::unique_ptr<juce::XmlElement> parse (const juce::String& text, juce::String* error = nullptr);
} // namespace safexml
