/*
 * Checks the factory preset library and how presets are applied to a synth processor. The first
 * tests read the preset list and check its names, category counts, per-category FX baselines, a
 * sample of stored settings, per-preset range rules, and that each name's keywords match its sound
 * settings. The anonymous-namespace helpers build the expected value of every parameter by
 * layering defaults, then the category baseline, then the preset's own settings. The
 * PresetApplication fixture then applies presets to a real processor and compares every parameter
 * against that layered expectation, including after scrambling and after out-of-range indices.
 */
#include <gtest/gtest.h>

#include "engine/ParameterTable.h"
#include "engine/PluginProcessor.h"
#include "presets/FactoryPresets.h"
#include "presets/PresetApply.h"

#include <cmath>
#include <functional>
#include <map>
#include <set>

namespace
{
using Settings = PresetSettings;

// Every factory preset's value of one parameter as the synth will see it: the default, then the
// category baseline, then the preset's own setting.
std::map<juce::String, float> effectiveValues (int index)
{
    // Keyed by id, so each later write replaces an earlier one: the order of the three loops gives
    // the precedence preset over baseline over default.
    std::map<juce::String, float> v;
    for (const auto& s : paramtable::all())
        v[s.id] = s.defaultValue;
    // Init gets no baseline; the baseline test below also expects an empty list for index 0.
    if (index != 0)
        for (const auto& [id, value] : categoryFxBaseline (index))
            v[id] = value;
    // The index is not range-checked here, so callers must pass an index inside factoryPresets();
    // the tests only pass 1 to size - 1.
    for (const auto& [id, value] : factoryPresets()[(size_t) index].params)
        v[id] = value;
    return v;
}

// getValue() is normalised to 0..1, and convertFrom0to1 maps it back into the parameter's own
// range, so results compare directly with preset numbers such as an f_cut of 900. The id must name
// a parameter of the processor's tree, since the pointer is used unchecked.
float plainValue (TavrelSynthProcessor& p, const juce::String& id)
{
    auto* param = p.apvts.getParameter (id);
    return param->convertFrom0to1 (param->getValue());
}

// Order-sensitive: the same pairs in a different order count as different. This is how the
// stored-order check in ListedPresetsAreStoredExactly works.
bool sameSettings (const Settings& a, const Settings& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].first != b[i].first || std::abs (a[i].second - b[i].second) > 1.0e-4f)
            return false;
    return true;
}
} // namespace

// ---- The list and its categories ------------------------------------------------------------

