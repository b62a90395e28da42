#include "EditorTestSupport.h"

using uitest::EditorFixture;
using R = juce::Rectangle<int>;

namespace
{
// What the layout must give at one window size, worked out by hand from the grid: a 48 px header,
// an 18 px footer, 10 px side margins, a 74 px keyboard strip (wheels and keyboard) and a 104 px effects strip; the main
// area between them (less 6 px above and below) holds four rows with 8 px gaps in 330 px side
// columns, and the centre column takes all the remaining width.
struct LayoutCase
{
    int w, h;
    int rowH, fourthH;
    R display, filter;
};

const LayoutCase layoutCases[] = {
    { 1240, 830, 137, 139, { 348, 54, 544, 429 }, { 348, 491, 544, 137 } },
    { 1150, 764, 121, 121, { 348, 54, 454, 379 }, { 348, 441, 454, 121 } },
    { 2400, 1600, 330, 330, { 348, 54, 1704, 1006 }, { 348, 1068, 1704, 330 } },
    // The remainder of the row division goes to the fourth side panels; the filter row still ends
    // at the bottom of the main area, 3 px lower than the fourth row's top.
    { 1241, 831, 137, 140, { 348, 54, 545, 430 }, { 348, 492, 545, 137 } },
};
} // namespace

struct EditorLayout : EditorFixture, ::testing::WithParamInterface<LayoutCase>
{
};

TEST_P (EditorLayout, RowsColumnsAndSlotsAtEverySize)
{
    const auto c = GetParam();
    auto& e = open();
    e.setSize (c.w, c.h);

    EXPECT_EQ (e.headerArea, R (0, 0, c.w, 48));
    EXPECT_EQ (e.footerArea, R (0, c.h - 18, c.w, 18));
    EXPECT_EQ (e.display.getBounds(), c.display);
    EXPECT_EQ (e.filterArea, c.filter);
    EXPECT_EQ (e.filterArea.getBottom(), e.touchArea.getBottom()) << "the centre and side columns end together";

    const R left[] = { e.osc1Area, e.osc2Area, e.subArea, e.touchArea };
    const R right[] = { e.ampArea, e.modArea, e.lfoArea, e.routingArea };
    int y = 54;
    for (int i = 0; i < 4; ++i)
    {
        const int rowHeight = i < 3 ? c.rowH : c.fourthH;
        EXPECT_EQ (left[i], R (10, y, 330, rowHeight)) << "left panel " << i;
        EXPECT_EQ (right[i], R (c.w - 340, y, 330, rowHeight)) << "right panel " << i;
        y += rowHeight + 8;
    }

    EXPECT_EQ (e.fxArea, R (10, c.h - 194, c.w - 20, 100));
    // The keyboard strip: the bend and mod wheels, then the keyboard (a plug-in has no tempo field).
    EXPECT_EQ (e.bendWheel.getBounds(), R (10, c.h - 88, 24, 66));
    EXPECT_EQ (e.modWheel.getBounds(), R (40, c.h - 88, 24, 66));
    EXPECT_FALSE (e.tempoField.isVisible());
    EXPECT_EQ (e.keyboard.getBounds(), R (72, c.h - 88, c.w - 82, 66));
    EXPECT_EQ (e.viz.getBounds(), R (c.w - 96, c.h - 174, 76, 76));
    EXPECT_EQ (e.meter.getBounds(), R (c.w - 118, c.h - 170, 16, 68));
    EXPECT_EQ (e.oscPos[0].getBounds(), R (23, 74, 76, c.rowH - 22));
    EXPECT_EQ (e.copyButton.getBounds(), R (c.w - 60, 11, 48, 26));
    EXPECT_EQ (e.link.getBounds(), R (c.w - 212, c.h - 18, 200, 18));

    EXPECT_EQ ((int) processor.apvts.state["uiW"], c.w);
    EXPECT_EQ ((int) processor.apvts.state["uiH"], c.h);
}

INSTANTIATE_TEST_SUITE_P (Sizes, EditorLayout, ::testing::ValuesIn (layoutCases),
                          [] (const auto& info) { return std::to_string (info.param.w) + "x" + std::to_string (info.param.h); });

