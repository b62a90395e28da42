#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// A user preset as a file: readable, diffable UTF-8 XML with the extension ".tavrelpreset".
//
//   <?xml version="1.0" encoding="UTF-8"?>
//   <TavrelPreset format="1" name="Wide Saw Lead" category="EDM" author="..." comment="...">
//     <PARAM id="o1_pos" value="30"/>          one per parameter, in the parameter table's order,
//     ...                                      in the parameter's own units (as in a saved state)
//   </TavrelPreset>
//
// Reading is tolerant where a file is merely old or edited by hand, and strict where it is not a
// preset at all: a refused file changes nothing.
namespace presetfile
{
constexpr int currentFormat = 1;
constexpr juce::int64 maxFileBytes = 64 * 1024 * 1024;
inline constexpr const char* rootTag = "TavrelPreset";
inline constexpr const char* userCategory = "User";

struct Preset
{
    juce::String name, category { userCategory }, author, comment;
    // One per parameter, in the parameter table's order, always within each parameter's range.
    std::vector<float> values;
    // Elements after the PARAMs that belong to the sound (say, its own wavetables), in file order.
    // The reader keeps such elements up to a few thousand (and a few MB of their text; the rest are
    // skipped with a note in the log), the writer writes them back after the PARAMs; whoever
    // understands one applies it, anything else is ignored.
    std::vector<juce::XmlElement> extras;
};

// The nine factory categories, then "User": the only categories a file may carry.
const juce::StringArray& categories();

// Every parameter at its default, category "User".
Preset defaultSound();

// The file's text.
juce::String toXmlText (const Preset&);

// Reads a preset from bytes. `sourceName` names the file in every message. A parameter the file
// lacks, or whose value is not a finite number, takes its default; an out-of-range value is
// clamped; unknown ids are ignored. Refuses (leaving `out` untouched) anything over 64 MB, not
// UTF-8, not XML (as safexml reads it), truncated, with another root, or with a newer format,
// saying which. Takes time linear in the size.
juce::Result parse (const void* data, size_t size, const juce::String& sourceName, Preset& out);

// parse() on a file's contents (the file is checked for size before it is read).
juce::Result readFile (const juce::File& file, Preset& out);

// Writes the file without ever leaving a half-written one: see atomicwrite::replaceFile.
juce::Result writeFile (const juce::File& file, const Preset&);

// Shortest decimal text that reads back as exactly this float.
juce::String formatValue (float v);
} // namespace presetfile

namespace presetfile
{
// Only the root element's attributes (name, category, author, comment; no values), for listing a
// folder quickly. Fails on anything that is not one of our files; a file that passes here can still
// be refused by readFile when it is loaded.
juce::Result readHeader (const juce::File& file, Preset& out);
} // namespace presetfile
