#include "EditorTestSupport.h"
#include "FakeInput.h"

#include <functional>
#include <set>
#include <typeinfo>

namespace
{
juce::String describe (juce::Component& c)
{
    return juce::String (typeid (c).name()) + " \"" + c.getTitle() + "\" at " + c.getBounds().toString();
}

void forEachShowing (juce::Component& root, const std::function<void (juce::Component&)>& fn)
{
    for (auto* child : root.getChildren())
        if (child->isVisible())
        {
            fn (*child);
            forEachShowing (*child, fn);
        }
}
} // namespace

// Every control of the window, on every page of the display, in the plug-in and in the Standalone,
// has help for the pointer: every visible component that can show a tooltip has one, and wherever
// the pointer rests on anything but the window's own background, the component under it (the one
// the tooltip window asks) has some.
TEST (EditorTooltips, EveryVisibleControlOnEveryPageHasHelp)
{
    for (const bool standalone : { false, true })
    {
        const auto processor = uitest::makeProcessor (standalone);
        TavrelSynthEditor e (*processor);
        e.setSize (TavrelSynthEditor::minWidth, TavrelSynthEditor::minHeight);
        e.setVisible (true); // the pointer only finds what is visible
        EXPECT_EQ (e.tempoField.isVisible(), standalone);

        for (int tab = 0; tab < 5; ++tab)
        {
            e.display.showTab (tab);
            const juce::String where = juce::String (standalone ? "Standalone" : "plug-in") + ", page " + juce::String (tab);

            int clients = 0;
            forEachShowing (e, [&] (juce::Component& c)
            {
                if (auto* client = dynamic_cast<juce::TooltipClient*> (&c))
                {
                    ++clients;
                    EXPECT_TRUE (client->getTooltip().trim().isNotEmpty()) << where << ": " << describe (c);
                }
            });
            EXPECT_GT (clients, 60) << where;

            std::set<juce::Component*> silent;
            int pointsOnControls = 0;
            for (int y = 1; y < e.getHeight(); y += 4)
                for (int x = 1; x < e.getWidth(); x += 4)
                {
                    auto* c = e.getComponentAt (x, y);
                    // The framework's corner resizer is window furniture, as a host's title bar is.
                    if (c == nullptr || c == &e || dynamic_cast<juce::ResizableCornerComponent*> (c) != nullptr)
                        continue;
                    ++pointsOnControls;
                    auto* client = dynamic_cast<juce::TooltipClient*> (c);
                    if (client == nullptr || client->getTooltip().trim().isEmpty())
                        silent.insert (c);
                }
            EXPECT_GT (pointsOnControls, 20000) << where;
            for (auto* c : silent)
                ADD_FAILURE() << where << ": nothing to say under the pointer on " << describe (*c);
        }
    }
}

namespace
{
using testsupport::FakeInput;
using uitest::runMessageLoop;
using uitest::runMessageLoopUntil;

// The editor in a window of its own, with the pointer moved by the X server as a user's hand
// moves it: the tooltip window sees only what the real events tell it.
struct TooltipsWindow : uitest::EditorFixture
{
    FakeInput input;
    int rests = 0;

    void SetUp() override
    {
        if (! testsupport::hasDisplay())
            GTEST_SKIP() << "no display";
        if (! input.usable())
            GTEST_SKIP() << "no XTest";
        ASSERT_TRUE (testsupport::showOnDesktop (open()));
        leave();
    }

    void TearDown() override
    {
        if (input.usable() && editor != nullptr)
            input.fakeButton (input.display, 1, 0, 0);
        juce::PopupMenu::dismissAllActiveMenus();
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        runMessageLoop (50);
        editor.reset();
        runMessageLoop (20);
    }

    bool tipShowing() const { return editor->tooltipWindow.isVisible(); }
    static bool menuIsOpen() { return juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0; }

    // The pointer off the window, long enough for any tip to go and be forgotten (the framework
    // shows the next tip at once when the pointer moves on within half a second of the last).
    void leave()
    {
        input.moveTo (editor->getScreenBounds().getBottomRight() + juce::Point<int> (60, 60));
        runMessageLoopUntil ([this] { return ! tipShowing(); });
        runMessageLoop (700);
    }

    juce::Point<int> centreOf (juce::Component& c) { return c.localPointToGlobal (c.getLocalBounds().getCentre()); }

    // Runs the message loop for `ms`, in small steps; true if a tip showed at any moment.
    bool tipShowsWithin (int ms)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
        bool shown = false;
        while (juce::Time::getMillisecondCounter() < end)
        {
            runMessageLoop (5);
            shown = shown || tipShowing();
        }
        return shown;
    }

