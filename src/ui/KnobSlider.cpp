/*
 * Extends JUCE's slider so that Shift or Ctrl slows a drag or a wheel turn, the arrow keys step
 * the value, and extra marks are drawn over the base look. For a fine drag, each move is rescaled
 * by fineFactor and added to a virtual mouse position, which is what the base slider sees.
 * mouseDown must reset that position before any drag. An arrow-key step wraps its setValue in a
 * host gesture for the parameter that KnobMenu::bind tied to this control. paint draws the base
 * slider first and then adds the modulation arc or bar, the MIDI dot and the focus ring from the
 * state kept by the setters, which repaint only on a visible change.
 */
#include "KnobSlider.h"

#include "KnobMenu.h"
#include "Theme.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>

KnobSlider::KnobSlider()
{
    // The modifier keys slow the drag down instead of switching JUCE's velocity mode.
    setVelocityModeParameters (1.0, 1, 0.0, false);
    // Needed so that arrow keys reach keyPressed; focusGained and focusLost then repaint to show
    // or hide the focus ring.
    setWantsKeyboardFocus (true);
}

void KnobSlider::setTooltip (const juce::String& newTooltip)
{
    juce::Slider::setTooltip (newTooltip);
    // Only Label children that exist now are updated; the base call covers the slider itself.
    for (auto* child : getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            label->setTooltip (newTooltip);
}

void KnobSlider::setMidiMark (int controller, bool learning)
{
    // Callers can set the mark on every refresh, because an unchanged mark costs no repaint.
    if (controller == midiController && learning == learningMark)
        return;
    midiController = controller;
    learningMark = learning;
    repaint();
}

void KnobSlider::setModulatedValue (double value)
{
    // NaN means hidden. A change is skipped while the arc stays hidden, or while it moves less
    // than 0.001 of the travel. Example: on a linear 0..100 range, 50 to 50.05 is 0.0005 and is
    // skipped. The comparison is against the last stored value, so a slow drift still repaints
    // once it adds up.
    const bool wasShown = ! std::isnan (modulated), shown = ! std::isnan (value);
    if (wasShown == shown && (! shown || std::abs (valueToProportionOfLength (value) - valueToProportionOfLength (modulated)) < 1.0e-3))
        return;
    modulated = value;
    repaint();
}

void KnobSlider::mouseDown (const juce::MouseEvent& e)
{
    // The base slider never sees a right-click, so no drag or value change starts; the window-wide
    // menu listener handles the click instead.
    if (e.mods.isPopupMenu())
        return;
    // Both positions start at the real press point, so the base slider's drag distance is counted
    // from the same place.
    lastMouse = virtualMouse = e.position;
    juce::Slider::mouseDown (e);
}

void KnobSlider::mouseDrag (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu())
        return;
    // The slider only sees a mouse that has moved a tenth as far while a fine key is held.
    const bool fine = e.mods.isShiftDown() || e.mods.isCtrlDown();
    // Example: a 20 px move with Shift held moves the virtual mouse 2 px.
    virtualMouse += (e.position - lastMouse) * (float) (fine ? fineFactor : 1.0);
    lastMouse = e.position;
    juce::Slider::mouseDrag (e.withNewPosition (virtualMouse));
}

void KnobSlider::mouseUp (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu())
        return;
    // The release reports the same place as the last drag did, not the real mouse position.
    juce::Slider::mouseUp (e.withNewPosition (virtualMouse));
}

void KnobSlider::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    auto scaled = wheel;
    // Only the deltas shrink. Example: deltaY 0.5 becomes 0.05.
    if (e.mods.isShiftDown() || e.mods.isCtrlDown())
    {
        scaled.deltaX *= (float) fineFactor;
        scaled.deltaY *= (float) fineFactor;
    }
    juce::Slider::mouseWheelMove (e, scaled);
}

bool KnobSlider::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    // Returning false passes modifier shortcuts, and every key on a disabled slider, on to the
    // parent. Shift alone still means fine steps.
    if (mods.isCommandDown() || mods.isCtrlDown() || mods.isAltDown() || ! isEnabled())
        return false;

    int direction = 0;
    if (key.getKeyCode() == juce::KeyPress::upKey || key.getKeyCode() == juce::KeyPress::rightKey)
        direction = 1;
    else if (key.getKeyCode() == juce::KeyPress::downKey || key.getKeyCode() == juce::KeyPress::leftKey)
        direction = -1;
    if (direction == 0)
        return false;

    const double step = mods.isShiftDown() ? fineKeyStep : keyStep;
    const double now = getValue();
    // The step is taken in proportion space, so on a skewed range it is a hundredth of the travel
    // and not of the value. Example: a proportion of 0.995 plus 0.01 is clamped to 1.0.
    double next = proportionOfLengthToValue (juce::jlimit (0.0, 1.0, valueToProportionOfLength (now) + direction * step));
    next = snapValue (next, notDragging);
    // A stepped range (a count, semitones) moves at least one step.
    const double interval = getInterval();
    // Example: with semitones (interval 1), a step worth 0.3 snaps back to the current value, so
    // the value moves one whole interval instead.
    if (interval > 0.0 && std::abs (next - now) < interval * 0.5)
        next = now + direction * interval;
    // Each step is one gesture of the host's, as a drag is.
    juce::AudioProcessorParameter* param = nullptr;
    // This scans every processor parameter for the bound id. With no editor or no match, the value
    // still changes, but without a gesture.
    if (auto* editor = findParentComponentOfClass<juce::AudioProcessorEditor>())
        for (auto* p : editor->processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p); ranged != nullptr && ranged->paramID == KnobMenu::boundParameter (this))
                param = p;
    if (param != nullptr)
        param->beginChangeGesture();
    // A synchronous notification lets listeners write the parameter before endChangeGesture closes
    // the bracket.
    setValue (next, juce::sendNotificationSync);
    if (param != nullptr)
        param->endChangeGesture();
    return true;
}

