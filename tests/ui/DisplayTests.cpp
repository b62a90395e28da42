#include "UiTestSupport.h"

#include "dsp/WavetableBank.h"
#include "dsp/WavetableRead.h"
#include "ui/Theme.h"
#include "ui/WavetableView.h"

#include <cmath>
#include <functional>
#include <vector>

using namespace uitest;

namespace
{
// The display's size in the default 1240 x 830 window.
constexpr int viewW = 544, viewH = 429;

struct DisplayTest : ::testing::Test
{
    DisplayTest()
    {
        view.setLookAndFeel (&lnf);
        view.setSize (viewW, viewH);
    }
    ~DisplayTest() override { view.setLookAndFeel (nullptr); }

    TavrelSynthProcessor proc;
    TavrelLookAndFeel lnf;
    WavetableView view { proc };
};

std::vector<juce::Point<float>> pointsOf (const juce::Path& path)
{
    std::vector<juce::Point<float>> points;
    for (juce::Path::Iterator it (path); it.next();)
        if (it.elementType == juce::Path::Iterator::startNewSubPath || it.elementType == juce::Path::Iterator::lineTo)
            points.push_back ({ it.x1, it.y1 });
    return points;
}

// The pixel that contains a point.
juce::Colour pixelAt (const juce::Image& image, juce::Point<float> p)
{
    return image.getPixelAt ((int) std::floor (p.x), (int) std::floor (p.y));
}

bool isAccentRed (juce::Colour c)
{
    return c.getRed() > 170 && c.getGreen() < 120 && c.getBlue() < 120;
}

// Pixels that differ between two pictures, outside the areas left out.
int countDifferences (const juce::Image& a, const juce::Image& b, std::initializer_list<juce::Rectangle<int>> leftOut = {})
{
    int n = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            bool skip = false;
            for (const auto& r : leftOut)
                skip = skip || r.contains (x, y);
            n += ! skip && a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
        }
    return n;
}

int brightPixels (const juce::Image& image, juce::Rectangle<int> area)
{
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            n += juce::jmax (c.getRed(), c.getGreen(), c.getBlue()) > 90 ? 1 : 0;
        }
    return n;
}
} // namespace

TEST_F (DisplayTest, TabsClampAndOnlyAChangedOscillatorPageRebindsTheWarpControls)
{
    setParam (proc, "o1_warp", 40.0f);
    setParam (proc, "o1_warpm", 1.0f);
    setParam (proc, "o2_warp", 70.0f);
    setParam (proc, "o2_warpm", 4.0f);

    EXPECT_EQ (view.getTab(), 2);
    view.tabButtons[0].onClick();
    EXPECT_EQ (view.getTab(), 0);
    EXPECT_DOUBLE_EQ (view.warpKnob.getValue(), 40.0);
    EXPECT_EQ (view.warpModeBox.getSelectedId(), 2);

    // Re-selecting the shown tab must not rebind: a rebind would pull the knob back to the parameter.
    view.warpKnob.setValue (12.0, juce::dontSendNotification);
    view.showTab (0);
    EXPECT_DOUBLE_EQ (view.warpKnob.getValue(), 12.0);

    view.showTab (1);
    EXPECT_DOUBLE_EQ (view.warpKnob.getValue(), 70.0);
    EXPECT_EQ (view.warpModeBox.getSelectedId(), 5);
    view.warpKnob.setValue (55.0, juce::sendNotificationSync);
    view.warpModeBox.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_NEAR (raw (proc, "o2_warp"), 55.0f, 1e-4f);
    EXPECT_EQ (raw (proc, "o2_warpm"), 2.0f);
    EXPECT_NEAR (raw (proc, "o1_warp"), 40.0f, 1e-4f);
    EXPECT_EQ (raw (proc, "o1_warpm"), 1.0f);

    // Other pages leave the controls bound to the last oscillator shown.
    view.showTab (3);
    setParam (proc, "o2_warp", 33.0f);
    EXPECT_DOUBLE_EQ (view.warpKnob.getValue(), 33.0);

    view.showTab (9);
    EXPECT_EQ (view.getTab(), 4);
    view.showTab (-2);
    EXPECT_EQ (view.getTab(), 0);
    EXPECT_DOUBLE_EQ (view.warpKnob.getValue(), 40.0);
}

