#include "FocusGrab.h"

namespace focusgrab
{
namespace
{
class Pending : private juce::FocusChangeListener, private juce::Timer
{
public:
    void wait (juce::Component& c)
    {
        target = &c;
        ticks = 0;
        juce::Desktop::getInstance().addFocusChangeListener (this);
        startTimer (40);
    }

    void stop()
    {
        target = nullptr;
        stopTimer();
        juce::Desktop::getInstance().removeFocusChangeListener (this);
    }

    bool waiting() const { return target != nullptr; }

private:
    void tryAgain()
    {
        // A mouse button held down is a click elsewhere: it decides where the focus goes.
        if (target == nullptr || ! target->isShowing() || juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown())
            return stop();
        if (! target->hasKeyboardFocus (false))
            target->grabKeyboardFocus();
    }

    // Even a grab that worked is watched a while: a window getting the desktop's focus back hands
    // it to the component focused before, without telling the one that has it.
    void globalFocusChanged (juce::Component*) override { tryAgain(); }

    void timerCallback() override
    {
        if (++ticks > 25)
            return stop();
        tryAgain();
    }

    juce::Component::SafePointer<juce::Component> target;
    int ticks = 0;
};

// Never deleted: it may outlive the framework, and holds nothing once it has stopped.
Pending& pending()
{
    static auto* p = new Pending();
    return *p;
}
} // namespace

void give (juce::Component& c)
{
    c.grabKeyboardFocus();
    // The window still owes the framework the news that it has the desktop's focus back (a menu
    // closed); when it comes, the focus goes to the component the window last lost it from. That
    // is this one from now on, so that no key typed meanwhile lands anywhere else.
    if (auto* peer = c.getPeer(); peer != nullptr && c.hasKeyboardFocus (false))
    {
        peer->handleFocusLoss();
        peer->handleFocusGain();
    }
    pending().wait (c);
}

bool isPending() { return pending().waiting(); }
} // namespace focusgrab
