#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <dlfcn.h>

#include "EditorTestSupport.h"

namespace testsupport
{
// Real key and pointer events through the X server (XTest), so that they reach the editor the way
// a user's do: through its window, the keyboard focus and the framework's own key state.
struct FakeInput
{
    using Display = void;
    Display* (*openDisplay) (const char*) = nullptr;
    int (*closeDisplay) (Display*) = nullptr;
    unsigned char (*keysymToKeycode) (Display*, unsigned long) = nullptr;
    int (*flush) (Display*) = nullptr;
    int (*fakeKey) (Display*, unsigned int, int, unsigned long) = nullptr;
    int (*fakeButton) (Display*, unsigned int, int, unsigned long) = nullptr;
    int (*fakeMotion) (Display*, int, int, int, unsigned long) = nullptr;
    Display* display = nullptr;

    FakeInput()
    {
        void* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_GLOBAL);
        void* xtst = dlopen ("libXtst.so.6", RTLD_LAZY | RTLD_GLOBAL);
        if (x11 == nullptr || xtst == nullptr)
            return;
        openDisplay = (decltype (openDisplay)) dlsym (x11, "XOpenDisplay");
        closeDisplay = (decltype (closeDisplay)) dlsym (x11, "XCloseDisplay");
        keysymToKeycode = (decltype (keysymToKeycode)) dlsym (x11, "XKeysymToKeycode");
        flush = (decltype (flush)) dlsym (x11, "XFlush");
        fakeKey = (decltype (fakeKey)) dlsym (xtst, "XTestFakeKeyEvent");
        fakeButton = (decltype (fakeButton)) dlsym (xtst, "XTestFakeButtonEvent");
        fakeMotion = (decltype (fakeMotion)) dlsym (xtst, "XTestFakeMotionEvent");
        if (openDisplay && closeDisplay && keysymToKeycode && flush && fakeKey && fakeButton && fakeMotion)
            display = openDisplay (nullptr);
    }
    ~FakeInput()
    {
        if (display != nullptr)
            closeDisplay (display);
    }
    bool usable() const { return display != nullptr; }

    void moveTo (juce::Point<int> screen)
    {
        fakeMotion (display, -1, screen.x, screen.y, 0);
        flush (display);
    }
    // Button 1 is the left, 3 the right one.
    void click (juce::Component& c, unsigned int button = 1) { click (c, c.getLocalBounds().getCentre(), button); }
    void click (juce::Component& c, juce::Point<int> local, unsigned int button = 1)
    {
        const auto p = c.localPointToGlobal (local);
        fakeMotion (display, -1, p.x, p.y, 0);
        fakeButton (display, button, 1, 0);
        fakeButton (display, button, 0, 0);
        flush (display);
    }
    void key (unsigned long keysym, bool down)
    {
        fakeKey (display, keysymToKeycode (display, keysym), down ? 1 : 0, 0);
        flush (display);
    }
    // Presses and lets go, waiting a little between keys as a typist does.
    void tap (unsigned long keysym)
    {
        key (keysym, true);
        key (keysym, false);
        uitest::runMessageLoop (15);
    }
    void type (const char* text)
    {
        for (; *text != 0; ++text)
            tap (*text == ' ' ? 0x20ul : (unsigned long) (unsigned char) *text);
    }

    static constexpr unsigned long returnKey = 0xff0d, escapeKey = 0xff1b, downKey = 0xff54, upKey = 0xff52,
                                   shiftKey = 0xffe1;
};

// Puts an editor on the desktop as a window of its own and waits until it shows.
inline bool showOnDesktop (juce::Component& e)
{
    e.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    e.setVisible (true);
    e.toFront (true);
    const bool shown = uitest::runMessageLoopUntil ([&e] { return e.getPeer() != nullptr && e.isShowing(); });
    uitest::runMessageLoop (100);
    return shown;
}
} // namespace testsupport
