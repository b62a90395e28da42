#include "Meters.h"

#include "Theme.h"

void OutMeter::update (float, float) noexcept { repaint(); }
void OutMeter::paint (juce::Graphics&) {}
void CoreViz::update (float, float, float) noexcept { repaint(); }
void CoreViz::paint (juce::Graphics&) {}
