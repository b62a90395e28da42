/*
 * Holds the 77 parameters the host must see, written out by hand, and compares them one by one
 * with a fresh processor's parameters. The comparison covers order, id, name, version hint, range,
 * step, default and the raw value at the middle of the travel. Further tests check the choice
 * lists, which parameters are switches, and the display text at chosen raw values. `param` and
 * `textAt` look parameters up through `apvts` and turn a raw value into host text.
 */
#include <gtest/gtest.h>

#include "dsp/EqMath.h"
#include "engine/PluginProcessor.h"

#include <cmath>

namespace
{
// The parameter set as the host sees it, written out independently of the code that builds it:
// id, display name, start, end, step, default (raw units), value at the middle of the travel.
// Choices and switches use start 0, end count-1, step 1.
struct Expected
{
    std::string id;
    std::string name;
    // `mid` is the raw value at normalised 0.5, which pins any skew. For example, the cutoff's
    // 20..20000 reaching only 900 at the centre shows a skewed range, while a linear one would
    // give 10010.
    float start, end, step, def, mid;
};

// Builds the list in host order: the two oscillator blocks, the shared block, six matrix slots,
// then the tail. The processor's list is compared by index, so any reordering fails the test.
std::vector<Expected> expectedSet()
{
    std::vector<Expected> e;
    for (int n = 1; n <= 2; ++n)
    {
        // For n = 1 these give "o1_on" and "Osc 1 On".
        auto id = [n] (const char* s) { return "o" + std::to_string (n) + "_" + s; };
        auto nm = [n] (const char* s) { return "Osc " + std::to_string (n) + " " + s; };
        e.push_back ({ id ("on"), nm ("On"), 0, 1, 1, 1, 0.5f });
        // Twelve tables give an end of 11, and a linear range centres at 5.5. The second
        // oscillator defaults to a different table and level than the first.
        e.push_back ({ id ("table"), nm ("Table"), 0, 11, 1, n == 1 ? 0.0f : 3.0f, 5.5f });
        e.push_back ({ id ("pos"), nm ("Position"), 0, 100, 0.1f, n == 1 ? 66.0f : 30.0f, 50 });
        e.push_back ({ id ("semi"), nm ("Semitones"), -24, 24, 1, 0, 0 });
        e.push_back ({ id ("fine"), nm ("Fine"), -100, 100, 1, 0, 0 });
        e.push_back ({ id ("level"), nm ("Level"), 0, 100, 0.1f, n == 1 ? 80.0f : 0.0f, 50 });
        e.push_back ({ id ("warpm"), nm ("Warp Mode"), 0, 4, 1, 0, 2 });
        e.push_back ({ id ("warp"), nm ("Warp"), 0, 100, 0.1f, 0, 50 });
    }
    const std::vector<Expected> rest = {
        { "sub", "Sub Level", 0, 100, 0.1f, 0, 50 },
        { "noise", "Noise Level", 0, 100, 0.1f, 0, 50 },
        { "vel_amp", "Velocity to Amp", 0, 100, 1, 75, 50 },
        { "vel_cut", "Velocity to Cutoff", 0, 100, 1, 0, 50 },
        { "uni_n", "Unison Voices", 1, 7, 1, 1, 4 },
        { "uni_det", "Unison Detune", 0, 100, 0.1f, 18, 50 },
        { "uni_w", "Unison Width", 0, 100, 0.1f, 60, 50 },
        { "f_type", "Filter Type", 0, 5, 1, 1, 2.5f },
        { "f_cut", "Filter Cutoff", 20, 20000, 0.01f, 20000, 900 },
        { "f_res", "Filter Resonance", 0, 100, 0.1f, 10, 50 },
        { "f_drive", "Filter Drive", 0, 100, 0.1f, 0, 50 },
        { "f_key", "Filter Keytrack", 0, 100, 0.1f, 0, 50 },
        { "a_atk", "Amp Attack", 0.5f, 5000, 0.1f, 3, 600 },
        { "a_dec", "Amp Decay", 0.5f, 5000, 0.1f, 200, 600 },
        { "a_sus", "Amp Sustain", 0, 100, 0.1f, 80, 50 },
        { "a_rel", "Amp Release", 0.5f, 8000, 0.1f, 120, 960 },
        { "m_atk", "Mod Attack", 0.5f, 5000, 0.1f, 1, 600 },
        { "m_dec", "Mod Decay", 0.5f, 5000, 0.1f, 350, 600 },
        { "m_sus", "Mod Sustain", 0, 100, 0.1f, 0, 50 },
        { "m_rel", "Mod Release", 0.5f, 8000, 0.1f, 200, 960 },
        { "lfo_rate", "LFO Rate", 0.02f, 30, 0.01f, 2, 2 },
        { "lfo_shape", "LFO Shape", 0, 4, 1, 0, 2 },
        { "lfo_sync", "LFO Sync", 0, 1, 1, 0, 0.5f },
        { "lfo_div", "LFO Division", 0, 8, 1, 3, 4 },
        { "lfo2_rate", "LFO2 Rate", 0.02f, 30, 0.01f, 0.5f, 1 },
        { "lfo2_shape", "LFO2 Shape", 0, 4, 1, 0, 2 },
        { "lfo2_sync", "LFO2 Sync", 0, 1, 1, 0, 0.5f },
        { "lfo2_div", "LFO2 Division", 0, 8, 1, 0, 4 },
    };
    e.insert (e.end(), rest.begin(), rest.end());
    // Matrix ids count from mm0, but display names count from "Matrix 1".
    for (int k = 0; k < 6; ++k)
    {
        auto id = [k] (const char* s) { return "mm" + std::to_string (k) + "_" + s; };
        auto nm = [k] (const char* s) { return "Matrix " + std::to_string (k + 1) + " " + s; };
        e.push_back ({ id ("src"), nm ("Source"), 0, 7, 1, 0, 3.5f });
        e.push_back ({ id ("dst"), nm ("Destination"), 0, 12, 1, 0, 6 });
        e.push_back ({ id ("amt"), nm ("Amount"), -100, 100, 1, 0, 0 });
    }
    const std::vector<Expected> tail = {
        { "md_ep", "Env > Position", -100, 100, 1, 0, 0 },
        { "md_ec", "Env > Cutoff", -100, 100, 1, 0, 0 },
        { "md_lp", "LFO > Position", -100, 100, 1, 0, 0 },
        { "md_lc", "LFO > Cutoff", -100, 100, 1, 0, 0 },
        { "glide", "Glide", 0, 500, 1, 0, 80 },
        { "mono", "Mono", 0, 1, 1, 0, 0.5f },
        { "grit", "Grit", 0, 100, 0.1f, 0, 50 },
        { "gain", "Gain", -24, 12, 0.01f, -6, -6 },
        { "cho", "Chorus", 0, 100, 0.1f, 0, 50 },
        { "width", "Stereo Width", 0, 100, 0.1f, 0, 50 },
        { "dly_div", "Delay Time", 0, 6, 1, 4, 3 },
        { "dly_fb", "Delay Feedback", 0, 90, 0.1f, 35, 45 },
        { "dly_mix", "Delay Mix", 0, 100, 0.1f, 0, 50 },
        { "rev_size", "Reverb Size", 0, 100, 0.1f, 45, 50 },
        { "rev_mix", "Reverb Mix", 0, 100, 0.1f, 0, 50 },
    };
    e.insert (e.end(), tail.begin(), tail.end());
    return e;
}

// Throws instead of returning null, so an id missing from the processor fails the test with the
// id's name rather than dereferencing null.
juce::RangedAudioParameter& param (TavrelSynthProcessor& p, const char* id)
{
    auto* r = p.apvts.getParameter (id);
    if (r == nullptr)
        throw std::runtime_error (std::string ("no parameter ") + id);
    return *r;
}

juce::String textAt (TavrelSynthProcessor& p, const char* id, float raw)
{
    auto& r = param (p, id);
    // Converts the raw value to the normalised position the host uses, then asks for the host
    // text, limited to 64 characters.
    return r.getText (r.convertTo0to1 (raw), 64);
}
} // namespace

