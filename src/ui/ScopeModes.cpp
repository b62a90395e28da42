#include "WavetableView.h"

#include "../engine/PluginProcessor.h"
#include "Theme.h"

void WavetableView::captureRing() {}
void WavetableView::paintScope (juce::Graphics&) {}
void WavetableView::paintCymatic (juce::Graphics&) {}
void WavetableView::paintWaves (juce::Graphics&) {}
void WavetableView::paintNebula (juce::Graphics&) {}