TEST (FactoryPresets, NamesAndOrderByCategory)
{
    // The counts are 15, 25, 15, 15, 20, 15, 15, 15 and 10, which sum to 145. They fix the index
    // ranges used below: Essentials 0 to 14, Dubstep 15 to 39, and so on up to FX 135 to 144.
    const std::vector<std::pair<const char*, std::vector<const char*>>> expected {
        { "Essentials", { "Init", "Growl Bass", "Wobble 1/4", "Neuro 1/8T", "Acid Line", "Vowel Talk", "Hoover Rave", "Sync Lead",
                          "Dark Pad", "Bell Keys", "Super Lead", "Deep Sub", "Pluck", "PWM Strings", "Fold Bell" } },
        { "Dubstep", { "Growler A", "Growler O-U", "Wob 1/2", "Wob 1/8", "Wob Triplet", "Machine Gun 1/32", "Square Chop 1/4",
                       "Talking Robot", "Yoi Snap", "Screech Lead", "Metal Growl", "Sub Drop", "Random Vowels", "Laser Bass",
                       "Grime Stab", "Riddim Gate", "Riddim Snarl", "Deep Wub", "Formant Wow", "Throat Bass", "Dirty Sub",
                       "Hollow Wob", "Static Shock", "Tearer", "140 Roller" } },
        { "Moombahton", { "Air Horn", "Dutch Squeal", "Dembow Bass", "Moomba Lead", "Perreo Pluck", "Festival Horn", "Bounce Bass",
                          "Vocal Chop", "Whistle Lead", "Reggaeton Keys", "Isla Pad", "Brass Stab", "Siren Lead", "Tribal Flute",
                          "Low Rumble" } },
        { "Jungle Terror", { "Jungle Stab", "Terror Lead", "Tribal Zap", "Monkey Shout", "Whistle Trill", "Rainforest S&H",
                             "Punch Stab", "Air Raid", "Jungle Perc", "Machete", "Voodoo Talk", "Shrill Riff", "Bird Call",
                             "War Drums Bass", "Amazonia" } },
        { "EDM", { "Big Room Saw", "Prog Super", "Anthem Chord", "Future Stab", "Melodic Pluck", "Grand Keys", "Big Pluck",
                   "Festival Lead", "Euphoria Pad", "EDM Drop Bass", "Pump Bass", "Arp Sparkle", "Sidechain Pad", "Neon Lead",
                   "Bounce House", "Trance Gate", "Hands Up Lead", "Deep House Bass", "Organ House", "Neuro Reese" } },
        { "Rap & Trap", { "808 Long", "808 Short", "808 Distorted", "808 Growl", "Trap Bell", "Dark Keys", "Whistle Trap",
                          "Plucked Nylon", "Choir Vowel", "Flute Drill", "Analog Brass", "Music Box", "Phonk Bass", "Slide Lead",
                          "Night Pad" } },
        { "Keys", { "EPiano Soft", "EPiano Drive", "Organ Full", "Organ Jazz", "Dream Keys", "Piano House", "Glass Keys", "Clav Funk",
                    "Music Box II", "Lo-fi Keys", "String Machine", "Cinematic Keys", "Bell Tower", "Soft Sine Keys", "Organ Rock" } },
        { "Warped", { "Sync Scream", "Formant Growl II", "Bend Pluck", "Mirror Pad", "Talking Wheel", "Evolver", "Random Stabs",
                      "Acid Sync", "Formant Keys", "Sync Riser", "Wobble Warp", "Pan Weaver", "Vel Morph Bass", "Mirror Lead",
                      "Deep Evolver" } },
        { "FX", { "Uplifter 4 Bars", "Downlifter", "Impact Sub", "Alarm", "Dial Bleeps", "Pseudo Noise", "Laser Gun", "Shrill Riser",
                  "Sub Boom", "Robot Malfunction" } },
    };

    const auto& presets = factoryPresets();
    const auto& cats = presetCategories();
    ASSERT_EQ (presets.size(), 145u);
    ASSERT_EQ (cats.size(), expected.size());

    // One flat index walks the whole preset list across categories, because cats[c].second is a
    // count, not a start index. Category c therefore begins where category c - 1 ended.
    size_t index = 0;
    for (size_t c = 0; c < cats.size(); ++c)
    {
        EXPECT_STREQ (cats[c].first, expected[c].first);
        EXPECT_EQ (cats[c].second, (int) expected[c].second.size()) << cats[c].first;
        for (const char* name : expected[c].second)
            EXPECT_STREQ (presets[index++].name, name) << "index " << index - 1;
    }
    // Fails if presets remain after the last category's names.
    EXPECT_EQ (index, presets.size());

    // insert reports false on a second occurrence, which flags a repeated name.
    std::set<std::string> unique;
    for (const auto& p : presets)
        EXPECT_TRUE (unique.insert (p.name).second) << "duplicate name " << p.name;
    // Lookup is by exact, case-sensitive name. "Music Box" is entry 11 of Rap & Trap (90 + 11 =
    // 101), "Music Box II" is entry 8 of Keys (105 + 8 = 113), and the lower-case spelling finds
    // nothing.
    EXPECT_EQ (findPreset ("Music Box"), 101);
    EXPECT_EQ (findPreset ("Music Box II"), 113);
    EXPECT_EQ (findPreset ("music box"), -1);
}