TEST (Parameters, HostSeesTheFullSetInOrderWithRangesDefaultsAndCentres)
{
    TavrelSynthProcessor proc;
    const auto& list = proc.getParameters();
    const auto expected = expectedSet();
    ASSERT_EQ (expected.size(), 77u);
    // An exact 77 also proves the processor adds no parameter beyond the expected set.
    ASSERT_EQ (list.size(), 77); // no bypass parameter of our own

    for (size_t i = 0; i < expected.size(); ++i)
    {
        const auto& e = expected[i];
        SCOPED_TRACE (e.id);
        const auto* id = e.id.c_str();
        // The cast to a ranged parameter exposes the normalisable range. A null result means the
        // parameter has no such range and stops this case.
        auto* r = dynamic_cast<juce::RangedAudioParameter*> (list[(int) i]);
        ASSERT_NE (r, nullptr);
        EXPECT_EQ (r->getParameterID(), juce::String (id));
        EXPECT_EQ (r->getName (100), juce::String (e.name.c_str()));
        EXPECT_EQ (r->getVersionHint(), 1);
        const auto& range = r->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, e.start);
        EXPECT_FLOAT_EQ (range.end, e.end);
        EXPECT_FLOAT_EQ (range.interval, e.step);
        // The default is stored normalised, so it is converted back to raw units before comparing.
        EXPECT_NEAR (range.convertFrom0to1 (r->getDefaultValue()), e.def, 1e-3f);
        // A fresh processor's live value must already equal the default.
        EXPECT_NEAR (proc.apvts.getRawParameterValue (id)->load(), e.def, 1e-3f);
        // Tolerance grows with size: at the cutoff's mid of 900 it is max(0.001, 0.09) = 0.09.
        EXPECT_NEAR (range.convertFrom0to1 (0.5f), e.mid, std::max (1e-3f, std::abs (e.mid) * 1e-4f));
    }
}

