/*
 * Tests the user preset system end to end: where the preset folder is, which names are allowed and
 * what file names they become, and the XML file format in both reading and writing. Further tests
 * cover atomic saving, the library scan and import, and favourites kept across restarts. The
 * helpers read every parameter's raw value in table order and compare vectors bit for bit. They
 * also render a short phrase with a fixed random seed, so two processors holding the same values
 * must give identical samples. Most tests work in a `TempUserFolder`, and the file-format checks
 * parse text in memory through `parseText`.
 */
#include <gtest/gtest.h>

#include "TempUserFolder.h"
#include "engine/ParameterTable.h"
#include "engine/PluginProcessor.h"
#include "presets/AtomicFileWrite.h"
#include "presets/FactoryPresets.h"
#include "presets/PresetApply.h"
#include "presets/PresetFavourites.h"
#include "presets/PresetFile.h"
#include "presets/PresetName.h"
#include "presets/UserPresetFolder.h"
#include "presets/UserPresetLibrary.h"
#include "RenderJob.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
using testutil::TempUserFolder;

// Reads each parameter's live raw value in `paramtable::all()` order, the same order as a preset's
// `values`.
std::vector<float> rawValues (TavrelSynthProcessor& p)
{
    std::vector<float> v;
    for (const auto& spec : paramtable::all())
        v.push_back (p.apvts.getRawParameterValue (spec.id)->load());
    return v;
}

bool bitIdentical (const std::vector<float>& a, const std::vector<float>& b)
{
    // `memcmp` compares bits, so -0.0 and 0.0 count as different and a NaN equals itself, unlike
    // `==` on floats.
    return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0;
}

// A short chord and a low note, enough to pass through every stage of a sound.
render::Score shortPhrase()
{
    // Three notes (48, 60, 67) sound from 0 to 0.15 s, and a low 36 sounds from 0.05 to 0.2 s, at
    // a constant 120 BPM.
    render::Score s;
    s.tempo = render::TempoMap::constant (120.0);
    for (int key : { 48, 60, 67 })
    {
        s.events.addEvent (juce::MidiMessage::noteOn (1, key, 0.8f).withTimeStamp (0.0));
        s.events.addEvent (juce::MidiMessage::noteOff (1, key).withTimeStamp (0.15));
    }
    s.events.addEvent (juce::MidiMessage::noteOn (1, 36, 1.0f).withTimeStamp (0.05));
    s.events.addEvent (juce::MidiMessage::noteOff (1, 36).withTimeStamp (0.2));
    s.events.sort();
    // Sorting comes first so that `updateMatchedPairs` links each note-on to its following
    // note-off.
    s.events.updateMatchedPairs();
    s.lengthSeconds = 0.2;
    return s;
}

std::vector<float> renderWithSeed (TavrelSynthProcessor& proc)
{
    // The seed is set before each render, so noise and random sources repeat between processors.
    proc.setRandomSeed (7);
    render::RenderSettings settings;
    settings.tailSeconds = 0.15;
    std::vector<float> out;
    render::RenderStats stats;
    const auto sink = [&] (const juce::AudioBuffer<float>& block, int n)
    {
        for (int ch = 0; ch < 2; ++ch)
            out.insert (out.end(), block.getReadPointer (ch), block.getReadPointer (ch) + n);
        return true;
    };
    // The render runs for the score's 0.2 s plus a 0.15 s tail.
    EXPECT_TRUE (render::renderScore (proc, shortPhrase(), settings, sink, {}, stats).wasOk());
    return out;
}

juce::String presetText (const juce::String& body, const juce::String& rootAttributes = "format=\"1\" name=\"Hand Made\" category=\"Keys\"")
{
    // Wraps a body in the XML header and a `TavrelPreset` root. Tests swap the root attributes to
    // exercise name, category and format handling.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TavrelPreset " + rootAttributes + ">\n" + body + "</TavrelPreset>\n";
}

juce::Result parseText (const juce::String& text, presetfile::Preset& out)
{
    // The file name is used in messages and as the fallback name, which is why a nameless preset
    // parses as "test".
    return presetfile::parse (text.toRawUTF8(), text.getNumBytesAsUTF8(), "test.tavrelpreset", out);
}

size_t indexOf (const char* id)
{
    const auto& specs = paramtable::all();
    for (size_t i = 0; i < specs.size(); ++i)
        if (specs[i].id == id)
            return i;
    // An unknown id records a failure and returns 0, so the caller still indexes inside the
    // vector.
    ADD_FAILURE() << id;
    return 0;
}
} // namespace

// ---- The folder ------------------------------------------------------------------------------

