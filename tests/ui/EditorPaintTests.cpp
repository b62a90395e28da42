#include "EditorTestSupport.h"

using uitest::EditorFixture;

namespace
{
bool isRed (juce::Colour p) { return p.getRed() > 90 && p.getRed() > 2 * p.getGreen() + 30; }
bool isLight (juce::Colour p) { return p.getBrightness() > 0.6f && p.getSaturation() < 0.2f; }

// Leftmost and rightmost columns in [x0, x1) of a band of rows holding a pixel that matches.
template <typename Match>
juce::Range<int> inkColumns (const juce::Image& image, int x0, int x1, int y0, int y1, Match match)
{
    int lo = -1, hi = -1;
    for (int x = x0; x < x1; ++x)
        for (int y = y0; y < y1; ++y)
            if (match (image.getPixelAt (x, y)))
            {
                lo = lo < 0 ? x : lo;
                hi = x;
                break;
            }
    return { lo, hi + 1 };
}
} // namespace

TEST_F (EditorFixture, WordMarkIsLaidOutFromItsMeasuredWidths)
{
    auto& e = open();
    const auto image = paintEditor();

    // "TAVREL" in light text, then after one space "SYNTH" in red, then the maker line.
    const auto tavrel = inkColumns (image, 52, 400, 8, 30, isLight);
    const auto synth = inkColumns (image, tavrel.getEnd(), tavrel.getEnd() + 120, 8, 30, isRed);
    ASSERT_GT (tavrel.getLength(), 40);
    ASSERT_GT (synth.getLength(), 40);
    EXPECT_GE (synth.getStart() - tavrel.getEnd(), 3) << "a space between the words";
    EXPECT_LE (synth.getStart() - tavrel.getEnd(), 14) << "and not more";

    const auto maker = inkColumns (image, synth.getEnd() + 1, 700, 18, 30,
                                   [] (juce::Colour p) { return p.getBrightness() > 0.35f && p.getSaturation() < 0.25f; });
    EXPECT_GT (maker.getStart() - synth.getEnd(), 18) << "the maker line starts 24 px after the word mark";
    EXPECT_LT (maker.getStart() - synth.getEnd(), 32);
    EXPECT_LT (maker.getEnd(), e.presetsButton.getX()) << "the header text stays clear of the preset bar";
}

TEST_F (EditorFixture, LogoUnderlineGrowsWithTheOutput)
{
    auto& e = open();
    auto underlineLength = [this, &e] (float rms)
    {
        processor.outRms = rms;
        e.timerCallback();
        const auto image = paintEditor();
        // From x = 52, right of the logo's halo; the faint wine-red end of the gradient included.
        return inkColumns (image, 56, 600, 28, 30,
                           [] (juce::Colour p) { return p.getRed() > 22 && p.getRed() > p.getGreen() + 8; }).getEnd() - 52;
    };
    const int quiet = underlineLength (0.0f), loud = underlineLength (1.0f);
    ASSERT_GT (loud, 100);
    EXPECT_NEAR ((double) quiet / loud, 0.35, 0.04);
}

TEST_F (EditorFixture, EveryPanelIsDrawnWithItsTitle)
{
    auto& e = open();
    const auto image = paintEditor();
    // Each panel shows a title in its top strip and nothing in the strip's right part except
    // where controls sit; a missing panel would leave the window background there.
    for (const auto& area : { e.osc1Area, e.subArea, e.touchArea, e.filterArea, e.ampArea, e.modArea, e.routingArea, e.fxArea })
    {
        const auto title = inkColumns (image, area.getX() + 8, area.getX() + 120, area.getY() + 5, area.getY() + 17,
                                       [] (juce::Colour p) { return p.getBrightness() > 0.3f; });
        EXPECT_GT (title.getLength(), 15) << area.toString();
        EXPECT_EQ (image.getPixelAt (area.getX() + 3, area.getCentreY()), theme::panel) << area.toString();
    }
    EXPECT_EQ (image.getPixelAt (345, 300), theme::bg) << "the gap between the columns";
}
