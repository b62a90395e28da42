/*
 * Drives the envelope and LFO lanes with synthetic mouse events against a real processor, reading
 * and writing parameters through raw and setParam and recording gesture begins and ends with
 * GestureLog. Each envelope test finds its targets from the lane's current geo(), so node
 * positions follow whatever parameters the test has just set. LFO tests drag horizontally from a
 * fixed point and paint lanes off screen to advance the displayed phase. The checks cover the log
 * time axis, which parameters a drag or double-click writes and inside which gestures, the hit
 * radius, readout text, scroll speed and gestures left open when a lane is destroyed mid-drag.
 */
#include "UiTestSupport.h"

#include "ui/ModLanes.h"
#include "ui/PluginEditor.h"
#include "ui/Theme.h"

#include <cmath>
#include <functional>

using namespace uitest;

namespace
{
// The four amp-envelope IDs; values() and the per-case resets walk them, so any field a case does
// not expect to change is checked against its earlier value.
const char* const envFields[] = { "a_atk", "a_dec", "a_sus", "a_rel" };

struct EnvLaneTest : ::testing::Test
{
    EnvLaneTest() { lane.setSize (500, 120); }

    // Index 0 is the attack peak, 1 the decay node at the sustain level, 2 the release end on the
    // baseline, and any other index (3 here) the midpoint of the flat sustain segment.
    juce::Point<float> nodeAt (int node) const
    {
        const auto g = lane.geo();
        switch (node)
        {
            case 0: return { g.attackX, g.topY };
            case 1: return { g.decayX, g.sustainY };
            case 2: return { g.releaseEndX, g.bottomY };
            default: return { (g.decayX + g.sustainEndX) / 2.0f, g.sustainY };
        }
    }

    // A map of all four values, so a single EXPECT_EQ compares the whole envelope before and after
    // a drag.
    std::map<juce::String, float> values()
    {
        std::map<juce::String, float> v;
        for (auto* id : envFields)
            v[id] = raw (proc, id);
        return v;
    }

    TavrelSynthProcessor proc;
    // Members are built in declaration order, so proc exists before the lane takes a reference to
    // it.
    EnvLane lane { proc, "a", "Amp Envelope", theme::accent1, nullptr };
};
} // namespace

// Times sit on a log axis: the shortest setting keeps a 3 px step so the node stays grabbable,
// and the longest fills its zone.
TEST_F (EnvLaneTest, TimeAxisEndsSitWhereTheLaneGivesThemRoom)
{
    struct Case { const char* id; float ms; std::function<float (const EnvLane::Geometry&)> span; float expected; };
    // Zone widths are fractions of 480 px: the longest attack or decay spans 0.26 x 480 = 124.8 px
    // and the longest release 0.32 x 480 = 153.6 px.
    const float c = 480.0f;
    const Case cases[] = {
        { "a_atk", 0.5f, [] (auto& g) { return g.attackX - g.startX; }, 3.0f },
        { "a_atk", 5000.0f, [] (auto& g) { return g.attackX - g.startX; }, 0.26f * c },
        { "a_dec", 5000.0f, [] (auto& g) { return g.decayX - g.attackX; }, 0.26f * c },
        { "a_rel", 0.5f, [] (auto& g) { return g.releaseEndX - g.sustainEndX; }, 3.0f },
        { "a_rel", 8000.0f, [] (auto& g) { return g.releaseEndX - g.sustainEndX; }, 0.32f * c },
    };
    for (const auto& k : cases)
    {
        setParam (proc, k.id, k.ms);
        EXPECT_NEAR (k.span (lane.geo()), k.expected, 0.01f) << k.id << " " << k.ms;
    }
}

