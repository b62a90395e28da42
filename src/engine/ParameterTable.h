#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

// The synthesiser's 77 parameters, declared once as data. The layout, the processor's
// pointers, the presets and the tests all derive from this table.
namespace paramtable
{
enum class Kind { Float, Choice, Bool };

enum class TextRule { None, Percent, SignedPercent, Decibel, Time, Semitones, Cents, Hertz, Frequency, Count };

struct Spec
{
    juce::String id;
    juce::String name;
    Kind kind;
    float start = 0.0f, end = 1.0f, interval = 0.0f;
    float skewCentre = 0.0f;   // 0 means linear; otherwise the value at the middle of the travel
    float defaultValue = 0.0f; // in the parameter's own units (a choice's index, 0/1 for a switch)
    TextRule text = TextRule::None;
    juce::StringArray choices;
};

// All 77 parameters in host order.
const std::vector<Spec>& all();

// The table entry of one parameter ID, or nullptr.
const Spec* find (const juce::String& id);

// The skew factor that puts `centre` at the middle of [start, end], in single precision.
float skewForCentre (float start, float end, float centre);

juce::NormalisableRange<float> rangeOf (const Spec&);

// The text a value-to-text rule shows for a raw value.
juce::String textFor (TextRule rule, float v);

// A value as a whole number, rounded to the nearest with halves away from zero: the one rounding
// of every read-out that shows a parameter without decimals, so that two of them never disagree.
juce::String rounded (float v);

namespace lists
{
const juce::StringArray& tables();
const juce::StringArray& warpModes();
const juce::StringArray& filterTypes();
const juce::StringArray& lfoShapes();
const juce::StringArray& lfoDivisions();
const juce::StringArray& matrixSources();
const juce::StringArray& matrixDestinations();
const juce::StringArray& delayTimes();
} // namespace lists
} // namespace paramtable