TEST (UserPresetFolder, FollowsXdgDataHomeElseTheHomeFolder)
{
    TempUserFolder user;
    // With the temporary folder in place, the presets folder resolves to that folder's presets.
    EXPECT_EQ (userfolder::presetsFolder(), user.presets());

    // An empty or relative XDG_DATA_HOME is not used; the path falls back to .local/share under
    // the home folder.
    for (const char* unusable : { "", "relative/path" })
    {
        ::setenv ("XDG_DATA_HOME", unusable, 1);
        EXPECT_EQ (userfolder::presetsFolder(), user.root.getChildFile (".local/share/Quillon Studios/Tavrel Synth/Presets")) << unusable;
    }
    ::unsetenv ("XDG_DATA_HOME");
    EXPECT_EQ (userfolder::presetsFolder(), user.root.getChildFile (".local/share/Quillon Studios/Tavrel Synth/Presets"));
}

TEST (UserPresetFolder, StoredPathsOutsideTheFolderCountAsMissing)
{
    TempUserFolder user;
    const auto folder = user.presets();
    folder.getChildFile ("Bass").createDirectory();
    user.root.getChildFile ("elsewhere").createDirectory();
    // Puts a symbolic link named "escape" inside the presets folder, pointing outside it.
    ASSERT_TRUE (user.root.getChildFile ("elsewhere").createSymbolicLink (folder.getChildFile ("escape"), true));

    EXPECT_EQ (userfolder::resolveStoredPath (folder, "Bass/Wide.tavrelpreset"), folder.getChildFile ("Bass/Wide.tavrelpreset"));
    EXPECT_EQ (userfolder::relativePathOf (folder, folder.getChildFile ("Bass/Wide.tavrelpreset")), "Bass/Wide.tavrelpreset");
    // A file outside the folder has no stored path: the result is an empty string.
    EXPECT_EQ (userfolder::relativePathOf (folder, user.root.getChildFile ("x.tavrelpreset")), "");

    // Each of these resolves to the default `juce::File`: empty, absolute, climbing with "..",
    // home-relative, network-style, or passing through the escaping link.
    for (const char* bad : { "", "/etc/passwd", "../x.tavrelpreset", "Bass/../../x.tavrelpreset", "..", "~/x",
                             "\\\\server\\x", "escape/x.tavrelpreset" })
        EXPECT_EQ (userfolder::resolveStoredPath (folder, bad), juce::File()) << bad;
}

// ---- Names -----------------------------------------------------------------------------------

TEST (PresetNames, ValidityAndFileNames)
{
    struct Case { juce::String name; bool valid; const char* file; };
    // The cases cover trimming, reserved characters becoming underscores, a leading dot replaced,
    // and a 64-character limit (64 passes, 65 fails). Empty, blank and control-character names are
    // refused, and a null file skips the file-name check.
    const Case cases[] {
        { "Wide Saw Lead", true, "Wide Saw Lead.tavrelpreset" },
        { "  padded  ", true, "padded.tavrelpreset" },
        { "a/b\\c:d*e?f\"g<h>i|j", true, "a_b_c_d_e_f_g_h_i_j.tavrelpreset" },
        { ".hidden", true, "_hidden.tavrelpreset" },
        { "..", true, "_..tavrelpreset" },
        { juce::String::fromUTF8 ("Gl\xc3\xa4ss \xe2\x98\x85"), true, "Gl\xc3\xa4ss \xe2\x98\x85.tavrelpreset" },
        { juce::String::repeatedString ("x", 64), true, nullptr },
        { juce::String::repeatedString ("x", 65), false, nullptr },
        { "", false, nullptr },
        { "   ", false, nullptr },
        { "tab\there", false, nullptr },
        { "line\nbreak", false, nullptr },
    };
    for (const auto& c : cases)
    {
        // `problemWith` returns an empty message for a valid name.
        EXPECT_EQ (presetname::problemWith (c.name).isEmpty(), c.valid) << c.name;
        if (c.file != nullptr)
            EXPECT_EQ (presetname::fileNameFor (c.name), juce::String::fromUTF8 (c.file)) << c.name;
    }
}

