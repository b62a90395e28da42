/*
 * Supplies the editor's fonts, its look-and-feel and a few small drawn components. The Faces
 * singleton is created on the first font request and decides once whether system families or
 * embedded typefaces are used; theme::font and theme::mono build every Font from that choice.
 * TavrelLookAndFeel sets the stock colours and redraws knobs, bipolar linear sliders, combo boxes
 * and popup-menu item sizes. LabeledKnob, IconButton and ThumbSlider draw with those fonts and
 * colours, and ThumbSlider changes how a press on its thumb starts a drag.
 */
#include "Theme.h"

#include "TavrelFonts.h"
#include "TextContrast.h"

namespace
{
// The faces the editor draws with. "Avenir Next" (with its "Demi Bold") and "Menlo" are used when
// the system has them; otherwise the faces embedded in the binary: Inter (SemiBold for the
// demi-bold weight) and JetBrains Mono. A family that is not installed would silently fall back to
// a face without a real bold. Loaded once per JUCE session and released with JUCE's other
// shut-down objects, so a host that unloads and reloads the plug-in loads them again.
class Faces : public juce::DeletedAtShutdown
{
public:
    Faces()
    {
        const auto families = juce::Font::findAllTypefaceNames();
        // The system sans counts only if both the family and its "Demi Bold" style exist;
        // otherwise the embedded pair is used for both weights.
        systemSans = families.contains ("Avenir Next")
                     && juce::Font::findAllTypefaceStyles ("Avenir Next").contains ("Demi Bold");
        systemMono = families.contains ("Menlo");
        if (! systemSans)
        {
            // Embedded faces are loaded only for families the system lacks, so a machine that has
            // both system families never loads them.
            sans = juce::Typeface::createSystemTypefaceFor (TavrelFonts::InterRegular_otf, (size_t) TavrelFonts::InterRegular_otfSize);
            sansDemi = juce::Typeface::createSystemTypefaceFor (TavrelFonts::InterSemiBold_otf, (size_t) TavrelFonts::InterSemiBold_otfSize);
        }
        if (! systemMono)
            mono = juce::Typeface::createSystemTypefaceFor (TavrelFonts::JetBrainsMonoRegular_ttf,
                                                            (size_t) TavrelFonts::JetBrainsMonoRegular_ttfSize);
    }

    // Clearing the singleton pointer lets the next getInstance() build a new Faces instead of
    // returning the deleted one.
    ~Faces() override { clearSingletonInstance(); }

    bool systemSans = false, systemMono = false;
    juce::Typeface::Ptr sans, sansDemi, mono;

    // A false flag lets JUCE create the singleton again after it has been deleted.
    JUCE_DECLARE_SINGLETON (Faces, false)
};

JUCE_IMPLEMENT_SINGLETON (Faces)

juce::Font fromTypeface (const juce::Typeface::Ptr& typeface, float size)
{
    // The font is built from the typeface object, and the height is applied afterwards.
    juce::Font f (typeface);
    f.setHeight (size);
    return f;
}
} // namespace

namespace theme
{
juce::Font font (float size, bool bold)
{
    auto& faces = *Faces::getInstance();
    // With the embedded faces, bold is chosen by picking the SemiBold typeface rather than by
    // setting a style.
    if (! faces.systemSans)
        return fromTypeface (bold ? faces.sansDemi : faces.sans, size);

    juce::Font f ("Avenir Next", size, juce::Font::plain);
    // The constructor has already checked that this style exists, so the bold request gets a real
    // demi-bold face.
    if (bold)
        f.setTypefaceStyle ("Demi Bold");
    return f;
}

juce::Font mono (float size)
{
    auto& faces = *Faces::getInstance();
    // Without the system mono family, the embedded monospaced typeface is used at the requested
    // height.
    if (! faces.systemMono)
        return fromTypeface (faces.mono, size);
    return juce::Font ("Menlo", size, juce::Font::plain);
}
} // namespace theme

