#include <gtest/gtest.h>

#include "TempUserFolder.h"
#include "presets/Trash.h"

#include <sys/stat.h>

namespace
{
// A user folder with one file to throw away.
struct Trashing : ::testing::Test
{
    testutil::TempUserFolder user;
    juce::File doc = user.root.getChildFile ("My Präsets/Wide Lead.tavrelpreset");

    void SetUp() override
    {
        ASSERT_TRUE (doc.getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE (doc.replaceWithText ("precious"));
    }

    static int modeOf (const juce::File& f)
    {
        struct stat st;
        return ::stat (f.getFullPathName().toRawUTF8(), &st) == 0 ? (int) (st.st_mode & 0777) : -1;
    }

    static juce::StringPairArray readInfo (const juce::File& f, juce::String& header)
    {
        juce::StringPairArray keys;
        juce::StringArray lines;
        lines.addLines (f.loadFileAsString());
        header = lines[0];
        for (int i = 1; i < lines.size(); ++i)
            if (lines[i].contains ("="))
                keys.set (lines[i].upToFirstOccurrenceOf ("=", false, false), lines[i].fromFirstOccurrenceOf ("=", false, false));
        return keys;
    }
};
} // namespace

// A new user has no trash yet, or a trash with only some of its folders: each case ends with the
// file in Trash/files and an info file a file manager can restore it from.
TEST_F (Trashing, MovesIntoTheHomeTrashMakingWhatIsMissingAndWritesItsInfo)
{
    const auto trash = user.root.getChildFile ("data/Trash");
    enum class Before { nothing, dataHomeOnly, filesOnly, both };
    for (const auto before : { Before::nothing, Before::dataHomeOnly, Before::filesOnly, Before::both })
    {
        SCOPED_TRACE ((int) before);
        user.root.getChildFile ("data").deleteRecursively();
        if (before != Before::nothing)
        {
            ASSERT_TRUE (user.root.getChildFile ("data").createDirectory().wasOk());
        }
        if (before == Before::filesOnly || before == Before::both)
        {
            ASSERT_TRUE (trash.getChildFile ("files").createDirectory().wasOk());
        }
        if (before == Before::both)
        {
            ASSERT_TRUE (trash.getChildFile ("info").createDirectory().wasOk());
        }
        ASSERT_TRUE (doc.replaceWithText ("precious"));

        EXPECT_EQ (trash::homeTrash(), trash);
        const auto started = juce::Time::getCurrentTime();
        const auto r = trash::moveToTrash (doc);
        ASSERT_EQ (r.outcome, trash::Outcome::moved) << r.message;
        EXPECT_FALSE (doc.exists());
        const auto moved = trash.getChildFile ("files/Wide Lead.tavrelpreset");
        EXPECT_EQ (r.trashedFile, moved);
        EXPECT_EQ (moved.loadFileAsString(), "precious");
        if (before != Before::filesOnly && before != Before::both)
        {
            EXPECT_EQ (modeOf (trash), 0700);
        }

        juce::String header;
        const auto keys = readInfo (trash.getChildFile ("info/Wide Lead.tavrelpreset.trashinfo"), header);
        EXPECT_EQ (header, "[Trash Info]");
        EXPECT_EQ (keys["Path"], juce::String (user.root.getFullPathName() + "/My%20Pr%C3%A4sets/Wide%20Lead.tavrelpreset"));
        const auto date = keys["DeletionDate"];
        ASSERT_EQ (date.length(), 19) << date;
        EXPECT_EQ (date.retainCharacters ("-T:"), "--T::") << date;
        EXPECT_TRUE (date.removeCharacters ("-T:").containsOnly ("0123456789")) << date;
        // Local time, to the second.
        const auto when = juce::Time (date.substring (0, 4).getIntValue(), date.substring (5, 7).getIntValue() - 1,
                                      date.substring (8, 10).getIntValue(), date.substring (11, 13).getIntValue(),
                                      date.substring (14, 16).getIntValue(), date.substring (17, 19).getIntValue(), 0, true);
        EXPECT_LE (std::abs ((when - started).inSeconds()), 5.0) << date;
    }
}

// A second file of the same name gets a name of its own; neither info file is overwritten, and a
// file left in the trash without info keeps its name too.
TEST_F (Trashing, ASecondFileOfTheSameNameTakesAFreeName)
{
    const auto trash = trash::homeTrash();
    ASSERT_EQ (trash::moveToTrash (doc).outcome, trash::Outcome::moved);
    ASSERT_TRUE (trash.getChildFile ("files/Wide Lead 2.tavrelpreset").replaceWithText ("stray"));
    ASSERT_TRUE (doc.replaceWithText ("second"));
    const auto r = trash::moveToTrash (doc);
    ASSERT_EQ (r.outcome, trash::Outcome::moved) << r.message;
    EXPECT_EQ (r.trashedFile.getFileName(), "Wide Lead 3.tavrelpreset");
    EXPECT_EQ (trash.getChildFile ("files/Wide Lead.tavrelpreset").loadFileAsString(), "precious");
    EXPECT_EQ (trash.getChildFile ("files/Wide Lead 2.tavrelpreset").loadFileAsString(), "stray");
    EXPECT_EQ (r.trashedFile.loadFileAsString(), "second");
    EXPECT_TRUE (trash.getChildFile ("info/Wide Lead 3.tavrelpreset.trashinfo").existsAsFile());
    EXPECT_FALSE (trash.getChildFile ("info/Wide Lead 2.tavrelpreset.trashinfo").exists());
}

// Without XDG_DATA_HOME (or with one that is not an absolute path) the trash is under the home folder.
TEST_F (Trashing, WithoutADataHomeTheTrashIsInTheHomeFolder)
{
    for (const char* xdg : { (const char*) nullptr, "relative/data" })
    {
        if (xdg == nullptr)
            ::unsetenv ("XDG_DATA_HOME");
        else
            ::setenv ("XDG_DATA_HOME", xdg, 1);
        EXPECT_EQ (trash::homeTrash(), user.root.getChildFile (".local/share/Trash"));
    }
    ASSERT_TRUE (doc.replaceWithText ("precious"));
    const auto r = trash::moveToTrash (doc);
    ASSERT_EQ (r.outcome, trash::Outcome::moved) << r.message;
    EXPECT_TRUE (user.root.getChildFile (".local/share/Trash/files/Wide Lead.tavrelpreset").existsAsFile());
}

// When no trash can be made, or the file is on another file system, the file stays where it is and
// the answer says there is no trash (the editor then offers to delete it for good).
TEST_F (Trashing, NoTrashOrAnotherFileSystemKeepsTheFile)
{
    // A file where the trash folder would be.
    ASSERT_TRUE (user.root.getChildFile ("data").createDirectory().wasOk());
    ASSERT_TRUE (user.root.getChildFile ("data/Trash").replaceWithText ("in the way"));
    auto r = trash::moveToTrash (doc);
    EXPECT_EQ (r.outcome, trash::Outcome::noTrash);
    EXPECT_TRUE (r.message.isNotEmpty());
    EXPECT_EQ (doc.loadFileAsString(), "precious");
    ASSERT_TRUE (user.root.getChildFile ("data/Trash").deleteFile());

    // /dev/shm is its own file system here; where it is not, there is nothing to show.
    const juce::File shm ("/dev/shm");
    struct stat a, b;
    if (! shm.isDirectory() || ::stat ("/dev/shm", &a) != 0 || ::stat (user.root.getFullPathName().toRawUTF8(), &b) != 0
        || a.st_dev == b.st_dev)
        GTEST_SKIP() << "no second file system";
    const auto away = shm.getNonexistentChildFile ("tavrel-trash", ".tavrelpreset", false);
    ASSERT_TRUE (away.replaceWithText ("elsewhere"));
    r = trash::moveToTrash (away);
    EXPECT_EQ (r.outcome, trash::Outcome::noTrash) << r.message;
    EXPECT_EQ (away.loadFileAsString(), "elsewhere");
    EXPECT_EQ (trash::homeTrash().getChildFile ("info").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0)
        << "no info is left behind";
    away.deleteFile();

    r = trash::moveToTrash (user.root.getChildFile ("gone.tavrelpreset"));
    EXPECT_EQ (r.outcome, trash::Outcome::failed);
}