TEST (PresetNames, CollisionsAreFoundBeforeSaving)
{
    TempUserFolder user;
    const auto folder = user.presets();
    folder.createDirectory();
    const auto existing = folder.getChildFile ("a_b.tavrelpreset");
    existing.replaceWithText ("x");

    EXPECT_TRUE (presetname::collidesWithExisting (folder, "a_b"));
    // Collisions are judged on the file name a name maps to, ignoring case, so "a/b" and "A_B"
    // both hit a_b.tavrelpreset.
    EXPECT_TRUE (presetname::collidesWithExisting (folder, "a/b")) << "another name, the same file";
    EXPECT_TRUE (presetname::collidesWithExisting (folder, "A_B")) << "differs only in case";
    EXPECT_FALSE (presetname::collidesWithExisting (folder, "a_c"));
    // Passing the existing file as the third argument excludes it, which allows saving over the
    // same preset.
    EXPECT_FALSE (presetname::collidesWithExisting (folder, "a_b", existing)) << "saving over the preset itself";
}

// ---- The file format -------------------------------------------------------------------------

TEST (PresetFileFormat, WritesOneParamPerParameterInTableOrder)
{
    auto preset = presetfile::defaultSound();
    // The name holds XML special characters, and the comment holds a newline, to check escaping
    // both ways.
    preset.name = "Wide & \"Saw\" <Lead>";
    preset.category = "EDM";
    preset.author = "Ana";
    preset.comment = "two\nlines";
    preset.values[indexOf ("o1_pos")] = 30.0f;
    preset.values[indexOf ("f_cut")] = 1234.5678f;

    const auto text = presetfile::toXmlText (preset);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "TavrelPreset");
    EXPECT_EQ (xml->getIntAttribute ("format"), 1);
    EXPECT_EQ (xml->getStringAttribute ("category"), "EDM");

    const auto& specs = paramtable::all();
    // Exactly one child per parameter, with nothing else before them.
    ASSERT_EQ (xml->getNumChildElements(), (int) specs.size());
    for (size_t i = 0; i < specs.size(); ++i)
    {
        const auto* param = xml->getChildElement ((int) i);
        EXPECT_EQ (param->getTagName(), "PARAM");
        EXPECT_EQ (param->getStringAttribute ("id"), specs[i].id);
    }
    // Whole values are written without a decimal part.
    EXPECT_EQ (xml->getChildByAttribute ("id", "o1_pos")->getStringAttribute ("value"), "30");

    presetfile::Preset back;
    ASSERT_TRUE (parseText (text, back).wasOk());
    EXPECT_EQ (back.name, preset.name);
    EXPECT_EQ (back.author, "Ana");
    EXPECT_EQ (back.comment, "two\nlines");
    // 1234.5678f is not exactly representable, so this bit comparison shows the written digits
    // read back as the same float.
    EXPECT_TRUE (bitIdentical (back.values, preset.values));
}

TEST (PresetFileFormat, ToleratesWhatIsMerelyOldOrHandEdited)
{
    const auto& specs = paramtable::all();
    presetfile::Preset p;
    const auto r = parseText (presetText ("  <PARAM id=\"o1_pos\" value=\"30\"/>\n"          // kept
                                          "  <PARAM id=\"f_cut\" value=\"1e9\"/>\n"          // clamped high
                                          "  <PARAM id=\"f_res\" value=\"-50\"/>\n"          // clamped low
                                          "  <PARAM id=\"sub\" value=\"nan\"/>\n"            // default
                                          "  <PARAM id=\"gain\" value=\"inf\"/>\n"           // default
                                          "  <PARAM id=\"glide\" value=\"12abc\"/>\n"        // default
                                          "  <PARAM id=\"uni_det\" value=\"1e999\"/>\n"      // default (overflows)
                                          "  <PARAM id=\"no_such\" value=\"5\"/>\n"          // ignored
                                          "  <WAVETABLE slot=\"1\" data=\"...\"/>\n"         // kept aside
                                          "  <Whatever/>\n"),
                              p);
    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();
    EXPECT_EQ (p.name, "Hand Made");
    EXPECT_EQ (p.category, "Keys");
    ASSERT_EQ (p.values.size(), specs.size());
    for (size_t i = 0; i < specs.size(); ++i)
    {
        const auto& s = specs[i];
        // Cutoff is clamped to its end, resonance to its start, and every other parameter keeps
        // its default.
        const float expected = s.id == "o1_pos" ? 30.0f : s.id == "f_cut" ? s.end : s.id == "f_res" ? s.start : s.defaultValue;
        EXPECT_EQ (p.values[i], expected) << s.id;
    }
    // Only the two unknown elements are kept aside; a PARAM with an unknown id is dropped, not
    // kept.
    ASSERT_EQ (p.extras.size(), 2u);
    EXPECT_EQ (p.extras[0].getTagName(), "WAVETABLE");
    EXPECT_TRUE (presetfile::toXmlText (p).contains ("<WAVETABLE slot=\"1\" data=\"...\"/>")) << "written back after the PARAMs";

    // Character references a hand or another program may write.
    presetfile::Preset refs;
    ASSERT_TRUE (parseText (presetText ("", "name=\"Rock &amp; Roll &#x263A;&#65; &lt;&quot;&apos;&gt;\""), refs).wasOk());
    // Named and numeric references, decimal and hex, are decoded in attribute values.
    EXPECT_EQ (refs.name, juce::String::fromUTF8 ("Rock & Roll \xe2\x98\xba" "A <\"'>"));

    presetfile::Preset q;
    // A missing format attribute is accepted, an empty name falls back to the file name without
    // its extension, and an unknown category becomes "User".
    ASSERT_TRUE (parseText (presetText ("", "name=\"\" category=\"Polka\""), q).wasOk()) << "no format: the first one";
    EXPECT_EQ (q.name, "test") << "a nameless preset is named after its file";
    EXPECT_EQ (q.category, "User") << "an unknown category is the user's";
}

