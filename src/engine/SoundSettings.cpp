/*
 * Converts the sound settings between the struct, snapshot properties and named text settings.
 * fromState reads each property through numberOf, keeps only finite numbers, and passes the result
 * through sanitised. writeTo also sanitises and writes only non-default values, so settings
 * written and read back compare equal. parseSetting checks the text for one name and set applies
 * the value, matching names through the shared dstNames and amtNames tables. The identifier and
 * name tables are indexed by Source, pressure first and then slide.
 */
#include "SoundSettings.h"

#include "ParameterTable.h"

#include <cmath>

namespace
{
const juce::Identifier voicesId ("voices"), bendRangeId ("bendRange");
const juce::Identifier routeDstIds[SoundSettings::numSources] { "pressureDst", "slideDst" };
const juce::Identifier routeAmtIds[SoundSettings::numSources] { "pressureAmount", "slideAmount" };
const char* const dstNames[SoundSettings::numSources] { "press_dst", "slide_dst" };
const char* const amtNames[SoundSettings::numSources] { "press_amt", "slide_amt" };

// The size is read from the matrix's destination list on each call, and that list bounds valid
// destinations wherever settings are sanitised.
int numDestinations() { return paramtable::lists::matrixDestinations().size(); }

// A finite number from a property, or NaN.
double numberOf (const juce::var& v)
{
    // Numbers are taken as they are. Strings are read only when made entirely of digits, signs,
    // points and exponent letters, so "12" reads as 12, while "twelve" or an empty string gives
    // NaN, which callers treat as absent.
    if (v.isInt() || v.isInt64() || v.isDouble())
        return (double) v;
    if (v.isString())
    {
        const auto text = v.toString().trim();
        if (text.isNotEmpty() && text.containsOnly ("0123456789+-.eE"))
            return text.getDoubleValue();
    }
    return std::nan ("");
}
} // namespace

const juce::StringArray& SoundSettings::sourceNames()
{
    static const juce::StringArray names { "Pressure", "Slide" };
    return names;
}

int SoundSettings::voicesFor (double wish) noexcept
{
    if (! std::isfinite (wish))
        return defaultVoices;
    // voiceChoices rises, so the last choice not above the wish wins: 20 gives 16, 5 gives 8 (the
    // first choice), and 100 gives 32.
    int chosen = voiceChoices[0];
    for (int choice : voiceChoices)
        if (wish >= (double) choice)
            chosen = choice;
    return chosen;
}

SoundSettings SoundSettings::sanitised() const noexcept
{
    SoundSettings s;
    s.voices = voicesFor ((double) voices);
    s.bendRange = juce::jlimit (0, maxBendRange, bendRange);
    for (int k = 0; k < numSources; ++k)
    {
        const auto& r = routes[k];
        // 0 is Off, so a negative or out-of-list destination becomes Off rather than being clamped
        // to a real destination.
        s.routes[k].destination = r.destination > 0 && r.destination < numDestinations() ? r.destination : 0;
        s.routes[k].amount = std::isfinite (r.amount) ? juce::jlimit (-100.0f, 100.0f, r.amount) : 0.0f;
    }
    return s;
}

SoundSettings SoundSettings::fromState (const juce::ValueTree& snapshot)
{
    SoundSettings s;
    if (const double v = numberOf (snapshot.getProperty (voicesId)); std::isfinite (v))
        s.voices = voicesFor (v);
    if (const double b = numberOf (snapshot.getProperty (bendRangeId)); std::isfinite (b))
        s.bendRange = (int) std::lround (juce::jlimit (0.0, (double) maxBendRange, b));
    for (int k = 0; k < numSources; ++k)
    {
        const double dst = numberOf (snapshot.getProperty (routeDstIds[k]));
        const double amount = numberOf (snapshot.getProperty (routeAmtIds[k]));
        // A fractional destination is ignored and keeps its default. A whole one is clamped to
        // -1..1000 before the int cast so the cast cannot overflow, and sanitised then turns
        // anything outside the list into Off.
        if (std::isfinite (dst) && dst == std::floor (dst))
            s.routes[k].destination = (int) juce::jlimit (-1.0, 1000.0, dst);
        if (std::isfinite (amount))
            s.routes[k].amount = (float) amount;
    }
    return s.sanitised();
}

