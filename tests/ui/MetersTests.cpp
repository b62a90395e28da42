#include <gtest/gtest.h>

#include "ui/Meters.h"

#include <cmath>
#include <functional>

// The meter and the visualiser as the editor's tick drives them, judged by what they draw.
namespace
{
juce::Image render (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g (image);
    c.paintEntireComponent (g, false);
    return image;
}

bool sameImage (const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

struct Meter : ::testing::Test
{
    OutMeter meter;
    juce::Image empty;

    void SetUp() override
    {
        meter.setSize (16, 68); // its size in the editor
        empty = render (meter);
    }

    // Ticks of silence after one peak; returns the tick at which the meter drew nothing more of
    // what `visible` looks for.
    int ticksUntilGone (float peak, const std::function<bool (const juce::Image&)>& visible, int limit)
    {
        meter.update (peak, peak);
        for (int tick = 1; tick <= limit; ++tick)
        {
            meter.update (0.0f, 0.0f);
            if (! visible (render (meter)))
                return tick;
        }
        return -1;
    }
};
} // namespace

TEST_F (Meter, AfterAFullScalePeakTheBarGoesIn35TicksAndTheHoldLineIn1373)
{
    // The bar grows up from the bottom: its lowest rows show whether there is one. The hold line
    // is the only thing left once the bar has gone.
    auto barVisible = [&] (const juce::Image& img)
    {
        for (int y = img.getHeight() - 6; y < img.getHeight(); ++y)
            for (int x = 0; x < img.getWidth(); ++x)
                if (img.getPixelAt (x, y) != empty.getPixelAt (x, y))
                    return true;
        return false;
    };
    EXPECT_EQ (ticksUntilGone (1.0f, barVisible, 100), 35);

    meter.levelL = meter.levelR = meter.holdL = meter.holdR = 0.0f;
    auto anythingVisible = [&] (const juce::Image& img) { return ! sameImage (img, empty); };
    EXPECT_EQ (ticksUntilGone (1.0f, anythingVisible, 2000), 1373);
}

TEST_F (Meter, ALouderPeakPushesTheHoldLineAndAQuieterOneDoesNot)
{
    meter.update (0.5f, 0.25f);
    EXPECT_FLOAT_EQ (meter.holdL, 0.5f);
    EXPECT_FLOAT_EQ (meter.holdR, 0.25f);
    meter.update (0.1f, 0.9f);
    EXPECT_FLOAT_EQ (meter.levelL, 0.82f * 0.5f);
    EXPECT_FLOAT_EQ (meter.holdL, 0.995f * 0.5f);
    EXPECT_FLOAT_EQ (meter.levelR, 0.9f);
    EXPECT_FLOAT_EQ (meter.holdR, 0.9f);
}

TEST_F (Meter, APeakAboveFullScaleKeepsTheBarFullUntilItDecaysBelowOne)
{
    OutMeter full;
    full.setSize (16, 68);
    full.update (1.0f, 1.0f);
    const auto fullBars = render (full);

    meter.update (4.0f, 4.0f);
    EXPECT_FLOAT_EQ (meter.levelL, 4.0f); // the level itself is not clipped
    // 4 x 0.82^6 is still above 1, 4 x 0.82^7 below: a full bar for 7 images, and never above
    // the track.
    for (int tick = 0; tick < 7; ++tick)
    {
        EXPECT_TRUE (sameImage (render (meter), fullBars)) << "tick " << tick;
        meter.update (0.0f, 0.0f);
    }
    EXPECT_LT (meter.levelL, 1.0f);
    EXPECT_FALSE (sameImage (render (meter), fullBars));
}

TEST_F (Meter, BadLevelsFromTheAudioThreadNeverStick)
{
    meter.update (std::nanf (""), INFINITY);
    for (float v : { meter.levelL, meter.levelR, meter.holdL, meter.holdR })
        EXPECT_TRUE (std::isfinite (v));
    render (meter);
}

namespace
{
// Angle of the turning arc, clockwise from twelve o'clock, from the strongly red pixels near the
// rim (the glows stay well inside it and the rim itself is grey).
double arcCentreAngle (const juce::Image& img)
{
    const float cx = img.getWidth() / 2.0f, cy = img.getHeight() / 2.0f;
    const float radius = juce::jmin (img.getWidth(), img.getHeight()) / 2.0f - 3.0f;
    double sx = 0.0, sy = 0.0;
    for (int y = 0; y < img.getHeight(); ++y)
        for (int x = 0; x < img.getWidth(); ++x)
        {
            const float dx = x + 0.5f - cx, dy = y + 0.5f - cy;
            const float d = std::hypot (dx, dy);
            const auto p = img.getPixelAt (x, y);
            if (std::abs (d - (radius - 1.5f)) < 1.5f && p.getRed() - p.getGreen() > 60)
            {
                const double a = std::atan2 ((double) dx, (double) -dy);
                sx += std::cos (a);
                sy += std::sin (a);
            }
        }
    return std::atan2 (sy, sx);
}

double angleBetween (double a, double b)
{
    return std::abs (std::remainder (a - b, 2.0 * juce::MathConstants<double>::pi));
}
} // namespace

TEST (CoreVisualiser, InSilenceItsArcTurnsTwoHundredthsOfARadianPerTick)
{
    CoreViz viz;
    viz.setSize (76, 76);
    for (int ticks : { 1, 40, 120 })
    {
        SCOPED_TRACE (ticks);
        viz.phase = 0.0f;
        for (int t = 0; t < ticks; ++t)
            viz.update (0.0f, 0.0f, 0.0f);
        EXPECT_NEAR (viz.phase, 0.02f * (float) ticks, 1.0e-4f);
        // The arc runs 1.9 rad onwards from the phase.
        EXPECT_LT (angleBetween (arcCentreAngle (render (viz)), viz.phase + 0.95), 0.1);
    }
    viz.update (0.5f, 0.0f, 0.0f);
    EXPECT_NEAR (viz.phase, 0.02f * 120.0f + 0.145f, 1.0e-4f); // a loud block spins it faster
}

// The centre dot: radius 2 at alpha 0.35 in silence, radius 5 and nearly opaque white when loud.
TEST (CoreVisualiser, CoreDotGrowsAndBrightensWithTheLevel)
{
    struct Case { float rms, peakL, peakR; int centreGreenMin, centreGreenMax, ringGreenMin, ringGreenMax; };
    const Case cases[] = {
        { 0.0f, 0.0f, 0.0f, 70, 130, 0, 45 },        // silence: a small faint dot
        { 0.5f, 1.0f, 1.0f, 225, 255, 180, 255 },    // full level: a bright dot reaching 3..4 px out
        { 2.0f, 8.0f, 8.0f, 225, 255, 180, 255 },    // beyond full scale: the same, clamped
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rms);
        CoreViz viz;
        viz.setSize (76, 76);
        viz.update (c.rms, c.peakL, c.peakR);
        const auto img = render (viz);
        // The glows are reds; only the white dot raises the green channel much.
        const int centre = img.getPixelAt (38, 38).getGreen();
        const int ring = img.getPixelAt (41, 38).getGreen();
        EXPECT_GE (centre, c.centreGreenMin);
        EXPECT_LE (centre, c.centreGreenMax);
        EXPECT_GE (ring, c.ringGreenMin);
        EXPECT_LE (ring, c.ringGreenMax);
    }
}
