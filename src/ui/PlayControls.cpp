#include "PlayControls.h"

#include "../engine/PluginProcessor.h"
#include "Theme.h"

#include <cmath>

namespace
{
constexpr float captionHeight = 12.0f;
} // namespace

PlayWheel::PlayWheel (const juce::String& c, int maxValue, int restValue, bool spring)
    : caption (c), maximum (juce::jmax (1, maxValue)), rest (juce::jlimit (0, maximum, restValue)),
      springsBack (spring), value (rest)
{
    // A click leaves the keyboard focus where it was (or with the window), so the computer keys
    // keep playing while a wheel is held.
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
    setRepaintsOnMouseActivity (true);
}

juce::Rectangle<float> PlayWheel::slotBounds() const
{
    return getLocalBounds().toFloat().withTrimmedTop (captionHeight).reduced (1.0f, 1.0f);
}

void PlayWheel::showValue (int newValue)
{
    newValue = juce::jlimit (0, maximum, newValue);
    if (dragging || newValue == value)
        return;
    value = newValue;
    repaint();
}

void PlayWheel::setValueFromMouse (int newValue)
{
    newValue = juce::jlimit (0, maximum, newValue);
    if (newValue == value)
        return;
    value = newValue;
    repaint();
    if (onChange)
        onChange (value);
}

void PlayWheel::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu())
        return;
    dragging = true;
    valueOnMouseDown = value;
}

void PlayWheel::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragging)
        return;
    // The slot's height covers the whole travel; Shift or Ctrl moves at a tenth of the speed.
    const float travel = juce::jmax (slotBounds().getHeight(), 8.0f);
    const float speed = e.mods.isShiftDown() || e.mods.isCtrlDown() ? 0.1f : 1.0f;
    const float moved = (float) -e.getDistanceFromDragStartY() * speed / travel;
    setValueFromMouse (valueOnMouseDown + juce::roundToInt (moved * (float) maximum));
}

void PlayWheel::mouseUp (const juce::MouseEvent&)
{
    if (! dragging)
        return;
    dragging = false;
    if (springsBack)
        setValueFromMouse (rest);
    repaint();
}

void PlayWheel::mouseDoubleClick (const juce::MouseEvent&)
{
    if (! springsBack)
        setValueFromMouse (rest);
}

void PlayWheel::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (springsBack || dragging)
    {
        Component::mouseWheelMove (e, wheel);
        return;
    }
    const float delta = std::abs (wheel.deltaY) > std::abs (wheel.deltaX) ? wheel.deltaY : -wheel.deltaX;
    // Shift or Ctrl: a tenth as far, as when dragging.
    const float speed = e.mods.isShiftDown() || e.mods.isCtrlDown() ? 0.1f : 1.0f;
    const int step = juce::jmax (1, juce::roundToInt (std::abs (delta) * 0.25f * speed * (float) maximum));
    if (delta != 0.0f)
        setValueFromMouse (value + (delta > 0.0f ? step : -step));
}

void PlayWheel::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    // The wheel is narrower than "BEND" at the smallest text size: the caption is narrowed a
    // little to fit whole, never made shorter.
    auto f = theme::font (theme::smallestSize, true);
    f.setExtraKerningFactor (0.04f);
    g.setFont (f);
    g.setColour (theme::textDim);
    g.drawFittedText (caption.toUpperCase(), bounds.withHeight (captionHeight).toNearestInt(), juce::Justification::centred, 1, 0.8f);

    const auto slot = slotBounds();
    if (slot.getHeight() < 6.0f || slot.getWidth() < 4.0f)
        return;

    // The slot, and the wheel in it: darker towards its top and bottom edges, as a cylinder is.
    g.setColour (theme::bg);
    g.fillRoundedRectangle (slot, 4.0f);
    const auto wheel = slot.reduced (3.0f, 2.0f);
    juce::ColourGradient shade (theme::panelUp.darker (0.6f), 0.0f, wheel.getY(), theme::panelUp.darker (0.6f), 0.0f,
                                wheel.getBottom(), false);
    shade.addColour (0.5, theme::panelUp.brighter (0.35f));
    g.setGradientFill (shade);
    g.fillRoundedRectangle (wheel, 3.0f);

    // Ridges that roll with the wheel: evenly spaced in angle, so they crowd towards the edges.
    const float proportion = (float) value / (float) maximum;
    const float radius = wheel.getHeight() * 0.5f, centreY = wheel.getCentreY();
    const float roll = proportion * 1.6f;
    constexpr int ridges = 14;
    for (int i = 0; i < ridges; ++i)
    {
        const float angle = std::fmod ((float) i / (float) ridges * juce::MathConstants<float>::twoPi + roll,
                                       juce::MathConstants<float>::twoPi)
                            - juce::MathConstants<float>::pi;
        if (std::abs (angle) >= juce::MathConstants<float>::halfPi * 0.98f)
            continue; // round the back
        const float y = centreY - radius * std::sin (angle);
        g.setColour (theme::text.withAlpha (0.08f + 0.12f * std::cos (angle)));
        g.drawHorizontalLine ((int) y, wheel.getX() + 2.0f, wheel.getRight() - 2.0f);
    }

    // The value: a bright bar across the wheel where it stands, with a glow from the rest position.
    const float travelTop = wheel.getY() + 3.0f, travelBottom = wheel.getBottom() - 3.0f;
    const float markY = travelBottom - proportion * (travelBottom - travelTop);
    const float restY = travelBottom - (float) rest / (float) maximum * (travelBottom - travelTop);
    if (std::abs (markY - restY) > 0.5f)
    {
        g.setColour (theme::accent1.withAlpha (0.25f));
        g.fillRect (juce::Rectangle<float> (wheel.getX() + 1.0f, juce::jmin (markY, restY), wheel.getWidth() - 2.0f,
                                            std::abs (markY - restY)));
    }
    if (rest > 0)
    {
        g.setColour (theme::textDim.withAlpha (0.6f));
        g.drawHorizontalLine ((int) restY, slot.getX(), slot.getX() + 2.5f);
        g.drawHorizontalLine ((int) restY, slot.getRight() - 2.5f, slot.getRight());
    }
    g.setColour (dragging || isMouseOver() ? theme::accent1.brighter (0.3f) : theme::accent1);
    g.fillRoundedRectangle (juce::Rectangle<float> (wheel.getX() + 1.0f, markY - 1.5f, wheel.getWidth() - 2.0f, 3.0f), 1.5f);

    g.setColour (theme::grid);
    g.drawRoundedRectangle (slot.reduced (0.5f), 4.0f, 1.0f);
}