void SoundSettings::writeTo (juce::ValueTree& snapshot) const
{
    // Writing sanitised values means a later fromState reads back exactly what is written here.
    const auto s = sanitised();
    const SoundSettings defaults;
    auto put = [&snapshot] (const juce::Identifier& id, bool isDefault, const juce::var& value)
    {
        // A default value is removed rather than written, so snapshots with default settings match
        // those that never had these properties.
        if (isDefault)
            snapshot.removeProperty (id, nullptr);
        else
            snapshot.setProperty (id, value, nullptr);
    };
    put (voicesId, s.voices == defaults.voices, s.voices);
    put (bendRangeId, s.bendRange == defaults.bendRange, s.bendRange);
    for (int k = 0; k < numSources; ++k)
    {
        put (routeDstIds[k], s.routes[k].destination == 0, s.routes[k].destination);
        put (routeAmtIds[k], s.routes[k].amount == 0.0f, s.routes[k].amount);
    }
}

bool SoundSettings::isSettingProperty (const juce::Identifier& id)
{
    return id == voicesId || id == bendRangeId || id == routeDstIds[0] || id == routeDstIds[1]
           || id == routeAmtIds[0] || id == routeAmtIds[1];
}

bool SoundSettings::isSettingName (const juce::String& name)
{
    return name == "voices" || name == "bend_range" || name == dstNames[0] || name == dstNames[1]
           || name == amtNames[0] || name == amtNames[1];
}

juce::Result SoundSettings::parseSetting (const juce::String& name, const juce::String& text, float& value)
{
    const auto t = text.trim();
    const double number = numberOf (t);
    const auto bad = [&] (const juce::String& expected)
    { return juce::Result::fail (name + ": \"" + text + "\" is not " + expected); };

    if (name == "voices")
    {
        // Only an exact match is accepted here, unlike voicesFor: "20" is refused rather than
        // rounded down to 16.
        for (int choice : voiceChoices)
            if (std::isfinite (number) && number == choice)
            {
                value = (float) choice;
                return juce::Result::ok();
            }
        return bad ("a voice count: 8, 12, 16, 24 or 32");
    }
    if (name == "bend_range")
    {
        if (! std::isfinite (number) || number != std::floor (number) || number < 0 || number > maxBendRange)
            return bad ("a whole number of semitones from 0 to 48");
        value = (float) number;
        return juce::Result::ok();
    }
    if (name == dstNames[0] || name == dstNames[1])
    {
        const auto& list = paramtable::lists::matrixDestinations();
        // An index is tried first, then a name from the list, matched ignoring case because of the
        // true argument.
        if (std::isfinite (number) && number == std::floor (number) && number >= 0 && number < list.size())
            value = (float) number;
        else if (const int named = list.indexOf (t, true); named >= 0)
            value = (float) named;
        else
            return bad ("a destination: an index from 0 to " + juce::String (list.size() - 1) + " or one of "
                        + list.joinIntoString (", "));
        return juce::Result::ok();
    }
    if (name == amtNames[0] || name == amtNames[1])
    {
        // An amount out of range is refused here, whereas sanitised would clamp it.
        if (! std::isfinite (number) || number < -100.0 || number > 100.0)
            return bad ("an amount in percent from -100 to 100");
        value = (float) number;
        return juce::Result::ok();
    }
    return juce::Result::fail ("unknown setting \"" + name + "\"");
}

void SoundSettings::set (const juce::String& name, float value)
{
    // Unknown names change nothing. Voices and the bend range are brought into range here, while
    // route values are stored as given; writeTo and sanitised limit them later.
    if (name == "voices")
        voices = voicesFor (value);
    else if (name == "bend_range")
        bendRange = juce::jlimit (0, maxBendRange, (int) std::lround (value));
    for (int k = 0; k < numSources; ++k)
    {
        if (name == dstNames[k])
            routes[k].destination = (int) value;
        else if (name == amtNames[k])
            routes[k].amount = value;
    }
}
