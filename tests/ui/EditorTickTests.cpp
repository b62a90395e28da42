#include "EditorTestSupport.h"

#include <functional>

using uitest::EditorFixture;
using uitest::setParam;

// Both LFOs follow one rule: synced, the free rate dims and the division comes alive; free, the
// other way round.
TEST_F (EditorFixture, EachLfoSyncDimsItsRateAndEnablesItsDivisionAndBack)
{
    auto& e = open();
    struct Lfo
    {
        const char* sync;
        juce::Button& syncButton;
        juce::Component& rate;
        juce::Component& division;
    };
    const Lfo lfos[] = {
        { "lfo_sync", e.syncButton, e.rate, e.lfoDivBox },
        { "lfo2_sync", e.display.lfo2SyncButton, e.display.lfo2RateSlider, e.display.lfo2DivBox },
    };
    for (const auto& lfo : lfos)
        for (const bool synced : { true, false, true })
        {
            setParam (processor, lfo.sync, synced ? 1.0f : 0.0f);
            e.timerCallback();
            EXPECT_EQ (lfo.syncButton.getToggleState(), synced) << lfo.sync;
            EXPECT_EQ (lfo.rate.isEnabled(), ! synced) << lfo.sync;
            EXPECT_NEAR (lfo.rate.getAlpha(), synced ? 0.35f : 1.0f, 0.005f) << lfo.sync;
            EXPECT_EQ (lfo.division.isEnabled(), synced) << lfo.sync;
            EXPECT_NEAR (lfo.division.getAlpha(), synced ? 1.0f : 0.4f, 0.005f) << lfo.sync;
        }
}

TEST_F (EditorFixture, AnOscillatorSwitchedOffDimsItsControlsButNotItsPowerButton)
{
    auto& e = open();
    auto check = [&e] (size_t osc, bool on)
    {
        for (auto* knob : { &e.oscPos[osc], &e.oscSemi[osc], &e.oscFine[osc], &e.oscLevel[osc] })
        {
            EXPECT_EQ (knob->isEnabled(), on) << "osc " << osc + 1 << " " << knob->getCaption();
            EXPECT_NEAR (knob->getAlpha(), on ? 1.0f : 0.35f, 0.005f);
        }
        EXPECT_EQ (e.tableBoxes[osc].isEnabled(), on);
        EXPECT_NEAR (e.tableBoxes[osc].getAlpha(), on ? 1.0f : 0.5f, 0.005f);
        EXPECT_TRUE (e.powerButtons[osc].isEnabled());
        EXPECT_NEAR (e.powerButtons[osc].getAlpha(), 1.0f, 0.005f);
        EXPECT_EQ (e.powerButtons[osc].getToggleState(), on);
    };

    setParam (processor, "o2_on", 0.0f);
    e.timerCallback();
    check (1, false);
    check (0, true);

    // The power button still works: clicking it switches the oscillator back on.
    e.powerButtons[1].setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (uitest::raw (processor, "o2_on"), 1.0f);
    e.timerCallback();
    check (1, true);

    setParam (processor, "o1_on", 0.0f);
    e.timerCallback();
    check (0, false);
    check (1, true);
}

TEST_F (EditorFixture, ABTextFollowsTheProcessorWithinOneTick)
{
    auto& e = open();
    EXPECT_EQ (e.abButton.getButtonText(), "A");

    processor.toggleAB(); // not through the editor
    e.timerCallback();
    EXPECT_EQ (e.abButton.getButtonText(), "B");

    // A host loads a project saved with snapshot B active.
    juce::MemoryBlock savedWithB;
    processor.getStateInformation (savedWithB);
    processor.toggleAB();
    e.timerCallback();
    EXPECT_EQ (e.abButton.getButtonText(), "A");
    processor.setStateInformation (savedWithB.getData(), (int) savedWithB.getSize());
    e.timerCallback();
    EXPECT_EQ (e.abButton.getButtonText(), "B");

    // An editor opened on that state starts on "B".
    editor.reset();
    EXPECT_EQ (open().abButton.getButtonText(), "B");
}

