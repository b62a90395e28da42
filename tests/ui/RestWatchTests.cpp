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
