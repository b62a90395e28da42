#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The round mark in the editor's header: a soft halo, three arcs in the accent colours turning
// around a faint ring, and a white core. Its geometry spans 48 x 48 units around `centre`;
// `scale` maps units to pixels. `glow` (0..1) follows the output level and widens the halo and
// the core; `phase` turns the arcs (radians).
void drawLogoMark (juce::Graphics&, juce::Point<float> centre, float scale, float glow, float phase);
// Every pixel drawLogoMark can touch at this centre and scale, whatever the glow and phase.
juce::Rectangle<int> logoMarkBounds (juce::Point<float> centre, float scale);

// The application's icon: the mark at rest on a dark rounded tile, `size` x `size` pixels with a
// transparent outside.
juce::Image paintAppIcon (int size);
