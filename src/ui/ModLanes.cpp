/*
 * Draws and edits the envelope and LFO settings of one parameter group, whose ids are a prefix
 * plus a fixed suffix. LaneField pairs a parameter's raw atomic value with its parameter object.
 * Reads are clamped, with a fallback for NaN; writes and gestures go through the parameter and do
 * nothing when it is missing. A lane's mouseDown begins gestures for the fields the drag will
 * write, mouseDrag sets values from the lane geometry worked out from the current values, and
 * mouseUp and the destructor end them through finishDrag. A double-click resets under its own
 * gesture. Paths are rebuilt on every paint into preallocated storage, and the LFO lane also moves
 * its display phase forward there.
 */
#include "ModLanes.h"

#include "../engine/ParameterTable.h"
#include "../engine/PluginProcessor.h"
#include "TextContrast.h"
#include "Theme.h"

#include <cmath>

juce::Colour laneBackdropColour()
{
    return theme::panelUp.withAlpha (0.35f);
}

namespace
{
LaneField lookUp (TavrelSynthProcessor& p, const juce::String& id)
{
    // Either pointer may be null for an unknown id; every LaneField method checks for that.
    return { p.apvts.getRawParameterValue (id), p.apvts.getParameter (id) };
}

// A value published by the audio thread, NaN read as 0 and limited to [lo, hi].
float liveLevel (const std::atomic<float>* live, float lo, float hi)
{
    return readParam (live, lo, hi, 0.0f);
}

void paintLaneBackground (juce::Graphics& g, juce::Rectangle<float> bounds, bool onlyCorners)
{
    g.setColour (laneBackdropColour());
    // When onlyCorners is set and the lane is taller than two corner radii, the middle band is
    // clipped away, so only the rounded top and bottom strips are filled.
    if (onlyCorners && bounds.getHeight() > 2.0f * laneCornerRadius)
    {
        juce::Graphics::ScopedSaveState state (g);
        g.excludeClipRegion (bounds.toNearestInt().withTrimmedTop (laneCornerRadius).withTrimmedBottom (laneCornerRadius));
        g.fillRoundedRectangle (bounds, (float) laneCornerRadius);
    }
    else
    {
        g.fillRoundedRectangle (bounds, (float) laneCornerRadius);
    }
    g.setColour (theme::grid);
    // The outline is drawn from the origin, inset half a pixel so the 1 px stroke lands on whole
    // pixels.
    g.drawRoundedRectangle ({ 0.5f, 0.5f, juce::jmax (bounds.getWidth() - 1.0f, 0.0f),
                              juce::jmax (bounds.getHeight() - 1.0f, 0.0f) }, (float) laneCornerRadius, 1.0f);
}

void paintLaneText (juce::Graphics& g, const juce::String& title, juce::Colour colour, const juce::String& readout,
                    float width)
{
    auto titleFont = theme::font (theme::smallestSize, true);
    titleFont.setExtraKerningFactor (0.16f);
    g.setFont (titleFont);
    g.setColour (textcontrast::readableOn (colour, theme::panelUp));
    g.drawText (title.toUpperCase(), juce::Rectangle<float> (10.0f, 5.0f, 200.0f, 12.0f),
                juce::Justification::centredLeft, true);

    g.setFont (theme::mono (theme::smallestSize));
    g.setColour (theme::textDim);
    // The readout is right-aligned in a 230 px box that ends 10 px from the right edge.
    g.drawText (readout, juce::Rectangle<float> (width - 240.0f, 5.0f, 230.0f, 12.0f),
                juce::Justification::centredRight, true);
}

// Logarithmic position of a time on an axis that is 0 at 0.5 ms and 1 at k/2 ms.
float logPosition (float ms, float k)
{
    // Example: with k=10000 the axis runs from 0.5 ms to 5000 ms, and 50 ms gives
    // log(100)/log(10000) = 0.5. mouseDrag uses the inverse, 0.5*k^t.
    return juce::jlimit (0.0f, 1.0f, std::log (2.0f * juce::jmax (ms, 0.5f)) / std::log (k));
}

juce::String formatTime (float ms)
{
    // Times below a second are cut to whole milliseconds (999.9 gives "999ms"); longer ones show
    // two decimals (1500 gives "1.50s").
    if (ms < 1000.0f)
        return juce::String ((int) ms) + "ms";
    return juce::String (ms / 1000.0f, 2) + "s";
}
} // namespace