TEST_F (EditorFixture, DefaultLayoutPlacesEveryControl)
{
    auto& e = open();
    ASSERT_EQ (e.getWidth(), 1240);
    ASSERT_EQ (e.getHeight(), 830);

    const std::pair<juce::Component*, R> expected[] = {
        // Oscillator panels: four 76 px knob cells centred below the title, power and table menu.
        { &e.oscPos[1], { 23, 219, 76, 115 } },
        { &e.oscLevel[1], { 251, 219, 76, 115 } },
        { &e.powerButtons[0], { 200, 56, 20, 20 } },
        { &e.tableBoxes[1], { 224, 202, 108, 18 } },
        { &e.velCut, { 217, 509, 84, 117 } },
        { &e.cutoff, { 460, 511, 80, 115 } },
        { &e.filterTypeBox, { 800, 494, 84, 18 } },
        { &e.ampEnv[0], { 913, 74, 76, 115 } },
        { &e.modEnv[3], { 1141, 219, 76, 115 } },
        // "LFO + Glide": Rate and Glide in 84 px cells, MONO over the voices and bend menus centred
        // in the third, the top-row controls.
        { &e.rate, { 939, 364, 84, 115 } },
        { &e.monoButton, { 1117, 383, 64, 24 } },
        { &e.soundControls->voicesBox, { 1109, 413, 80, 20 } },
        { &e.soundControls->bendBox, { 1109, 439, 80, 20 } },
        { &e.syncButton, { 1026, 346, 44, 20 } },
        { &e.lfoDivBox, { 1074, 347, 58, 18 } },
        { &e.lfoShapeBox, { 1138, 347, 84, 18 } },
        { &e.lfoCut, { 1141, 509, 76, 117 } },
        // The effects row from the left; the delay time menu centred in its 72 px slot.
        { &e.chorus, { 18, 654, 80, 80 } },
        { &e.delayDivBox, { 190, 684, 68, 20 } },
        { &e.reverb, { 510, 654, 80, 80 } },
        { &e.gain, { 680, 654, 80, 80 } },
        // The preset bar from the right, TUNING and MPE before it.
        { &e.soundControls->mpeButton, { 714, 11, 44, 26 } },
        { &e.tuningMenu, { 772, 11, 74, 26 } },
        { &e.presetsButton, { 852, 11, 74, 26 } },
        { &e.prevButton, { 932, 11, 24, 26 } },
        { &e.presetLabel, { 956, 12, 150, 24 } },
        { &e.nextButton, { 1106, 11, 24, 26 } },
        { &e.abButton, { 1144, 11, 30, 26 } },
        { &e.copyButton, { 1180, 11, 48, 26 } },
        { &e.link, { 1028, 812, 200, 18 } },
    };
    for (const auto& [component, bounds] : expected)
        EXPECT_EQ (component->getBounds(), bounds) << component->getTitle();
}

TEST_F (EditorFixture, ResizingWritesTheSizeAndANewEditorOpensAtIt)
{
    open().setSize (1500, 1000);
    EXPECT_EQ ((int) processor.apvts.state["uiW"], 1500);
    editor.reset();
    auto& again = open();
    EXPECT_EQ (again.getWidth(), 1500);
    EXPECT_EQ (again.getHeight(), 1000);
}

namespace
{
struct StoredSizeCase
{
    const char* what;
    juce::var w, h;
    int expectedW, expectedH;
};
} // namespace

TEST (EditorStoredSize, DefaultsThe764RuleAndHostileSizes)
{
    const StoredSizeCase cases[] = {
        { "absent", {}, {}, 1240, 830 },
        { "in range", 1500, 1000, 1500, 1000 },
        { "limits", 1150, 764, 1150, 764 },
        { "largest", 2400, 1600, 2400, 1600 },
        { "height just below 765", 1300, 764.9, 1300, 764 },
        { "height far below", 1300, 12, 1300, 764 },
        { "height 765 stays", 1300, 765, 1300, 765 },
        { "hostile width", 2000000000, 900, 2400, 900 },
        { "negative width", -5, 900, 1150, 900 },
        { "hostile height", 1300, 2000000000, 1300, 1600 },
        { "huge doubles", 1e300, 1e300, 2400, 1600 },
        { "not numbers", std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 1240, 830 },
        { "text", "1400", "900", 1400, 900 },
    };
    for (const auto& c : cases)
    {
        juce::ValueTree state ("TavrelSynth");
        if (! c.w.isVoid())
            state.setProperty ("uiW", c.w, nullptr);
        if (! c.h.isVoid())
            state.setProperty ("uiH", c.h, nullptr);
        const auto size = TavrelSynthEditor::storedSize (state);
        EXPECT_EQ (size.x, c.expectedW) << c.what;
        EXPECT_EQ (size.y, c.expectedH) << c.what;
    }
}

TEST_F (EditorFixture, AHostileStoredSizeOpensAWindowWithinTheLimits)
{
    processor.apvts.state.setProperty ("uiW", 2000000000, nullptr);
    processor.apvts.state.setProperty ("uiH", -40, nullptr);
    auto& e = open();
    EXPECT_EQ (e.getWidth(), 2400);
    EXPECT_EQ (e.getHeight(), 764);
    EXPECT_EQ ((int) processor.apvts.state["uiW"], 2400) << "the clamped size is what gets saved";
    EXPECT_TRUE (paintEditor().isValid());
}
