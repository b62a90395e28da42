/*
 * Turns the sound's settings that are not parameters into a preset's extra elements, and back.
 * elements sanitises the settings first. It writes a SOUND element and EXPRESSION elements only
 * where they differ from a default-constructed SoundSettings. read starts from the defaults,
 * applies each matching element in file order and sanitises the result.
 */
#include "PresetSoundSettings.h"

#include "../engine/ParameterTable.h"
#include "PresetFile.h"

#include <cmath>

namespace presetsoundsettings
{
namespace
{
// A whole or decimal number written plainly, or NaN.
double numberIn (const juce::String& text)
{
    const auto t = text.trim();
    // Any other character, as in "12 voices", gives NaN, so the caller keeps its default.
    if (t.isEmpty() || ! t.containsOnly ("0123456789+-.eE"))
        return std::nan ("");
    return t.getDoubleValue();
}
} // namespace

std::vector<juce::XmlElement> elements (const SoundSettings& settings)
{
    const auto s = settings.sanitised();
    const SoundSettings defaults;
    std::vector<juce::XmlElement> out;
    // Both attributes are written when either one differs.
    if (s.voices != defaults.voices || s.bendRange != defaults.bendRange)
    {
        juce::XmlElement e (soundTag);
        e.setAttribute ("voices", s.voices);
        e.setAttribute ("bendRange", s.bendRange);
        out.push_back (std::move (e));
    }
    const auto& destinations = paramtable::lists::matrixDestinations();
    for (int k = 0; k < SoundSettings::numSources; ++k)
    {
        if (s.routes[k] == SoundSettings::Route {})
            continue;
        juce::XmlElement e (expressionTag);
        e.setAttribute ("source", SoundSettings::sourceNames()[k]);
        // The destination is written by its name in the matrix destination list; read also accepts
        // its index.
        e.setAttribute ("dst", destinations[s.routes[k].destination]);
        e.setAttribute ("amount", presetfile::formatValue (s.routes[k].amount));
        out.push_back (std::move (e));
    }
    return out;
}

SoundSettings read (const std::vector<juce::XmlElement>& extras)
{
    SoundSettings s;
    const auto& destinations = paramtable::lists::matrixDestinations();
    for (const auto& e : extras)
    {
        if (e.hasTagName (soundTag))
        {
            if (const double v = numberIn (e.getStringAttribute ("voices")); std::isfinite (v))
                s.voices = SoundSettings::voicesFor (v);
            if (const double b = numberIn (e.getStringAttribute ("bendRange")); std::isfinite (b))
                s.bendRange = (int) std::lround (juce::jlimit (0.0, (double) SoundSettings::maxBendRange, b));
        }
        else if (e.hasTagName (expressionTag))
        {
            // Source names match ignoring case, and an element with an unknown source is skipped.
            const int k = SoundSettings::sourceNames().indexOf (e.getStringAttribute ("source").trim(), true);
            if (k < 0)
                continue;
            const auto dstText = e.getStringAttribute ("dst").trim();
            int dst = destinations.indexOf (dstText, true);
            // A destination name, matched ignoring case, is tried first, then a whole index in
            // range: "3" gives 3. "3.5" or an unknown name leaves -1, which jmax turns into
            // destination 0.
            if (const double index = numberIn (dstText); dst < 0 && std::isfinite (index) && index == std::floor (index)
                                                         && index >= 0 && index < destinations.size())
                dst = (int) index;
            const double amount = numberIn (e.getStringAttribute ("amount"));
            // A missing or non-numeric amount becomes 0.
            s.routes[k] = { juce::jmax (0, dst), std::isfinite (amount) ? (float) amount : 0.0f };
        }
    }
    return s.sanitised();
}
} // namespace presetsoundsettings