TEST_F (EnvLaneTest, DraggingEachNodeWritesOnlyItsParametersInsideOneGesture)
{
    struct Case
    {
        const char* name;
        int node;
        std::function<juce::Point<float> (const EnvLane::Geometry&)> to;
        std::map<juce::String, float> expected;
    };
    // Both targets lie well outside the 500 px lane, so the drags must clamp at the ends of each
    // time range: 0.5 ms, and 5000 ms or 8000 ms.
    const float farLeft = -300.0f, farRight = 2000.0f;
    const Case cases[] = {
        { "attack far left", 0, [=] (auto& g) { return juce::Point<float> (farLeft, g.topY); }, { { "a_atk", 0.5f } } },
        { "attack far right", 0, [=] (auto& g) { return juce::Point<float> (farRight, g.topY); }, { { "a_atk", 5000.0f } } },
        { "release far left", 2, [=] (auto& g) { return juce::Point<float> (farLeft, g.bottomY); }, { { "a_rel", 0.5f } } },
        { "release far right", 2, [=] (auto& g) { return juce::Point<float> (farRight, g.bottomY); }, { { "a_rel", 8000.0f } } },
        // Half-way along the decay zone is 0.5 ms x 10000^0.5 = 50 ms; a quarter of the height is 25 %.
        { "decay node moves time and level", 1,
          [] (auto& g) { return juce::Point<float> (g.attackX + 0.5f * g.decayWidth, g.bottomY - 0.25f * (g.bottomY - g.topY)); },
          { { "a_dec", 50.0f }, { "a_sus", 25.0f } } },
        { "flat segment moves only the level", 3,
          [] (auto& g) { return juce::Point<float> ((g.decayX + g.sustainEndX) / 2.0f + 30.0f, g.topY - 40.0f); },
          { { "a_sus", 100.0f } } },
    };

    for (const auto& k : cases)
    {
        // Back to defaults before every case, so one case's drag cannot shift the next case's node
        // positions or its before values.
        for (auto* id : envFields)
            setParam (proc, id, defaultOf (proc, id));
        const auto before = values();
        // Created after the reset, so only the drag's own gestures are recorded.
        GestureLog log (proc);

        drag (lane, nodeAt (k.node), k.to (lane.geo()));

        // The expected gestures are exactly the keys of expected, so a drag that opens a gesture
        // on an untouched parameter fails here.
        std::set<juce::String> expectedGestures;
        for (const auto& [id, v] : k.expected)
            expectedGestures.insert (id);
        EXPECT_TRUE (log.balanced()) << k.name;
        EXPECT_EQ (log.begun, expectedGestures) << k.name;
        for (auto* id : envFields)
        {
            const auto it = k.expected.find (id);
            // Parameters the case does not name must end where they began.
            const float want = it != k.expected.end() ? it->second : before.at (id);
            EXPECT_NEAR (raw (proc, id), want, 0.06f) << k.name << ": " << id;
        }
        // After mouse-up no node is held any more.
        EXPECT_EQ (lane.getDragNode(), -1) << k.name;
    }
}

// Exactly 15 px away is already outside a node; just inside is on it. The sustain segment
// catches the mouse within 12 px above or below it.
TEST_F (EnvLaneTest, PointsAtTheGrabRadiusAreNoNodeAndStartNoGesture)
{
    setParam (proc, "a_sus", 75.0f); // puts the sustain line on a whole pixel (y = 44)
    struct Case { const char* name; int node; float dx, dy; int expected; };
    const Case cases[] = {
        { "15 px above the attack peak", 0, 0.0f, -15.0f, -1 },
        { "14.5 px above the attack peak", 0, 0.0f, -14.5f, 0 },
        { "15 px below the decay node", 1, 0.0f, 15.0f, -1 },
        { "14.5 px below the decay node", 1, 0.0f, 14.5f, 1 },
        { "15 px above the release end", 2, 0.0f, -15.0f, -1 },
        { "12 px below the flat segment", 3, 0.0f, 12.0f, -1 },
        { "11.5 px below the flat segment", 3, 0.0f, 11.5f, 3 },
    };

    for (const auto& k : cases)
    {
        // The case offsets are measured from the node itself, straight up or down.
        const auto p = nodeAt (k.node) + juce::Point<float> (k.dx, k.dy);
        EXPECT_EQ (lane.hitNode (p), k.expected) << k.name;

        // Hovering shows the pointing hand only over a node; mouseExit restores the cursor before
        // the next case.
        lane.mouseMove (mouseEvent (lane, p, p));
        const bool hand = lane.getMouseCursor() == juce::MouseCursor (juce::MouseCursor::PointingHandCursor);
        EXPECT_EQ (hand, k.expected != -1) << k.name;
        lane.mouseExit (mouseEvent (lane, p, p));

        // A press that misses every node must neither open a gesture nor change a value, even when
        // followed by a drag 60 px right and 40 px up.
        if (k.expected == -1)
        {
            const auto before = values();
            GestureLog log (proc);
            drag (lane, p, p + juce::Point<float> (60.0f, -40.0f));
            EXPECT_TRUE (log.begun.empty()) << k.name;
            EXPECT_EQ (values(), before) << k.name;
        }
    }
}

