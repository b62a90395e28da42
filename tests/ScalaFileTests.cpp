#include <gtest/gtest.h>

#include "TestHelpers.h"
#include "TuningTestFiles.h"
#include "engine/KeyboardMapping.h"
#include "engine/ProjectTuning.h"
#include "engine/ScalaScale.h"

#include <cmath>
#include <cstring>

// The Scala readers: what a good file means, and every bad file refused with its line named while
// the tuning in force plays on.

TEST (ScalaScale, ReadsCentsRatiosAndWholeNumbersAsTheDocumentationDefinesThem)
{
    // Comments anywhere, CR LF line ends, a blank description, blanks before a pitch, words after
    // one, a bare whole number as a ratio, a "." making cents whatever else the number looks like.
    const juce::String text = "! test.scl\r\n!\r\n\r\n 6\r\n! pitches\r\n 100.0 a semitone\r\n3/2\r\n"
                              "-5.5\r\n701.\r\n3 a twelfth\r\n2\r\n";
    ScalaScale s;
    ASSERT_TRUE (ScalaScale::parse (text, "test.scl", s).wasOk());
    EXPECT_TRUE (s.description.isEmpty());
    ASSERT_EQ (s.size(), 6);
    const double expected[] = { 100.0, 1200.0 * std::log2 (1.5), -5.5, 701.0, 1200.0 * std::log2 (3.0), 1200.0 };
    for (int k = 0; k < 6; ++k)
        EXPECT_NEAR (s.cents[(size_t) k], expected[k], 1e-9) << "degree " << k + 1;
    EXPECT_EQ (s.cents.back(), 1200.0); // "2" is exactly the octave

    // Degrees beyond the period repeat it, below degree 0 too.
    EXPECT_NEAR (s.centsOf (6 + 2), 1200.0 + 1200.0 * std::log2 (1.5), 1e-9);
    EXPECT_NEAR (s.centsOf (-1), 1200.0 * std::log2 (3.0) - 1200.0, 1e-9); // degree 5, a period down
    EXPECT_NEAR (s.centsOf (-5), 100.0 - 1200.0, 1e-9);
}

TEST (KeyboardMapping, ReadsTheHeaderAndTheMapWithUnmappedKeys)
{
    // Entries left out at the end are unmapped; "x" is unmapped; the map repeats every 5 keys.
    const juce::String text = "! m.kbm\n5\n10\n100\n60\n62\n440 Hz\n7\n0\nx\n2\n";
    KeyboardMapping m;
    ASSERT_TRUE (KeyboardMapping::parse (text, "m.kbm", m).wasOk());
    EXPECT_EQ (m.mapSize, 5);
    EXPECT_EQ (m.referenceNote, 62);
    EXPECT_EQ (m.referencePitch, 69.0);
    EXPECT_EQ (m.octaveDegree, 7);

    long long repeat = 0, entry = 0;
    const struct { int key; bool mapped; long long repeat, entry; } keys[] = {
        { 60, true, 0, 0 }, { 61, false, 0, 0 }, { 62, true, 0, 2 }, { 63, false, 0, 0 }, { 64, false, 0, 0 },
        { 65, true, 1, 0 }, { 57, true, -1, 2 }, { 55, true, -1, 0 }, { 9, false, 0, 0 }, { 101, false, 0, 0 },
    };
    for (const auto& k : keys)
    {
        ASSERT_EQ (m.degreeOf (k.key, repeat, entry), k.mapped) << "key " << k.key;
        if (k.mapped)
        {
            EXPECT_EQ (repeat, k.repeat) << "key " << k.key;
            EXPECT_EQ (entry, k.entry) << "key " << k.key;
        }
    }
}