TEST_F (DisplayTest, EachPageShowsOnlyItsOwnControls)
{
    for (int tab : { 0, 1, 2, 3, 4 })
    {
        view.showTab (tab);
        EXPECT_EQ (view.warpKnob.isVisible(), tab < 2) << tab;
        EXPECT_EQ (view.warpModeBox.isVisible(), tab < 2) << tab;
        EXPECT_EQ (view.modeButtons[0].isVisible(), tab == 2) << tab;
        EXPECT_EQ (view.ampLane->isVisible(), tab == 3) << tab;
        EXPECT_EQ (view.lfo2Lane->isVisible(), tab == 3) << tab;
        EXPECT_EQ (view.sourceBoxes[5].isVisible(), tab == 4) << tab;
        EXPECT_EQ (view.lfo2DivBox.isVisible(), tab == 4) << tab;
        for (auto& b : view.tabButtons)
            EXPECT_TRUE (b.isVisible()) << tab;
    }
}

// Slot i's three controls are bound to slot i's parameters, and the LFO 2 row to "lfo2_*".
TEST_F (DisplayTest, MatrixRowsAndLfo2ControlsAreBoundToTheirOwnParameters)
{
    for (int i = 0; i < 6; ++i)
    {
        const juce::String slot = "mm" + juce::String (i) + "_";
        setParam (proc, slot + "src", (float) (i + 1));
        setParam (proc, slot + "dst", (float) (12 - i));
        view.amountSliders[(size_t) i].setValue (-10.0 * (i + 1), juce::sendNotificationSync);
    }
    for (int i = 0; i < 6; ++i)
    {
        const juce::String slot = "mm" + juce::String (i) + "_";
        EXPECT_EQ (view.sourceBoxes[(size_t) i].getSelectedId(), i + 2) << i;
        EXPECT_EQ (view.targetBoxes[(size_t) i].getSelectedId(), 13 - i) << i;
        EXPECT_EQ (view.targetBoxes[(size_t) i].getItemText (12), "LFO1 Rate");
        EXPECT_FLOAT_EQ (raw (proc, slot + "amt"), -10.0f * (float) (i + 1)) << i;
    }

    setParam (proc, "lfo2_div", 7.0f);
    setParam (proc, "lfo2_shape", 4.0f);
    EXPECT_EQ (view.lfo2DivBox.getText(), "1/8T");
    EXPECT_EQ (view.lfo2ShapeBox.getText(), "S&H");
    view.lfo2SyncButton.setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (raw (proc, "lfo2_sync"), 1.0f);
    view.lfo2RateSlider.setValue (4.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (raw (proc, "lfo2_rate"), 4.0f);
    EXPECT_FLOAT_EQ (raw (proc, "lfo_rate"), defaultOf (proc, "lfo_rate"));
}

TEST (DisplayScopeMode, RestoresClampedAndSavesEachClick)
{
    struct Case { juce::var stored; int expected; };
    const Case cases[] = { { 7, 3 }, { -1, 0 }, { 2, 2 }, { 2.9, 2 }, { "nonsense", 0 },
                           { std::nan (""), 0 }, { 1.0e300, 3 }, { juce::var(), 0 } };
    for (const auto& k : cases)
    {
        TavrelSynthProcessor proc;
        if (! k.stored.isVoid())
            proc.apvts.state.setProperty ("scopeMode", k.stored, nullptr);
        WavetableView view (proc);
        EXPECT_EQ (view.getScopeMode(), k.expected) << k.stored.toString();
    }

    TavrelSynthProcessor proc;
    {
        WavetableView view (proc);
        view.modeButtons[1].onClick();
        EXPECT_EQ (view.getScopeMode(), 1);
        EXPECT_EQ ((int) proc.apvts.state.getProperty ("scopeMode"), 1);
    }
    WavetableView reopened (proc);
    EXPECT_EQ (reopened.getScopeMode(), 1);
}

TEST (DisplayTab, ReopensOnTheStoredPageClampedAndTheScopeWhenUnusable)
{
    struct Case { juce::var stored; int expected; };
    const Case cases[] = { { juce::var(), 2 }, { 0, 0 }, { 4, 4 }, { 3.7, 3 }, { 9, 4 }, { -2, 0 }, { "1", 1 },
                           { "nonsense", 2 }, { "", 2 }, { std::nan (""), 2 }, { 1.0e300, 4 } };
    for (const auto& k : cases)
    {
        TavrelSynthProcessor proc;
        if (! k.stored.isVoid())
            proc.apvts.state.setProperty ("displayTab", k.stored, nullptr);
        WavetableView view (proc);
        EXPECT_EQ (view.getTab(), k.expected) << k.stored.toString();
    }

    TavrelSynthProcessor proc;
    {
        WavetableView view (proc);
        view.tabButtons[3].onClick();
        EXPECT_EQ ((int) proc.apvts.state.getProperty ("displayTab"), 3);
    }
    juce::MemoryBlock saved;
    proc.getStateInformation (saved);
    TavrelSynthProcessor restored;
    restored.setStateInformation (saved.getData(), (int) saved.getSize());
    WavetableView reopened (restored);
    EXPECT_EQ (reopened.getTab(), 3) << "the page travels with the project";
    EXPECT_TRUE (reopened.ampLane->isVisible());
}

TEST (DisplayReadout, LiveAppearsOnlyBeyondTwoHundredths)
{
    struct Case { float selected, live; const char* expected; };
    const Case cases[] = {
        { 0.5f, 0.5f, "POS 50 %" },
        { 0.5f, 0.515f, "POS 50 %" },
        { 0.5f, 0.485f, "POS 50 %" },
        { 0.5f, 0.53f, "POS 50 %   LIVE 53 %" },
        { 0.5f, 0.47f, "POS 50 %   LIVE 47 %" },
        { 0.125f, 0.125f, "POS 13 %" }, // halves round away from zero
        { 1.0f, 0.0f, "POS 100 %   LIVE 0 %" },
    };
    for (const auto& k : cases)
        EXPECT_EQ (WavetableView::positionReadout (k.selected, k.live), juce::String (k.expected))
            << k.selected << " / " << k.live;
}

// At 1.0 the trace is frame 15 pulled 0.15 % towards frame 14 (the position is capped at 0.9999
// before frames are picked); at 0 (and for positions that are not numbers) it is frame 0 exactly.
TEST (DisplayLivePath, FramePositionsAtTheEnds)
{
    const auto& bank = wt::Bank::get();
    const float x = 10.0f, y = 100.0f, w = 320.0f, A = 50.0f;
    int blendChecks = 0;

    for (int t = 0; t < wt::numTables; ++t)
    {
        const auto top = pointsOf (WavetableView::livePath (bank, t, 1.0f, x, y, w, A));
        ASSERT_EQ (top.size(), 161u);
        EXPECT_FLOAT_EQ (top.front().x, x);
        EXPECT_FLOAT_EQ (top.back().x, x + w);
        const float* s14 = bank.level (t, 14, 0);
        const float* s15 = bank.level (t, 15, 0);
        for (int i = 0; i < 160; i += 5) // sample points that fall exactly on table samples
        {
            const int j = i * wt::frameSize / 160;
            if (std::abs (s14[j] - s15[j]) < 0.1f)
                continue;
            const float v = (y - top[(size_t) i].y) / A;
            EXPECT_NEAR ((v - s15[j]) / (s14[j] - s15[j]), 0.0015f, 0.0001f) << "table " << t << " point " << i;
            ++blendChecks;
        }

        for (float position : { 0.0f, -0.5f, std::nanf ("") })
        {
            const auto bottom = pointsOf (WavetableView::livePath (bank, t, position, x, y, w, A));
            ASSERT_EQ (bottom.size(), 161u);
            const float* s0 = bank.level (t, 0, 0);
            for (int i = 0; i < 160; i += 5)
                EXPECT_NEAR (bottom[(size_t) i].y, y - s0[i * wt::frameSize / 160] * A, 1e-4f)
                    << "table " << t << " position " << position << " point " << i;
        }
    }
    EXPECT_GT (blendChecks, 20);
}

// The trace is the cycle the oscillator plays: at each of its points the value the oscillator's
// own reader produces at that phase, through the warp; with warp off, the plain crossfade of the
// two frames.
TEST (DisplayLivePath, TraceIsTheOscillatorsWarpedRead)
{
    const auto& bank = wt::Bank::get();
    const float x = 0.0f, y = 0.0f, w = 320.0f, A = 1.0f;
    struct Case { int mode; float amount; };
    const Case cases[] = { { 0, 0.8f }, { 1, 0.0f }, { 1, 0.3f }, { 1, 1.0f }, { 2, 0.5f }, { 2, 1.0f },
                           { 3, 0.6f }, { 3, 1.0f }, { 4, 0.25f }, { 4, 1.0f }, { 9, 1.0f } };
    for (const int table : { 0, 5, 11 })
        for (const float position : { 0.0f, 0.43f })
        {
            const float q = position * 15.0f;
            const int f0 = (int) q;
            const wtread::Job job { bank.level (table, f0, 0), bank.level (table, f0 + 1, 0), q - (float) f0, 0.0f, 0.0, 1.0f, 1.0f };
            const auto plain = pointsOf (WavetableView::livePath (bank, table, position, x, y, w, A));
            for (const auto& c : cases)
            {
                const auto trace = pointsOf (WavetableView::livePath (bank, table, position, x, y, w, A, c.mode, c.amount));
                ASSERT_EQ (trace.size(), 161u);
                auto warped = job;
                warped.amount = c.amount;
                float largestBend = 0.0f;
                for (int i = 0; i < 160; ++i)
                {
                    double phase = (double) i / 160.0;
                    float left = 0.0f, right = 0.0f;
                    wtread::readPlain (c.mode, warped, phase, &left, &right, 1);
                    EXPECT_NEAR (-trace[(size_t) i].y, left, 1e-5f) << "mode " << c.mode << " amount " << c.amount << " point " << i;
                    largestBend = juce::jmax (largestBend, std::abs (trace[(size_t) i].y - plain[(size_t) i].y));

                    // The plain frames: sample-exact points read the table's own sample there.
                    if (c.mode == 0 && i % 5 == 0)
                        EXPECT_NEAR (-trace[(size_t) i].y, job.frameA[i * wt::frameSize / 160]
                                                               + job.lambda * (job.frameB[i * wt::frameSize / 160] - job.frameA[i * wt::frameSize / 160]), 1e-5f);
                }
                const bool shouldBend = c.mode >= 1 && c.mode <= 4 && c.amount > 0.0f;
                if (shouldBend)
                    EXPECT_GT (largestBend, 0.05f) << "table " << table << " mode " << c.mode << " amount " << c.amount;
                else
                    EXPECT_EQ (largestBend, 0.0f) << "table " << table << " mode " << c.mode << " amount " << c.amount;
            }
        }
}

// Turning the warp on bends the drawn trace: the oscillator page paints the warped cycle where the
// plain one used to be, and a page with warp off paints exactly what it did before warp existed.
TEST_F (DisplayTest, OscillatorPageDrawsTheTraceThroughTheWarp)
{
    setParam (proc, "o1_table", 2.0f);
    setParam (proc, "o1_pos", 30.0f);
    proc.params.livePos[0] = 0.3f;
    view.showTab (0);
    const float W = (float) viewW, H = (float) viewH, p = 0.3f;
    const float dx = juce::jmin (0.22f * W / 16.0f, 9.0f), dy = juce::jmin (0.4f * H / 16.0f, 8.0f);
    const float w = W - 92.0f - 16.0f * dx, A = 0.35f * (H - 76.0f - 16.0f * dy), y0 = H - 30.0f - A;
    const auto& bank = wt::Bank::get();
    const auto plainTrace = pointsOf (WavetableView::livePath (bank, 2, p, 46.0f + 15.0f * p * dx, y0 - 15.0f * p * dy, w, A));
    const auto off = paintToImage (view);

    // The warp controls show their own values; the rest of the page is the picture.
    const auto controls = { view.warpKnob.getBounds(), view.warpModeBox.getBounds() };
    setParam (proc, "o1_warp", 100.0f); // amount alone, with the mode off, changes nothing
    EXPECT_EQ (countDifferences (off, paintToImage (view), controls), 0);

    setParam (proc, "o1_warpm", 2.0f); // Bend
    const auto bent = paintToImage (view);
    writePng (bent, "/tmp/tavrel-display-warp-bend.png");
    const auto bentTrace = pointsOf (WavetableView::livePath (bank, 2, p, 46.0f + 15.0f * p * dx, y0 - 15.0f * p * dy, w,
                                                              A, 2, 1.0f));
    int onBent = 0, movedAway = 0, apart = 0;
    for (size_t i = 0; i < bentTrace.size(); ++i)
    {
        onBent += isAccentRed (pixelAt (bent, bentTrace[i]));
        if (std::abs (bentTrace[i].y - plainTrace[i].y) > 8.0f)
        {
            ++apart;
            movedAway += isAccentRed (pixelAt (off, plainTrace[i])) && ! isAccentRed (pixelAt (bent, plainTrace[i]));
        }
    }
    EXPECT_GT (onBent, 150);
    EXPECT_GT (apart, 20);
    EXPECT_GT (movedAway, apart / 2);

    setParam (proc, "o1_warpm", 0.0f);
    EXPECT_EQ (countDifferences (off, paintToImage (view), controls), 0) << "warp off draws the plain frame again";
}

// Paints every page as the editor's tick does and looks at the pixels; the pictures are kept in
// /tmp for a person to look at.
TEST_F (DisplayTest, EveryPagePaintsAndTheSelectedTraceLiesWhereTheGeometryPutsIt)
{
    setParam (proc, "o1_table", 2.0f);
    setParam (proc, "o1_pos", 66.0f);
    setParam (proc, "o2_table", 7.0f);
    setParam (proc, "o2_pos", 20.0f);
    proc.params.livePos[0] = 0.66f;
    proc.params.livePos[1] = 0.55f; // a ghost trace on the second page
    proc.params.liveAmpEnv = 0.8f;

    for (int tab : { 2, 3, 4, 0, 1 })
    {
        view.showTab (tab);
        const auto image = paintToImage (view);
        writePng (image, "/tmp/tavrel-display-tab" + juce::String (tab) + ".png");
        EXPECT_GT (brightPixels (image, image.getBounds()), 300) << "tab " << tab;

        if (tab < 2)
        {
            const float p = tab == 0 ? 0.66f : 0.2f;
            const int table = tab == 0 ? 2 : 7;
            const float W = (float) viewW, H = (float) viewH;
            const float dx = juce::jmin (0.22f * W / 16.0f, 9.0f), dy = juce::jmin (0.4f * H / 16.0f, 8.0f);
            const float w = W - 92.0f - 16.0f * dx, A = 0.35f * (H - 76.0f - 16.0f * dy), y0 = H - 30.0f - A;
            const auto& bank = wt::Bank::get();

            int onTrace = 0, onFrameZero = 0, tintedFrameZero = 0;
            const auto trace = pointsOf (WavetableView::livePath (bank, table, p, 46.0f + 15.0f * p * dx,
                                                                  y0 - 15.0f * p * dy, w, A));
            const auto frameZero = pointsOf (WavetableView::livePath (bank, table, 0.0f, 46.0f, y0, w, A));
            for (size_t i = 0; i < trace.size(); ++i)
            {
                onTrace += isAccentRed (pixelAt (image, trace[i]));
                onFrameZero += isAccentRed (pixelAt (image, frameZero[i]));
                const auto c = pixelAt (image, frameZero[i]);
                tintedFrameZero += c.getRed() - c.getGreen() >= 8 ? 1 : 0; // the faint wine-red stack
            }
            EXPECT_GT (onTrace, 150) << "tab " << tab;
            EXPECT_LT (onFrameZero, 60) << "tab " << tab;
            EXPECT_GT (tintedFrameZero, 100) << "tab " << tab;
        }
        if (tab == 3)
        {
            // The amp lane's attack node ring, in the lane's colour, where the lane's geometry puts it.
            const auto g = view.ampLane->geo();
            const auto at = view.ampLane->getPosition().toFloat() + juce::Point<float> (g.attackX + 3.5f, g.topY);
            EXPECT_TRUE (isAccentRed (pixelAt (image, at)));
            EXPECT_GT (brightPixels (image, view.lfo2Lane->getBounds()), 150);
        }
    }
}

// The frame stack is kept between paints; whatever changed in between, a kept view must paint
// exactly what a freshly built one paints.
TEST_F (DisplayTest, KeptFrameStackFollowsEveryChange)
{
    const auto paintBoth = [this] (const char* what)
    {
        const auto kept = paintToImage (view);
        TavrelSynthProcessor freshProc;
        freshProc.apvts.replaceState (proc.apvts.copyState());
        freshProc.params.livePos[0] = proc.params.livePos[0].load();
        freshProc.params.livePos[1] = proc.params.livePos[1].load();
        WavetableView fresh (freshProc);
        fresh.setLookAndFeel (&lnf);
        fresh.setSize (view.getWidth(), view.getHeight());
        fresh.showTab (view.getTab());
        const auto expected = paintToImage (fresh);
        fresh.setLookAndFeel (nullptr);

        int differing = 0;
        for (int y = 0; y < expected.getHeight(); ++y)
            for (int x = 0; x < expected.getWidth(); ++x)
                differing += kept.getPixelAt (x, y) != expected.getPixelAt (x, y) ? 1 : 0;
        EXPECT_EQ (differing, 0) << what;
    };

    view.showTab (0);
    paintBoth ("first paint");
    setParam (proc, "o1_pos", 10.0f);
    paintBoth ("position moved");
    setParam (proc, "o1_table", 9.0f);
    paintBoth ("table changed");
    view.showTab (1);
    paintBoth ("other oscillator");
    view.setSize (700, 500);
    paintBoth ("resized");
}

TEST_F (DisplayTest, DoubleScaleScreensDrawTheTraceAtTheirOwnPixels)
{
    setParam (proc, "o1_pos", 40.0f);
    proc.params.livePos[0] = 0.4f;
    view.showTab (0);
    juce::Image image (juce::Image::ARGB, 2 * viewW, 2 * viewH, true, juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (2.0f));
        view.paintEntireComponent (g, false);
    }
    writePng (image, "/tmp/tavrel-display-tab0-x2.png");

    const float W = (float) viewW, H = (float) viewH, p = 0.4f;
    const float dx = juce::jmin (0.22f * W / 16.0f, 9.0f), dy = juce::jmin (0.4f * H / 16.0f, 8.0f);
    const float w = W - 92.0f - 16.0f * dx, A = 0.35f * (H - 76.0f - 16.0f * dy), y0 = H - 30.0f - A;
    const auto trace = pointsOf (WavetableView::livePath (wt::Bank::get(), 0, p, 46.0f + 15.0f * p * dx,
                                                          y0 - 15.0f * p * dy, w, A));
    int onTrace = 0;
    for (const auto& pt : trace)
        onTrace += isAccentRed (pixelAt (image, pt * 2.0f));
    EXPECT_GT (onTrace, 150);
}