TEST_F (EnvLaneTest, DoubleClickOnTheDecayNodeResetsDecayAndSustainOnly)
{
    // Attack and release start away from their defaults, so a reset that touched them would show.
    setParam (proc, "a_atk", 40.0f);
    setParam (proc, "a_dec", 1000.0f);
    setParam (proc, "a_sus", 20.0f);
    setParam (proc, "a_rel", 900.0f);
    GestureLog log (proc);

    doubleClick (lane, nodeAt (1));

    EXPECT_NEAR (raw (proc, "a_dec"), defaultOf (proc, "a_dec"), 0.01f);
    EXPECT_NEAR (raw (proc, "a_sus"), defaultOf (proc, "a_sus"), 0.01f);
    EXPECT_NEAR (raw (proc, "a_atk"), 40.0f, 0.01f);
    EXPECT_NEAR (raw (proc, "a_rel"), 900.0f, 0.01f);
    EXPECT_TRUE (log.balanced());
}

TEST_F (EnvLaneTest, ReadoutPrintsMillisecondsThenSeconds)
{
    // 0.5 ms prints "0ms" and 999.9 ms prints "999ms": milliseconds are truncated, not rounded;
    // from a second up, two decimals of seconds follow (8000 ms is "8.00s").
    struct Case { float atk, dec, sus, rel; const char* expected; };
    const Case cases[] = {
        { 5.0f, 250.0f, 80.0f, 1500.0f, "5ms / 250ms / 80% / 1.50s" },
        { 0.5f, 999.9f, 0.0f, 8000.0f, "0ms / 999ms / 0% / 8.00s" },
    };
    for (const auto& k : cases)
    {
        setParam (proc, "a_atk", k.atk);
        setParam (proc, "a_dec", k.dec);
        setParam (proc, "a_sus", k.sus);
        setParam (proc, "a_rel", k.rel);
        EXPECT_EQ (lane.readout(), juce::String (k.expected));
    }
}

// The lane and the S knob show one value, so they must round it the same way: halves and
// fractions either side of them, as a drag of the sustain node leaves them.
TEST (EnvLaneSustain, ReadsAsTheKnobDoes)
{
    TavrelSynthProcessor proc;
    TavrelSynthEditor editor (proc);
    auto& knob = editor.ampEnv[2].slider;
    for (const float sustain : { 28.6f, 28.4f, 28.5f, 0.4f, 0.5f, 99.5f, 99.9f, 64.0f })
    {
        setParam (proc, "a_sus", sustain);
        // The third "/"-separated field is the sustain percentage, trimmed of its spaces before
        // its integer is read.
        const auto laneText = juce::StringArray::fromTokens (editor.display.ampLane->readout(), "/", {})[2].trim();
        const auto knobText = knob.getTextFromValue (knob.getValue());
        // Only the integers are compared, so values such as 28.5 and 99.5 must fall on the same
        // side in both texts.
        EXPECT_EQ (laneText.getIntValue(), knobText.getIntValue()) << sustain << ": lane " << laneText << ", knob " << knobText;
    }
}

//==============================================================================
namespace
{
struct LfoLaneTest : ::testing::Test
{
    LfoLaneTest() { lane.setSize (500, 100); }

    // A purely horizontal drag from (200, 50); only its x distance matters to the tests below.
    void dragBy (int dx) { drag (lane, { 200.0f, 50.0f }, { 200.0f + (float) dx, 50.0f }); }

    TavrelSynthProcessor proc;
    LfoLane lane { proc, "lfo", "LFO 1", theme::accent1, &proc.params.liveLfo1 };
};
} // namespace

