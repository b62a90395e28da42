#include <gtest/gtest.h>

#include "TempUserFolder.h"
#include "UserFileTestSupport.h"
#include "engine/ParameterTable.h"
#include "presets/PresetFile.h"
#include "presets/PresetRename.h"
#include "presets/UserPresetFolder.h"

using testutil::bytesOf;
using testutil::namesIn;

namespace
{
// Written by hand, and partly by a newer build: a parameter this version does not know, a value
// beyond today's range, single quotes, a comment and the author's own layout.
const char* const handMade =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!-- <TavrelPreset name=\"decoy\"> -->\n"
    "<TavrelPreset\tformat=\"1\"\n"
    "              category='Dubstep'   name='Old &amp; Grimy' author=\"Me\" comment=\"name='x'\">\n"
    "    <PARAM id=\"f_cut\"        value=\"99999\"/>\n"
    "    <PARAM id=\"future_knob\"  value=\"0.25\"/>\r\n"
    "</TavrelPreset>\n";

struct RenameFixture : ::testing::Test
{
    testutil::TempUserFolder user;
    juce::File folder = user.presets();

    void SetUp() override { ASSERT_TRUE (folder.createDirectory().wasOk()); }

    juce::File put (const juce::String& name, const char* text)
    {
        const auto f = folder.getChildFile (name);
        EXPECT_TRUE (f.replaceWithData (text, std::strlen (text)));
        return f;
    }
};
} // namespace

TEST_F (RenameFixture, ARenameKeepsEveryOtherByteOfTheFile)
{
    const auto file = put ("Old & Grimy.tavrelpreset", handMade);
    juce::File renamed;
    ASSERT_TRUE (presetrename::renameFile (file, "  New \"Grimy\" <1> 'a'  ", renamed).wasOk());

    EXPECT_EQ (renamed, folder.getChildFile ("New _Grimy_ _1_ 'a'.tavrelpreset"));
    EXPECT_EQ (namesIn (folder), juce::StringArray (renamed.getFileName())) << "moved, not copied";
    auto expected = juce::String (handMade).replace ("'Old &amp; Grimy'", "'New &quot;Grimy&quot; &lt;1&gt; &apos;a&apos;'");
    EXPECT_EQ (bytesOf (renamed).toString(), expected);

    presetfile::Preset back;
    ASSERT_TRUE (presetfile::readFile (renamed, back).wasOk());
    EXPECT_EQ (back.name, "New \"Grimy\" <1> 'a'");
    EXPECT_EQ (back.category, "Dubstep");
}

TEST_F (RenameFixture, ANameIsAddedWhereTheFileHadNone)
{
    const auto file = put ("nameless.tavrelpreset", "<TavrelPreset format=\"1\"><PARAM id=\"f_cut\" value=\"300\"/></TavrelPreset>");
    juce::File renamed;
    ASSERT_TRUE (presetrename::renameFile (file, "Named", renamed).wasOk());
    EXPECT_EQ (bytesOf (renamed).toString(), "<TavrelPreset name=\"Named\" format=\"1\"><PARAM id=\"f_cut\" value=\"300\"/></TavrelPreset>");
}

// A case-insensitive folder (vfat, exFAT, SMB, ext4 with casefold) finds "My Lead" under "my lead":
// the new file name is the old file. Stood in for here by a second name for the same file (a hard
// link, or a link), the rename must change the name inside and delete nothing.
TEST_F (RenameFixture, WhenTheNewFileNameIsTheSameFileNothingIsDeleted)
{
    for (const bool hardLink : { true, false })
    {
        SCOPED_TRACE (hardLink ? "hard link" : "symbolic link");
        const auto file = put ("My Lead.tavrelpreset", handMade);
        const auto twin = folder.getChildFile ("my lead.tavrelpreset");
        const auto from = file.getFullPathName().toRawUTF8(), to = twin.getFullPathName().toRawUTF8();
        ASSERT_EQ (hardLink ? ::link (from, to) : ::symlink ("My Lead.tavrelpreset", to), 0);
        ASSERT_TRUE (presetrename::isSameFile (file, twin));

        juce::File renamed;
        ASSERT_TRUE (presetrename::renameFile (file, "my lead", renamed).wasOk());
        EXPECT_EQ (renamed, file);
        EXPECT_TRUE (file.existsAsFile());
        EXPECT_TRUE (twin.existsAsFile());
        presetfile::Preset back;
        ASSERT_TRUE (presetfile::readFile (file, back).wasOk());
        EXPECT_EQ (back.name, "my lead");
        EXPECT_EQ (back.comment, "name='x'");
        EXPECT_TRUE (file.deleteFile() && twin.deleteFile());
    }
}

TEST_F (RenameFixture, ARenameOntoAnotherPresetIsRefusedAndChangesNothing)
{
    const auto file = put ("Mine.tavrelpreset", handMade);
    const auto other = put ("Theirs.tavrelpreset", "<TavrelPreset name=\"Theirs\"/>");
    const auto mine = bytesOf (file), theirs = bytesOf (other);
    juce::File renamed;
    for (const char* name : { "Theirs", "THEIRS", "", "bad\nname" })
    {
        EXPECT_TRUE (presetrename::renameFile (file, name, renamed).failed()) << name;
        EXPECT_EQ (bytesOf (file), mine);
        EXPECT_EQ (bytesOf (other), theirs);
    }
    EXPECT_EQ (namesIn (folder), juce::StringArray ("Mine.tavrelpreset", "Theirs.tavrelpreset"));
}
