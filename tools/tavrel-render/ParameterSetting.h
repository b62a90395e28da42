#pragma once

#include <juce_core/juce_core.h>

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

// Reads "ID=VALUE": a known parameter id and a value within its range, in its own units (a switch
// takes 0 or 1, a choice its index from 0 or its name). Fails with a message naming what is wrong.
juce::Result parseParameterSetting (const juce::String& text, ParameterSetting& out);
} // namespace render
