/*
 * Builds the parameter table once and serves it read-only. `build` lists every spec in host order,
 * `all` keeps the result in a function-local static, and `find` searches it by ID. `rangeOf` turns
 * a spec into a `NormalisableRange`, using `skewForCentre` when the spec names a centre, and
 * `textFor` formats a raw value by the spec's text rule. The `lists` functions each return a
 * static `StringArray`, and `choice` specs copy those items.
 */
#include "ParameterTable.h"

#include "../dsp/EqMath.h"

#include <cmath>

namespace paramtable
{
namespace lists
{
const juce::StringArray& tables()
{
    // A choice parameter's value is an index into its list, so the order here decides which entry
    // a stored index names (index 3 is "Growl", Osc 2's default).
    static const juce::StringArray l { "Analog", "Harmonics", "PWM", "Growl", "Vowel", "Digital",
                                       "Sync", "Fold", "EPiano", "Organ", "Strings", "Glass" };
    return l;
}
const juce::StringArray& warpModes()
{
    static const juce::StringArray l { "Off", "Sync", "Bend", "Mirror", "Formant" };
    return l;
}
const juce::StringArray& filterTypes()
{
    static const juce::StringArray l { "LP 12", "LP 24", "BP 12", "BP 24", "HP 12", "HP 24" };
    return l;
}
const juce::StringArray& lfoShapes()
{
    static const juce::StringArray l { "Sine", "Triangle", "Saw", "Square", "S&H" };
    return l;
}
const juce::StringArray& lfoDivisions()
{
    static const juce::StringArray l { "1/1", "1/2", "1/4", "1/8", "1/16", "1/32", "1/4T", "1/8T", "1/16T" };
    return l;
}
const juce::StringArray& matrixSources()
{
    static const juce::StringArray l { "Off", "Mod Env", "LFO 1", "LFO 2", "Velocity", "Mod Wheel", "Keytrack", "Random" };
    return l;
}
const juce::StringArray& matrixDestinations()
{
    static const juce::StringArray l { "Off", "O1 Pos", "O2 Pos", "O1 Pitch", "O2 Pitch", "Cutoff", "Reso",
                                       "O1 Level", "O2 Level", "Pan", "O1 Warp", "O2 Warp", "LFO1 Rate" };
    return l;
}
const juce::StringArray& delayTimes()
{
    static const juce::StringArray l { "1/16", "1/8", "1/8T", "1/8.", "1/4", "1/4T", "1/2" };
    return l;
}
} // namespace lists

namespace
{
using T = TextRule;

// The arguments fill `Spec` in field order: `step` becomes `interval`, `centre` becomes
// `skewCentre` (0 for linear), and `def` is in the parameter's own units.
Spec flt (juce::String id, juce::String name, float start, float end, float step, float centre, float def, TextRule text)
{
    return { std::move (id), std::move (name), Kind::Float, start, end, step, centre, def, text, {} };
}

// The range is 0..size-1 in steps of 1, linear, with the default given as an index; the six filter
// types give 0..5.
Spec choice (juce::String id, juce::String name, const juce::StringArray& items, int def)
{
    return { std::move (id), std::move (name), Kind::Choice, 0.0f, (float) (items.size() - 1), 1.0f, 0.0f, (float) def, T::None, items };
}

// A switch is a 0..1 range stepped by 1, so it only ever holds 0 or 1.
Spec toggle (juce::String id, juce::String name, bool def)
{
    return { std::move (id), std::move (name), Kind::Bool, 0.0f, 1.0f, 1.0f, 0.0f, def ? 1.0f : 0.0f, T::None, {} };
}

// The push order is the host order that `all` promises. Counting 16 oscillator, 12 voice and
// filter, 8 envelope, 8 LFO, 18 matrix, 4 direct-modulation and 11 global entries gives 77, the
// number the assertion checks.
std::vector<Spec> build()
{
    std::vector<Spec> s;

    for (int n = 1; n <= 2; ++n)
    {
        const juce::String p = "o" + juce::String (n) + "_", name = "Osc " + juce::String (n) + " ";
        s.push_back (toggle (p + "on", name + "On", true));
        s.push_back (choice (p + "table", name + "Table", lists::tables(), n == 1 ? 0 : 3));
        s.push_back (flt (p + "pos", name + "Position", 0, 100, 0.1f, 0, n == 1 ? 66.0f : 30.0f, T::Percent));
        s.push_back (flt (p + "semi", name + "Semitones", -24, 24, 1, 0, 0, T::Semitones));
        s.push_back (flt (p + "fine", name + "Fine", -100, 100, 1, 0, 0, T::Cents));
        s.push_back (flt (p + "level", name + "Level", 0, 100, 0.1f, 0, n == 1 ? 80.0f : 0.0f, T::Percent));
        s.push_back (choice (p + "warpm", name + "Warp Mode", lists::warpModes(), 0));
        s.push_back (flt (p + "warp", name + "Warp", 0, 100, 0.1f, 0, 0, T::Percent));
    }

    s.push_back (flt ("sub", "Sub Level", 0, 100, 0.1f, 0, 0, T::Percent));
    s.push_back (flt ("noise", "Noise Level", 0, 100, 0.1f, 0, 0, T::Percent));
    s.push_back (flt ("vel_amp", "Velocity to Amp", 0, 100, 1, 0, 75, T::Percent));
    s.push_back (flt ("vel_cut", "Velocity to Cutoff", 0, 100, 1, 0, 0, T::Percent));
    s.push_back (flt ("uni_n", "Unison Voices", 1, 7, 1, 0, 1, T::Count));
    s.push_back (flt ("uni_det", "Unison Detune", 0, 100, 0.1f, 0, 18, T::Cents));
    s.push_back (flt ("uni_w", "Unison Width", 0, 100, 0.1f, 0, 60, T::Percent));
    s.push_back (choice ("f_type", "Filter Type", lists::filterTypes(), 1));
    s.push_back (flt ("f_cut", "Filter Cutoff", 20, 20000, 0.01f, 900, 20000, T::Frequency));
    s.push_back (flt ("f_res", "Filter Resonance", 0, 100, 0.1f, 0, 10, T::Percent));
    s.push_back (flt ("f_drive", "Filter Drive", 0, 100, 0.1f, 0, 0, T::Percent));
    s.push_back (flt ("f_key", "Filter Keytrack", 0, 100, 0.1f, 0, 0, T::Percent));

    struct Env { const char* prefix; const char* label; float atk, dec, sus, rel; };
    // The prefixes give IDs such as `a_atk` and `m_rel`; times are in ms, and sustain is a
    // percent.
    for (const auto& e : { Env { "a", "Amp", 3, 200, 80, 120 }, Env { "m", "Mod", 1, 350, 0, 200 } })
    {
        const juce::String p = e.prefix, name = juce::String (e.label) + " ";
        s.push_back (flt (p + "_atk", name + "Attack", 0.5f, 5000, 0.1f, 600, e.atk, T::Time));
        s.push_back (flt (p + "_dec", name + "Decay", 0.5f, 5000, 0.1f, 600, e.dec, T::Time));
        s.push_back (flt (p + "_sus", name + "Sustain", 0, 100, 0.1f, 0, e.sus, T::Percent));
        s.push_back (flt (p + "_rel", name + "Release", 0.5f, 8000, 0.1f, 960, e.rel, T::Time));
    }

    struct Lfo { const char* prefix; const char* label; float centre, rate; int div; };
    // LFO 1 uses the prefix "lfo_" and LFO 2 uses "lfo2_". The division defaults are indexes: 3 is
    // "1/8" and 0 is "1/1".
    for (const auto& l : { Lfo { "lfo_", "LFO ", 2, 2, 3 }, Lfo { "lfo2_", "LFO2 ", 1, 0.5f, 0 } })
    {
        const juce::String p = l.prefix, name = l.label;
        s.push_back (flt (p + "rate", name + "Rate", 0.02f, 30, 0.01f, l.centre, l.rate, T::Hertz));
        s.push_back (choice (p + "shape", name + "Shape", lists::lfoShapes(), 0));
        s.push_back (toggle (p + "sync", name + "Sync", false));
        s.push_back (choice (p + "div", name + "Division", lists::lfoDivisions(), l.div));
    }

    // IDs count from `mm0_` while names count from "Matrix 1".
    for (int k = 0; k < 6; ++k)
    {
        const juce::String p = "mm" + juce::String (k) + "_", name = "Matrix " + juce::String (k + 1) + " ";
        s.push_back (choice (p + "src", name + "Source", lists::matrixSources(), 0));
        s.push_back (choice (p + "dst", name + "Destination", lists::matrixDestinations(), 0));
        s.push_back (flt (p + "amt", name + "Amount", -100, 100, 1, 0, 0, T::SignedPercent));
    }

    for (const auto& [id, name] : { std::pair { "md_ep", "Env > Position" }, std::pair { "md_ec", "Env > Cutoff" },
                                    std::pair { "md_lp", "LFO > Position" }, std::pair { "md_lc", "LFO > Cutoff" } })
        s.push_back (flt (id, name, -100, 100, 1, 0, 0, T::SignedPercent));

    s.push_back (flt ("glide", "Glide", 0, 500, 1, 80, 0, T::Time));
    s.push_back (toggle ("mono", "Mono", false));
    s.push_back (flt ("grit", "Grit", 0, 100, 0.1f, 0, 0, T::Percent));
    // The 0 passed as centre means linear, not a centre at 0 dB, because `rangeOf` reads a zero
    // `skewCentre` as no skew.
    s.push_back (flt ("gain", "Gain", -24, 12, 0.01f, 0, -6, T::Decibel));
    s.push_back (flt ("cho", "Chorus", 0, 100, 0.1f, 0, 0, T::Percent));
    s.push_back (flt ("width", "Stereo Width", 0, 100, 0.1f, 0, 0, T::Percent));
    s.push_back (choice ("dly_div", "Delay Time", lists::delayTimes(), 4));
    s.push_back (flt ("dly_fb", "Delay Feedback", 0, 90, 0.1f, 0, 35, T::Percent));
    s.push_back (flt ("dly_mix", "Delay Mix", 0, 100, 0.1f, 0, 0, T::Percent));
    s.push_back (flt ("rev_size", "Reverb Size", 0, 100, 0.1f, 0, 45, T::Percent));
    s.push_back (flt ("rev_mix", "Reverb Mix", 0, 100, 0.1f, 0, 0, T::Percent));

    jassert (s.size() == 77);
    return s;
}

// Rounds like `rounded` and adds "+" only above zero. For example, 3.6 gives "+4", -0.4 gives "0"
// and -7 gives "-7".
juce::String withSign (float v)
{
    const auto r = (long long) std::round ((double) v);
    return (r > 0 ? "+" : "") + juce::String (r);
}
} // namespace

// `std::round` sends halves away from zero, so 2.5 gives "3" and -2.5 gives "-3".
juce::String rounded (float v) { return juce::String ((long long) std::round ((double) v)); }

const std::vector<Spec>& all()
{
    // The table is built on the first call, and every later call returns the same vector, so
    // pointers into it stay valid.
    static const std::vector<Spec> specs = build();
    return specs;
}

// A linear search over the 77 entries; the pointer returned points into the static table from
// `all`.
const Spec* find (const juce::String& id)
{
    for (const auto& s : all())
        if (s.id == id)
            return &s;
    return nullptr;
}

// `NormalisableRange` maps a proportion p to p^(1/skew) of the travel, so solving 0.5^(1/skew) =
// (centre-start)/(end-start) gives this. It needs start < centre < end. For Filter Cutoff
// (20..20000, centre 900) this is log 0.5 / log(880/19980) ≈ 0.22.
float skewForCentre (float start, float end, float centre)
{
    return std::log (0.5f) / std::log ((centre - start) / (end - start));
}

juce::NormalisableRange<float> rangeOf (const Spec& s)
{
    // A zero `skewCentre` means no centre was given, and a skew of 1 keeps the range linear.
    const float skew = s.skewCentre != 0.0f ? skewForCentre (s.start, s.end, s.skewCentre) : 1.0f;
    return { s.start, s.end, s.interval, skew };
}

juce::String textFor (TextRule rule, float v)
{
    switch (rule)
    {
        case T::Percent:       return rounded (v) + " %";
        case T::SignedPercent: return withSign (v) + " %";
        case T::Decibel:
            // Values that show as zero at one decimal, such as -0.03, read "0.0 dB" with no sign.
            // Others carry their sign, as in "+1.5 dB" or "-6.0 dB".
            if (std::abs (v) < 0.05f)
                return "0.0 dB";
            return (v >= 0.0f ? "+" : "") + juce::String (v, 1) + " dB";
        // Below 1000 the value is whole milliseconds; from 1000 up it is seconds with two
        // decimals, so 1500 shows as "1.50 s".
        case T::Time:          return v < 1000.0f ? rounded (v) + " ms" : juce::String (v / 1000.0f, 2) + " s";
        case T::Semitones:     return withSign (v) + " st";
        case T::Cents:         return withSign (v) + " ct";
        case T::Hertz:         return juce::String (v, 2) + " Hz";
        case T::Frequency:     return eqmath::freqToText (v);
        case T::Count:         return rounded (v);
        // `None` breaks out to the plain number below, and choice and switch specs use that rule.
        case T::None:          break;
    }
    return juce::String (v);
}
} // namespace paramtable