    // Rests the pointer near the middle of `c` until its tip shows (ten seconds at most: a loaded
    // machine under the sanitizers can take seconds to deliver the move). Never
    // twice on one spot: the framework shows no tip where the last press was.
    bool restOn (juce::Component& c)
    {
        input.moveTo (centreOf (c) + juce::Point<int> (++rests % 7 - 3, 1));
        return runMessageLoopUntil ([this] { return tipShowing(); });
    }

    void press (unsigned int button) { input.fakeButton (input.display, button, 1, 0); input.flush (input.display); }
    void release (unsigned int button) { input.fakeButton (input.display, button, 0, 0); input.flush (input.display); }
};
} // namespace

// Moving across the window shows nothing: a tip waits until the pointer has rested on a control
// for about 800 ms (at 400 ms there is none yet, by 1.2 s there is one, beside the pointer).
TEST_F (TooltipsWindow, ATipWaitsForThePointerToRest)
{
    auto& knob = editor->cutoff.slider;
    ASSERT_TRUE (knob.getTooltip().isNotEmpty());
    for (int round = 0; round < 2; ++round) // the second time, coming back from elsewhere
    {
        input.moveTo (centreOf (knob) + juce::Point<int> (5 + round, -4)); // where no press has been
        const auto start = juce::Time::getMillisecondCounter();
        EXPECT_FALSE (tipShowsWithin (400)) << "round " << round;
        EXPECT_FALSE (tipShowsWithin (300)) << "round " << round << ": not before 700 ms either";
        EXPECT_TRUE (runMessageLoopUntil ([this] { return tipShowing(); })) << "round " << round;
        const auto waited = juce::Time::getMillisecondCounter() - start;
        EXPECT_LE (waited, 1250u) << "round " << round;
        const auto tipArea = editor->tooltipWindow.getScreenBounds();
        EXPECT_LT (tipArea.getCentre().getDistanceFrom (centreOf (knob)), 200) << tipArea.toString();
        leave();
    }
}

// A press hides the tip at once; none shows while the knob is dragged, even when the pointer
// rests mid-drag; and after a quick drag the tip does not pop straight back over the knob.
TEST_F (TooltipsWindow, NoTipCoversAKnobBeingDragged)
{
    auto& knob = editor->cutoff.slider;

    ASSERT_TRUE (restOn (knob));
    const auto from = juce::Desktop::getMousePosition();
    const double before = knob.getValue();
    press (1);
    // Checked the moment the press arrives, not a timer tick later.
    for (int i = 0; i < 2000 && ! knob.isMouseButtonDown(); ++i)
        runMessageLoop (1);
    ASSERT_TRUE (knob.isMouseButtonDown());
    EXPECT_FALSE (tipShowing()) << "the press hid it";

    bool shown = false;
    for (int step = 1; step <= 12; ++step)
    {
        input.moveTo (from + juce::Point<int> (0, 6 * step));
        shown = tipShowsWithin (40) || shown;
    }
    shown = tipShowsWithin (1200) || shown; // resting with the button held
    EXPECT_FALSE (shown) << "a tip showed during the drag";
    release (1);
    runMessageLoop (50);
    EXPECT_LT (knob.getValue(), before) << "the drag turned the knob down";
    leave();

    // A quick flick: pressed, moved and let go within a fifth of a second.
    ASSERT_TRUE (restOn (knob));
    const auto flickFrom = juce::Desktop::getMousePosition();
    press (1);
    ASSERT_TRUE (runMessageLoopUntil ([&knob] { return knob.isMouseButtonDown(); }));
    EXPECT_FALSE (tipShowing());
    for (int step = 1; step <= 3; ++step)
    {
        input.moveTo (flickFrom + juce::Point<int> (0, 4 * step));
        runMessageLoop (40);
    }
    release (1);
    EXPECT_FALSE (tipShowsWithin (700)) << "the tip came straight back after the drag";
}

// A press that opens a pop-up menu or list takes the tip away, and none shows while it is open:
// a knob's right-click menu, a combo box's list and the header's PRESETS menu.
TEST_F (TooltipsWindow, OpeningAMenuClosesTheTip)
{
    struct Case
    {
        const char* what;
        juce::Component* control;
        unsigned int button;
    };
    const Case cases[] = {
        { "a knob's menu", &editor->cutoff.slider, 3 },
        { "a combo box's list", &editor->filterTypeBox, 1 },
        { "the PRESETS menu", &editor->presetsButton, 1 },
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE (restOn (*c.control)) << c.what;
        press (c.button);
        runMessageLoop (30);
        release (c.button);
        ASSERT_TRUE (runMessageLoopUntil (menuIsOpen)) << c.what;
        EXPECT_FALSE (tipShowing()) << c.what;
        EXPECT_FALSE (tipShowsWithin (1300)) << c.what << ": a tip showed while the menu was open";
        juce::PopupMenu::dismissAllActiveMenus();
        EXPECT_TRUE (runMessageLoopUntil ([] { return ! menuIsOpen(); })) << c.what;
        leave();
    }
}