TEST (ProjectTuning, RefusesBadFilesNamingTheLineAndKeepsTheTuningInForce)
{
    tuningfiles::Folder folder;
    SynthParams params;
    ProjectTuning tuning (params);
    ASSERT_TRUE (tuning.loadScale (folder.write ("19edo.scl", tuningfiles::equalScale (19))).wasOk());
    ASSERT_TRUE (tuning.loadMapping (folder.write ("a.kbm", tuningfiles::mapping12 (60, 69, 440.0))).wasOk());
    const auto* table = tuning.currentTable();
    ASSERT_NE (table, nullptr);
    const TuningTable before = *table;

    const struct
    {
        const char* name;
        juce::String text;
        const char* expected; // in the message, after the file's name
    } cases[] = {
        { "empty.scl", "! only a comment\n", "holds no scale" },
        { "nocount.scl", "desc\n", "line 1: the scale ends before its number of pitches" },
        { "zero.scl", "desc\n0\n", "line 2: the scale has no pitches" },
        { "count.scl", "desc\n  twelve\n100.0\n", "line 2: \"twelve\" is not a number of pitches" },
        { "short.scl", "desc\n3\n100.0\n! c\n200.0\n", "line 5: the scale ends after 2 of its 3 pitches" },
        { "long.scl", "desc\n2\n100.0\n200.0\n300.0\n", "line 5: \"300.0\" is one pitch more" },
        { "zeroratio.scl", "desc\n2\n3/2\n0/5\n", "line 4: the ratio \"0/5\" is zero" },
        { "zerodenominator.scl", "desc\n2\n3/0\n2\n", "line 3: the ratio \"3/0\" is zero or has a zero denominator" },
        { "negative.scl", "desc\n2\n-3/2\n2\n", "line 3: the ratio \"-3/2\" is negative" },
        { "word.scl", "desc\n2\n100.0\nfifth\n", "line 4: \"fifth\" is not a pitch" },
        { "badcents.scl", "desc\n1\n1.2.3\n", "line 3: \"1.2.3\" is not a pitch in cents" },
        { "big.kbm", "129\n0\n127\n60\n69\n440.0\n12\n", "line 1: \"129\" is not a map size (0 to 128)" },
        { "extra.kbm", "2\n0\n127\n60\n60\n261.6\n2\n0\n1\n! c\n5\n", "line 11: \"5\" is one entry more than the map's size of 2" },
        { "range.kbm", "0\n90\n20\n60\n60\n261.6\n0\n", "line 3: the last note to retune (20) is below the first (90)" },
        { "freq.kbm", "0\n0\n127\n60\n69\n0.0\n0\n", "line 6: \"0.0\" is not a frequency in Hz" },
        { "entry.kbm", "3\n0\n127\n60\n60\n261.6\n3\n0\n-1\n", "line 9: \"-1\" is not a scale degree" },
        { "refx.kbm", "! m\n3\n0\n127\n60\n61\n300.0\n3\n0\nx\n2\n", "line 6: the reference note 61 is not a mapped key" },
        { "cut.kbm", "12\n0\n127\n60\n", "line 4: the mapping ends before its reference note" },
    };
    for (const auto& c : cases)
    {
        const auto r = tuning.loadFile (folder.write (c.name, c.text));
        EXPECT_TRUE (r.failed()) << c.name;
        EXPECT_TRUE (r.getErrorMessage().startsWith (c.name)) << r.getErrorMessage();
        EXPECT_TRUE (r.getErrorMessage().contains (c.expected)) << c.name << ": " << r.getErrorMessage();
    }

    // Not text, and too large: refused as files.
    const char binary[] = { 'a', '\n', 0, 3, '\n', '2', '\n' };
    const auto notText = tuning.loadFile (folder.writeBytes ("binary.scl", binary, sizeof binary));
    EXPECT_EQ (notText.getErrorMessage(), "binary.scl is not a text file.");
    juce::String huge = "desc\n1\n";
    huge << juce::String::repeatedString ("! padding padding padding padding padding\n", 26000) << "2\n";
    const auto tooLarge = tuning.loadFile (folder.write ("huge.scl", huge));
    EXPECT_TRUE (tooLarge.getErrorMessage().contains ("huge.scl is too large")) << tooLarge.getErrorMessage();

    // The tuning in force stayed, table and names.
    EXPECT_EQ (tuning.scaleName(), "19edo.scl");
    EXPECT_EQ (tuning.mappingName(), "a.kbm");
    ASSERT_NE (tuning.currentTable(), nullptr);
    EXPECT_EQ (tuning.currentTable(), table);
    EXPECT_EQ (std::memcmp (&before, tuning.currentTable(), sizeof before), 0);

    // A Latin-1 file (older Scala files are) is read as text.
    const char latin1[] = "! caf\xe9.scl\nPtolem\xe4ische Stimmung\n1\n2/1\n";
    ASSERT_TRUE (tuning.loadFile (folder.writeBytes ("latin.scl", latin1, sizeof latin1 - 1)).wasOk());
    EXPECT_EQ (tuning.scale().description, juce::String::fromUTF8 ("Ptolem\xc3\xa4ische Stimmung"));
}

