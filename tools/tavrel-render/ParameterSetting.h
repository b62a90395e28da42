#pragma once

#include <juce_core/juce_core.h>

#include <iosfwd>

// --set: a parameter or one of the sound's settings, read from the command line.
namespace render
{
// One --set: a parameter and its value in its own units, or one of the sound's settings that are
// not parameters (see SoundSettings::isSettingName) and its value.
struct ParameterSetting
{
    juce::String id;
    float value = 0.0f;
};

// Reads "ID=VALUE": a known parameter id and a value within its range. A number is read as it
// always was, in the parameter's own units; otherwise the value is read as the editor's value
// entry reads typed text ("2.5k", "-6dB", "40%", "1.5 s": see valuetext). A switch takes 0 or 1
// (or off / on), a choice its index from 0 or its name. Fails with a message naming what is
// wrong: the parameter's range and unit for a value it cannot take, the closest ids for an
// unknown one.
juce::Result parseParameterSetting (const juce::String& text, ParameterSetting& out);

// Every id --set takes: the parameters in table order, then the sound's settings.
juce::StringArray settableIds();

// One line per parameter, in table order, in aligned columns under a heading: id, name, range,
// default and unit (a choice lists its names, a switch says so).
void listParameters (std::ostream& out);
} // namespace render