TEST (FactoryPresets, BaselineFollowsTheCategoryOfTheIndex)
{
    // Expected baseline of each category, listed in the order categoryFxBaseline must return it,
    // since sameSettings compares in order.
    const Settings essentials { { "rev_mix", 12 }, { "rev_size", 40 } };
    const Settings dubstep { { "rev_mix", 6 }, { "width", 10 } };
    const Settings moombahton { { "rev_mix", 14 }, { "dly_mix", 12 }, { "dly_div", 4 }, { "cho", 8 } };
    const Settings jungle { { "rev_mix", 12 }, { "dly_mix", 8 }, { "dly_div", 1 } };
    const Settings edm { { "rev_mix", 20 }, { "rev_size", 55 }, { "dly_mix", 16 }, { "dly_div", 4 }, { "cho", 15 }, { "width", 25 } };
    const Settings trap { { "rev_mix", 12 }, { "cho", 6 } };
    const Settings keys { { "cho", 20 }, { "rev_mix", 16 }, { "rev_size", 45 }, { "width", 15 }, { "vel_amp", 85 } };
    const Settings warped { { "rev_mix", 12 }, { "cho", 8 } };
    const Settings fx { { "rev_mix", 22 }, { "rev_size", 60 } };
    // Empty list expected for Init and for any index outside the library.
    const Settings none;

    // The first and last index of every category, and the indices that fall in none.
    const std::vector<std::pair<int, const Settings*>> cases {
        { -1, &none }, { 0, &none }, { 1, &essentials }, { 14, &essentials }, { 15, &dubstep }, { 39, &dubstep },
        { 40, &moombahton }, { 54, &moombahton }, { 55, &jungle }, { 69, &jungle }, { 70, &edm }, { 89, &edm },
        { 90, &trap }, { 104, &trap }, { 105, &keys }, { 119, &keys }, { 120, &warped }, { 134, &warped },
        { 135, &fx }, { 144, &fx }, { 145, &none }, { 100000, &none },
    };
    // Covers both edges of every range. For example, 39 must still give the Dubstep baseline and
    // 40 the Moombahton one, and 145 (one past the end) and -1 must give nothing.
    for (const auto& [index, baseline] : cases)
        EXPECT_TRUE (sameSettings (categoryFxBaseline (index), *baseline)) << "index " << index;

    // Built once: every preset of a category shares the same list.
    EXPECT_EQ (&categoryFxBaseline (40), &categoryFxBaseline (54));
}

