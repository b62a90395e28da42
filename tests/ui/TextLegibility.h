#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <vector>

// What text a painted component really shows: a software renderer that notes, for every glyph
// drawn, its font height, the colour it is filled with (opacity included) and the colour of the
// pixels under it at that moment, in device pixels.
namespace legibility
{
// WCAG 2 relative luminance and contrast ratio.
inline double luminance (juce::Colour c)
{
    const auto channel = [] (juce::uint8 v)
    {
        const double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow ((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel (c.getRed()) + 0.7152 * channel (c.getGreen()) + 0.0722 * channel (c.getBlue());
}

inline double contrast (juce::Colour a, juce::Colour b)
{
    const double la = luminance (a), lb = luminance (b);
    return (std::max (la, lb) + 0.05) / (std::min (la, lb) + 0.05);
}

struct Glyph
{
    float height = 0.0f;
    juce::Colour fill;  // as drawn, before blending
    juce::Colour under; // the pixels it lands on
    bool plainColour = true;
    juce::Point<int> at;

    // The colour the eye sees: the fill laid over what is under it.
    juce::Colour seen() const { return under.overlaidWith (fill); }
    double contrastRatio() const { return contrast (seen(), under); }
};

class Recorder : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    explicit Recorder (const juce::Image& target)
        : juce::LowLevelGraphicsSoftwareRenderer (target), image (target)
    {
        states.push_back ({});
    }

    std::vector<Glyph> glyphs;

    void saveState() override
    {
        states.push_back (states.back());
        LowLevelGraphicsSoftwareRenderer::saveState();
    }
    void restoreState() override
    {
        if (states.size() > 1)
            states.pop_back();
        LowLevelGraphicsSoftwareRenderer::restoreState();
    }
    void beginTransparencyLayer (float opacity) override
    {
        states.push_back (states.back());
        states.back().layerOpacity *= opacity;
        LowLevelGraphicsSoftwareRenderer::beginTransparencyLayer (opacity);
    }
    void endTransparencyLayer() override
    {
        if (states.size() > 1)
            states.pop_back();
        LowLevelGraphicsSoftwareRenderer::endTransparencyLayer();
    }
    void setOrigin (juce::Point<int> o) override
    {
        states.back().transform = juce::AffineTransform::translation (o).followedBy (states.back().transform);
        LowLevelGraphicsSoftwareRenderer::setOrigin (o);
    }
    void addTransform (const juce::AffineTransform& t) override
    {
        states.back().transform = t.followedBy (states.back().transform);
        LowLevelGraphicsSoftwareRenderer::addTransform (t);
    }
    void setFill (const juce::FillType& f) override
    {
        states.back().fill = f;
        LowLevelGraphicsSoftwareRenderer::setFill (f);
    }
    void setOpacity (float o) override
    {
        states.back().fill.setOpacity (o);
        LowLevelGraphicsSoftwareRenderer::setOpacity (o);
    }

    void drawGlyph (int glyphNumber, const juce::AffineTransform& t) override
    {
        const auto& s = states.back();
        const auto font = getFont();
        const auto toDevice = t.followedBy (s.transform);
        float x = 0.0f, y = 0.0f;
        toDevice.transformPoint (x, y);
        const float height = font.getHeight() * std::sqrt (std::abs (toDevice.getDeterminant()));

        Glyph g;
        g.height = height;
        g.plainColour = s.fill.isColour();
        g.fill = (s.fill.isColour() ? s.fill.colour : juce::Colours::white).withMultipliedAlpha (s.fill.getOpacity() * s.layerOpacity);
        g.at = { juce::roundToInt (x), juce::roundToInt (y) };
        // What the glyph is drawn on: just below its baseline, or else level with its capitals,
        // at its left edge (the nearer of the two to the ink is the text itself only when the
        // glyph before reaches over, so the one further from the fill is taken).
        const juce::Point<int> samples[] = { { g.at.x, g.at.y + 2 }, { g.at.x, juce::roundToInt (y - 0.8f * height) } };
        double best = -1.0;
        for (const auto p : samples)
            if (image.getBounds().contains (p))
            {
                const auto under = image.getPixelAt (p.x, p.y);
                const double c = contrast (under.overlaidWith (g.fill), under);
                if (c > best)
                {
                    best = c;
                    g.under = under;
                }
            }
        glyphs.push_back (g);
        LowLevelGraphicsSoftwareRenderer::drawGlyph (glyphNumber, t);
    }

private:
    struct State
    {
        juce::AffineTransform transform;
        juce::FillType fill;
        float layerOpacity = 1.0f;
    };
    juce::Image image;
    std::vector<State> states;
};

// Paints `c` with everything it holds, cached layers drawn afresh, and returns its glyphs.
inline std::vector<Glyph> glyphsOf (juce::Component& c)
{
    std::function<void (juce::Component&)> uncache = [&uncache] (juce::Component& comp)
    {
        comp.setCachedComponentImage (nullptr);
        for (auto* child : comp.getChildren())
            uncache (*child);
    };
    uncache (c);
    juce::Image image (juce::Image::RGB, c.getWidth(), c.getHeight(), true, juce::SoftwareImageType());
    Recorder recorder (image);
    {
        juce::Graphics g (recorder);
        c.paintEntireComponent (g, true);
    }
    return recorder.glyphs;
}
} // namespace legibility