namespace
{
// Where a linear slider's value track fills, read along the middle row of the slider painted on
// the window background: the fill is the track colour, unlike the dark empty track. The thumb and
// the fill's round caps are left out, as `skip` pixels either side of `thumbX`.
struct TrackFill
{
    int left = 0, right = 0;   // filled pixels left and right of the track's centre
    int between = 0, span = 0; // filled pixels, and all pixels, between the thumb and the centre
};

TrackFill trackFill (juce::Slider& slider, float thumbX, int skip)
{
    juce::Image image (juce::Image::RGB, slider.getWidth(), slider.getHeight(), true, juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        g.fillAll (theme::bg);
        slider.paintEntireComponent (g, false);
    }
    const auto track = slider.getLookAndFeel().getSliderLayout (slider).sliderBounds;
    const int centre = track.getCentreX(), y = slider.getHeight() / 2;
    TrackFill fill;
    for (int x = track.getX() - 4; x < track.getRight() + 4; ++x)
    {
        if (std::abs ((float) x + 0.5f - thumbX) < (float) skip || std::abs (x - centre) < 4)
            continue;
        const auto c = image.getPixelAt (x, y);
        const bool filled = c.getRed() > 60 && c.getRed() > 3 * c.getGreen();
        (x < centre ? fill.left : fill.right) += filled ? 1 : 0;
        if ((float) x > juce::jmin (thumbX, (float) centre) && (float) x < juce::jmax (thumbX, (float) centre))
        {
            ++fill.span;
            fill.between += filled ? 1 : 0;
        }
    }
    return fill;
}
} // namespace

