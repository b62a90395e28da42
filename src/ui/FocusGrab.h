#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Handing the keyboard focus to a component that has just appeared (a value box, the preset
// browser's search field).
//
// The framework only moves the focus inside a window that holds the desktop's focus; asked while
// another window has it (a pop-up menu that is closing, a file chooser), it does nothing, and when
// the window gets the desktop's focus back it hands it to whatever held it before, even when the
// grab did work meanwhile. So for a second the component takes the focus back whenever it loses
// it, until it is hidden or a click elsewhere decides otherwise.
namespace focusgrab
{
void give (juce::Component&);
// Whether a grab is still waiting for its window (tests).
bool isPending();
} // namespace focusgrab