TEST (ProjectTuning, TablesPutEachKeyWhereScaleAndMappingSay)
{
    ScalaScale edo19, just;
    ASSERT_TRUE (ScalaScale::parse (tuningfiles::equalScale (19), "19", edo19).wasOk());
    ASSERT_TRUE (ScalaScale::parse (tuningfiles::justScale(), "just", just).wasOk());

    // Without a mapping: degree 0 on middle C at its standard pitch, a key per degree.
    const auto linear = ProjectTuning::build (edo19, KeyboardMapping::standard());
    for (int k : { 0, 41, 60, 61, 79, 127 })
    {
        EXPECT_TRUE (linear.mapped[k]);
        EXPECT_NEAR (linear.pitch[k], 60.0 + (k - 60) * 12.0 / 19.0, 1e-7) << "key " << k; // cents to 6 places
    }

    // A 12-tone equal scale is exactly the standard tuning, written in cents or as ratios.
    ScalaScale edo12;
    ASSERT_TRUE (ScalaScale::parse (tuningfiles::equalScale (12), "12", edo12).wasOk());
    EXPECT_TRUE (ProjectTuning::build (edo12, KeyboardMapping::standard()).isStandard());
    KeyboardMapping a440;
    ASSERT_TRUE (KeyboardMapping::parse (tuningfiles::mapping12 (60, 69, 440.0), "a440", a440).wasOk());
    EXPECT_TRUE (ProjectTuning::build (edo12, a440).isStandard());

    // The just scale from A, A4 at 432 Hz: the fifth above at 3/2, the fourth below at 3/4, an
    // octave up exactly 2/1; the "x" keys are unmapped.
    KeyboardMapping fromA;
    ASSERT_TRUE (KeyboardMapping::parse (tuningfiles::mapping12 (69, 69, 432.0, { 1, 6 }), "fromA", fromA).wasOk());
    const auto t = ProjectTuning::build (just, fromA);
    auto hz = [&t] (int key) { return 440.0 * std::exp2 ((t.pitch[key] - 69.0) / 12.0); };
    EXPECT_NEAR (hz (69), 432.0, 1e-9);
    EXPECT_NEAR (hz (76), 648.0, 1e-9);
    EXPECT_NEAR (hz (64), 324.0, 1e-9);
    EXPECT_NEAR (hz (81), 864.0, 1e-9);
    EXPECT_FALSE (t.mapped[70]);
    EXPECT_FALSE (t.mapped[75]);
    EXPECT_FALSE (t.mapped[58]);
    EXPECT_TRUE (t.mapped[71]);

    // The octave degree sets how far one map's repeat is above the last.
    KeyboardMapping fifths;
    ASSERT_TRUE (KeyboardMapping::parse ("2\n0\n127\n60\n60\n261.6255653\n7\n0\n4\n", "fifths", fifths).wasOk());
    const auto f = ProjectTuning::build (just, fifths);
    EXPECT_NEAR (f.pitch[62] - f.pitch[60], 12.0 * std::log2 (1.5), 1e-9);
    EXPECT_NEAR (f.pitch[61] - f.pitch[60], 12.0 * std::log2 (1.25), 1e-9);

    // A coarse scale's far keys are held to pitches the voice can work with.
    ScalaScale wide;
    ASSERT_TRUE (ScalaScale::parse ("wide\n1\n99999.0\n", "wide", wide).wasOk());
    const auto w = ProjectTuning::build (wide, KeyboardMapping::standard());
    for (int k = 0; k < 128; ++k)
        ASSERT_TRUE (std::isfinite (w.pitch[k]) && w.pitch[k] >= -36.0 && w.pitch[k] <= 180.0) << k;
}