// A matrix amount is bipolar, so its track fills outwards from the centre as the bipolar knobs do:
// empty at 0 %, left of the centre for a negative amount. LFO 2's rate still fills from the start.
TEST_F (DisplayTest, MatrixAmountsFillFromTheCentre)
{
    view.setSize (454, 379); // the display of the smallest window
    view.showTab (4);
    auto& amount = view.amountSliders[0];
    struct Case { double value; bool left, right; };
    const Case cases[] = { { 0.0, false, false }, { -63.0, true, false }, { 50.0, false, true }, { -100.0, true, false } };
    for (const auto& k : cases)
    {
        amount.setValue (k.value, juce::sendNotificationSync);
        const auto fill = trackFill (amount, amount.getPositionOfValue (k.value), 9);
        EXPECT_EQ (fill.left > 0, k.left) << k.value << " %: " << fill.left << " filled left of the centre";
        EXPECT_EQ (fill.right > 0, k.right) << k.value << " %: " << fill.right << " filled right of the centre";
        if (fill.span > 0)
            EXPECT_EQ (fill.between, fill.span) << k.value << " %: the fill reaches from the centre to the thumb";
    }

    auto& rate = view.lfo2RateSlider;
    rate.setValue (rate.proportionOfLengthToValue (0.7), juce::sendNotificationSync);
    const auto track = rate.getLookAndFeel().getSliderLayout (rate).sliderBounds;
    const auto rateFill = trackFill (rate, rate.getPositionOfValue (rate.getValue()), 9);
    EXPECT_GT (rateFill.left, track.getWidth() / 2 - 12) << "a unipolar slider fills from its start";
}

