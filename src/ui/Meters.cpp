#include "Meters.h"

#include "AnimationPhase.h"
#include "Theme.h"

#include <array>
#include <cmath>

namespace
{
// Published levels come from another thread; a NaN or infinity there must not stick in a meter
// whose values decay multiplicatively (NaN would never leave) or reach the drawing code.
float finiteOrZero (float v) noexcept
{
    return std::isfinite (v) ? v : 0.0f;
}

// Linear amplitude to the meter's 0..1 scale: -60 dB and below at the bottom, 0 dBFS at the top.
float scalePosition (float v) noexcept
{
    if (! (v > 0.0f))
        return 0.0f;
    const float db = juce::jmax (20.0f * std::log10 (v), -60.0f);
    return juce::jlimit (0.0f, 1.0f, (db + 60.0f) / 60.0f);
}

// Below this a bar or hold line would be a fraction of a pixel: draw nothing instead.
constexpr float visibleThreshold = 0.004f;

// Where paint puts a bar or hold line for a level; 0 when it draws none.
float drawnPosition (float v) noexcept
{
    const float p = scalePosition (v);
    return p > visibleThreshold ? p : 0.0f;
}
} // namespace

void OutMeter::update (float peakL, float peakR) noexcept
{
    auto drawn = [this]
    {
        return std::array<float, 4> { drawnPosition (levelL), drawnPosition (levelR), drawnPosition (holdL),
                                      drawnPosition (holdR) };
    };
    const auto before = drawn();
    levelL = juce::jmax (0.82f * levelL, finiteOrZero (peakL));
    levelR = juce::jmax (0.82f * levelR, finiteOrZero (peakR));
    holdL = juce::jmax (0.995f * holdL, levelL);
    holdR = juce::jmax (0.995f * holdR, levelR);
    // The levels keep decaying long after the bars have gone; a meter at rest repaints nothing.
    if (drawn() != before)
        repaint();
}

void OutMeter::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat().withTrimmedTop (2.0f);
    const float x = area.getX();
    const float top = area.getY();
    const float height = juce::jmax ((float) getHeight() - 4.0f, 0.0f);
    const float barWidth = (area.getWidth() - 3.0f) / 2.0f;
    if (barWidth <= 0.0f || height <= 0.0f)
        return;

    const float bottom = top + height;

    auto drawBar = [&] (float barX, float level, float hold)
    {
        const juce::Rectangle<float> track (barX, top, barWidth, height);
        g.setColour (theme::panelUp);
        g.fillRoundedRectangle (track, 2.0f);

        const float p = scalePosition (level);
        if (p > visibleThreshold)
        {
            // The gradient spans the whole track, so a low bar shows only the dark end.
            g.setGradientFill (juce::ColourGradient (theme::accent3, barX, bottom, theme::accent1, barX, top, false));
            g.fillRoundedRectangle (track.withTop (bottom - p * height), 2.0f);
        }

        const float ph = scalePosition (hold);
        if (ph > visibleThreshold)
        {
            g.setColour (theme::text.withAlpha (0.65f));
            g.fillRect (juce::Rectangle<float> (barX, bottom - ph * height - 1.0f, barWidth, 1.2f));
        }
    };

    drawBar (x, levelL, holdL);
    drawBar (x + barWidth + 3.0f, levelR, holdR);
}

void CoreViz::update (float rms, float peakLeft, float peakRight) noexcept
{
    rms = finiteOrZero (rms);
    loudness = juce::jlimit (0.0f, 1.0f, 2.0f * rms);
    peakL = juce::jlimit (0.0f, 1.0f, finiteOrZero (peakLeft));
    peakR = juce::jlimit (0.0f, 1.0f, finiteOrZero (peakRight));
    // The RMS is not clamped here: the arc spins faster the louder it gets, without a ceiling.
    phase = advancePhase (phase, 0.25f * rms + 0.02f);
    repaint();
}

void CoreViz::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const auto centre = bounds.getCentre();
    const float radius = juce::jmin (bounds.getWidth(), bounds.getHeight()) / 2.0f - 3.0f;
    if (radius <= 0.0f)
        return;

    auto circle = [&] (float r) { return juce::Rectangle<float> (2.0f * r, 2.0f * r).withCentre (centre); };

    g.setColour (theme::panelUp);
    g.fillEllipse (circle (radius));

    const struct { float value; juce::Colour colour; float factor; } glows[] = {
        { loudness, theme::accent1, 0.3f },
        { peakL, theme::accent2, 0.52f },
        { peakR, theme::accent3, 0.74f },
    };
    for (const auto& glow : glows)
    {
        const float a = juce::jlimit (0.0f, 1.0f, 2.2f * glow.value);
        const float r = (0.85f + 0.25f * a) * glow.factor * radius;
        g.setGradientFill (juce::ColourGradient (glow.colour.withAlpha (0.1f + 0.5f * a), centre,
                                                 glow.colour.withAlpha (0.0f), centre.translated (r, 0.0f), true));
        g.fillEllipse (circle (r));
    }

    // A float phase that grows for hours loses precision; the arc only needs its angle mod 2 pi.
    float start = std::fmod (phase, juce::MathConstants<float>::twoPi);
    if (! std::isfinite (start))
        start = 0.0f;
    juce::Path arc;
    arc.addCentredArc (centre.x, centre.y, radius - 1.5f, radius - 1.5f, 0.0f, start, start + 1.9f, true);
    g.setColour (theme::accent1.withAlpha (0.55f));
    g.strokePath (arc, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    g.setColour (theme::text.withAlpha (0.16f));
    g.drawEllipse (circle (radius), 1.0f);

    const float m = juce::jlimit (0.0f, 1.0f, 0.8f * (loudness + peakL + peakR));
    g.setColour (juce::Colours::white.withAlpha (0.35f + 0.6f * m));
    g.fillEllipse (circle (2.0f + 3.0f * m));
}