TEST_F (EditorFixture, ASteadyParameterCausesNoFurtherChange)
{
    auto& e = open();
    setParam (processor, "lfo_sync", 0.0f);
    setParam (processor, "o1_on", 0.0f);
    e.timerCallback();

    // Alphas nudged by hand stay as they are while nothing changes: the tick only acts on a change
    // of enabled state, so a steady value costs neither work nor a repaint.
    e.lfoDivBox.setAlpha (0.9f);
    e.oscPos[0].setAlpha (0.8f);
    e.tableBoxes[0].setAlpha (0.7f);
    for (int i = 0; i < 3; ++i)
        e.timerCallback();
    EXPECT_NEAR (e.lfoDivBox.getAlpha(), 0.9f, 0.005f);
    EXPECT_NEAR (e.oscPos[0].getAlpha(), 0.8f, 0.005f);
    EXPECT_NEAR (e.tableBoxes[0].getAlpha(), 0.7f, 0.005f);
}

TEST_F (EditorFixture, LogoGlowsWithTheOutputAndItsPhaseKeepsTurning)
{
    auto& e = open();
    processor.outRms = 0.0f;
    e.timerCallback();
    EXPECT_EQ (e.logoGlow, 0.0f);
    const float idlePhase = e.logoPhase;
    EXPECT_GT (idlePhase, 0.0f) << "the logo turns slowly in silence";

    processor.outRms = 0.2f;
    e.timerCallback();
    EXPECT_NEAR (e.logoGlow, 0.5f, 1e-6f);
    EXPECT_GT (e.logoPhase - idlePhase, 2.0f * idlePhase) << "and faster with sound";

    processor.outRms = 3.0f;
    e.timerCallback();
    EXPECT_EQ (e.logoGlow, 1.0f);
}

TEST_F (EditorFixture, DraggingAnOscillatorKnobShowsThatOscillator)
{
    auto& e = open();
    e.display.showTab (2);
    for (auto* knob : { &e.oscPos[1], &e.oscSemi[1], &e.oscFine[1], &e.oscLevel[1] })
    {
        e.display.showTab (2);
        knob->slider.onDragStart();
        EXPECT_EQ (e.display.getTab(), 1) << knob->getCaption();
    }
    e.oscLevel[0].slider.onDragStart();
    EXPECT_EQ (e.display.getTab(), 0);
}

// A window left open for days: each animation's angle stays within one turn as it advances and
// keeps turning by the same step, however large it had grown.
TEST_F (EditorFixture, AnimationPhasesStayWithinOneTurnAndKeepTurning)
{
    auto& e = open();
    processor.outRms = 0.0f;
    struct Case
    {
        const char* what;
        float* phase;
        std::function<void()> advance;
        float idleStep;
    };
    const Case cases[] = {
        // The mark turns while the window is awake (the pointer over it); at rest it holds still.
        { "logo", &e.logoPhase, [&e] { e.restWatch.wake(); e.timerCallback(); }, 0.025f },
        { "visualiser arc", &e.viz.phase, [&e] { e.viz.update (0.0f, 0.0f, 0.0f); }, 0.02f },
        { "scope rotation", &e.display.phase, [&e] { e.display.captureRing(); }, 0.006f },
    };
    const float turn = juce::MathConstants<float>::twoPi;
    for (const auto& c : cases)
        for (const float start : { 0.0f, 6.28f, 3.0e5f, 1.0e7f, -1.0f })
        {
            SCOPED_TRACE (juce::String (c.what) + " from " + juce::String (start));
            *c.phase = start;
            for (int tick = 0; tick < 300; ++tick)
            {
                const float before = *c.phase;
                c.advance();
                ASSERT_GE (*c.phase, 0.0f);
                ASSERT_LT (*c.phase, turn);
                if (tick > 0) // the first step may wrap a phase that was out of range
                    ASSERT_NEAR (std::remainder (*c.phase - before, turn), c.idleStep, 1.0e-5f) << "tick " << tick;
            }
        }
}
