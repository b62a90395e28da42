/*
 * Checks how the renderer reads a `--set id=value` argument, how it refuses unknown ids, and what
 * `--list-params` prints. Each setting goes through `render::parseParameterSetting`, which fills a
 * `ParameterSetting` with an id and a value in the parameter's raw unit, or returns a failed
 * `juce::Result` whose message the tests search. The same id suggestions are checked through
 * `render::parseArguments` for `--learn`. The listing is checked through `render::run`, row by row
 * against `paramtable::all()`, which fixes both the row order and the count.
 */
#include <gtest/gtest.h>

#include "RenderJob.h"
#include "engine/ParameterTable.h"

#include <set>
#include <sstream>

// --set reads a value as the editor's value entry does (units, "k", "%", "dB", "s"), keeps reading
// plain numbers as it always did, and refuses a value it cannot read or that is out of range,
// naming the parameter's range and unit.
TEST (ParameterSetting, ValueFormsAsTheEditorReadsThem)
{
    // Each case pairs the whole argument with the id and raw value it must give. Values come back
    // in the parameter's own unit, so "1.5s" on an attack reads as 1500 and the choice name "BP
    // 12" reads as index 2.
    struct Good { const char* text; const char* id; float value; };
    const Good good[] = {
        { "f_cut=1200", "f_cut", 1200.0f },        { "f_cut=1234.5", "f_cut", 1234.5f }, { "f_cut=1e3", "f_cut", 1000.0f },
        { "f_cut=2.5k", "f_cut", 2500.0f },        { "f_cut=2.5 kHz", "f_cut", 2500.0f }, { "f_cut=800Hz", "f_cut", 800.0f },
        { "gain=-6dB", "gain", -6.0f },            { "gain=+3.5 db", "gain", 3.5f },       { "gain=-24", "gain", -24.0f },
        { "o1_level=40%", "o1_level", 40.0f },     { "mm0_amt=-40 %", "mm0_amt", -40.0f },
        { "a_atk=1.5s", "a_atk", 1500.0f },        { "a_rel=350 ms", "a_rel", 350.0f },
        { "o1_semi=+7 st", "o1_semi", 7.0f },      { "o2_fine=-18ct", "o2_fine", -18.0f },
        { "lfo_rate=0.5 Hz", "lfo_rate", 0.5f },   { "uni_n=3", "uni_n", 3.0f },
        { "mono=on", "mono", 1.0f },               { "mono=0", "mono", 0.0f },
        { "f_type=BP 12", "f_type", 2.0f },        { "f_type=4", "f_type", 4.0f },
        { "press_amt=40%", "press_amt", 40.0f },
    };
    // SCOPED_TRACE puts the argument text in every failure. ASSERT stops only this case and prints
    // the refusal message, so a wrongly refused form says why.
    for (const auto& c : good)
    {
        SCOPED_TRACE (c.text);
        render::ParameterSetting s;
        const auto r = render::parseParameterSetting (c.text, s);
        ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();
        EXPECT_EQ (s.id, c.id);
        EXPECT_FLOAT_EQ (s.value, c.value);
    }

    // Each refusal names what the parameter takes: its range in its unit.
    struct Bad { const char* text; const char* says; };
    // `says` is a substring the message must contain, not the whole message. This lets a case
    // check only the part that matters, such as the range and unit.
    const Bad bad[] = {
        { "f_cut=30k", "out of range: Filter Cutoff goes from 20 to 20000 Hz" },
        { "f_cut=10 Hz", "20 to 20000 Hz" },
        { "f_cut=-6dB", "cannot read \"-6dB\" as Filter Cutoff (20 to 20000 Hz)" },
        { "gain=-6ms", "-24 to 12 dB" },
        { "gain=+13dB", "out of range" },
        { "o1_level=140%", "0 to 100 %" },
        { "o1_level=40 %%", "0 to 100 %" },
        { "a_atk=9s", "0.5 to 5000 ms" },
        { "o1_semi=25st", "-24 to 24 st" },
        { "f_cut=loud", "Filter Cutoff" },
        { "f_cut=", "Filter Cutoff" },
        { "f_cut=nan", "Filter Cutoff" },
        { "f_cut=1e999", "Filter Cutoff" },
        { "mono=2", "0 or 1" },
        { "f_type=Comb", "LP 12" },
    };
    for (const auto& c : bad)
    {
        SCOPED_TRACE (c.text);
        render::ParameterSetting s;
        const auto r = render::parseParameterSetting (c.text, s);
        // Every case must fail; a value that is silently clamped or dropped would pass `wasOk` and
        // break this assertion.
        ASSERT_TRUE (r.failed());
        EXPECT_TRUE (r.getErrorMessage().contains (c.says)) << r.getErrorMessage();
    }
}