// A press on the thumb grabs it where it is: a click leaves the amount alone and a drag moves the
// thumb with the mouse. A press elsewhere on the track still jumps there.
TEST_F (DisplayTest, AClickOnAnAmountsThumbKeepsItsValueAndADragMovesIt)
{
    view.showTab (4);
    auto& amount = view.amountSliders[2];
    const float y = (float) amount.getHeight() / 2.0f;
    for (const double start : { 40.0, -63.0, 0.0 })
    {
        for (const float offset : { -4.0f, -1.5f, 2.0f, 5.0f })
        {
            amount.setValue (start, juce::sendNotificationSync);
            const juce::Point<float> at (amount.getPositionOfValue (start) + offset, y);
            amount.mouseDown (mouseEvent (amount, at, at));
            amount.mouseUp (mouseEvent (amount, at, at));
            EXPECT_EQ (amount.getValue(), start) << start << " % clicked " << offset << " px from the thumb's centre";
            EXPECT_FLOAT_EQ (raw (proc, "mm2_amt"), (float) start);
        }

        amount.setValue (start, juce::sendNotificationSync);
        const float thumbX = amount.getPositionOfValue (start);
        const juce::Point<float> from (thumbX + 3.0f, y), to (thumbX + 3.0f - 20.0f, y);
        amount.mouseDown (mouseEvent (amount, from, from));
        amount.mouseDrag (mouseEvent (amount, to, from));
        amount.mouseUp (mouseEvent (amount, to, from));
        EXPECT_NEAR (amount.getPositionOfValue (amount.getValue()), thumbX - 20.0f, 0.6f) << start << " % dragged";
    }

    const auto track = amount.getLookAndFeel().getSliderLayout (amount).sliderBounds;
    amount.setValue (80.0, juce::sendNotificationSync);
    const juce::Point<float> onTrack ((float) track.getX() + 0.25f * (float) track.getWidth(), y);
    amount.mouseDown (mouseEvent (amount, onTrack, onTrack));
    amount.mouseUp (mouseEvent (amount, onTrack, onTrack));
    EXPECT_NEAR (amount.getValue(), -50.0, 1.0) << "a press on the bare track jumps there";
}

