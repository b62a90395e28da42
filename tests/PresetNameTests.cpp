#include <gtest/gtest.h>

#include "TempUserFolder.h"
#include "presets/PresetFile.h"
#include "presets/PresetName.h"
#include "presets/UserPresetLibrary.h"

namespace
{
juce::String repeated (const char* utf8, int times) { return juce::String::repeatedString (juce::String::fromUTF8 (utf8), times); }
} // namespace

// A name the check lets through can be saved, and imported again beside itself (the import numbers
// the copy); one it refuses says why. The limit is the bytes of its file name, so emoji (4 bytes)
// and CJK (3 bytes) names hold fewer characters than ASCII ones.
TEST (PresetNames, EveryNameThatPassesCanBeSavedAndImported)
{
    testutil::TempUserFolder user;
    const auto folder = user.presets();
    const auto elsewhere = user.root.getChildFile ("Downloads");
    ASSERT_TRUE (folder.createDirectory().wasOk());
    ASSERT_TRUE (elsewhere.createDirectory().wasOk());

    struct Case { juce::String name; bool valid; };
    const Case cases[] {
        { repeated ("x", 64), true },
        { repeated ("x", 65), false },
        { repeated ("\xe9\x9f\xb3", 64), true },     // 64 CJK characters: 192 bytes
        { repeated ("\xf0\x9f\x8e\xb9", 50), true },  // 50 emoji: 200 bytes
        { repeated ("\xf0\x9f\x8e\xb9", 51), false },
        { repeated ("\xf0\x9f\x8e\xb9", 56), false },
        { repeated ("\xf0\x9f\x8e\xb9", 64), false },
        { "Lead " + repeated ("\xf0\x9f\x94\xa5", 49), true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name.length());
        const auto problem = presetname::problemWith (c.name);
        EXPECT_EQ (problem.isEmpty(), c.valid) << problem;
        if (! c.valid)
        {
            EXPECT_TRUE (problem.startsWith ("Name too long")) << problem;
            continue;
        }
        auto preset = presetfile::defaultSound();
        preset.name = c.name;
        const auto saved = presetname::fileFor (folder, c.name);
        ASSERT_TRUE (presetfile::writeFile (saved, preset).wasOk());
        ASSERT_TRUE (presetfile::writeFile (saved, preset).wasOk()) << "saved over, through a temporary file";

        const auto shared = elsewhere.getChildFile ("shared.tavrelpreset");
        ASSERT_TRUE (saved.copyFileTo (shared));
        const auto outcomes = userlibrary::importFiles ({ shared }, folder);
        ASSERT_EQ (outcomes.size(), 1u);
        EXPECT_TRUE (outcomes[0].error.isEmpty()) << outcomes[0].error;
        EXPECT_TRUE (outcomes[0].imported.existsAsFile());
        EXPECT_NE (outcomes[0].imported, saved) << "a copy of its own beside the saved one";
        presetfile::Preset back;
        ASSERT_TRUE (presetfile::readFile (outcomes[0].imported, back).wasOk());
        EXPECT_EQ (back.name, c.name);
    }
}

// A file from elsewhere may name its preset at any length: it still gets a file of its own.
TEST (PresetNames, AnOverlongNameFromAFileStillMakesAFileName)
{
    testutil::TempUserFolder user;
    const auto folder = user.presets();
    ASSERT_TRUE (folder.createDirectory().wasOk());
    const auto name = repeated ("\xf0\x9f\x8e\xb9", 100);
    const auto fileName = presetname::fileNameFor (name);
    EXPECT_LE ((int) fileName.getNumBytesAsUTF8(), 255 - 32 - 8) << "room for a temporary file's suffix and a number";
    EXPECT_TRUE (fileName.endsWith (presetname::fileExtension));
    EXPECT_TRUE (name.startsWith (fileName.upToLastOccurrenceOf (presetname::fileExtension, false, false)));

    auto preset = presetfile::defaultSound();
    preset.name = name;
    const auto outside = user.root.getChildFile ("long.tavrelpreset");
    ASSERT_TRUE (presetfile::writeFile (outside, preset).wasOk());
    for (int copy = 0; copy < 2; ++copy)
    {
        const auto outcomes = userlibrary::importFiles ({ outside }, folder);
        ASSERT_EQ (outcomes.size(), 1u);
        EXPECT_TRUE (outcomes[0].error.isEmpty()) << outcomes[0].error;
    }
}