TavrelLookAndFeel::TavrelLookAndFeel()
{
    const auto none = juce::Colours::transparentBlack;
    setColour (juce::Slider::textBoxTextColourId, theme::textDim);
    setColour (juce::Slider::textBoxOutlineColourId, none);
    setColour (juce::Slider::textBoxBackgroundColourId, none);
    setColour (juce::TextButton::buttonColourId, theme::panelUp);
    setColour (juce::TextButton::buttonOnColourId, theme::accent1.withAlpha (0.22f));
    setColour (juce::TextButton::textColourOffId, theme::textDim);
    // A switched-on button's word in the accent, lightened just enough to read on its tinted face
    // as the stock button draws it (its saturation scaled, a shade lighter under the pointer).
    const auto onFace = theme::panelUp.overlaidWith (theme::accent1.withAlpha (0.22f).withMultipliedSaturation (0.9f));
    // The "on" text colour is checked against the lighter, hovered shade of the tinted face.
    // readableOn brightens the accent in 6% steps until the ratio reaches 4.65.
    setColour (juce::TextButton::textColourOnId, textcontrast::readableOn (theme::accent1, onFace.brighter (0.1f)));
    setColour (juce::PopupMenu::backgroundColourId, theme::panelUp);
    setColour (juce::PopupMenu::textColourId, theme::text);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, theme::accent2.withAlpha (0.35f));
    setColour (juce::PopupMenu::highlightedTextColourId, theme::text);
    setColour (juce::Label::textColourId, theme::text);
    setColour (juce::TooltipWindow::backgroundColourId, theme::panelUp);
    setColour (juce::ComboBox::backgroundColourId, theme::panelUp);
    setColour (juce::ComboBox::textColourId, theme::text);
    setColour (juce::ComboBox::outlineColourId, theme::grid);
    setColour (juce::ComboBox::arrowColourId, theme::textDim);
    setColour (juce::ComboBox::focusedOutlineColourId, theme::accent1.withAlpha (0.5f));
}

juce::Font TavrelLookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    return theme::font (11.0f, true);
}

void TavrelLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                          float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    // A 6 px margin is taken on every side, with width and height clamped to zero. A 60 x 70
    // slider gives w 48, h 58, radius 24 and an arc radius of 22.
    const float w = (float) juce::jmax (width - 12, 0);
    const float h = (float) juce::jmax (height - 12, 0);
    const float cx = (float) x + 6.0f + w / 2.0f;
    const float cy = (float) y + 6.0f + h / 2.0f;
    const float radius = juce::jmin (w, h) / 2.0f;
    const float arcRadius = radius - 2.0f;
    const auto colour = slider.findColour (juce::Slider::thumbColourId);

    juce::Path track;
    track.addCentredArc (cx, cy, arcRadius, arcRadius, 0.0f, rotaryStartAngle, rotaryEndAngle, true);
    g.setColour (theme::panelUp.brighter (0.15f));
    g.strokePath (track, juce::PathStrokeType (3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    // Bipolar ranges fill outwards from twelve o'clock.
    const bool bipolar = slider.getMinimum() < 0.0 && slider.getMaximum() > 0.0;
    // A bipolar range fills from the middle of the sweep, and any other range fills from its
    // start.
    const float origin = bipolar ? (rotaryStartAngle + rotaryEndAngle) / 2.0f : rotaryStartAngle;
    // Angles are measured clockwise from twelve o'clock, so pointAt uses sin for x and minus cos
    // for y. A bipolar knob at sliderPos 0.5 lands exactly on the origin.
    const float angle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);

    // When the value sits at the origin, no arc is drawn, which avoids a lone dot from the rounded
    // caps.
    if (std::abs (angle - origin) > 0.01f)
    {
        juce::Path value;
        value.addCentredArc (cx, cy, arcRadius, arcRadius, 0.0f, juce::jmin (angle, origin), juce::jmax (angle, origin), true);
        // The value arc is drawn as a faint wide stroke under a solid thin stroke, which gives a
        // soft glow.
        g.setColour (colour.withAlpha (0.28f));
        g.strokePath (value, juce::PathStrokeType (6.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        g.setColour (colour);
        g.strokePath (value, juce::PathStrokeType (2.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    // The pointer runs from 35% of the radius to 5.5 px inside the arc.
    auto pointAt = [&] (float d) { return juce::Point<float> (cx + d * std::sin (angle), cy - d * std::cos (angle)); };
    g.setColour (theme::text.withAlpha (0.92f));
    g.drawLine ({ pointAt (0.35f * radius), pointAt (arcRadius - 5.5f) }, 2.0f);
}

void TavrelLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                          float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                          juce::Slider& slider)
{
    // Bipolar ranges fill outwards from the middle of the track, as the bipolar knobs do.
    const bool bipolar = slider.getMinimum() < 0.0 && slider.getMaximum() > 0.0;
    const bool plain = style == juce::Slider::LinearHorizontal || style == juce::Slider::LinearVertical;
    // Only bipolar plain linear sliders are drawn here; every other style or range falls back to
    // LookAndFeel_V4.
    if (! bipolar || ! plain)
    {
        LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
        return;
    }

    const bool horizontal = slider.isHorizontal();
    // The track is at most 6 px thick, or a quarter of the slider's thickness: a 24 px-tall slider
    // gets 6 px and a 16 px one gets 4 px.
    const float trackWidth = juce::jmin (6.0f, 0.25f * (float) (horizontal ? height : width));
    const juce::Point<float> start = horizontal ? juce::Point<float> ((float) x, (float) y + 0.5f * (float) height)
                                                : juce::Point<float> ((float) x + 0.5f * (float) width, (float) (y + height));
    const juce::Point<float> end = horizontal ? juce::Point<float> ((float) (x + width), start.y)
                                              : juce::Point<float> (start.x, (float) y);
    // sliderPos is already a pixel position along the track, so it becomes the thumb's coordinate
    // directly.
    const auto thumb = horizontal ? juce::Point<float> (sliderPos, start.y) : juce::Point<float> (start.x, sliderPos);
    const auto origin = (start + end) / 2.0f;
    const juce::PathStrokeType stroke (trackWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    juce::Path track;
    track.startNewSubPath (start);
    track.lineTo (end);
    g.setColour (slider.findColour (juce::Slider::backgroundColourId));
    g.strokePath (track, stroke);

    // The fill from the middle is skipped when the thumb is within half a pixel of it.
    if (thumb.getDistanceFrom (origin) > 0.5f)
    {
        juce::Path value;
        value.startNewSubPath (origin);
        value.lineTo (thumb);
        g.setColour (slider.findColour (juce::Slider::trackColourId));
        g.strokePath (value, stroke);
    }

    const auto thumbSize = (float) getSliderThumbRadius (slider);
    g.setColour (slider.findColour (juce::Slider::thumbColourId));
    // The thumb is filled as a circle whose diameter equals the look-and-feel's thumb-radius
    // value.
    g.fillEllipse (juce::Rectangle<float> (thumbSize, thumbSize).withCentre (thumb));
}

juce::Font TavrelLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return theme::font (menuFontHeight, false);
}

void TavrelLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The label stops short of the arrow strip, and its 5 px left border indents the text from the
    // rounded edge.
    label.setBounds (1, 1, juce::jmax (box.getWidth() - comboArrowWidth - 1, 0), juce::jmax (box.getHeight() - 2, 0));
    label.setBorderSize ({ 1, 5, 1, 1 });
    label.setFont (getComboBoxFont (box));
}

void TavrelLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                      juce::ComboBox& box)
{
    const auto bounds = juce::Rectangle<int> (width, height).toFloat();
    g.setColour (box.findColour (juce::ComboBox::backgroundColourId));
    g.fillRoundedRectangle (bounds, 3.0f);
    g.setColour (box.findColour (juce::ComboBox::outlineColourId));
    g.drawRoundedRectangle (bounds.reduced (0.5f), 3.0f, 1.0f);

    // A chevron 9 px wide in the arrow's strip, clear of the text.
    const float cx = (float) width - 0.5f * (float) comboArrowWidth - 1.0f;
    const float cy = 0.5f * (float) height;
    juce::Path arrow;
    arrow.startNewSubPath (cx - 4.5f, cy - 2.0f);
    arrow.lineTo (cx, cy + 2.5f);
    arrow.lineTo (cx + 4.5f, cy - 2.0f);
    // A disabled box dims its arrow to 20% alpha.
    g.setColour (box.findColour (juce::ComboBox::arrowColourId).withAlpha (box.isEnabled() ? 0.9f : 0.2f));
    g.strokePath (arrow, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

juce::Font TavrelLookAndFeel::getPopupMenuFont()
{
    return theme::font (menuFontHeight, false);
}

void TavrelLookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                                   int& idealWidth, int& idealHeight)
{
    // A combo box asks for items as tall as its own text; the lists keep one height instead.
    if (isSeparator)
    {
        LookAndFeel_V4::getIdealPopupMenuItemSize (text, true, standardMenuItemHeight, idealWidth, idealHeight);
        return;
    }
    // Every item gets the same height, and its width is the text width rounded up plus one item
    // height of padding on each side.
    idealHeight = menuItemHeight;
    idealWidth = juce::roundToInt (std::ceil (getPopupMenuFont().getStringWidthFloat (text))) + 2 * menuItemHeight;
}

LabeledKnob::LabeledKnob (const juce::String& captionText, juce::Colour colour)
    : caption (captionText)
{
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 74, 15);
    slider.setColour (juce::Slider::thumbColourId, colour);
    slider.setColour (juce::Slider::textBoxTextColourId, theme::textDim);
    slider.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    slider.setColour (juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack);
    addAndMakeVisible (slider);
}

void LabeledKnob::resized()
{
    auto r = getLocalBounds();
    // The top 12 px are kept for the caption, clamped so a short component leaves the slider zero
    // height rather than a negative one.
    r.removeFromTop (juce::jmin (12, r.getHeight()));
    slider.setBounds (r);
}

void LabeledKnob::paint (juce::Graphics& g)
{
    auto f = theme::font (theme::smallestSize, true);
    f.setExtraKerningFactor (0.16f);
    g.setFont (f);
    g.setColour (theme::textDim);
    // The caption is drawn in the top 13 px, centred, and is truncated with ellipses when it is
    // too wide.
    g.drawText (caption.toUpperCase(), getLocalBounds().withHeight (juce::jmin (13, getHeight())),
                juce::Justification::centred, true);
}

IconButton::IconButton (juce::Colour accentColour, int iconKind)
    : juce::Button ({}), accent (accentColour), kind (iconKind)
{
}

void IconButton::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    auto r = getLocalBounds().toFloat();
    // The box is shrunk by 4 px and moved to (2, 2), which insets it 2 px on every side: 28 x 28
    // becomes (2, 2, 24, 24).
    r = r.withSizeKeepingCentre (juce::jmax (r.getWidth() - 4.0f, 0.0f), juce::jmax (r.getHeight() - 4.0f, 0.0f));
    r.setPosition (2.0f, 2.0f);
    const bool on = getToggleState();

    // The toggled tint and the hover wash are separate layers, so a hovered "on" button shows
    // both.
    if (on)
    {
        g.setColour (accent.withAlpha (0.16f));
        g.fillRoundedRectangle (r, 5.0f);
    }
    if (highlighted)
    {
        g.setColour (theme::text.withAlpha (0.06f));
        g.fillRoundedRectangle (r, 5.0f);
    }

    g.setColour (on ? accent : theme::textDim.withAlpha (highlighted ? 0.95f : 0.7f));
    // The glyph box spans 22% to 78% of the width and 28% to 72% of the height; for a 24 px square
    // it starts at 7.28, 8.72 and is 13.44 by 10.56.
    const float gx = r.getX() + 0.22f * r.getWidth();
    const float gy = r.getY() + 0.28f * r.getHeight();
    const float gw = juce::jmax (r.getWidth() - 0.44f * r.getWidth(), 0.0f);
    const float gh = juce::jmax (r.getHeight() - 0.56f * r.getHeight(), 0.0f);

    // Only kind 0 has a glyph: an ellipse inset by 1 px, with a vertical stroke from 2 px above
    // the glyph box down to its middle. Any other kind draws only the background layers.
    if (kind == 0)
    {
        g.drawEllipse (gx + 1.0f, gy + 1.0f, juce::jmax (gw - 2.0f, 0.0f), juce::jmax (gh - 2.0f, 0.0f), 1.6f);
        g.drawLine (gx + gw / 2.0f, gy - 2.0f, gx + gw / 2.0f, gy + gh / 2.0f, 1.6f);
    }
}

void ThumbSlider::mouseDown (const juce::MouseEvent& e)
{
    // On the thumb the drag runs relative to the press, one pixel of travel per pixel of mouse,
    // so the press itself changes nothing; elsewhere it snaps to the mouse as usual.
    const auto track = getLookAndFeel().getSliderLayout (*this).sliderBounds;
    const float along = isHorizontal() ? e.position.x : e.position.y;
    // A press counts as on the thumb within half the thumb-radius value plus 2 px along the track
    // axis; a rotary style never qualifies.
    const float thumbRadius = 0.5f * (float) getLookAndFeel().getSliderThumbRadius (*this) + 2.0f;
    const bool onThumb = (isHorizontal() || isVertical()) && std::abs (along - getPositionOfValue (getValue())) <= thumbRadius;
    // Snapping persists between presses, so it is set again on every press.
    setSliderSnapsToMousePosition (! onThumb);
    if (onThumb)
        setMouseDragSensitivity (juce::jmax (1, isHorizontal() ? track.getWidth() : track.getHeight()));
    // The base handler runs last so that it starts the drag with the mode just chosen.
    KnobSlider::mouseDown (e);
}