TEST (FactoryPresets, ListedPresetsAreStoredExactly)
{
    // A sample of presets whose stored settings must match these lists exactly, in ids, values and
    // order.
    const std::vector<std::pair<const char*, Settings>> listed {
        { "Init", {} },
        { "Growl Bass", { { "o1_table", 4 }, { "o1_pos", 30 }, { "o1_level", 90 }, { "o2_table", 3 }, { "o2_pos", 40 }, { "o2_level", 55 },
                          { "sub", 60 }, { "f_type", 1 }, { "f_cut", 900 }, { "f_res", 25 }, { "f_drive", 30 }, { "md_ec", 60 },
                          { "md_ep", 80 }, { "m_dec", 300 }, { "m_sus", 20 }, { "grit", 35 }, { "mono", 1 }, { "glide", 60 },
                          { "gain", -8 } } },
        { "Wobble 1/4", { { "o1_table", 3 }, { "o1_pos", 55 }, { "o1_level", 85 }, { "sub", 70 }, { "f_cut", 500 }, { "f_res", 35 },
                          { "lfo_sync", 1 }, { "lfo_div", 2 }, { "md_lc", 85 }, { "grit", 25 }, { "mono", 1 }, { "gain", -7 } } },
        { "Dark Pad", { { "o1_table", 7 }, { "o1_pos", 30 }, { "o1_level", 70 }, { "o2_table", 0 }, { "o2_pos", 20 }, { "o2_semi", -12 },
                        { "o2_level", 60 }, { "uni_n", 5 }, { "uni_det", 20 }, { "uni_w", 80 }, { "a_atk", 350 }, { "a_rel", 900 },
                        { "f_cut", 2500 }, { "lfo_rate", 0.3f }, { "md_lp", 25 }, { "gain", -10 } } },
        { "Growler O-U", { { "o1_table", 4 }, { "o1_pos", 78 }, { "o1_level", 92 }, { "o2_table", 3 }, { "o2_pos", 35 }, { "o2_level", 40 },
                           { "sub", 60 }, { "f_cut", 700 }, { "f_res", 28 }, { "f_drive", 30 }, { "md_ep", -60 }, { "m_dec", 320 },
                           { "m_sus", 15 }, { "grit", 42 }, { "mono", 1 }, { "glide", 55 }, { "gain", -8 } } },
        { "Machine Gun 1/32", { { "o1_table", 3 }, { "o1_pos", 70 }, { "o1_level", 85 }, { "sub", 60 }, { "f_cut", 800 }, { "f_res", 42 },
                                { "lfo_shape", 3 }, { "lfo_sync", 1 }, { "lfo_div", 5 }, { "md_lc", 70 }, { "grit", 38 }, { "mono", 1 },
                                { "gain", -7 } } },
        { "Neuro Reese", { { "o1_pos", 66 }, { "o1_level", 85 }, { "uni_n", 2 }, { "uni_det", 45 }, { "uni_w", 40 }, { "o2_table", 0 },
                           { "o2_pos", 66 }, { "o2_level", 60 }, { "o2_fine", 18 }, { "sub", 55 }, { "f_cut", 900 }, { "grit", 35 },
                           { "mono", 1 }, { "gain", -7 } } },
        { "808 Long", { { "o1_pos", 0 }, { "o1_level", 82 }, { "sub", 100 }, { "glide", 90 }, { "mono", 1 }, { "a_dec", 800 }, { "a_sus", 70 },
                        { "a_rel", 500 }, { "grit", 25 }, { "gain", -4 } } },
        { "EPiano Soft", { { "o1_table", 8 }, { "o1_pos", 25 }, { "o1_level", 85 }, { "noise", 4 }, { "vel_amp", 90 }, { "vel_cut", 35 },
                           { "a_dec", 1500 }, { "a_sus", 30 }, { "a_rel", 350 }, { "f_cut", 6000 }, { "cho", 25 }, { "rev_mix", 18 },
                           { "gain", -7 } } },
        { "Formant Growl II", { { "o1_table", 3 }, { "o1_pos", 45 }, { "o1_level", 88 }, { "o1_warpm", 4 }, { "o1_warp", 45 }, { "sub", 60 },
                                { "mm0_src", 1 }, { "mm0_dst", 10 }, { "mm0_amt", 60 }, { "mm1_src", 2 }, { "mm1_dst", 1 }, { "mm1_amt", 30 },
                                { "lfo_sync", 1 }, { "lfo_div", 2 }, { "m_dec", 300 }, { "m_sus", 20 }, { "f_cut", 900 }, { "grit", 40 },
                                { "mono", 1 }, { "gain", -8 } } },
        { "Pan Weaver", { { "o1_table", 11 }, { "o1_pos", 50 }, { "o1_level", 82 }, { "mm0_src", 3 }, { "mm0_dst", 9 }, { "mm0_amt", 70 },
                          { "lfo2_rate", 0.6f }, { "lfo2_shape", 1 }, { "a_dec", 700 }, { "a_sus", 10 }, { "dly_mix", 18 }, { "rev_mix", 20 },
                          { "gain", -8 } } },
        { "Uplifter 4 Bars", { { "o1_pos", 66 }, { "o1_level", 80 }, { "uni_n", 7 }, { "uni_det", 45 }, { "uni_w", 100 }, { "f_type", 4 },
                               { "f_cut", 800 }, { "f_res", 40 }, { "a_atk", 4000 }, { "a_sus", 100 }, { "lfo_rate", 0.4f }, { "lfo_shape", 2 },
                               { "md_lp", 50 }, { "gain", -9 } } },
        { "Laser Gun", { { "o1_table", 6 }, { "o1_pos", 100 }, { "o1_level", 85 }, { "o1_semi", 24 }, { "md_ep", -100 }, { "m_dec", 80 },
                         { "m_sus", 0 }, { "a_dec", 150 }, { "a_sus", 0 }, { "mono", 1 }, { "gain", -8 } } },
    };
    // Library index of each entry above, in the same order. For example, 20 is "Machine Gun 1/32"
    // (15 + 5), 121 is "Formant Growl II" (120 + 1) and 141 is "Laser Gun" (135 + 6).
    const std::vector<int> indices { 0, 1, 2, 8, 16, 20, 89, 90, 105, 121, 131, 135, 141 };
    // The two lists are paired by position, so their sizes must agree before indexing.
    ASSERT_EQ (indices.size(), listed.size());

    const auto& presets = factoryPresets();
    for (size_t i = 0; i < listed.size(); ++i)
    {
        const auto& p = presets[(size_t) indices[i]];
        EXPECT_STREQ (p.name, listed[i].first);
        EXPECT_TRUE (sameSettings (p.params, listed[i].second)) << listed[i].first;
    }
}

