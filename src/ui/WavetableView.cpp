#include "WavetableView.h"

#include "../engine/PluginProcessor.h"
#include "Theme.h"

WavetableView::WavetableView (TavrelSynthProcessor& p)
    : processor (p)
{
    setOpaque (true);
}

WavetableView::~WavetableView() = default;

void WavetableView::showTab (int index)
{
    index = juce::jlimit (0, 4, index);
    if (index == tab)
        return;
    tab = index;
    updateControls();
    repaint();
}

void WavetableView::updateControls() {}

void WavetableView::paint (juce::Graphics& g)
{
    g.fillAll (theme::bg);
}

void WavetableView::resized() {}

void WavetableView::paintMatrix (juce::Graphics&) {}

juce::Path WavetableView::livePath (const wt::Bank&, int, float, float, float, float, float)
{
    return {};
}