TEST (PresetFileFormat, RefusesFilesThatAreNotPresetsAndChangesNothing)
{
    const auto good = presetText ("  <PARAM id=\"o1_pos\" value=\"30\"/>\n");
    struct Case { const char* what; std::string bytes; const char* says; };
    const Case cases[] {
        { "empty", "", "empty" },
        { "not XML", "just some words", "not valid XML" },
        { "binary", std::string ("\x00\x01\x02<TavrelPreset/>", 18), "not a text file" },
        { "bad UTF-8", "<TavrelPreset name=\"\xff\xfe\"/>", "UTF-8" },
        // Over-long forms the framework's strings would copy past their buffers.
        { "over-long UTF-8", "<?xml version=\"1.0\"?><TavrelPreset><PAR\xc1\xb2 id=\"x\"/></TavrelPreset>", "UTF-8" },
        { "surrogate in UTF-8", "<TavrelPreset name=\"\xed\xa0\x80\"/>", "UTF-8" },
        { "truncated", good.substring (0, good.length() - 10).toStdString(), "cut short" },
        { "truncated in a tag", good.substring (0, good.indexOf ("value=") + 8).toStdString(), "cut short" },
        { "another root", "<?xml version=\"1.0\"?><TavrelSynth><PARAM id=\"o1_pos\" value=\"30\"/></TavrelSynth>", "<TavrelSynth>" },
        { "newer format", presetText ("", "format=\"2\" name=\"Future\"").toStdString(), "newer version" },
        { "garbled format", presetText ("", "format=\"one\"").toStdString(), "format" },
        { "document type", "<!DOCTYPE x [<!ENTITY a \"aaaa\">]><TavrelPreset name=\"&a;\"/>", "document type" },
        // The framework's reader would never return from this one.
        { "processing instruction", "<?xml version=\"1.0\"?><TavrelPreset format=\"1\"><?x?>b</TavrelPreset>",
          "processing instruction" },
        // The framework's reader steps past the end of the text after the first of these.
        { "reference cut at the end", "<TavrelPreset name=\"a\">&#x", "character reference" },
        { "reference to no character", "<TavrelPreset name=\"&#x110000;\"/>", "character reference" },
        { "reference to a surrogate", "<TavrelPreset name=\"&#55296;\"/>", "character reference" },
        { "unknown entity", "<TavrelPreset name=\"&nbsp;\"/>", "character reference" },
        { "nested deeply", ("<TavrelPreset>" + juce::String::repeatedString ("<a>", 600)).toStdString(), "nested" },
        // Depth disguised from any count of tags: the framework's reader overflowed the stack on these.
        { "'/>' inside attributes, nested deeply", ("<TavrelPreset>" + juce::String::repeatedString ("<a b=\"/>\">", 50000)).toStdString(), "nested" },
        { "'</' inside comments, nested deeply", ("<TavrelPreset>" + juce::String::repeatedString ("<a><!--</a>-->", 50000)).toStdString(), "nested" },
        { "'</' inside attributes, nested deeply", ("<TavrelPreset>" + juce::String::repeatedString ("<a b=\"</a\">", 50000)).toStdString(), "not valid XML" },
        { "escaped '</' inside attributes, nested deeply", ("<TavrelPreset>" + juce::String::repeatedString ("<a b=\"&lt;/a>\">", 50000)).toStdString(), "nested" },
    };

    // The processor holds a factory sound whose values are compared after all cases, showing that
    // parsing never reaches the processor.
    TavrelSynthProcessor proc;
    applyPreset (proc, findPreset ("Growl Bass"));
    const auto before = rawValues (proc);

    for (const auto& c : cases)
    {
        auto out = presetfile::defaultSound();
        out.name = "untouched";
        // The path has folders; the message must still name the file itself.
        const auto r = presetfile::parse (c.bytes.data(), c.bytes.size(), "/some/where/Bad One.tavrelpreset", out);
        ASSERT_TRUE (r.failed()) << c.what;
        EXPECT_TRUE (r.getErrorMessage().contains ("Bad One.tavrelpreset")) << c.what << ": " << r.getErrorMessage();
        EXPECT_TRUE (r.getErrorMessage().contains (c.says)) << c.what << ": " << r.getErrorMessage();
        // A failed parse leaves the output preset as it was, with no partial fill.
        EXPECT_EQ (out.name, "untouched") << c.what;
    }
    EXPECT_TRUE (bitIdentical (rawValues (proc), before));
}

