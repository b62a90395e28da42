#include "LogoMark.h"

#include "Theme.h"

void drawLogoMark (juce::Graphics& g, juce::Point<float> centre, float scale, float glow, float phase)
{
    const float cx = centre.x, cy = centre.y;
    auto at = [scale] (float units) { return scale * units; };

    juce::ColourGradient halo (theme::accent1.withAlpha (0.3f * glow + 0.2f), cx, cy,
                               theme::accent1.withAlpha (0.0f), cx + at (17.0f + 7.0f * glow), cy, true);
    g.setGradientFill (halo);
    g.fillEllipse (cx - at (24.0f), cy - at (24.0f), at (48.0f), at (48.0f));

    const juce::Colour arcColours[] = { theme::accent1, theme::accent2, theme::accent3 };
    const juce::PathStrokeType arcStroke (at (2.0f), juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    for (int k = 0; k < 3; ++k)
    {
        const float start = phase + (float) k * juce::MathConstants<float>::twoPi / 3.0f;
        juce::Path arc;
        arc.addCentredArc (cx, cy, at (11.0f), at (11.0f), 0.0f, start, start + 1.45f, true);
        g.setColour (arcColours[k].withAlpha (0.9f));
        g.strokePath (arc, arcStroke);
    }

    g.setColour (theme::text.withAlpha (0.25f));
    g.drawEllipse (cx - at (6.5f), cy - at (6.5f), at (13.0f), at (13.0f), at (1.0f));

    juce::ColourGradient core (juce::Colours::white.withAlpha (0.95f), cx, cy,
                               theme::accent1.withAlpha (0.0f), cx + at (5.5f + 2.0f * glow), cy, true);
    g.setGradientFill (core);
    const float coreRadius = at (2.0f * glow + 4.0f);
    g.fillEllipse (cx - coreRadius, cy - coreRadius, 2.0f * coreRadius, 2.0f * coreRadius);
}

juce::Rectangle<int> logoMarkBounds (juce::Point<float> centre, float scale)
{
    // The halo, the largest part, is 48 units across; a pixel more for its antialiased edge.
    return juce::Rectangle<float> (48.0f * scale, 48.0f * scale).withCentre (centre).getSmallestIntegerContainer().expanded (1);
}

juce::Image paintAppIcon (int size)
{
    juce::Image image (juce::Image::ARGB, size, size, true);
    juce::Graphics g (image);
    const float s = (float) size / 48.0f; // the tile spans the mark's 48 units

    const juce::Rectangle<float> tile (0.5f * s, 0.5f * s, 47.0f * s, 47.0f * s);
    const float corner = 9.0f * s;
    juce::ColourGradient fill (theme::panelUp, 0.0f, 0.0f, theme::bg, 0.0f, (float) size, false);
    g.setGradientFill (fill);
    g.fillRoundedRectangle (tile, corner);

    // Within the tile the mark is drawn half as large again as in the header, so that the arcs,
    // not the halo, fill the icon; the first arc is centred on twelve o'clock.
    {
        juce::Graphics::ScopedSaveState clip (g);
        juce::Path outline;
        outline.addRoundedRectangle (tile, corner);
        g.reduceClipRegion (outline);
        drawLogoMark (g, { 24.0f * s, 24.0f * s }, 1.5f * s, 0.6f, -0.725f);
    }

    g.setColour (theme::gridBold);
    g.drawRoundedRectangle (tile, corner, juce::jmax (1.0f, 0.5f * s));
    return image;
}