// The rules every preset but "Init" keeps: what it may set, how much, and within which ranges.
TEST (FactoryPresets, EveryPresetKeepsTheLibraryRules)
{
    const std::set<juce::String> allowed {
        "o1_table", "o1_pos", "o1_semi", "o1_level", "o1_warpm", "o1_warp", "o2_table", "o2_pos", "o2_semi", "o2_fine", "o2_level",
        "sub", "noise", "vel_amp", "vel_cut", "uni_n", "uni_det", "uni_w", "f_type", "f_cut", "f_res", "f_drive", "f_key",
        "a_atk", "a_dec", "a_sus", "a_rel", "m_atk", "m_dec", "m_sus", "m_rel", "lfo_rate", "lfo_shape", "lfo_sync", "lfo_div",
        "lfo2_rate", "lfo2_shape", "mm0_src", "mm0_dst", "mm0_amt", "mm1_src", "mm1_dst", "mm1_amt", "md_ep", "md_ec", "md_lp",
        "md_lc", "glide", "mono", "grit", "gain", "cho", "width", "dly_mix", "rev_size", "rev_mix",
    };

    const auto& presets = factoryPresets();
    // Init sets nothing, so applying it gives exactly the defaults; the loop below therefore
    // starts at 1.
    EXPECT_TRUE (presets[0].params.empty());
    for (size_t i = 1; i < presets.size(); ++i)
    {
        const auto& p = presets[i];
        SCOPED_TRACE (p.name);
        // Each other preset sets between 6 and 20 parameters.
        EXPECT_GE (p.params.size(), 6u);
        EXPECT_LE (p.params.size(), 20u);

        std::map<juce::String, float> set;
        for (const auto& [id, value] : p.params)
        {
            // emplace fails when the id is already in the map, which catches an id listed twice.
            EXPECT_TRUE (set.emplace (id, value).second) << id << " set twice";
            EXPECT_EQ (allowed.count (id), 1u) << id << " is not for presets";

            // find gives null for an unknown id; ASSERT ends this test there rather than reading
            // through the null pointer.
            const auto* spec = paramtable::find (id);
            ASSERT_NE (spec, nullptr) << id;
            EXPECT_GE (value, spec->start) << id;
            EXPECT_LE (value, spec->end) << id;
            // Any kind other than Float must hold a whole number.
            if (spec->kind != paramtable::Kind::Float)
                EXPECT_EQ (value, std::floor (value)) << id << " must be an index";
            // A Bool a preset lists must be 1: listing it at 0 is treated as an error.
            if (spec->kind == paramtable::Kind::Bool)
                EXPECT_EQ (value, 1.0f) << id << " switched off";
        }
        // ASSERT here, because the operator[] reads below would otherwise insert a zero for a
        // missing key and report misleading failures.
        ASSERT_EQ (set.count ("o1_level"), 1u);
        ASSERT_EQ (set.count ("gain"), 1u);
        EXPECT_EQ (set.count ("o1_pos"), 1u);
        // Level stays within 70 to 95 and gain within -11 to -3, so presets sit at similar
        // loudness.
        EXPECT_GE (set["o1_level"], 70.0f);
        EXPECT_LE (set["o1_level"], 95.0f);
        EXPECT_GE (set["gain"], -11.0f);
        EXPECT_LE (set["gain"], -3.0f);
    }
}