//==============================================================================
float LaneField::get() const noexcept
{
    // Without a parameter, the raw value is returned unclamped, or 0 when that is missing too.
    // With one, the value is clamped to the range and NaN reads as the default in plain units.
    if (param == nullptr)
        return raw != nullptr ? raw->load (std::memory_order_relaxed) : 0.0f;
    const auto& range = param->getNormalisableRange();
    return readParam (raw, range.start, range.end, range.convertFrom0to1 (param->getDefaultValue()));
}

void LaneField::set (float rawValue) const
{
    // Takes a plain value and converts it to 0..1 for the host.
    if (param != nullptr)
        param->setValueNotifyingHost (param->convertTo0to1 (rawValue));
}

void LaneField::reset() const
{
    // getDefaultValue is already normalised, so it is passed on as it is.
    if (param != nullptr)
        param->setValueNotifyingHost (param->getDefaultValue());
}

void LaneField::beginGesture() const
{
    if (param != nullptr)
        param->beginChangeGesture();
}

void LaneField::endGesture() const
{
    if (param != nullptr)
        param->endChangeGesture();
}

//==============================================================================
EnvLane::EnvLane (TavrelSynthProcessor& p, const juce::String& px, const juce::String& t, juce::Colour c,
                  const std::atomic<float>* liveValue)
    : processor (p), prefix (px), title (t), colour (c), live (liveValue),
      atk (lookUp (p, px + "_atk")), dec (lookUp (p, px + "_dec")), sus (lookUp (p, px + "_sus")),
      rel (lookUp (p, px + "_rel"))
{
    // Two curves of 33 points each; reserving once keeps repaints from growing the paths.
    curve.preallocateSpace (3 * 40);
    fill.preallocateSpace (3 * 40);
}

// A host must never be left with a gesture that was begun and not ended, also when the editor
// closes in the middle of a drag.
EnvLane::~EnvLane()
{
    finishDrag();
}

void EnvLane::finishDrag()
{
    // This ends exactly the gestures mouseDown began. Setting none afterwards makes a second call,
    // such as the destructor's after mouseUp, do nothing.
    forNodeFields (dragNode, [] (const LaneField& f) { f.endGesture(); });
    dragNode = none;
}

float EnvLane::value (const juce::String& field) const
{
    // Each call builds the id and looks the parameter up again.
    return lookUp (processor, prefix + "_" + field).get();
}

juce::RangedAudioParameter* EnvLane::param (const juce::String& field) const
{
    return processor.apvts.getParameter (prefix + "_" + field);
}

EnvLane::Geometry EnvLane::geo() const
{
    // c is the width inside 10 px margins. Example: a width of 420 gives c=400, so attack 104,
    // decay 104, sustain plateau 64 and release 128 px.
    const float c = (float) getWidth() - 20.0f;
    Geometry g;
    g.attackWidth = 0.26f * c;
    g.decayWidth = 0.26f * c;
    g.releaseWidth = 0.32f * c;
    g.startX = 10.0f;
    // Every segment is at least 3 px wide, so a 0.5 ms attack still leaves its node apart from the
    // start.
    g.attackX = g.startX + juce::jmax (g.attackWidth * logPosition (atk.get(), 10000.0f), 3.0f);
    g.decayX = g.attackX + juce::jmax (g.decayWidth * logPosition (dec.get(), 10000.0f), 3.0f);
    g.sustainEndX = g.decayX + 0.16f * c;
    g.releaseEndX = g.sustainEndX + juce::jmax (g.releaseWidth * logPosition (rel.get(), 16000.0f), 3.0f);
    g.topY = 22.0f;
    g.bottomY = (float) getHeight() - 10.0f;
    // Sustain is a percentage. Example: 50 with topY 22 and bottomY 90 puts the line at y 56.
    g.sustainY = g.bottomY - (sus.get() / 100.0f) * (g.bottomY - g.topY);
    return g;
}

int EnvLane::hitNode (juce::Point<float> p) const
{
    const auto g = geo();
    const float distances[3] = { p.getDistanceFrom ({ g.attackX, g.topY }),
                                 p.getDistanceFrom ({ g.decayX, g.sustainY }),
                                 p.getDistanceFrom ({ g.releaseEndX, g.bottomY }) };
    int best = none;
    // Nodes are hit within 15 px.
    float bestDistance = 15.0f;
    for (int n = 0; n < 3; ++n)
    {
        // Strictly nearer only, so the earlier node wins a tie.
        if (distances[n] < bestDistance)
        {
            best = n;
            bestDistance = distances[n];
        }
    }
    if (best != none)
        return best;

    // The sustain line counts only between the decay node and the end of the plateau, within 12 px
    // vertically, and only when no node was hit.
    if (p.x > g.decayX && p.x < g.sustainEndX && std::abs (p.y - g.sustainY) < 12.0f)
        return sustainSegment;
    return none;
}

