#include <gtest/gtest.h>

#include "TempUserFolder.h"
#include "UserFileTestSupport.h"
#include "presets/PresetFavourites.h"

using testutil::bytesOf;

namespace
{
struct FavouritesFile : ::testing::Test
{
    testutil::TempUserFolder user;
    juce::File file = user.presets().getChildFile (PresetFavourites::fileName);

    void SetUp() override { ASSERT_TRUE (user.presets().createDirectory().wasOk()); }

    void write (const void* data, size_t size) { ASSERT_TRUE (file.replaceWithData (data, size)); }
    std::string text() const { return bytesOf (file).toString().toStdString(); }
};
} // namespace

// Two editors open on the same folder (two instances, the Standalone beside a DAW): each starts
// from what it read when it opened, but a star in one never takes away a star made in the other.
TEST_F (FavouritesFile, TwoEditorsOnOneFileKeepEachOthersStars)
{
    write ("factory:Init\n", 13);
    PresetFavourites first (file), second (file);
    ASSERT_TRUE (first.load().wasOk());
    ASSERT_TRUE (second.load().wasOk());

    ASSERT_TRUE (first.toggle ("factory:Growl Bass").wasOk());
    ASSERT_TRUE (second.toggle ("user:Mine/Pad.tavrelpreset").wasOk());
    EXPECT_EQ (text(), "factory:Init\nfactory:Growl Bass\nuser:Mine/Pad.tavrelpreset\n");
    EXPECT_TRUE (second.contains ("factory:Growl Bass")) << "a change reads the file first";

    ASSERT_TRUE (first.toggle ("factory:Init").wasOk());
    ASSERT_TRUE (second.rename ("user:Mine/Pad.tavrelpreset", "user:Mine/Wide Pad.tavrelpreset").wasOk());
    EXPECT_EQ (text(), "factory:Growl Bass\nuser:Mine/Wide Pad.tavrelpreset\n");

    PresetFavourites third (file);
    ASSERT_TRUE (third.load().wasOk());
    EXPECT_EQ (third.size(), 2);
}

// A file a user edited by hand in a Latin-1 editor, or one too large or unreadable, is never
// replaced by a list of one: a star adds its line and keeps every other byte, or is refused with a
// reason and the file is left alone.
TEST_F (FavouritesFile, AFileThatIsNotPlainUtf8SurvivesAStar)
{
    const char latin1[] = "factory:Caf\xe9 Pad\r\nfactory:Growl Bass\n  factory:Init  \n# mine";
    write (latin1, sizeof (latin1) - 1);
    PresetFavourites favourites (file);
    ASSERT_TRUE (favourites.load().wasOk());
    EXPECT_TRUE (favourites.contains ("factory:Growl Bass")) << "the readable lines still count";
    EXPECT_TRUE (favourites.contains ("factory:Init"));

    ASSERT_TRUE (favourites.toggle ("factory:Wobble").wasOk());
    EXPECT_EQ (text(), std::string (latin1) + "\nfactory:Wobble\n");
    ASSERT_TRUE (favourites.toggle ("factory:Growl Bass").wasOk());
    EXPECT_EQ (text(), "factory:Caf\xe9 Pad\r\n  factory:Init  \n# mine\nfactory:Wobble\n");
}

TEST_F (FavouritesFile, AFileThatCannotBeReadIsLeftAloneAndTheRefusalSaysWhy)
{
    const std::string huge = "factory:Init\n" + std::string ((size_t) PresetFavourites::maxFileBytes, '#');
    write (huge.data(), huge.size());
    PresetFavourites favourites (file);
    EXPECT_TRUE (favourites.load().failed());
    const auto r = favourites.toggle ("factory:Growl Bass");
    EXPECT_TRUE (r.failed());
    EXPECT_TRUE (r.getErrorMessage().contains ("larger than 4 MB")) << r.getErrorMessage();
    EXPECT_EQ (file.getSize(), (juce::int64) huge.size());

    ASSERT_TRUE (file.deleteFile());
    ASSERT_TRUE (file.getChildFile ("in the way").create().wasOk());
    EXPECT_TRUE (favourites.toggle ("factory:Growl Bass").failed());
    EXPECT_TRUE (file.getChildFile ("in the way").existsAsFile());
}