KnobSlider::Ring KnobSlider::ring()
{
    const auto layout = getLookAndFeel().getSliderLayout (*this);
    const auto r = layout.sliderBounds.toFloat();
    const float w = juce::jmax (r.getWidth() - 12.0f, 0.0f), h = juce::jmax (r.getHeight() - 12.0f, 0.0f);
    // Slider bounds are inset 6 px on each side, and the radius is half the smaller side minus 2,
    // never below 0. Example: 100x80 bounds give w=88 and h=68, the centre 50 px in and 40 px
    // down, and radius 32.
    return { { r.getX() + 6.0f + w / 2.0f, r.getY() + 6.0f + h / 2.0f }, juce::jmax (juce::jmin (w, h) / 2.0f - 2.0f, 0.0f) };
}

void KnobSlider::paint (juce::Graphics& g)
{
    juce::Slider::paint (g);

    const auto colour = findColour (juce::Slider::thumbColourId);
    const bool rotary = isRotary();
    const auto bounds = getLookAndFeel().getSliderLayout (*this).sliderBounds.toFloat();

    // An empty range has no proportion, so nothing is drawn for it. The modulated value is clamped
    // to the range first.
    if (! std::isnan (modulated) && getMaximum() > getMinimum())
    {
        const double from = valueToProportionOfLength (getValue());
        const double to = valueToProportionOfLength (juce::jlimit (getMinimum(), getMaximum(), modulated));
        if (rotary)
        {
            const auto k = ring();
            const auto params = getRotaryParameters();
            const float span = params.endAngleRadians - params.startAngleRadians;
            const float a0 = params.startAngleRadians + (float) from * span, a1 = params.startAngleRadians + (float) to * span;
            const float rr = k.radius + 4.0f;
            juce::Path arc;
            // Taking the min and max lets the arc be drawn whichever way modulation moved. The
            // tiny extra angle keeps equal angles drawable.
            arc.addCentredArc (k.centre.x, k.centre.y, rr, rr, 0.0f, juce::jmin (a0, a1), juce::jmax (a0, a1) + 0.0001f, true);
            g.setColour (colour.brighter (0.5f).withAlpha (0.9f));
            g.strokePath (arc, juce::PathStrokeType (1.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
            // JUCE measures angles clockwise from twelve o'clock, so x uses sin and y uses minus
            // cos. The dot marks the modulated end.
            const juce::Point<float> tip (k.centre.x + rr * std::sin (a1), k.centre.y - rr * std::cos (a1));
            g.fillEllipse (juce::Rectangle<float> (3.2f, 3.2f).withCentre (tip));
        }
        else
        {
            const float y = bounds.getBottom() - 1.5f;
            const float x0 = bounds.getX() + (float) from * bounds.getWidth(), x1 = bounds.getX() + (float) to * bounds.getWidth();
            g.setColour (colour.brighter (0.5f).withAlpha (0.9f));
            // The extra pixel of width keeps a 1 px tick visible when the modulated value equals
            // the value.
            g.fillRect (juce::Rectangle<float> (juce::jmin (x0, x1), y - 0.75f, std::abs (x1 - x0) + 1.0f, 1.5f));
        }
    }

    if (midiController >= 0 || learningMark)
    {
        // A small dot at the top right: filled when a controller is mapped, hollow while a learn waits.
        const auto dot = juce::Rectangle<float> (5.0f, 5.0f).withCentre ({ bounds.getRight() - 6.0f, bounds.getY() + 5.0f });
        g.setColour (theme::amber);
        if (learningMark)
            g.drawEllipse (dot, 1.2f);
        else
            g.fillEllipse (dot);
    }

    // The focus ring is drawn only on rotary knobs, 7 px outside the value ring.
    if (hasKeyboardFocus (false) && rotary)
    {
        const auto k = ring();
        g.setColour (theme::text.withAlpha (0.18f));
        g.drawEllipse (juce::Rectangle<float> (2.0f * (k.radius + 7.0f), 2.0f * (k.radius + 7.0f)).withCentre (k.centre), 1.0f);
    }
}
