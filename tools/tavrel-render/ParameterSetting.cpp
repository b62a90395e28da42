/*
 * Turns --set texts into settings and lists the parameters. parseParameterSetting splits ID=VALUE
 * and sends the sound's own settings to SoundSettings. Every other id goes through the parameter
 * table, where the value is read according to the parameter's kind. settableIds supplies the names
 * offered when an id is unknown, and listParameters prints the table as aligned columns.
 */
#include "ParameterSetting.h"
#include "ClosestNames.h"
#include "RenderText.h"

#include "engine/ParameterTable.h"
#include "engine/SoundSettings.h"
#include "engine/ValueText.h"

#include <ostream>
#include <vector>

namespace render
{
namespace
{
// The range as the command line takes it, "20 to 20000 Hz".
juce::String rangeText (const paramtable::Spec& spec)
{
    // The unit comes from the spec's text, and a parameter without one gets no trailing space.
    const auto unit = valuetext::unitOf (spec.text);
    return juce::String (spec.start) + " to " + juce::String (spec.end) + (unit.isEmpty() ? "" : " " + unit);
}

juce::Result readFloat (const paramtable::Spec& spec, const juce::String& valueText, double& v)
{
    // A plain number first, read as --set always read it, so scripts keep their meaning.
    if (! parseNumber (valueText, v) && ! valuetext::read (valueText, spec, v))
        return juce::Result::fail ("--set " + spec.id + ": cannot read \"" + valueText + "\" as " + spec.name
                                   + " (" + rangeText (spec) + ")");
    // The range check applies to both ways of reading, so "25k" for a parameter ending at 20000
    // fails here, and the message names its range.
    if (v < spec.start || v > spec.end)
        return juce::Result::fail ("--set " + spec.id + ": \"" + valueText + "\" is out of range: " + spec.name
                                   + " goes from " + rangeText (spec));
    return juce::Result::ok();
}

// The sound settings' amounts are percentages: "40%" means 40 there as it does for a parameter.
juce::String withoutPercent (const juce::String& id, const juce::String& text)
{
    // Only ids ending in _amt lose a trailing percent sign. "40 %" becomes "40" for press_amt, and
    // every other id keeps its text unchanged.
    return id.endsWith ("_amt") && text.endsWithChar ('%') ? text.dropLastCharacters (1).trim() : text;
}
} // namespace

juce::StringArray settableIds()
{
    juce::StringArray ids;
    for (const auto& spec : paramtable::all())
        ids.add (spec.id);
    for (const auto* name : { "voices", "bend_range", "press_dst", "press_amt", "slide_dst", "slide_amt" })
    {
        // In debug builds this asserts that each name is still one SoundSettings accepts, keeping
        // the suggestion list in step with the settings path below.
        jassert (SoundSettings::isSettingName (name));
        ids.add (name);
    }
    return ids;
}

juce::Result parseParameterSetting (const juce::String& text, ParameterSetting& out)
{
    // Both halves are split at the first '=', so "f_cut=1=2" gives the id f_cut and the value text
    // "1=2".
    const auto id = text.upToFirstOccurrenceOf ("=", false, false).trim();
    const auto valueText = text.fromFirstOccurrenceOf ("=", false, false).trim();
    // Without an '=', the split above returns the whole text as the id, so the '=' itself has to
    // be checked here.
    if (! text.containsChar ('=') || id.isEmpty())
        return juce::Result::fail ("--set needs ID=VALUE, not \"" + text + "\"");
    // The sound's settings that are not parameters (voices, bend_range, the expression routes).
    if (SoundSettings::isSettingName (id))
    {
        float value = 0.0f;
        // Settings are looked up before the table, so an id that is a setting never reaches
        // paramtable::find. Only the _amt settings have a percent sign stripped first.
        if (const auto r = SoundSettings::parseSetting (id, withoutPercent (id, valueText), value); r.failed())
            return juce::Result::fail ("--set " + r.getErrorMessage());
        // The setting keeps the id as typed, since isSettingName accepted it.
        out = { id, value };
        return juce::Result::ok();
    }
    const auto* spec = paramtable::find (id);
    // Suggestions come from settableIds, so a mistyped setting name such as "voice" can have
    // "voices" offered back.
    if (spec == nullptr)
        return juce::Result::fail ("--set: unknown parameter id \"" + id + "\"" + didYouMean (id, settableIds())
                                   + " (--list-params shows them all)");

    const auto bad = [&] (const juce::String& expected)
    { return juce::Result::fail ("--set " + id + ": \"" + valueText + "\" is not " + expected); };

    double v = 0.0;
    switch (spec->kind)
    {
        case paramtable::Kind::Bool:
            // Only the exact digits "0" or "1", or off/on in any case, pass; "true", "yes" or "2"
            // get the message from bad.
            if (valueText == "0" || valueText.equalsIgnoreCase ("off"))
                v = 0;
            else if (valueText == "1" || valueText.equalsIgnoreCase ("on"))
                v = 1;
            else
                return bad ("0 or 1 (off or on)");
            break;
        case paramtable::Kind::Choice:
        {
            const auto choices = spec->choices.joinIntoString (", ");
            // The length check keeps getIntValue to eight digits, well inside an int. An index not
            // below the choice count falls through to the name lookup, which matches ignoring case
            // and takes the first match.
            if (isIndex (valueText) && valueText.length() < 9 && valueText.getIntValue() < spec->choices.size())
                v = valueText.getIntValue();
            else if (const int named = spec->choices.indexOf (valueText, true); named >= 0)
                v = named;
            else
                return bad ("a choice: an index from 0 to " + juce::String (spec->choices.size() - 1) + " or one of " + choices);
            break;
        }
        case paramtable::Kind::Float:
            if (const auto r = readFloat (*spec, valueText, v); r.failed())
                return r;
            break;
    }
    // The stored id is the table's own spelling, and the value is narrowed to float whatever the
    // kind.
    out = { spec->id, (float) v };
    return juce::Result::ok();
}

void listParameters (std::ostream& out)
{
    std::vector<juce::StringArray> rows { { "ID", "NAME", "RANGE", "DEFAULT", "UNIT" } };
    for (const auto& spec : paramtable::all())
    {
        // The default is printed as a number for every kind; a choice adds its name after it.
        const auto def = juce::String (spec.defaultValue);
        switch (spec.kind)
        {
            case paramtable::Kind::Float:
                rows.push_back ({ spec.id, spec.name, juce::String (spec.start) + ".." + juce::String (spec.end), def,
                                  valuetext::unitOf (spec.text) });
                break;
            case paramtable::Kind::Bool:
                rows.push_back ({ spec.id, spec.name, "0..1", def, "switch: 0 off, 1 on" });
                break;
            case paramtable::Kind::Choice:
                // The default value doubles as an index into the choice names.
                rows.push_back ({ spec.id, spec.name, "0.." + juce::String (spec.choices.size() - 1),
                                  def + " (" + spec.choices[(int) spec.defaultValue] + ")",
                                  "choice: " + spec.choices.joinIntoString (", ") });
                break;
        }
    }

    std::vector<int> widths (5, 0);
    // Only the first four columns are measured and padded; the unit column, often the longest,
    // runs on to the end of the line.
    for (const auto& row : rows)
        for (int c = 0; c < 4; ++c)
            widths[(size_t) c] = juce::jmax (widths[(size_t) c], row[c].length());
    for (const auto& row : rows)
    {
        juce::String line;
        // Two spaces beyond the widest cell separate each column from the next.
        for (int c = 0; c < 4; ++c)
            line << row[c].paddedRight (' ', widths[(size_t) c] + 2);
        // trimEnd removes the padding left over when the unit column is empty.
        out << (line + row[4]).trimEnd() << "\n";
    }
}
} // namespace render