// A file may hold elements of a later version or of another program; a few thousand are kept (and
// written back), the rest skipped with a note in the log, so a file of millions costs no more memory.
TEST (PresetFileFormat, UnknownElementsAreKeptOnlyUpToALimit)
{
    // Collects log lines for the check below. It is installed as the current logger only around
    // the parse and removed before any assertion, so an early return cannot leave the global
    // logger pointing at this stack object.
    struct Collect : juce::Logger
    {
        void logMessage (const juce::String& m) override { messages.add (m); }
        juce::StringArray messages;
    } log;
    juce::Logger::setCurrentLogger (&log);

    const std::string unknown = "<a/>";
    std::string body = "  <PARAM id=\"o1_pos\" value=\"30\"/>\n";
    // The body holds 300000 elements, about 1.2 MB; reserving avoids repeated reallocation while
    // it is built.
    body.reserve (300000 * unknown.size() + 100);
    for (int i = 0; i < 300000; ++i)
        body += unknown;
    presetfile::Preset p;
    const auto r = parseText (presetText (body), p);
    juce::Logger::setCurrentLogger (nullptr);

    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();
    EXPECT_EQ (p.values[indexOf ("o1_pos")], 30.0f);
    EXPECT_GT (p.extras.size(), 1000u);
    // Only bounds are checked, so the exact limit can move between 1000 and 5000.
    EXPECT_LT (p.extras.size(), 5000u);
    // All the skipped elements produce one log line, not one per element.
    ASSERT_EQ (log.messages.size(), 1);
    EXPECT_TRUE (log.messages[0].contains ("test.tavrelpreset") && log.messages[0].contains ("skipped")) << log.messages[0];
}

// Names are written as the UTF-8 text they are, values with the fewest digits that read back as the
// same float; files written before (every character outside ASCII as a reference) mean the same.
TEST (PresetFileFormat, TextIsWrittenReadablyAndOldFilesMeanTheSame)
{
    EXPECT_EQ (presetfile::formatValue (30.0f), "30");
    EXPECT_EQ (presetfile::formatValue (0.1f), "0.1");
    EXPECT_EQ (presetfile::formatValue (-12.5f), "-12.5");
    EXPECT_EQ (presetfile::formatValue (20000.0f), "20000");
    // The float just below 2 needs eight significant digits to read back as itself, and
    // 1234.5678f's nearest float prints as 1234.5677.
    EXPECT_EQ (presetfile::formatValue (std::nextafter (2.0f, 0.0f)), "1.9999999");
    EXPECT_EQ (presetfile::formatValue (1234.5678f), "1234.5677");
    juce::Random random (11);
    for (int i = 0; i < 100000; ++i)
    {
        float v;
        // Random bit patterns reinterpreted as floats cover subnormals and extreme exponents.
        // Infinities and NaNs are skipped because the writer is not asked to round-trip them.
        const auto bits = (juce::uint32) random.nextInt();
        std::memcpy (&v, &bits, 4);
        if (! std::isfinite (v))
            continue;
        const auto text = presetfile::formatValue (v);
        ASSERT_EQ (std::strtof (text.toRawUTF8(), nullptr), v) << text;
        // Even the worst case fits in 15 characters.
        ASSERT_LE (text.length(), 15) << text;
    }

    const auto& specs = paramtable::all();
    const auto& presets = factoryPresets();
    const auto name = juce::String::fromUTF8 ("Gr\xc3\xbc\xc3\x9f" "e \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x8e\xb9 \"it's\" & <more>");
    for (int i = 0; i < (int) presets.size(); ++i)
    {
        TavrelSynthProcessor proc;
        applyPreset (proc, i);
        auto preset = captureSound (proc);
        preset.name = i == 0 ? name : juce::String (presets[(size_t) i].name);
        preset.author = name;
        // The comment mixes tab, newline, carriage return and a \x01 control character. The checks
        // below expect the control character dropped and the others written as references.
        preset.comment = i == 0 ? juce::String ("tab\tand\nline\r\x01" "dropped") : juce::String();
        preset.category = factoryCategoryOf (i);

        const auto text = presetfile::toXmlText (preset);
        // The same file as the framework's writer wrote it.
        const auto old = juce::parseXML (text)->toString (juce::XmlElement::TextFormat().withoutHeader());
        for (const auto& written : { text, old })
        {
            presetfile::Preset back;
            ASSERT_TRUE (parseText (written, back).wasOk()) << written;
            ASSERT_TRUE (bitIdentical (back.values, preset.values)) << presets[(size_t) i].name;
            EXPECT_EQ (back.name, preset.name);
            EXPECT_EQ (back.author, name);
            EXPECT_EQ (back.comment, preset.comment.removeCharacters ("\x01"));
        }
        if (i == 0)
        {
            EXPECT_TRUE (old.contains ("&#252;")) << "the framework's writer";
            // The writer escapes only &, <, > and the double quote in names; every other character
            // appears as UTF-8.
            EXPECT_TRUE (text.contains (name.replace ("&", "&amp;").replace ("<", "&lt;").replace (">", "&gt;").replace ("\"", "&quot;"))) << text;
            EXPECT_TRUE (text.contains ("comment=\"tab&#9;and&#10;line&#13;dropped\"")) << text;
            // No hex references appear anywhere in the output, including for the tab and newline.
            EXPECT_FALSE (text.contains ("&#x")) << text;
        }
        for (size_t k = 0; k < specs.size(); ++k)
            EXPECT_TRUE (text.contains ("<PARAM id=\"" + specs[k].id + "\" value=\"" + presetfile::formatValue (preset.values[k]) + "\"/>"));
    }
}

