/*
 * Exercises snapshot::run, which takes an argument list plus output and error streams and returns
 * an exit status. The first test checks that each malformed argument list returns 2, names the
 * offending argument on the error stream and leaves the output stream empty, while an unknown
 * preset returns 1. The second renders to a temporary PNG, then checks its size and that enough
 * keyboard pixels are reddish.
 */
#include "EditorTestSupport.h"

#include "Snapshot.h"

#include <sstream>

TEST (SnapshotTool, BadArgumentsAreNamedAndExitWithUsageStatus)
{
    // Each case pairs an argument list with the text that must appear in the error output.
    const std::pair<juce::StringArray, const char*> cases[] = {
        { { "--size", "1000x700" }, "--size" },
        { { "--size", "1240" }, "--size" },
        { { "--size" }, "--size" },
        { { "--tab", "5" }, "--tab" },
        { { "--tab", "1.5" }, "--tab" },
        { { "--scope-mode", "-1" }, "--scope-mode" },
        { { "--ticks", "many" }, "--ticks" },
        { { "--preset" }, "--preset" },
        { { "-o" }, "-o" },
        { { "--colour" }, "--colour" },
        { { "stray.png" }, "stray.png" },
    };
    for (const auto& [args, named] : cases)
    {
        std::ostringstream out, err;
        EXPECT_EQ (snapshot::run (args, out, err), 2) << args.joinIntoString (" ");
        EXPECT_NE (err.str().find (named), std::string::npos) << err.str();
        EXPECT_TRUE (out.str().empty());
    }

    std::ostringstream out, err;
    // An unknown preset name is a different failure from bad syntax, so it gets status 1 and is
    // echoed back.
    EXPECT_EQ (snapshot::run ({ "--preset", "No Such Sound", "-o", "/tmp/never.png" }, out, err), 1);
    EXPECT_NE (err.str().find ("No Such Sound"), std::string::npos);
}

TEST (SnapshotTool, PaintsTheLiveEditorAtTheAskedSize)
{
    const juce::TemporaryFile temp (".png");
    std::ostringstream out, err;
    ASSERT_EQ (snapshot::run ({ "--size=1300x800", "--preset", "1", "--ticks", "20", "-o", temp.getFile().getFullPathName() },
                              out, err),
               0)
        << err.str();
    const auto image = juce::ImageFileFormat::loadFrom (temp.getFile());
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 1300);
    EXPECT_EQ (image.getHeight(), 800);

    // The held chord shows on the keyboard in the key-down colour, and the window is not blank.
    const juce::Rectangle<int> keyboard (10, 800 - 88, 1280, 66);
    int keyDown = 0;
    for (int x = keyboard.getX(); x < keyboard.getRight(); ++x)
    {
        // Samples one row 6 pixels above the strip's bottom, which is y = 712 + 66 - 6 = 772.
        const auto p = image.getPixelAt (x, keyboard.getBottom() - 6);
        keyDown += p.getRed() > 150 && p.getGreen() < 90 ? 1 : 0;
    }
    // Requires more than 20 of the 1280 sampled columns to pass the red test.
    EXPECT_GT (keyDown, 20);
}