// A preset sounds like its name: the names promise a behaviour and the settings must deliver it.
TEST (FactoryPresets, NamesPromiseTheirSound)
{
    using V = std::map<juce::String, float>;
    // Looks at both matrix slots (mm0_ and mm1_) for source 2 with a non-zero amount and a
    // destination in dsts. operator[] needs a non-const map, but effectiveValues fills every
    // parameter, so no key is missing.
    auto lfo1Reaches = [] (V& v, std::initializer_list<int> dsts)
    {
        for (int slot = 0; slot < 2; ++slot)
        {
            const juce::String k = "mm" + juce::String (slot) + "_";
            if ((int) v[k + "src"] == 2 && v[k + "amt"] != 0.0f)
                for (int d : dsts)
                    if ((int) v[k + "dst"] == d)
                        return true;
        }
        return false;
    };
    // Like lfo1Reaches, but accepts any source above 0, so only source 0 fails to count.
    auto moves = [] (V& v, std::initializer_list<int> dsts)
    {
        for (int slot = 0; slot < 2; ++slot)
        {
            const juce::String k = "mm" + juce::String (slot) + "_";
            if ((int) v[k + "src"] > 0 && v[k + "amt"] != 0.0f)
                for (int d : dsts)
                    if ((int) v[k + "dst"] == d)
                        return true;
        }
        return false;
    };
    // Oscillator 1's table always counts; oscillator 2's table counts only when its level is above
    // zero.
    auto usesTable = [] (V& v, int t) { return (int) v["o1_table"] == t || ((int) v["o2_table"] == t && v["o2_level"] > 0.0f); };

    // word is searched for inside the preset name; promise is printed when holds returns false for
    // that preset's values.
    struct Rule
    {
        const char* word;
        const char* promise;
        std::function<bool (V&)> holds;
    };
    // Matching is a case-sensitive substring test, so one name can trigger several rules. For
    // example, "Wob Triplet" must pass both "Wob" and "Triplet", "Plucked Nylon" is held to
    // "Pluck", and "Dark Keys" in Rap & Trap is held to "Keys".
    const std::vector<Rule> rules {
        { "Wob", "a tempo-synced LFO moving cutoff or position",
          [&] (V& v) { return v["lfo_sync"] > 0.5f && (v["md_lc"] != 0 || v["md_lp"] != 0 || lfo1Reaches (v, { 1, 5, 10 })); } },
        { "Triplet", "a triplet division", [] (V& v) { return v["lfo_sync"] > 0.5f && v["lfo_div"] >= 6; } },
        { "808", "a sub-heavy mono bass with glide",
          [] (V& v) { return v["mono"] > 0.5f && v["glide"] > 1 && v["sub"] >= 60; } },
        { "Pluck", "a fast decay to silence", [] (V& v) { return v["a_sus"] <= 10 && v["a_dec"] <= 800; } },
        { "Pad", "a swell and a sustain", [] (V& v) { return v["a_atk"] >= 200 && v["a_sus"] >= 50 && v["a_rel"] >= 600; } },
        { "Riser", "a slow rise", [] (V& v) { return v["m_atk"] >= 1000 || v["a_atk"] >= 1000; } },
        { "Uplifter", "a slow rise", [] (V& v) { return v["a_atk"] >= 1000; } },
        { "Downlifter", "a long fall", [&] (V& v) { return v["m_dec"] >= 1000 && moves (v, { 3 }); } },
        { "Keys", "velocity response", [] (V& v) { return v["vel_amp"] >= 50; } },
        { "Vowel", "a moving vowel", [&] (V& v) { return usesTable (v, 4) && (v["md_lp"] != 0 || v["md_ep"] != 0 || moves (v, { 1 })); } },
        { "Talk", "a talking vowel or formant",
          [&] (V& v) { return (usesTable (v, 4) || (int) v["o1_warpm"] == 4) && (v["md_lp"] != 0 || moves (v, { 1, 10 })); } },
        { "Formant", "a moving formant warp", [&] (V& v) { return (int) v["o1_warpm"] == 4 && moves (v, { 10 }); } },
        { "Growler", "the vowel table", [&] (V& v) { return usesTable (v, 4); } },
        { "Sync", "the sync table or warp", [&] (V& v) { return usesTable (v, 6) || (int) v["o1_warpm"] == 1; } },
        { "Mirror", "the mirror warp", [] (V& v) { return (int) v["o1_warpm"] == 3; } },
        { "Bend", "the bend warp", [] (V& v) { return (int) v["o1_warpm"] == 2; } },
        { "Organ", "the organ table", [&] (V& v) { return usesTable (v, 9); } },
        { "EPiano", "the electric piano table", [&] (V& v) { return usesTable (v, 8); } },
        { "Bell", "a bell decay", [] (V& v) { return v["a_sus"] <= 40 && v["a_dec"] >= 700; } },
        { "Sub", "a sine-heavy low end", [] (V& v) { return v["sub"] >= 40; } },
        { "Gate", "a square LFO chopping the level", [&] (V& v) { return (int) v["lfo_shape"] == 3 && lfo1Reaches (v, { 7 }); } },
        { "Square Chop", "a square LFO", [] (V& v) { return (int) v["lfo_shape"] == 3; } },
        { "S&H", "a sample-and-hold LFO", [] (V& v) { return (int) v["lfo_shape"] == 4; } },
        { "Random", "random modulation", [&] (V& v) { return (int) v["lfo_shape"] == 4 || (int) v["mm0_src"] == 7; } },
        { "Reese", "detuned layers", [] (V& v) { return v["uni_n"] >= 2 || v["o2_fine"] != 0; } },
        { "Pan", "moving pan", [&] (V& v) { return moves (v, { 9 }); } },
        { "Vel", "velocity as a modulation source", [] (V& v) { return (int) v["mm0_src"] == 4 || (int) v["mm1_src"] == 4; } },
        { "Whistle", "a near-sine tone up high", [] (V& v) { return v["o1_pos"] <= 5 && v["o1_semi"] >= 12; } },
    };

    // A division in the name is the LFO's synced division.
    const std::vector<std::pair<const char*, int>> divisions {
        { "1/16", 4 }, { "1/32", 5 }, { "1/8T", 7 }, { "1/1", 0 }, { "1/2", 1 }, { "1/4", 2 }, { "1/8", 3 },
    };

    const auto& presets = factoryPresets();
    // Counts every rule and division match, so the final check proves the rules actually fired
    // rather than passing vacuously.
    int checked = 0;
    for (int i = 1; i < (int) presets.size(); ++i)
    {
        const juce::String name = presets[(size_t) i].name;
        // Layered values, so a baseline setting counts: a Keys preset that never names vel_amp
        // still has the baseline's 85.
        auto v = effectiveValues (i);
        for (const auto& r : rules)
            if (name.contains (r.word))
            {
                ++checked;
                EXPECT_TRUE (r.holds (v)) << name << " promises " << r.promise;
            }
        // Order matters because only the first matching token is tested. "Neuro 1/8T" matches
        // "1/8T" and must use division 7, and the break keeps "1/8" (3) from also being required.
        // Likewise "1/16" is listed before "1/1", which it contains.
        for (const auto& [token, div] : divisions)
            if (name.contains (token))
            {
                ++checked;
                EXPECT_TRUE (v["lfo_sync"] > 0.5f && (int) v["lfo_div"] == div) << name << " is not synced at " << token;
                break;
            }
        // Indices 105 to 119 are the Keys category. Each must respond to velocity whatever its
        // name, unlike the name rule, which only reaches names containing "Keys".
        if (i >= 105 && i < 120)
            EXPECT_GE (v["vel_amp"], 50.0f) << name << " is a keys preset that ignores velocity";
    }
    // Fails if fewer than 61 rule or division matches were made across the whole library.
    EXPECT_GT (checked, 60);
}