// The oscillator page keeps its frame stack in three images. No paint allocates them: they are
// sized when the page is shown or resized, and a paint at a new pixel scale draws the stack
// directly and leaves the resizing to the message loop. However large the window and dense the
// display, they hold at most three layers of the capped backing.
TEST_F (DisplayTest, FrameStackLayersAreAllocatedOutsidePaintAndStayBounded)
{
    const auto paintAt = [this] (float scale)
    {
        juce::Image image (juce::Image::ARGB, juce::roundToInt (scale * (float) view.getWidth()),
                           juce::roundToInt (scale * (float) view.getHeight()), true, juce::SoftwareImageType());
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        view.paintEntireComponent (g, false);
        return image;
    };
    const size_t bound = 3 * 4 * (size_t) WavetableView::maxLayerPixels + 4 * 4096;

    view.showTab (0);
    struct Case { int w, h; float scale; };
    const Case cases[] = { { viewW, viewH, 1.0f }, { viewW, viewH, 2.0f }, { 1700, 1100, 2.0f },
                           { 1700, 1100, 1.0f }, { 900, 600, 1.0f }, { 900, 600, 1.5f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + " x " + juce::String (c.h) + " at " + juce::String (c.scale));
        view.setSize (c.w, c.h);
        const int afterResize = view.getLayerAllocations();
        const auto direct = paintAt (c.scale); // may meet layers of another scale
        EXPECT_EQ (view.getLayerAllocations(), afterResize) << "the first paint allocated";
        juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
        EXPECT_LE (view.getLayerBytes(), bound);

        const int allocations = view.getLayerAllocations();
        const auto layered = paintAt (c.scale);
        for (int f = 1; f <= 4; ++f)
        {
            setParam (proc, "o1_pos", 10.0f * (float) f);
            paintAt (c.scale);
        }
        setParam (proc, "o1_pos", 0.0f);
        EXPECT_EQ (view.getLayerAllocations(), allocations) << "a paint at a steady size and scale allocated";

        // The direct paint and the layered one show the same stack.
        int differing = 0;
        for (int y = 0; y < direct.getHeight(); y += 2)
            for (int x = 0; x < direct.getWidth(); x += 2)
            {
                const auto a = direct.getPixelAt (x, y), b = layered.getPixelAt (x, y);
                differing += std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen())
                                     + std::abs (a.getBlue() - b.getBlue()) > 24 ? 1 : 0;
            }
        EXPECT_LT (differing, direct.getWidth() * direct.getHeight() / 4 / 200);
    }
}