TEST (PresetFileFormat, FilesOverTheLimitAreRefusedUnread)
{
    TempUserFolder user;
    const auto big = user.root.getChildFile ("Huge.tavrelpreset");
    {
        juce::FileOutputStream out (big);
        out.writeText (presetText (""), false, false, nullptr);
    }
    // `truncate` grows the file to one byte over the limit. The refusal must come from the size
    // alone, with a message naming the file and 64 MB.
    ASSERT_EQ (::truncate (big.getFullPathName().toRawUTF8(), presetfile::maxFileBytes + 1), 0); // sparse: no disk used
    presetfile::Preset p;
    const auto r = presetfile::readFile (big, p);
    ASSERT_TRUE (r.failed());
    EXPECT_TRUE (r.getErrorMessage().contains ("Huge.tavrelpreset") && r.getErrorMessage().contains ("64 MB")) << r.getErrorMessage();

    // A missing file fails with its name in the message.
    const auto missing = presetfile::readFile (user.root.getChildFile ("Gone.tavrelpreset"), p);
    EXPECT_TRUE (missing.failed() && missing.getErrorMessage().contains ("Gone.tavrelpreset"));
}

// Saved as a file and loaded into a fresh processor, every factory preset is the same sound to the
// last bit: the same parameter values and, with the same seed, the same samples.
TEST (PresetFileFormat, EveryFactoryPresetSurvivesAFileRoundTripSampleForSample)
{
    TempUserFolder user;
    const auto folder = user.presets();
    ASSERT_TRUE (userfolder::ensureExists (folder).wasOk());

    const auto& presets = factoryPresets();
    for (int i = 0; i < (int) presets.size(); ++i)
    {
        TavrelSynthProcessor original;
        applyPreset (original, i);
        auto preset = captureSound (original);
        preset.category = factoryCategoryOf (i);
        const auto file = presetname::fileFor (folder, presets[(size_t) i].name);
        ASSERT_TRUE (presetfile::writeFile (file, preset).wasOk());

        presetfile::Preset loaded;
        ASSERT_TRUE (presetfile::readFile (file, loaded).wasOk()) << presets[(size_t) i].name;
        TavrelSynthProcessor reloaded;
        // Loading a different factory sound first means every value must come from the file.
        applyPreset (reloaded, (i + 1) % (int) presets.size()); // whatever played before must not matter
        applyPresetFile (reloaded, loaded, userfolder::relativePathOf (folder, file));

        ASSERT_TRUE (bitIdentical (rawValues (original), rawValues (reloaded))) << presets[(size_t) i].name;
        ASSERT_EQ (renderWithSeed (original), renderWithSeed (reloaded)) << presets[(size_t) i].name;
        EXPECT_EQ (reloaded.apvts.state["presetName"].toString(), presets[(size_t) i].name);
        // `presetIdx` of -1 marks the sound as not a factory preset. `presetFile` holds the path
        // relative to the folder, which equals the file name for a top-level file.
        EXPECT_EQ ((int) reloaded.apvts.state["presetIdx"], -1);
        EXPECT_EQ (reloaded.apvts.state["presetFile"].toString(), file.getFileName());
    }
}