// A mistyped id is refused with the ids it most likely meant; one far from every id gets none.
TEST (ParameterSetting, UnknownIdsNameTheClosest)
{
    // A null hint means the message must carry no suggestion at all, as for an id far from every
    // known one.
    struct Case { const char* typed; const char* hint; };
    const Case cases[] = {
        { "f_cutof", "did you mean f_cut?" },      { "F_CUT", "did you mean f_cut?" },
        { "gian", "did you mean gain?" },          { "o1_lev", "did you mean o1_level?" },
        { "lfo_rtae", "did you mean lfo_rate" },   { "voice", "did you mean voices or noise?" },
        { "o3_level", "did you mean o1_level or o2_level?" },
        { "mm6_amt", "mm0_amt, mm1_amt or mm2_amt?" },
        { "something_else", nullptr },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        render::ParameterSetting s;
        // Appending "=1" supplies a value, so the mistyped id is the only thing wrong with the
        // argument.
        const auto r = render::parseParameterSetting (juce::String (c.typed) + "=1", s);
        ASSERT_TRUE (r.failed());
        const auto message = r.getErrorMessage();
        // The message quotes the id exactly as typed, including its case, as with "F_CUT".
        EXPECT_TRUE (message.contains ("unknown parameter id \"" + juce::String (c.typed) + "\"")) << message;
        if (c.hint != nullptr)
            EXPECT_TRUE (message.contains (c.hint)) << message;
        else
            EXPECT_FALSE (message.contains ("did you mean")) << message;
    }
    // The same help for a controller mapping.
    render::Options o;
    // `--learn` takes "controller=id". Here the id after 74 is mistyped, and the refusal offers
    // the same nearest id as `--set`.
    const auto r = render::parseArguments ({ "--learn", "74=f_cutt" }, o);
    ASSERT_TRUE (r.failed());
    EXPECT_TRUE (r.getErrorMessage().contains ("did you mean f_cut?")) << r.getErrorMessage();
}

// --list-params prints one aligned line per parameter, all 77 of them, each with its range,
// default and unit, and exits 0 without rendering.
TEST (ParameterSetting, ListParamsPrintsEveryParameter)
{
    std::ostringstream out, err;
    // The run must exit 0. The error stream's text is printed on failure so a refusal explains
    // itself.
    ASSERT_EQ (render::run ({ "--list-params" }, out, err, false), 0) << err.str();
    juce::StringArray lines;
    // `trimEnd` drops the final newline, so `addLines` does not count an empty last line.
    lines.addLines (juce::String (out.str()).trimEnd());
    const auto& specs = paramtable::all();
    ASSERT_EQ (specs.size(), 77u);
    // 78 is one heading plus the 77 parameter rows.
    ASSERT_EQ (lines.size(), 78) << "a heading, then one line per parameter";

    // The column starts are read from the heading. A row is aligned when its name begins exactly
    // at the heading's NAME index.
    const int nameColumn = lines[0].indexOf ("NAME"), rangeColumn = lines[0].indexOf ("RANGE");
    std::set<juce::String> listed;
    for (int i = 1; i < lines.size(); ++i)
    {
        // Rows follow table order: row i describes spec i-1.
        const auto& spec = specs[(size_t) i - 1];
        SCOPED_TRACE (lines[i]);
        EXPECT_EQ (lines[i].upToFirstOccurrenceOf (" ", false, false), spec.id);
        EXPECT_EQ (lines[i].substring (nameColumn).startsWith (spec.name), true) << "columns are aligned";
        EXPECT_EQ (lines[i].substring (rangeColumn).upToFirstOccurrenceOf (" ", false, false),
                   juce::String (spec.start) + ".." + juce::String (spec.end));
        listed.insert (spec.id);
    }
    EXPECT_EQ (listed.size(), 77u);

    // Matches the id followed by a space, so "gain" cannot match a longer id that begins with it.
    // An absent id gives an empty string, so the checks below fail instead of reading past the
    // list.
    const auto lineOf = [&] (const char* id)
    {
        for (const auto& l : lines)
            if (l.startsWith (juce::String (id) + " "))
                return l;
        return juce::String();
    };
    EXPECT_TRUE (lineOf ("f_cut").containsWholeWord ("20000") && lineOf ("f_cut").endsWith ("Hz")) << lineOf ("f_cut");
    // The default is matched with spaces around it, so "-6" must stand as its own column rather
    // than inside "-6..".
    EXPECT_TRUE (lineOf ("gain").contains ("-24..12") && lineOf ("gain").contains (" -6 ") && lineOf ("gain").endsWith ("dB"));
    // A choice's default is shown as its index with its name, "1 (LP 24)", and the row lists the
    // choice names.
    EXPECT_TRUE (lineOf ("f_type").contains ("1 (LP 24)") && lineOf ("f_type").contains ("LP 12, LP 24, BP 12"));
    EXPECT_TRUE (lineOf ("mono").contains ("switch"));
    EXPECT_TRUE (out.str().find ("\t") == std::string::npos);
}
