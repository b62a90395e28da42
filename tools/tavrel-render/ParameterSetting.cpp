#include "ParameterSetting.h"
#include "RenderText.h"

#include "engine/ParameterTable.h"
#include "engine/SoundSettings.h"

namespace render
{
juce::Result parseParameterSetting (const juce::String& text, ParameterSetting& out)
{
    const auto id = text.upToFirstOccurrenceOf ("=", false, false).trim();
    const auto valueText = text.fromFirstOccurrenceOf ("=", false, false).trim();
    if (! text.containsChar ('=') || id.isEmpty())
        return juce::Result::fail ("--set needs ID=VALUE, not \"" + text + "\"");
    // The sound's settings that are not parameters (voices, bend_range, the expression routes).
    if (SoundSettings::isSettingName (id))
    {
        float value = 0.0f;
        if (const auto r = SoundSettings::parseSetting (id, valueText, value); r.failed())
            return juce::Result::fail ("--set " + r.getErrorMessage());
        out = { id, value };
        return juce::Result::ok();
    }
    const auto* spec = paramtable::find (id);
    if (spec == nullptr)
        return juce::Result::fail ("--set: unknown parameter id \"" + id + "\"");

    const auto bad = [&] (const juce::String& expected)
    { return juce::Result::fail ("--set " + id + ": \"" + valueText + "\" is not " + expected); };

    double v = 0.0;
    switch (spec->kind)
    {
        case paramtable::Kind::Bool:
            if (valueText != "0" && valueText != "1")
                return bad ("0 or 1");
            v = valueText.getIntValue();
            break;
        case paramtable::Kind::Choice:
        {
            const auto choices = spec->choices.joinIntoString (", ");
            if (isIndex (valueText) && valueText.length() < 9 && valueText.getIntValue() < spec->choices.size())
                v = valueText.getIntValue();
            else if (const int named = spec->choices.indexOf (valueText, true); named >= 0)
                v = named;
            else
                return bad ("a choice: an index from 0 to " + juce::String (spec->choices.size() - 1) + " or one of " + choices);
            break;
        }
        case paramtable::Kind::Float:
            if (! parseNumber (valueText, v) || v < spec->start || v > spec->end)
                return bad ("a number from " + juce::String (spec->start) + " to " + juce::String (spec->end));
            break;
    }
    out = { spec->id, (float) v };
    return juce::Result::ok();
}
} // namespace render
