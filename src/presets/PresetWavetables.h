#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// A user wavetable inside a preset file, after the PARAM elements, so that a preset sent to a
// friend plays on a machine that never had the audio file:
//
//   <WAVETABLE osc="1" name="Vowels" frames="64" data="..."/>
//
// `data` is the table's frames as imported, encoded as in a saved state (see wavetableencoding).
// Readers that do not know the element ignore it, so the file's format stays 1.
namespace presetwavetables
{
inline constexpr const char* tag = "WAVETABLE";

juce::XmlElement element (int osc, const juce::String& name, const juce::String& encoded, int frames);

struct Table
{
    int osc = 0;            // 0 or 1
    juce::String name;
    juce::String encoded;   // the data attribute, as read
    std::vector<float> frames;
};

// Reads one WAVETABLE element: osc 1 or 2, 1 to 256 frames whose count matches `frames`, every
// sample finite. Fails on anything else, saying why.
juce::Result read (const juce::XmlElement&, Table& out);
} // namespace presetwavetables