TEST (PresetFileFormat, ThePresetPathTravelsAsAPropertyOnly)
{
    TavrelSynthProcessor proc;
    auto preset = presetfile::defaultSound();
    preset.name = "Mine";
    applyPresetFile (proc, preset, "Bass/Mine.tavrelpreset");
    // The user preset is copied to the other A/B slot. Factory preset 3 then replaces the current
    // slot and removes the `presetFile` property.
    proc.copyToOtherSlot();
    applyPreset (proc, 3);
    EXPECT_FALSE (proc.apvts.state.hasProperty ("presetFile")) << "a factory preset has no file";

    // Swapping back restores the slot that holds the user preset, path included.
    proc.toggleAB();
    EXPECT_EQ (proc.apvts.state["presetFile"].toString(), "Bass/Mine.tavrelpreset") << "A/B swaps it";

    juce::MemoryBlock saved;
    proc.getStateInformation (saved);
    const auto root = juce::ValueTree::readFromData (saved.getData(), saved.getSize());
    // The saved state has two child snapshots, each holding only PARAM children, so the path is
    // carried as a property and not as a node.
    ASSERT_EQ (root.getNumChildren(), 2);
    for (const auto& snapshot : root)
        for (const auto& child : snapshot)
            EXPECT_TRUE (child.hasType ("PARAM")) << "no child node but the parameters";

    TavrelSynthProcessor restored;
    restored.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (restored.apvts.state["presetFile"].toString(), "Bass/Mine.tavrelpreset");
}

// ---- Saving ----------------------------------------------------------------------------------

TEST (PresetSaving, AFailedSaveLeavesTheOldFileWhole)
{
    TempUserFolder user;
    const auto folder = user.presets();
    ASSERT_TRUE (userfolder::ensureExists (folder).wasOk());
    const auto file = folder.getChildFile ("Keep.tavrelpreset");
    auto preset = presetfile::defaultSound();
    preset.name = "Keep";
    ASSERT_TRUE (presetfile::writeFile (file, preset).wasOk());
    const auto original = file.loadFileAsString();

    // The disk fills half-way through the new content.
    const auto halfWay = atomicwrite::replaceFile (file, [] (juce::OutputStream& out)
    {
        out.writeText ("<?xml version=\"1.0\"?><TavrelPre", false, false, nullptr);
        return false;
    });
    EXPECT_TRUE (halfWay.failed());
    EXPECT_TRUE (halfWay.getErrorMessage().contains ("Keep.tavrelpreset")) << halfWay.getErrorMessage();

    // The target cannot be replaced at all: a folder stands where the file's folder should be.
    const auto blocked = atomicwrite::replaceFile (folder.getChildFile ("no/such/folder/x.tavrelpreset"), "x");
    EXPECT_TRUE (blocked.failed());
    EXPECT_TRUE (blocked.getErrorMessage().contains ("does not exist")) << blocked.getErrorMessage();

    EXPECT_EQ (file.loadFileAsString(), original);
    const auto left = folder.findChildFiles (juce::File::findFiles, false, "*");
    // Only Keep.tavrelpreset remains after both failures.
    ASSERT_EQ (left.size(), 1) << "no temporary file stays behind";

    preset.comment = "second";
    // After the failures, a normal save to the same file still succeeds and reads back.
    ASSERT_TRUE (presetfile::writeFile (file, preset).wasOk());
    presetfile::Preset back;
    ASSERT_TRUE (presetfile::readFile (file, back).wasOk());
    EXPECT_EQ (back.comment, "second");
}

// ---- The library -----------------------------------------------------------------------------