// The drawn wave scrolls one step per paint at the LFO's real speed: the host tempo over the
// division when synced.
TEST_F (LfoLaneTest, ScrollsAtTheLfoSpeed)
{
    struct Case { bool sync; int div; float rate, bpm; double cps; };
    const Case cases[] = {
        { true, 2, 1.0f, 120.0f, 2.0 },  // "1/4": one beat per cycle
        { true, 0, 1.0f, 120.0f, 0.5 },  // "1/1": four beats
        { false, 2, 1.5f, 120.0f, 1.5 },
    };
    for (const auto& k : cases)
    {
        // A new lane per case starts its display phase at zero, which the expected formula relies
        // on.
        LfoLane fresh { proc, "lfo", "LFO 1", theme::accent1, nullptr };
        fresh.setSize (500, 100);
        setParam (proc, "lfo_sync", k.sync ? 1.0f : 0.0f);
        setParam (proc, "lfo_div", (float) k.div);
        setParam (proc, "lfo_rate", k.rate);
        proc.params.hostBpm = k.bpm;

        for (int paints = 1; paints <= 7; ++paints)
        {
            paintToImage (fresh);
            // The phase grows by cycles-per-second / 30 each paint; for "1/4" at 120 BPM that is 2
            // / 30 per paint, so after 7 paints 14 / 30, about 0.467.
            const double expected = std::fmod (paints * k.cps / 30.0, 1.0);
            EXPECT_NEAR (fresh.getDisplayPhase(), expected, 1e-9) << "div " << k.div << " after " << paints;
        }
    }
}

TEST_F (LfoLaneTest, NonsenseHostTempoLeavesThePhaseUsable)
{
    setParam (proc, "lfo_sync", 1.0f);
    // NaN, a negative tempo and a huge one must each still leave the phase inside [0, 1).
    for (float bpm : { std::nanf (""), -120.0f, 1.0e30f })
    {
        proc.params.hostBpm = bpm;
        paintToImage (lane);
        EXPECT_TRUE (lane.getDisplayPhase() >= 0.0 && lane.getDisplayPhase() < 1.0) << bpm;
    }
}

// A synced drag steps the division (40 px per step, halves away from zero) inside a gesture on
// the division itself, so a host recording automation keeps it; the rate is untouched.
TEST_F (LfoLaneTest, SyncedDragStepsTheDivisionInsideItsOwnGesture)
{
    struct Case { int from, dx, expected; };
    // At 40 px a step, 19 px rounds to no step, 20 px to one, and 60 px (1.5 steps) to two, giving
    // 5 up or 1 down; 1000 px clamps at index 8 and -1000 px at index 0.
    const Case cases[] = { { 3, 60, 5 }, { 3, -60, 1 }, { 3, 19, 3 }, { 3, 20, 4 }, { 3, -20, 2 }, { 3, 1000, 8 }, { 2, -1000, 0 } };
    setParam (proc, "lfo_sync", 1.0f);
    // A distinct rate that the synced drags must leave alone.
    setParam (proc, "lfo_rate", 3.0f);
    for (const auto& k : cases)
    {
        setParam (proc, "lfo_div", (float) k.from);
        GestureLog log (proc);
        dragBy (k.dx);
        EXPECT_EQ ((int) raw (proc, "lfo_div"), k.expected) << k.from << " + " << k.dx << " px";
        EXPECT_EQ (log.begun, std::set<juce::String> { "lfo_div" });
        EXPECT_TRUE (log.balanced());
        EXPECT_FLOAT_EQ (raw (proc, "lfo_rate"), 3.0f);
    }
}

TEST_F (LfoLaneTest, FreeDragMovesTheRateNinetyPixelsPerOctave)
{
    struct Case { float from; int dx; float expected; };
    // 45 px is half an octave, 1 Hz x 2^0.5 = 1.41 Hz; the 20 Hz and 0.03 Hz cases would reach 40
    // Hz and 0.015 Hz, so 30 Hz and 0.02 Hz are the clamped ends.
    const Case cases[] = { { 2.0f, 90, 4.0f }, { 2.0f, -90, 1.0f }, { 1.0f, 45, 1.41f },
                           { 20.0f, 90, 30.0f }, { 0.03f, -90, 0.02f } };
    for (const auto& k : cases)
    {
        setParam (proc, "lfo_rate", k.from);
        GestureLog log (proc);
        dragBy (k.dx);
        EXPECT_NEAR (raw (proc, "lfo_rate"), k.expected, 0.006f) << k.from << " Hz + " << k.dx << " px";
        EXPECT_EQ (log.begun, std::set<juce::String> { "lfo_rate" });
        EXPECT_TRUE (log.balanced());
        // The division, never set in this test, stays at 3 through every free-running drag.
        EXPECT_EQ ((int) raw (proc, "lfo_div"), 3);
    }
}

