#pragma once

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cmath>

// How well text stands out from what it is drawn on, as WCAG 2 measures it, and the colours that
// make a coloured word readable: the editor writes nothing below 4.5:1.
namespace textcontrast
{
inline constexpr double minimumRatio = 4.5;

// Relative luminance of an opaque colour, 0 (black) to 1 (white).
inline double luminance (juce::Colour c)
{
    const auto channel = [] (juce::uint8 v)
    {
        const double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow ((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel (c.getRed()) + 0.7152 * channel (c.getGreen()) + 0.0722 * channel (c.getBlue());
}

// The contrast ratio of `text`, laid over `background`, against it: 1 to 21.
inline double ratio (juce::Colour text, juce::Colour background)
{
    const double a = luminance (background.overlaidWith (text)), b = luminance (background);
    return (std::max (a, b) + 0.05) / (std::min (a, b) + 0.05);
}

// `colour`, made opaque and lightened only as far as it must be to read on `background`: a
// lane's or a row's accent keeps its hue where the pure accent is too dark for words. It aims a
// little above the minimum, since the pixels a face is really drawn with round a shade either way.
inline juce::Colour readableOn (juce::Colour colour, juce::Colour background)
{
    auto c = colour.withAlpha (1.0f);
    for (int i = 0; i < 64 && ratio (c, background) < minimumRatio + 0.15; ++i)
        c = c.brighter (0.06f);
    return c;
}
} // namespace textcontrast
