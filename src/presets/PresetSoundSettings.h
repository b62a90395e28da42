#pragma once

#include <juce_core/juce_core.h>

#include "../engine/SoundSettings.h"

#include <vector>

// The sound's settings that are not parameters, inside a preset file after the PARAM elements:
//
//   <SOUND voices="16" bendRange="12"/>
//   <EXPRESSION source="Pressure" dst="Cutoff" amount="60"/>
//
// SOUND carries the voice count and the bend range, one EXPRESSION element each route that goes
// somewhere; only what differs from the defaults is written, so a sound that uses none of them
// writes the file it always wrote. A file without them plays with the defaults (8 voices, a bend
// of 2 semitones, nothing routed). Older versions of the synth skip the elements.
namespace presetsoundsettings
{
inline constexpr const char* soundTag = "SOUND";
inline constexpr const char* expressionTag = "EXPRESSION";

// The elements for these settings (none when they are all defaults).
std::vector<juce::XmlElement> elements (const SoundSettings&);

// The settings a preset's extra elements give: the defaults, changed by each SOUND and EXPRESSION
// element among them (a later one wins); an unusable value leaves its default.
SoundSettings read (const std::vector<juce::XmlElement>& extras);
} // namespace presetsoundsettings