// On a window at rest an oscillator page asks for a paint only when something it draws moved, the
// lanes hold still and the matrix page never changes; awake, the lanes scroll as before.
TEST_F (DisplayTest, AtRestOnlyAMovedOscillatorAsksForAPaintAndTheLanesHoldStill)
{
    view.showTab (0);
    view.tick (true);
    EXPECT_TRUE (view.changesAtRest()) << "not painted yet";
    paintToImage (view);
    EXPECT_FALSE (view.changesAtRest());

    struct Move
    {
        const char* what;
        std::function<void()> apply;
    };
    const Move moves[] = {
        { "position", [this] { setParam (proc, "o1_pos", 70.0f); } },
        { "table", [this] { setParam (proc, "o1_table", 5.0f); } },
        { "warp mode", [this] { setParam (proc, "o1_warpm", 1.0f); } },
        { "warp amount", [this] { setParam (proc, "o1_warp", 40.0f); } },
        { "played position", [this] { proc.params.livePos[0] = 0.9f; } },
        { "played warp", [this] { proc.params.liveWarp[0] = 75.0f; } },
    };
    for (const auto& move : moves)
    {
        move.apply();
        EXPECT_TRUE (view.changesAtRest()) << move.what;
        paintToImage (view);
        EXPECT_FALSE (view.changesAtRest()) << move.what;
    }
    setParam (proc, "o2_pos", 10.0f);
    EXPECT_FALSE (view.changesAtRest()) << "the other oscillator's position";

    view.showTab (4);
    paintToImage (view);
    EXPECT_FALSE (view.changesAtRest()) << "the matrix";

    view.showTab (3);
    view.tick (false);
    paintToImage (view);
    const double phase = view.lfo1Lane->getDisplayPhase();
    paintToImage (view);
    EXPECT_NE (view.lfo1Lane->getDisplayPhase(), phase) << "awake, the LFO lanes scroll";
    view.tick (true);
    EXPECT_FALSE (view.changesAtRest());
    const auto still = paintToImage (view);
    EXPECT_EQ (countDifferences (still, paintToImage (view)), 0) << "at rest the lanes hold still";
}
