#include "EditorTestSupport.h"

#include "ui/RestWatch.h"

#include <functional>

// Ticks at 30 Hz with nothing to show rest the window; sound, a parameter move or a state load
// wakes it on the next tick, a tail below -80 dB does not.
TEST (RestWatch, RestsAfterTwoQuietSecondsAndWakesOnTheNextTickOfSoundOrAnyChange)
{
    TavrelSynthProcessor processor;
    juce::Component window;
    RestWatch watch (window);

    for (int tick = 1; tick < RestWatch::ticksToRest; ++tick)
        ASSERT_FALSE (watch.tick (processor)) << tick;
    EXPECT_TRUE (watch.tick (processor));

    struct Case
    {
        const char* what;
        std::function<void()> apply, undo;
        bool wakes;
    };
    const Case cases[] = {
        { "a peak in the left channel", [&] { processor.outPeakL = 0.01f; }, [&] { processor.outPeakL = 0.0f; }, true },
        { "a peak in the right channel", [&] { processor.outPeakR = 0.01f; }, [&] { processor.outPeakR = 0.0f; }, true },
        { "a tail at -86 dB", [&] { processor.outPeakL = processor.outRms = 5.0e-5f; },
          [&] { processor.outPeakL = processor.outRms = 0.0f; }, false },
        { "a level that is not a number", [&] { processor.outRms = std::nanf (""); }, [&] { processor.outRms = 0.0f; }, false },
        { "a parameter", [&] { uitest::setParam (processor, "f_cut", 900.0f); }, [] {}, true },
        { "a state load", [&] { processor.stateLoads += 1; }, [] {}, true },
        { "the mouse", [&] { watch.wake(); }, [] {}, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.apply();
        EXPECT_EQ (watch.tick (processor), ! c.wakes);
        c.undo();
        for (int tick = 0; tick < RestWatch::ticksToRest; ++tick)
            watch.tick (processor);
        EXPECT_TRUE (watch.isResting());
    }
}

namespace
{
// Every area the editor, or anything in it, asks to have repainted, in the editor's coordinates.
struct RepaintSpy : juce::CachedComponentImage
{
    explicit RepaintSpy (juce::Component& c) : owner (c) {}
    juce::Component& owner;
    juce::RectangleList<int> areas, unpainted;
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { return invalidate (owner.getLocalBounds()); }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        areas.add (area);
        unpainted.add (area);
        return true;
    }
    void releaseResources() override {}
};

// An editor in a real window, as a host shows it, ticked by hand; its repaints are collected.
struct RestingWindow : uitest::EditorFixture
{
    RepaintSpy* spy = nullptr;

    TavrelSynthEditor& openInWindow (int tab, int scopeMode)
    {
        editor.reset();
        processor.apvts.state.setProperty ("scopeMode", scopeMode, nullptr);
        auto& e = open();
        e.display.showTab (tab);
        e.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        e.setVisible (true);
        uitest::runMessageLoop (30);
        spy = new RepaintSpy (e);
        e.setCachedComponentImage (spy);
        return e;
    }

    // One tick and the paint of what it asked for, as the window would paint it (the display's
    // animations advance once per paint).
    void tick()
    {
        editor->timerCallback();
        if (spy->unpainted.isEmpty())
            return;
        juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), false);
        juce::Graphics g (image);
        g.reduceClipRegion (spy->unpainted);
        spy->unpainted.clear();
        editor->paintEntireComponent (g, true);
    }

    // Two quiet seconds, then as long as the display still settles (the scope's last embers).
    bool tickUntilAtRest()
    {
        for (int n = 0; n < RestWatch::ticksToRest; ++n)
            tick();
        for (int n = 0; n < 600 && editor->display.changesAtRest(); ++n)
            tick();
        return editor->restWatch.isResting() && ! editor->display.changesAtRest();
    }

    void expectRepaintedAtFullRate (const char* after)
    {
        SCOPED_TRACE (after);
        spy->areas.clear();
        tick();
        EXPECT_FALSE (editor->restWatch.isResting());
        EXPECT_EQ (editor->getTickIntervalMs(), 1000 / TavrelSynthEditor::awakeTickHz);
        const auto logo = editor->logoMarkArea().getIntersection (editor->headerArea);
        for (const auto& area : { editor->display.getBounds(), logo, editor->viz.getBounds() })
            EXPECT_TRUE (spy->areas.containsRectangle (area)) << area.toString();
    }
};
} // namespace

// A window left open with nothing sounding and nobody at it repaints nothing at all, on any page
// (a window the pointer rests on is asked to paint, and sends pictures to the display server, on
// every tick it repaints anything: the cost of an idle window), and ticks slower. The first mouse
// move, and the first tick that hears a note, bring back the 30 Hz tick and everything moving.
TEST_F (RestingWindow, RepaintsNothingAtRestAndMovesAgainAtTheMouseOrANote)
{
    if (! testsupport::hasDisplay())
        GTEST_SKIP() << "no display";
    processor.setPlayConfigDetails (0, 2, 48000.0, 512);
    processor.prepareToPlay (48000.0, 512);

    const std::pair<int, int> pages[] = { { 0, 0 }, { 1, 0 }, { 2, 0 }, { 2, 1 }, { 2, 2 }, { 2, 3 }, { 3, 0 }, { 4, 0 } };
    for (const auto& [tab, mode] : pages)
    {
        SCOPED_TRACE ("tab " + std::to_string (tab) + ", scope mode " + std::to_string (mode));
        auto& e = openInWindow (tab, mode);
        ASSERT_TRUE (tickUntilAtRest());
        spy->areas.clear();
        for (int n = 0; n < 90; ++n)
            tick();
        EXPECT_TRUE (spy->areas.isEmpty()) << spy->areas.getBounds().toString();
        EXPECT_EQ (e.getTickIntervalMs(), 1000 / TavrelSynthEditor::restingTickHz);
    }

    auto& e = openInWindow (2, 0);
    ASSERT_TRUE (tickUntilAtRest());
    auto* peer = e.getPeer();
    ASSERT_NE (peer, nullptr);
    const auto over = e.getLocalPoint (&e.display, e.display.getLocalBounds().getCentre()).toFloat();
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, over, {},
                            juce::MouseInputSource::defaultPressure, 0.0f, juce::Time::currentTimeMillis());
    EXPECT_EQ (e.getTickIntervalMs(), 1000 / TavrelSynthEditor::awakeTickHz) << "before the next tick";
    expectRepaintedAtFullRate ("a mouse move");

    ASSERT_TRUE (tickUntilAtRest());
    processor.keyboardState.noteOn (1, 60, 0.8f);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    for (int block = 0; block < 4; ++block)
        processor.processBlock (buffer, midi);
    expectRepaintedAtFullRate ("a note");
    processor.keyboardState.noteOff (1, 60, 0.0f);
    processor.releaseResources();
}
