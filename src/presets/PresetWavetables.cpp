/*
 * Builds WAVETABLE elements and reads them back. The text attributes are checked before the data
 * is decoded, and `out` is filled only when every check passes.
 */
#include "PresetWavetables.h"

#include "../engine/WavetableEncoding.h"

namespace presetwavetables
{
juce::XmlElement element (int osc, const juce::String& name, const juce::String& encoded, int frames)
{
    juce::XmlElement e (tag);
    // Only the low bit of osc counts: 0 writes "1" and 1 writes "2".
    e.setAttribute ("osc", (osc & 1) + 1);
    e.setAttribute ("name", name);
    e.setAttribute ("frames", frames);
    e.setAttribute ("data", encoded);
    return e;
}

juce::Result read (const juce::XmlElement& e, Table& out)
{
    if (! e.hasTagName (tag))
        return juce::Result::fail ("not a wavetable");
    const auto oscText = e.getStringAttribute ("osc").trim();
    // The value is compared as text after trimming, so "01" or "1.0" is refused.
    if (oscText != "1" && oscText != "2")
        return juce::Result::fail ("the wavetable names no oscillator (osc must be 1 or 2)");
    const auto framesText = e.getStringAttribute ("frames").trim();
    const int frames = framesText.getIntValue();
    // Only digits are accepted, so "+8" and "8.0" are refused.
    if (! framesText.containsOnly ("0123456789") || frames < 1 || frames > 256)
        return juce::Result::fail ("the wavetable's frame count is not 1 to 256");

    Table t;
    t.osc = oscText.getIntValue() - 1;
    t.name = e.getStringAttribute ("name");
    t.encoded = e.getStringAttribute ("data");
    // decode is given the frame count read from the frames attribute.
    if (const auto r = wavetableencoding::decode (t.encoded, t.frames, frames); r.failed())
        return juce::Result::fail ("the wavetable's data is damaged: " + r.getErrorMessage());
    out = std::move (t);
    return juce::Result::ok();
}
} // namespace presetwavetables