// ---- Applying a preset to a processor ---------------------------------------------------------

class PresetApplication : public ::testing::Test
{
protected:
    // gtest builds a fresh fixture for each TEST_F, so every test starts from a newly constructed
    // processor.
    TavrelSynthProcessor proc;

    float value (const juce::String& id) { return plainValue (proc, id); }

    // Every parameter holds its default unless `except` names it.
    void expectValues (const std::map<juce::String, float>& except)
    {
        for (const auto& s : paramtable::all())
        {
            const auto it = except.find (s.id);
            const float want = it != except.end() ? it->second : s.defaultValue;
            // Tolerance is relative above magnitude 1: a wanted 900 allows 0.9, a wanted 12 allows
            // 0.012, and a wanted 0 allows 0.001.
            EXPECT_NEAR (value (s.id), want, 1.0e-3f * std::max (1.0f, std::abs (want))) << s.id;
        }
    }

    // Turns every parameter away from its default, so that a reset has something to undo.
    void scramble()
    {
        // Parameters that are not RangedAudioParameter are skipped. Each one is set to the
        // opposite side of its normalised default: a default below 0.5 moves to 0.9, any other
        // default moves to 0.1.
        for (auto* p : proc.getParameters())
            if (auto* r = dynamic_cast<juce::RangedAudioParameter*> (p))
                r->setValueNotifyingHost (r->getDefaultValue() < 0.5f ? 0.9f : 0.1f);
    }
};

