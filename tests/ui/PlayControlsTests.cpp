#include "EditorTestSupport.h"
#include "UiTestSupport.h"

#include <cmath>

using uitest::EditorFixture;

namespace
{
// Where the last key the keyboard shows ends, in its own coordinates.
float endOfKeys (PlayKeyboard& k)
{
    return k.getTotalKeyboardWidth() - k.getKeyStartPosition (k.getLowestVisibleKey());
}

// A wheel turn with the given modifier keys and no button down.
juce::MouseEvent wheelEvent (juce::Component& c, juce::ModifierKeys mods, int n)
{
    const auto at = c.getLocalBounds().getCentre().toFloat();
    const auto when = juce::Time (1000000 + n);
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, mods, juce::MouseInputSource::defaultPressure,
                             0.0f, 0.0f, 0.0f, 0.0f, &c, &c, when, at, when, 0, false);
}

juce::MouseWheelDetails notch (float deltaY)
{
    juce::MouseWheelDetails w;
    w.deltaX = 0.0f;
    w.deltaY = deltaY;
    w.isReversed = false;
    w.isSmooth = false;
    w.isInertial = false;
    return w;
}
} // namespace

// The keys reach the right edge at every window width, scrolled to either end or in between; when
// the whole range fits, it fills the keyboard.
TEST_F (EditorFixture, TheKeysFillTheKeyboardAtEverySize)
{
    auto& e = open();
    for (const int width : { 1150, 1240, 1400, 1700, 2000, 2400 })
    {
        e.setSize (width, 830);
        auto& k = e.keyboard;
        const float w = (float) k.getWidth();
        SCOPED_TRACE (width);
        for (const int lowest : { 0, 36, 60, 127 })
        {
            k.setLowestVisibleKey (lowest);
            EXPECT_GE (endOfKeys (k), w - 0.5f) << "lowest key " << k.getLowestVisibleKey() << ", key width " << k.getKeyWidth();
        }
        if (k.getTotalKeyboardWidth() <= w + 0.5f)
        {
            EXPECT_NEAR (k.getTotalKeyboardWidth(), w, 0.5f) << "the whole range spans the keyboard";
        }
        EXPECT_GE (k.getKeyWidth(), 12.0f);
    }
}

// Shift or Ctrl with the wheel steps a tenth as far, on a knob and on the mod wheel.
TEST_F (EditorFixture, ShiftOrCtrlWithTheWheelStepsATenthAsFar)
{
    auto& e = open();
    auto& knob = e.cutoff.slider;
    int n = 0;
    const auto turn = [&] (juce::Component& c, juce::ModifierKeys mods, float delta = 0.1f)
    { c.mouseWheelMove (wheelEvent (c, mods, ++n), notch (delta)); };

    for (const auto fine : { juce::ModifierKeys::shiftModifier, juce::ModifierKeys::ctrlModifier })
    {
        knob.setValue (1000.0, juce::sendNotificationSync);
        const double start = knob.valueToProportionOfLength (knob.getValue());
        turn (knob, {});
        const double coarse = knob.valueToProportionOfLength (knob.getValue()) - start;
        knob.setValue (1000.0, juce::sendNotificationSync);
        turn (knob, juce::ModifierKeys (fine));
        const double fineStep = knob.valueToProportionOfLength (knob.getValue()) - start;
        ASSERT_GT (coarse, 0.0);
        EXPECT_NEAR (fineStep / coarse, 0.1, 0.02) << fine;
    }

    auto& mod = e.modWheel;
    turn (mod, {}, 0.5f);
    const int coarse = mod.getValue();
    mod.mouseDoubleClick (uitest::mouseEvent (mod, {}, {})); // back to zero
    ASSERT_EQ (mod.getValue(), 0);
    turn (mod, juce::ModifierKeys (juce::ModifierKeys::shiftModifier), 0.5f);
    EXPECT_GT (coarse, 5);
    EXPECT_NEAR (mod.getValue(), coarse / 10.0, 1.0);
}