//==============================================================================
TempoField::TempoField()
{
    setSliderStyle (juce::Slider::LinearBarVertical);
    using P = TavrelSynthProcessor;
    setRange (P::minTempo, P::maxTempo, 0.1);
    setValue (P::defaultTempo, juce::dontSendNotification);
    setDoubleClickReturnValue (true, P::defaultTempo);
    setNumDecimalPlacesToDisplay (1);
    setTextValueSuffix (" BPM");
    // A press never jumps: dragging moves the tempo from where it is, one BPM a pixel.
    setSliderSnapsToMousePosition (false);
    setMouseDragSensitivity (380);
    setTextBoxIsEditable (true);
    // The value text on the field paint() draws, as every value text of the window: no box of its own.
    setColour (juce::Slider::textBoxTextColourId, theme::text);
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    setColour (juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack);
}

void TempoField::paint (juce::Graphics& g)
{
    // A plain field: the bar styles would fill it like a level, which a tempo is not.
    const auto r = getLocalBounds().toFloat().reduced (0.5f);
    g.setColour (theme::panelUp);
    g.fillRoundedRectangle (r, 3.0f);
    g.setColour (hasKeyboardFocus (true) ? theme::accent1.withAlpha (0.6f) : theme::gridBold);
    g.drawRoundedRectangle (r, 3.0f, 1.0f);
}

//==============================================================================
namespace
{
// The base listens privately; a C-style cast is the one cast allowed to name a private base.
juce::MidiKeyboardState::Listener* asListener (juce::MidiKeyboardComponent* keyboard)
{
    return (juce::MidiKeyboardState::Listener*) keyboard;
}
} // namespace

PlayKeyboard::PlayKeyboard (juce::MidiKeyboardState& keys, Orientation layout)
    : juce::MidiKeyboardComponent (keys, layout), keyState (keys)
{
    keyState.removeListener (asListener (this));
    keyState.addListener (asListener (this));
}

PlayKeyboard::~PlayKeyboard()
{
    keyState.removeListener (asListener (this));
}

void PlayKeyboard::resized()
{
    juce::MidiKeyboardComponent::resized();

    // The keys always reach the right edge: as wide as it takes for the whole range to fill the
    // keyboard when it fits, else about the default width, made a whole fraction of the keyboard.
    const float width = (float) getWidth();
    int whites = 0;
    for (int note = getRangeStart(); note <= getRangeEnd(); ++note)
        whites += juce::MidiMessage::isMidiNoteBlack (note) ? 0 : 1;
    if (width <= 0.0f || whites == 0)
        return;
    const float fitted = width >= (float) whites * defaultKeyWidth ? width / (float) whites
                                                                   : width / juce::jmax (1.0f, std::round (width / defaultKeyWidth));
    if (std::abs (fitted - getKeyWidth()) > 1.0e-3f)
    {
        setKeyWidth (fitted); // lays the keys out again, through here
        return;
    }
    // Scrolled to the top, the framework starts on the key after the one that would end the range at
    // the edge, leaving part of a key empty when that is a white key: start on that one.
    const int lowest = getLowestVisibleKey();
    const float shown = getTotalKeyboardWidth() - getKeyStartPosition (lowest);
    if (lowest > getRangeStart() && shown < width - 0.5f && ! startingAtTheTop)
    {
        const float wantedStart = getTotalKeyboardWidth() - width;
        for (int note = lowest - 1; note >= getRangeStart(); --note)
            if (! juce::MidiMessage::isMidiNoteBlack (note) && std::abs (getKeyStartPosition (note) - wantedStart) < 0.5f)
            {
                const juce::ScopedValueSetter<bool> once (startingAtTheTop, true);
                setLowestVisibleKey (note);
                break;
            }
    }

    for (auto* child : getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child))
            button->setTooltip (button->getX() < getWidth() / 2 ? "Scroll the keyboard down to lower notes"
                                                                 : "Scroll the keyboard up to higher notes");
}