TEST_F (LfoLaneTest, DoubleClickResetsOnlyTheRate)
{
    setParam (proc, "lfo_rate", 7.0f);
    setParam (proc, "lfo_shape", 3.0f);
    setParam (proc, "lfo_sync", 1.0f);
    setParam (proc, "lfo_div", 5.0f);
    GestureLog log (proc);

    // The rate resets even with sync on; shape, sync and division are set away from their defaults
    // to show they are kept.
    doubleClick (lane, { 120.0f, 50.0f });

    EXPECT_FLOAT_EQ (raw (proc, "lfo_rate"), defaultOf (proc, "lfo_rate"));
    EXPECT_EQ (raw (proc, "lfo_shape"), 3.0f);
    EXPECT_EQ (raw (proc, "lfo_sync"), 1.0f);
    EXPECT_EQ (raw (proc, "lfo_div"), 5.0f);
    EXPECT_TRUE (log.balanced());
}

TEST_F (LfoLaneTest, ReadoutNamesSpeedAndShape)
{
    struct Case { float rate; int shape; bool sync; int div; const char* expected; };
    // In sync mode the division's name (index 7 is "1/8T") replaces the rate, and the "(drag =
    // rate)" suffix shows in both modes.
    const Case cases[] = {
        { 1.5f, 0, false, 3, "1.50 Hz - SINE  (drag = rate)" },
        { 1.5f, 3, true, 7, "1/8T SYNC - SQUARE  (drag = rate)" },
        { 0.02f, 4, false, 0, "0.02 Hz - S&H  (drag = rate)" },
    };
    for (const auto& k : cases)
    {
        setParam (proc, "lfo_rate", k.rate);
        setParam (proc, "lfo_shape", (float) k.shape);
        setParam (proc, "lfo_sync", k.sync ? 1.0f : 0.0f);
        setParam (proc, "lfo_div", (float) k.div);
        EXPECT_EQ (lane.readout(), juce::String (k.expected));
    }
}

// The second LFO's lane edits the second LFO's parameters, not the first's.
TEST (LfoLanePrefix, SecondLaneWritesLfo2)
{
    TavrelSynthProcessor proc;
    LfoLane lane { proc, "lfo2", "LFO 2", theme::accent2, &proc.params.liveLfo2 };
    lane.setSize (500, 100);
    setParam (proc, "lfo2_rate", 0.5f);
    // A 90 px drag doubles 0.5 Hz to 1 Hz on the "lfo2" parameters, while LFO 1's rate keeps its
    // default.
    drag (lane, { 100.0f, 40.0f }, { 190.0f, 40.0f });
    EXPECT_NEAR (raw (proc, "lfo2_rate"), 1.0f, 0.006f);
    EXPECT_FLOAT_EQ (raw (proc, "lfo_rate"), defaultOf (proc, "lfo_rate"));
}

// A drag whose mouse-up never arrives (a second press, or the editor closing mid-drag) still
// closes every gesture it opened.
TEST (LaneGestures, InterruptedDragsCloseTheirGestures)
{
    TavrelSynthProcessor proc;
    GestureLog log (proc);
    {
        EnvLane env { proc, "m", "Mod Envelope", theme::accent2, nullptr };
        LfoLane lfo { proc, "lfo", "LFO 1", theme::accent1, nullptr };
        env.setSize (500, 120);
        lfo.setSize (500, 100);
        const auto g = env.geo();
        const juce::Point<float> decay (g.decayX, g.sustainY), release (g.releaseEndX, g.bottomY);
        // Pressing the decay node opens gestures on m_dec and m_sus.
        env.mouseDown (mouseEvent (env, decay, decay));
        env.mouseDown (mouseEvent (env, release, release)); // the first press's mouse-up was lost
        env.mouseUp (mouseEvent (env, release, release));
        // A fresh press on the decay node with no mouse-up to follow, as when the editor closes
        // mid-drag.
        env.mouseDown (mouseEvent (env, decay, decay));    // editor closes during this drag
        lfo.mouseDown (mouseEvent (lfo, { 50.0f, 50.0f }, { 50.0f, 50.0f }));
        // Gestures are still open while both lanes exist.
        EXPECT_FALSE (log.balanced());
    }
    // Leaving the scope destroyed both lanes; begun is a set, so the decay gestures opened by two
    // presses count once, and every gesture opened must now be closed.
    EXPECT_EQ (log.begun, (std::set<juce::String> { "m_dec", "m_sus", "m_rel", "lfo_rate" }));
    EXPECT_TRUE (log.balanced());
}