TEST (Parameters, ChoiceListsAndSwitchKinds)
{
    TavrelSynthProcessor proc;
    struct Case { const char* id; int count; const char* first; const char* last; };
    for (const auto& c : { Case { "o1_table", 12, "Analog", "Glass" }, Case { "o2_warpm", 5, "Off", "Formant" },
                           Case { "f_type", 6, "LP 12", "HP 24" }, Case { "lfo_shape", 5, "Sine", "S&H" },
                           Case { "lfo2_div", 9, "1/1", "1/16T" }, Case { "mm5_src", 8, "Off", "Random" },
                           Case { "mm0_dst", 13, "Off", "LFO1 Rate" }, Case { "dly_div", 7, "1/16", "1/2" } })
    {
        SCOPED_TRACE (c.id);
        auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&param (proc, c.id));
        ASSERT_NE (choice, nullptr);
        // A choice with count names has its last one at index count-1.
        EXPECT_EQ (choice->choices.size(), c.count);
        EXPECT_EQ (choice->choices[0], c.first);
        EXPECT_EQ (choice->choices[c.count - 1], c.last);
    }
    // Index 3 of the delay divisions reads "1/8.".
    EXPECT_EQ (textAt (proc, "dly_div", 3), "1/8.");
    EXPECT_EQ (textAt (proc, "mm0_dst", 9), "Pan");
    for (auto* id : { "o1_on", "o2_on", "lfo_sync", "lfo2_sync", "mono" })
        EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (&param (proc, id)), nullptr) << id;
}

TEST (Parameters, ValueTexts)
{
    TavrelSynthProcessor proc;
    struct Case { const char* id; float raw; const char* text; };
    // Many cases sit at a change of format: an attack of 999 reads "999 ms" but 1000 reads "1.00
    // s", and a gain of -0.04 rounds to "0.0 dB" with no sign.
    const Case cases[] = {
        { "f_cut", 900, "900 Hz" }, { "f_cut", 1250, "1.25 kHz" }, { "f_cut", 12500, "12.5 kHz" },
        { "f_cut", 20000, "20.0 kHz" }, { "f_cut", 55, "55.0 Hz" },
        { "gain", -0.04f, "0.0 dB" }, { "gain", 0.5f, "+0.5 dB" }, { "gain", -6, "-6.0 dB" }, { "gain", 12, "+12.0 dB" },
        { "gain", 3.5f, "+3.5 dB" },
        { "a_atk", 999, "999 ms" }, { "a_atk", 1000, "1.00 s" }, { "a_rel", 8000, "8.00 s" }, { "a_dec", 1250, "1.25 s" },
        { "a_atk", 120, "120 ms" },
        { "o1_semi", 0, "0 st" }, { "o1_semi", 7, "+7 st" }, { "o1_semi", -12, "-12 st" },
        { "o2_fine", 18, "+18 ct" }, { "uni_det", 18, "+18 ct" },
        { "mm0_amt", -40, "-40 %" }, { "mm0_amt", 0, "0 %" }, { "md_lc", 25, "+25 %" },
        { "o1_pos", 66, "66 %" }, { "f_res", 10, "10 %" },
        { "lfo_rate", 2, "2.00 Hz" }, { "lfo2_rate", 0.5f, "0.50 Hz" },
        { "uni_n", 1, "1" }, { "uni_n", 3, "3" }, { "uni_n", 7, "7" },
        { "o1_table", 10, "Strings" }, { "mono", 1, "On" }, { "mono", 0, "Off" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (textAt (proc, c.id, c.raw), c.text) << c.id << " at " << c.raw;

    // Slot mm0 carries the one-based display name.
    EXPECT_EQ (param (proc, "mm0_amt").getName (100), "Matrix 1 Amount");
}