template <typename Fn>
void EnvLane::forNodeFields (int node, Fn&& fn) const
{
    switch (node)
    {
        case attackNode:     fn (atk); break;
        // The decay node's drag writes both decay and sustain, so both get a gesture; this must
        // match mouseDrag's cases.
        case decayNode:      fn (dec); fn (sus); break;
        case sustainSegment: fn (sus); break;
        case releaseNode:    fn (rel); break;
        default: break;
    }
}

void EnvLane::mouseMove (const juce::MouseEvent& e)
{
    const int n = hitNode (e.position);
    // Repaints only when the hovered node changes.
    if (n == hoverNode)
        return;
    hoverNode = n;
    setMouseCursor (n != none ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    repaint();
}

void EnvLane::mouseExit (const juce::MouseEvent&)
{
    // The cursor goes back to the arrow too: the component keeps its cursor, so leaving over a
    // node and coming back elsewhere would otherwise still show the hand.
    hoverNode = none;
    setMouseCursor (juce::MouseCursor::NormalCursor);
    repaint();
}

void EnvLane::mouseDown (const juce::MouseEvent& e)
{
    // Any gesture still open is closed before a new one starts. A press away from every node
    // leaves none, so no gesture begins and the drag is ignored.
    finishDrag();
    dragNode = hitNode (e.position);
    forNodeFields (dragNode, [] (const LaneField& f) { f.beginGesture(); });
}

void EnvLane::mouseDrag (const juce::MouseEvent& e)
{
    if (dragNode == none)
        return;

    // Taken now, so each node moves relative to its left neighbour's current place.
    const auto g = geo();
    const float mx = e.position.x, my = e.position.y;
    // The vertical level runs 0..1 from bottom to top; the minimum of 1 avoids dividing by a zero
    // span.
    const float v = juce::jlimit (0.0f, 1.0f, (g.bottomY - my) / juce::jmax (g.bottomY - g.topY, 1.0f));
    const auto along = [] (float from, float width, float mouseX)
    {
        return width > 0.0f ? juce::jlimit (0.0f, 1.0f, (mouseX - from) / width) : 0.0f;
    };

    switch (dragNode)
    {
        case attackNode:
            // A fraction t becomes 0.5*10000^t ms. Example: t=0.5 gives 50 ms. Release uses 16000,
            // so t=1 gives 8000 ms.
            atk.set (0.5f * std::pow (10000.0f, along (g.startX, g.attackWidth, mx)));
            break;
        case decayNode:
            dec.set (0.5f * std::pow (10000.0f, along (g.attackX, g.decayWidth, mx)));
            sus.set (100.0f * v);
            break;
        case releaseNode:
            rel.set (0.5f * std::pow (16000.0f, along (g.sustainEndX, g.releaseWidth, mx)));
            break;
        case sustainSegment:
            sus.set (100.0f * v);
            break;
        default: break;
    }
    repaint();
}

void EnvLane::mouseUp (const juce::MouseEvent&)
{
    finishDrag();
    repaint();
}

void EnvLane::mouseDoubleClick (const juce::MouseEvent& e)
{
    // Arrives after the second mouse-up, outside any drag: the reset carries its own gesture so
    // that a host recording automation keeps it.
    forNodeFields (hitNode (e.position), [] (const LaneField& f)
    {
        f.beginGesture();
        f.reset();
        f.endGesture();
    });
    repaint();
}

void EnvLane::paint (juce::Graphics& g)
{
    const float W = (float) getWidth();
    const float L = liveLevel (live, 0.0f, 1.0f);
    const auto ge = geo();
    const float s = sus.get() / 100.0f;

    paintLaneBackground (g, getLocalBounds().toFloat(), backdropFromParent);

    g.setColour (theme::grid);
    g.drawHorizontalLine ((int) ge.bottomY, 10.0f, W - 10.0f);

    const float span = ge.bottomY - ge.topY;
    const auto yOf = [&] (float level) { return ge.bottomY - span * level; };

    curve.clear();
    curve.startNewSubPath (ge.startX, ge.bottomY);
    // Dividing by this makes the tenth attack point land exactly at full level: 1-exp(-3) is about
    // 0.95.
    const float attackNorm = 1.0f - std::exp (-3.0f);
    for (int k = 1; k <= 10; ++k)
        curve.lineTo (ge.startX + (ge.attackX - ge.startX) * (float) k / 10.0f,
                      yOf ((1.0f - std::exp (-0.3f * (float) k)) / attackNorm));
    // Decay falls from full level toward the sustain level. The last point still sits slightly
    // above it, and the lineTo to the sustain point closes that gap.
    for (int k = 1; k <= 10; ++k)
        curve.lineTo (ge.attackX + (ge.decayX - ge.attackX) * (float) k / 10.0f,
                      yOf (s + (1.0f - s) * std::exp (-0.35f * (float) k)));
    curve.lineTo (ge.sustainEndX, ge.sustainY);
    // Release falls from the sustain level, and the final lineTo drops it to the bottom.
    for (int k = 1; k <= 10; ++k)
        curve.lineTo (ge.sustainEndX + (ge.releaseEndX - ge.sustainEndX) * (float) k / 10.0f,
                      yOf (s * std::exp (-0.35f * (float) k)));
    curve.lineTo (ge.releaseEndX, ge.bottomY);

    fill.clear();
    // The copied curve starts and ends on the bottom line, so closing it encloses the area under
    // the envelope.
    fill.addPath (curve);
    fill.closeSubPath();
    g.setGradientFill (juce::ColourGradient (colour.withAlpha (0.16f + 0.18f * L), 0.0f, ge.topY,
                                             colour.withAlpha (0.02f), 0.0f, ge.bottomY, false));
    g.fillPath (fill);

    g.setColour (colour.withAlpha (0.18f + 0.25f * L));
    // A wide faint stroke under a thin bright one makes a glow. Both grow brighter with the live
    // level L.
    g.strokePath (curve, juce::PathStrokeType (5.0f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
    g.setColour (colour.withAlpha (0.7f + 0.3f * L));
    g.strokePath (curve, juce::PathStrokeType (1.8f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));

    const juce::Point<float> nodes[3] = { { ge.attackX, ge.topY }, { ge.decayX, ge.sustainY },
                                          { ge.releaseEndX, ge.bottomY } };
    for (int n = 0; n < 3; ++n)
    {
        const bool hot = n == dragNode || n == hoverNode;
        // A hovered or dragged node is drawn larger.
        const float r = hot ? 6.5f : 5.0f;
        const float ring = 0.42f * r;
        g.setColour (colour.withAlpha (hot ? 1.0f : 0.9f));
        g.fillEllipse (nodes[n].x - r, nodes[n].y - r, 2.0f * r, 2.0f * r);
        g.setColour (theme::bg);
        g.fillEllipse (nodes[n].x - ring, nodes[n].y - ring, 2.0f * ring, 2.0f * ring);
    }

    paintLaneText (g, title, colour, readout(), W);
}

juce::String EnvLane::readout() const
{
    return formatTime (atk.get()) + " / " + formatTime (dec.get()) + " / " + paramtable::rounded (sus.get()) + "% / "
         + formatTime (rel.get());
}

//==============================================================================
const char* const LfoLane::shapes[5] = { "SINE", "TRI", "SAW", "SQUARE", "S&H" };

LfoLane::LfoLane (TavrelSynthProcessor& p, const juce::String& px, const juce::String& t, juce::Colour c,
                  const std::atomic<float>* liveValue)
    : processor (p), prefix (px), title (t), colour (c), live (liveValue),
      rate (lookUp (p, px + "_rate")), shape (lookUp (p, px + "_shape")), sync (lookUp (p, px + "_sync")),
      div (lookUp (p, px + "_div"))
{
    wave.preallocateSpace (3 * 111);
}

LfoLane::~LfoLane()
{
    finishDrag();
}

void LfoLane::finishDrag()
{
    // dragField is null when no drag is open.
    if (dragField != nullptr)
        dragField->endGesture();
    dragField = nullptr;
}

float LfoLane::value (const juce::String& field) const
{
    return lookUp (processor, prefix + "_" + field).get();
}

float LfoLane::shapeValue (float g, int shapeIndex) noexcept
{
    switch (shapeIndex)
    {
        case 0: return std::sin (juce::MathConstants<float>::twoPi * g);
        case 1: return 4.0f * std::abs (g - 0.5f) - 1.0f;
        case 2: return 2.0f * g - 1.0f;
        case 3: return g < 0.5f ? 1.0f : -1.0f;
        // Holds one entry of sh for each eighth of the cycle. The mask keeps the index at 0..7
        // even when g reaches 1.
        default: return sh[((int) (8.0f * g)) & 7];
    }
}

double LfoLane::cyclesPerSecond() const
{
    // Example: 120 bpm is 2 beats a second, so a division of 4 beats gives 0.5 cycles per second.
    if (synced())
        return ((double) processor.params.hostBpm.load (std::memory_order_relaxed) / 60.0)
             / SynthParams::divisionBeats (divisionIndex());
    return rate.get();
}

juce::String LfoLane::readout() const
{
    const juce::String speed = synced() ? paramtable::lists::lfoDivisions()[divisionIndex()] + " SYNC"
                                        : juce::String (rate.get(), 2) + " Hz";
    // The shape is clamped to 0..4, so an out-of-range value never indexes past the shape names.
    return speed + " - " + shapes[juce::jlimit (0, 4, (int) shape.get())] + "  (drag = rate)";
}

void LfoLane::mouseDown (const juce::MouseEvent&)
{
    finishDrag();
    // The drag works from these press-time values plus the total distance, so small moves do not
    // build up rounding.
    rateAtPress = rate.get();
    divisionAtPress = (int) div.get();
    // The gesture brackets the parameter this drag will write, so a host recording automation
    // keeps the division changes of a synced drag.
    dragField = synced() ? &div : &rate;
    dragField->beginGesture();
}

void LfoLane::mouseDrag (const juce::MouseEvent& e)
{
    if (dragField == nullptr)
        return;

    const int dx = e.getDistanceFromDragStartX();
    if (dragField == &div)
        div.set ((float) juce::jlimit (0, 8, divisionAtPress + (int) std::round (dx / 40.0)));
    else
        rate.set (juce::jlimit (0.02f, 30.0f, rateAtPress * std::pow (2.0f, (float) dx / 90.0f)));
    repaint();
}

void LfoLane::mouseUp (const juce::MouseEvent&)
{
    finishDrag();
}

void LfoLane::mouseDoubleClick (const juce::MouseEvent&)
{
    // Arrives after the second mouse-up; only the rate returns to its default.
    rate.beginGesture();
    rate.reset();
    rate.endGesture();
    repaint();
}

void LfoLane::paint (juce::Graphics& g)
{
    const float W = (float) getWidth(), H = (float) getHeight();
    const float L = liveLevel (live, -1.0f, 1.0f);

    // One step per paint, matching the editor's 30 Hz repaint. A tempo the host reports as
    // nonsense must not leave the phase stuck at NaN.
    if (! holdStill)
    {
        // Each paint adds one thirtieth of a second's cycles. Example: 2 Hz adds about 0.067. Only
        // the fraction is kept, so the phase stays in [0, 1).
        const double next = displayPhase + cyclesPerSecond() / 30.0;
        displayPhase = std::isfinite (next) ? next - std::floor (next) : 0.0;
    }

    paintLaneBackground (g, getLocalBounds().toFloat(), backdropFromParent);

    const float yc = (12.0f + H) / 2.0f;
    // The wave spans y=23 to H-11, below the title band.
    const float a = (H - 34.0f) / 2.0f;
    const float w = W - 36.0f;
    g.setColour (theme::grid);
    g.drawHorizontalLine ((int) yc, 10.0f, W - 26.0f);

    // Any index of 4 or more falls through to the sample-and-hold case of shapeValue.
    const int shapeIndex = (int) shape.get();
    wave.clear();
    for (int i = 0; i <= 110; ++i)
    {
        // Two cycles span the width, shifted by the display phase and wrapped to [0, 1).
        double ph = 2.0 * i / 110.0 + displayPhase;
        ph -= std::floor (ph);
        const float x = 10.0f + w * (float) i / 110.0f;
        const float y = yc - a * shapeValue ((float) ph, shapeIndex);
        if (i == 0)
            wave.startNewSubPath (x, y);
        else
            wave.lineTo (x, y);
    }
    g.setColour (colour.withAlpha (0.2f));
    g.strokePath (wave, juce::PathStrokeType (4.5f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
    g.setColour (colour.withAlpha (0.92f));
    g.strokePath (wave, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));

    g.setColour (colour.brighter (0.4f));
    // The dot at the right shows the live value L (-1..1) on the same vertical scale as the wave.
    g.fillEllipse (W - 22.0f - 3.5f, yc - a * L - 3.5f, 7.0f, 7.0f);

    paintLaneText (g, title, colour, readout(), W);
}