TEST (UserPresetLibrary, ScansSubFoldersGroupedByCategorySortedByName)
{
    TempUserFolder user;
    const auto folder = user.presets();
    auto save = [&] (const char* path, const char* name, const char* category)
    {
        auto p = presetfile::defaultSound();
        p.name = name;
        p.category = category;
        const auto file = folder.getChildFile (path);
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE (presetfile::writeFile (file, p).wasOk());
    };
    EXPECT_TRUE (userlibrary::scan (folder).empty()) << "no folder yet";

    save ("zeta.tavrelpreset", "Zeta", "User");
    save ("Mine/b.tavrelpreset", "bass 10", "Dubstep");
    save ("Mine/a.tavrelpreset", "Bass 9", "Dubstep");
    save ("keys.tavrelpreset", "Alpha", "Keys");
    save ("essentials.tavrelpreset", "Omega", "Essentials");
    // Broken XML and a file without the preset extension are both left out of the list.
    folder.getChildFile ("broken.tavrelpreset").replaceWithText ("<nope");
    folder.getChildFile ("notes.txt").replaceWithText ("<TavrelPreset name=\"x\"/>");

    const auto list = userlibrary::scan (folder);
    std::vector<juce::String> names;
    for (const auto& e : list)
        names.push_back (e.name);
    // Categories come in a fixed order (Essentials, Dubstep, Keys, then User), not alphabetical.
    // Within Dubstep, "Bass 9" precedes "bass 10", so case is ignored and digits compare as
    // numbers.
    EXPECT_EQ (names, (std::vector<juce::String> { "Omega", "Bass 9", "bass 10", "Alpha", "Zeta" }));
    EXPECT_EQ (list[1].relativePath, "Mine/a.tavrelpreset");
    EXPECT_EQ (userlibrary::indexOfPath (list, "Mine/b.tavrelpreset"), 2);
    // Lookup by path finds index 2, and lookup by name ignores case.
    EXPECT_EQ (userlibrary::indexOfName (list, "ZETA"), 4);
}

TEST (UserPresetLibrary, ImportChecksEachFileAndNeverReplaces)
{
    TempUserFolder user;
    const auto folder = user.presets();
    const auto outside = user.root.getChildFile ("Downloads");
    outside.createDirectory();

    auto preset = presetfile::defaultSound();
    preset.name = "Shared Pad";
    const auto good = outside.getChildFile ("shared pad (1).tavrelpreset");
    ASSERT_TRUE (presetfile::writeFile (good, preset).wasOk());
    const auto bad = outside.getChildFile ("bad.tavrelpreset");
    bad.replaceWithText ("<TavrelPreset");

    // The good file is given twice around a bad one, and the outcomes come back one per input, in
    // order.
    auto outcomes = userlibrary::importFiles ({ good, bad, good }, folder);
    ASSERT_EQ (outcomes.size(), 3u);
    // The imported copy is named from the preset's name, not from the source file name.
    EXPECT_EQ (outcomes[0].imported, folder.getChildFile ("Shared Pad.tavrelpreset"));
    EXPECT_TRUE (outcomes[1].error.contains ("bad.tavrelpreset"));
    EXPECT_EQ (outcomes[1].imported, juce::File());
    EXPECT_TRUE (outcomes[2].error.isEmpty());
    // A second import of the same preset gets a new file instead of replacing the first.
    EXPECT_NE (outcomes[2].imported, outcomes[0].imported) << "a second import is a second file";
    // The bad file is never copied, so the folder holds only the two good imports.
    EXPECT_EQ (userlibrary::scan (folder).size(), 2u);
}

TEST (PresetFavourites, SurviveARestart)
{
    TempUserFolder user;
    const auto file = user.presets().getChildFile (PresetFavourites::fileName);
    {
        PresetFavourites favourites (file);
        ASSERT_TRUE (favourites.load().wasOk());
        // The key helpers produce the "factory:" and "user:" prefixes checked below.
        ASSERT_TRUE (favourites.toggle (PresetFavourites::factoryKey ("Growl Bass")).wasOk());
        ASSERT_TRUE (favourites.toggle (PresetFavourites::userKey ("Mine/a.tavrelpreset")).wasOk());
        ASSERT_TRUE (favourites.toggle (PresetFavourites::userKey ("gone.tavrelpreset")).wasOk());
        // Starring the same key twice removes it, so "gone" is not saved.
        ASSERT_TRUE (favourites.toggle (PresetFavourites::userKey ("gone.tavrelpreset")).wasOk());
    }
    PresetFavourites again (file);
    // The result is not checked here; the size and contents checks below cover the load.
    again.load();
    EXPECT_EQ (again.size(), 2);
    EXPECT_TRUE (again.contains ("factory:Growl Bass"));
    EXPECT_TRUE (again.contains ("user:Mine/a.tavrelpreset"));

    const char junk[] = "\xff\xfe\x00garbage";
    // `sizeof` includes the terminating zero. Bytes that are not readable text give an empty list
    // rather than a failure.
    EXPECT_TRUE (PresetFavourites::parse (junk, sizeof (junk)).empty());
}