TEST_F (PresetApplication, InitIsExactlyTheDefaults)
{
    // Scrambling first means the test only passes if Init actively restores every parameter to its
    // default.
    scramble();
    applyPreset (proc, 0);
    expectValues ({});
    // Besides parameters, applying a preset records its index and name as properties of the state
    // tree.
    EXPECT_EQ ((int) proc.apvts.state.getProperty ("presetIdx"), 0);
    EXPECT_EQ (proc.apvts.state.getProperty ("presetName").toString(), "Init");
}

TEST_F (PresetApplication, EveryPresetIsItsBaselineAndSettingsOverDefaults)
{
    // Applied in a row: each must leave no trace of the one before. Index 1 shows the baseline
    // ("Growl Bass" names no reverb yet gets the "Essentials" one), 105 a preset value winning over
    // its baseline ("EPiano Soft" vel_amp 90 over 85).
    scramble();
    const auto& presets = factoryPresets();
    // Presets are applied one after another with no reset between them. Any value left from the
    // previous preset that the next one does not restore makes expectValues fail.
    for (int i = 1; i < (int) presets.size(); ++i)
    {
        SCOPED_TRACE (presets[(size_t) i].name);
        applyPreset (proc, i);
        expectValues (effectiveValues (i));
        EXPECT_EQ ((int) proc.apvts.state.getProperty ("presetIdx"), i);
        EXPECT_EQ (proc.apvts.state.getProperty ("presetName").toString(), juce::String (presets[(size_t) i].name));
    }

    // Growl Bass takes rev_mix 12 and rev_size 40 from the Essentials baseline and o2_level 55
    // from its own list.
    applyPreset (proc, 1);
    EXPECT_NEAR (value ("rev_mix"), 12.0f, 1e-3f);
    EXPECT_NEAR (value ("rev_size"), 40.0f, 1e-3f);
    EXPECT_NEAR (value ("o2_level"), 55.0f, 1e-3f);
    // EPiano Soft's own vel_amp 90 and cho 25 win over the Keys baseline's 85 and 20, while width
    // 15 comes from the baseline alone.
    applyPreset (proc, 105);
    EXPECT_NEAR (value ("vel_amp"), 90.0f, 1e-3f);
    EXPECT_NEAR (value ("cho"), 25.0f, 1e-3f);
    EXPECT_NEAR (value ("width"), 15.0f, 1e-3f);
    // Moving from a Keys to a Dubstep preset must replace the Keys baseline's rev_mix 16 and width
    // 15 with Dubstep's 6 and 10.
    applyPreset (proc, 15);
    EXPECT_NEAR (value ("rev_mix"), 6.0f, 1e-3f);
    EXPECT_NEAR (value ("width"), 10.0f, 1e-3f);
}

TEST_F (PresetApplication, IndexOutsideTheListChangesNothing)
{
    // Index 7 is "Sync Lead". Applying it first gives the state properties known values; scramble
    // changes only parameters, so those properties stay.
    applyPreset (proc, 7);
    scramble();
    // The snapshot is taken after scrambling, so an out-of-range call that reset anything to
    // defaults would differ from it.
    std::map<juce::String, float> before;
    for (const auto& s : paramtable::all())
        before[s.id] = value (s.id);

    // One below the range, one past the last index (144), and a far larger value.
    for (int bad : { -1, 145, 1000 })
    {
        applyPreset (proc, bad);
        expectValues (before);
        // The recorded preset index and name must also stay those of the last valid preset.
        EXPECT_EQ ((int) proc.apvts.state.getProperty ("presetIdx"), 7);
        EXPECT_EQ (proc.apvts.state.getProperty ("presetName").toString(), "Sync Lead");
    }
}
