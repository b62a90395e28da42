#include <gtest/gtest.h>

#include "../TempUserFolder.h"
#include "ui/ChooserFolder.h"

// The file choosers open in the home folder, then where a file was last chosen; never in the
// program's working folder.
TEST (ChooserFolder, HomeFirstThenTheLastFolderUsed)
{
    testutil::TempUserFolder user;
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    ASSERT_EQ (home, user.root);
    EXPECT_EQ (chooserfolder::start(), home);
    EXPECT_NE (chooserfolder::start(), juce::File::getCurrentWorkingDirectory());

    const auto downloads = user.root.getChildFile ("Downloads");
    ASSERT_TRUE (downloads.createDirectory().wasOk());
    chooserfolder::remember (downloads.getChildFile ("saw.wav"));
    EXPECT_EQ (chooserfolder::start(), downloads);
    chooserfolder::remember ({}); // a chooser dismissed
    EXPECT_EQ (chooserfolder::start(), downloads);

    ASSERT_TRUE (downloads.deleteRecursively());
    EXPECT_EQ (chooserfolder::start(), home) << "a folder gone since";
}
