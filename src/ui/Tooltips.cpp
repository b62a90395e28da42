#include "Tooltips.h"

Tooltips::Tooltips (juce::Component* parent)
    : juce::TooltipWindow (parent, delayMs)
{
}

juce::String Tooltips::getTipFor (juce::Component& c)
{
    if (juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown()
        || juce::Desktop::getInstance().getMainMouseSource().isDragging())
        return {};
    // An empty tip for a while after the press or release: the framework's timer then counts its
    // whole delay from the moment the tip comes back, instead of showing it again at once.
    if (pressedYet && juce::Time::getMillisecondCounter() - lastPressOrRelease < (juce::uint32) settleMs)
        return {};
    // A pop-up menu or list is modal: whatever lies outside it says nothing while it is open.
    return juce::TooltipWindow::getTipFor (c);
}

void Tooltips::pressedOrReleased()
{
    pressedYet = true;
    lastPressOrRelease = juce::Time::getMillisecondCounter();
}

void Tooltips::mouseDown (const juce::MouseEvent&)
{
    // Every press in the process reaches here (the window listens to the whole desktop), before
    // the framework's timer would notice it: the tip goes now, not on its next tick, and a menu
    // the press opens never has the old tip beside it (the timer does not look at the window
    // while the pointer is over a menu of its own).
    pressedOrReleased();
    hideTip();
}

void Tooltips::mouseDrag (const juce::MouseEvent&)
{
    hideTip();
}

void Tooltips::mouseUp (const juce::MouseEvent&)
{
    pressedOrReleased();
}
