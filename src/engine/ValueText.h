#pragma once

#include "ParameterTable.h"

// Reads what a user types as a parameter's value: the text the knob shows ("1.20 kHz",
// "350 ms", "+7 st") and the usual shorthand ("2.5k", "2500 Hz", "-6 dB", "40 %", "1.5 s"),
// in the parameter's own units. A unit that does not belong to the parameter (decibels typed
// into a time) makes the text unreadable. The editor's value entry and the renderer's --set both
// read values here, so a value typed in one means the same in the other.
namespace valuetext
{
// The value the text asks for, in the parameter's own units and not limited to its range (so a
// caller can tell "too high" from "unreadable"); false when the text does not read as a value of
// this parameter (then `out` is untouched).
bool read (const juce::String& text, const paramtable::Spec& spec, double& out);

// read(), limited to the parameter's range: what the editor sets when a value is typed.
bool parse (const juce::String& text, const paramtable::Spec& spec, float& out);

// The unit values of this kind are typed and shown in ("Hz", "%", "dB", "ms", "st", "ct"); empty
// for a plain count or a parameter without one.
juce::String unitOf (paramtable::TextRule rule);
} // namespace valuetext
