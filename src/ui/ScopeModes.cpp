#include "WavetableView.h"

#include "../dsp/EqMath.h"
#include "../engine/PluginProcessor.h"
#include "AnimationPhase.h"
#include "RestWatch.h"
#include "Theme.h"

#include <cmath>

namespace
{
constexpr float twoPi = juce::MathConstants<float>::twoPi;
constexpr float pi = juce::MathConstants<float>::pi;
constexpr int ringMask = TavrelSynthProcessor::scopeSize - 1;
static_assert ((TavrelSynthProcessor::scopeSize & ringMask) == 0, "the scope ring wraps by masking");

// A capture looks for its trigger among the `triggerSearch` samples from `captureBack` samples
// behind the ring's write index, and spans `captureSpan` samples from there.
constexpr int captureBack = 3200, triggerSearch = 1100, captureSpan = 2048;

// The audio thread publishes these; whatever it wrote, the drawing only ever sees finite numbers.
float finiteOrZero (float v) noexcept
{
    return std::isfinite (v) ? v : 0.0f;
}

// A level the scope draws no differently from silence (see RestWatch::quietLevel).
bool quiet (float v) noexcept
{
    return std::abs (finiteOrZero (v)) <= RestWatch::quietLevel;
}

bool allQuiet (const float* values, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        if (! quiet (values[i]))
            return false;
    return true;
}

float loudnessOf (const TavrelSynthProcessor& p) noexcept
{
    return juce::jlimit (0.0f, 1.0f, 3.0f * finiteOrZero (loadRelaxed (p.outRms)));
}

// cos and sin of k * 2 pi / 288, shared by every radial trace and ember launch.
struct UnitCircle
{
    float c[WavetableView::scopePoints], s[WavetableView::scopePoints];

    UnitCircle()
    {
        for (int k = 0; k < WavetableView::scopePoints; ++k)
        {
            const double a = 2.0 * juce::MathConstants<double>::pi * k / WavetableView::scopePoints;
            c[k] = (float) std::cos (a);
            s[k] = (float) std::sin (a);
        }
    }
};

const UnitCircle& unitCircle()
{
    static const UnitCircle table;
    return table;
}

juce::PathStrokeType curvedStroke (float width)
{
    return juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::butt);
}

void drawTitle (juce::Graphics& g, const juce::String& title, int width)
{
    g.setFont (theme::font (11.0f, true).withExtraKerningFactor (0.16f));
    g.setColour (theme::text.withAlpha (0.9f));
    g.drawText (title, 14, 8, width, 16, juce::Justification::centredLeft, true);
}

void drawHint (juce::Graphics& g, const juce::String& hint, int width)
{
    g.setFont (theme::mono (theme::smallestSize));
    g.setColour (theme::textDim);
    g.drawText (hint, 14, 24, width, 12, juce::Justification::centredLeft, true);
}

// The software renderer builds each fill's table of edges over the whole clip's height and walks
// every row of it, however small the shape: a stroke piece, a spark or an ember on a display a
// thousand rows high pays for a thousand rows. With the clip first narrowed to the shape's bounds
// (with a margin for its antialiased edge, also when the context is scaled and the rectangle is
// rounded) the table is no taller than the shape; the pixels are the same.
void fillWithinBounds (juce::Graphics& g, const juce::Path& path)
{
    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (path.getBounds().getSmallestIntegerContainer().expanded (2));
    g.fillPath (path);
}

float frac (float z) noexcept
{
    return z - std::floor (z);
}
} // namespace

void WavetableView::fillEllipse (juce::Graphics& g, juce::Rectangle<float> area)
{
    if (referenceDrawing)
        return g.fillEllipse (area);
    shapePath.clear();
    shapePath.addEllipse (area);
    fillWithinBounds (g, shapePath);
}

void WavetableView::drawCircle (juce::Graphics& g, juce::Rectangle<float> area, float thickness)
{
    if (referenceDrawing)
        return g.drawEllipse (area, thickness);
    // As Graphics::drawEllipse draws a circle: the ring between two circles, filled.
    shapePath.clear();
    shapePath.addEllipse (area.expanded (thickness * 0.5f));
    shapePath.addEllipse (area.reduced (thickness * 0.5f));
    shapePath.setUsingNonZeroWinding (false);
    fillWithinBounds (g, shapePath);
    shapePath.setUsingNonZeroWinding (true);
}

void WavetableView::drawLine (juce::Graphics& g, juce::Line<float> line, float thickness)
{
    if (referenceDrawing)
        return g.drawLine (line, thickness);
    shapePath.clear();
    shapePath.addLineSegment (line, thickness);
    fillWithinBounds (g, shapePath);
}

// A filled circle whose colour fades from `inner` at the centre to `outer` at `reach`.
void WavetableView::fillGlow (juce::Graphics& g, juce::Point<float> centre, float radius, juce::Colour inner,
                              juce::Colour outer, float reach)
{
    if (radius <= 0.0f || reach <= 0.0f)
        return;
    g.setGradientFill (juce::ColourGradient (inner, centre, outer, centre.translated (reach, 0.0f), true));
    fillEllipse (g, juce::Rectangle<float> (2.0f * radius, 2.0f * radius).withCentre (centre));
}

void WavetableView::captureRing()
{
    const auto& left = processor.scopeL;
    const auto& right = processor.scopeR;
    auto sample = [] (const std::array<std::atomic<float>, TavrelSynthProcessor::scopeSize>& ring, int index)
    {
        return ring[(size_t) (index & ringMask)].load (std::memory_order_relaxed);
    };

    // Trigger on the first rising zero crossing from 3200 samples back, so that a periodic signal
    // stands still from one paint to the next; without one the capture simply starts there.
    // Acquire: every sample of both rings before the index was written before it was published.
    const int head = processor.scopeLWrite.load (std::memory_order_acquire) & ringMask;
    int start = head - captureBack;
    for (int i = 0; i < triggerSearch; ++i)
    {
        const int index = head - captureBack + i;
        if (sample (left, index) > 0.0f && sample (left, index - 1) <= 0.0f)
        {
            start = index;
            break;
        }
    }

    float* row = history[historyWrite];
    for (int k = 0; k < scopePoints; ++k)
    {
        const int index = start + (captureSpan * k) / scopePoints;
        captureL[k] = juce::jlimit (-1.0f, 1.0f, finiteOrZero (sample (left, index)));
        captureR[k] = juce::jlimit (-1.0f, 1.0f, finiteOrZero (sample (right, index)));
        row[k] = 0.5f * (captureL[k] + captureR[k]);
    }
    historyWrite = (historyWrite + 1) % historyRows;

    const float rms = finiteOrZero (loadRelaxed (processor.outRms));
    capturedQuiet = quiet (rms);
    phase = advancePhase (phase, 0.05f * rms + 0.006f);

    // One pulse per new quarter note of a running transport. The position is checked before it is
    // turned into an integer: a negative, NaN or absurd position fires nothing.
    const double ppq = loadRelaxed (processor.params.hostPpq);
    if (loadRelaxed (processor.params.hostPlaying) && ppq >= 0.0 && ppq < 1.0e15)
    {
        const auto beat = (juce::int64) std::floor (ppq);
        if (beat != lastBeat)
        {
            lastBeat = beat;
            for (auto& age : beatPulses)
            {
                if (age >= 1.0f)
                {
                    age = 0.0f;
                    break;
                }
            }
        }
    }
    for (auto& age : beatPulses)
        if (age < 1.0f)
            age += 0.055f;

    int budget = rms > 0.25f ? 2 : (rms > 0.06f ? 1 : 0);
    const float launchRadius = 0.27f * (float) juce::jmin (getWidth(), getHeight());
    for (auto& spark : sparks)
    {
        if (spark.life > 0.0f)
        {
            spark.angle += 0.004f;
            spark.radius += spark.speed;
            spark.life -= 0.022f;
        }
        else if (budget > 0)
        {
            --budget;
            spark.angle = twoPi * random.nextFloat();
            spark.radius = launchRadius * (0.95f + 0.25f * random.nextFloat());
            spark.speed = 0.5f + 1.3f * random.nextFloat();
            spark.mix = random.nextFloat();
            spark.life = 0.7f + 0.3f * random.nextFloat() - 0.022f;
        }
    }
}

bool WavetableView::ringWindowQuiet() const
{
    const int head = processor.scopeLWrite.load (std::memory_order_acquire) & ringMask;
    // From the sample before the first the trigger search reads to the last point of a capture
    // that starts at the end of the search.
    const int first = head - captureBack - 1;
    const int last = head - captureBack + triggerSearch - 1 + (captureSpan * (scopePoints - 1)) / scopePoints;
    for (int index = first; index <= last; ++index)
        if (! quiet (processor.scopeL[(size_t) (index & ringMask)].load (std::memory_order_relaxed))
            || ! quiet (processor.scopeR[(size_t) (index & ringMask)].load (std::memory_order_relaxed)))
            return false;
    return true;
}

bool WavetableView::scopeAtRest() const
{
    // Sound on its way: a level that lights the glows, or samples the next capture would draw; or
    // the glows of the last paint still lit.
    if (! capturedQuiet || ! quiet (loadRelaxed (processor.outRms)) || ! ringWindowQuiet())
        return false;

    switch (scopeMode)
    {
        case 1: return true; // the sand holds still while the window rests
        case 2: return allQuiet (&history[0][0], historyRows * scopePoints);
        case 3:
            for (const auto& e : embers)
                if (e.life > 0.0f)
                    return false;
            return true;
        default: break;
    }

    // Flat rings are circles, which look the same however far they have turned.
    if (! allQuiet (&history[0][0], historyRows * scopePoints) || ! allQuiet (captureL, scopePoints)
        || ! allQuiet (captureR, scopePoints))
        return false;
    for (const auto& spark : sparks)
        if (spark.life > 0.0f)
            return false;
    for (const float age : beatPulses)
        if (age < 1.0f)
            return false;
    // A running transport's next quarter note fires a pulse (as captureRing decides it).
    const double ppq = loadRelaxed (processor.params.hostPpq);
    return ! (loadRelaxed (processor.params.hostPlaying) && ppq >= 0.0 && ppq < 1.0e15
              && (juce::int64) std::floor (ppq) != lastBeat);
}

void WavetableView::buildRadialTrace (const float* samples, float cx, float cy, float radius, float scale,
                                      float rotation)
{
    const auto& unit = unitCircle();
    const float cr = std::cos (rotation), sr = std::sin (rotation);
    scopeTrace.clear();
    for (int k = 0; k < scopePoints; ++k)
    {
        const float d = (radius + 0.6f * radius * samples[k] * scale) * scale;
        // cos and sin of (rotation + k * 2 pi / 288) by the angle-sum rule.
        const float c = cr * unit.c[k] - sr * unit.s[k];
        const float s = sr * unit.c[k] + cr * unit.s[k];
        tracePoints[k] = { cx + d * c, cy + d * s };
        if (k == 0)
            scopeTrace.startNewSubPath (tracePoints[k]);
        else
            scopeTrace.lineTo (tracePoints[k]);
    }
    scopeTrace.closeSubPath();
    tracePoints[scopePoints] = tracePoints[0];
    tracePointCount = scopePoints + 1;
}

void WavetableView::strokeScopeTrace (juce::Graphics& g, const juce::PathStrokeType& type)
{
    const float pixelScale = g.getInternalContext().getPhysicalPixelScaleFactor();
    if (referenceDrawing || tracePointCount < 2)
    {
        type.createStrokedPath (strokeOutline, scopeTrace, {}, pixelScale);
        g.fillPath (strokeOutline);
        return;
    }

    // The renderer's table of edges for a fill spans the path's height with room per row for about
    // four times the square root of its number of points, and a stroke's outline carries an arc at
    // every curved joint: a whole trace of 288 points makes a large, sparse table. Pieces meet end
    // to end at a shared point, so only a sliver where two pieces meet is blended twice or not at all.
    // A round joint adds an arc to the outline at every turn. Up to 2 px wide a mitred joint
    // cannot be told from it; a wider one (the glows, drawn faint) gets a bevelled joint, which
    // cuts the arc's chord and, unlike a mitre, sprouts no spike at the trace's sharp turns.
    auto pieceType = type;
    pieceType.setJointStyle (type.getStrokeThickness() <= 2.0f ? juce::PathStrokeType::mitered
                                                                : juce::PathStrokeType::beveled);
    constexpr int pieceSegments = 32;
    for (int first = 0; first < tracePointCount - 1; first += pieceSegments)
    {
        const int last = juce::jmin (tracePointCount - 1, first + pieceSegments);
        tracePiece.clear();
        tracePiece.startNewSubPath (tracePoints[first]);
        for (int k = first + 1; k <= last; ++k)
            tracePiece.lineTo (tracePoints[k]);
        pieceType.createStrokedPath (strokeOutline, tracePiece, {}, pixelScale);
        fillWithinBounds (g, strokeOutline);
    }
}

void WavetableView::paintScope (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const juce::Point<float> centre (w / 2.0f, 0.52f * h);
    const float radius = 0.27f * juce::jmin (w, h);
    const float energy = loudnessOf (processor);
    // While the window rests the rings are drawn where they stood. They are flat by then, circles
    // that look the same at any angle, but turning them would still move the seams between their
    // stroked pieces from one paint to the next.
    if (! resting)
        ringRotation = std::fmod (phase, twoPi);
    const float rotation = ringRotation;

    auto circle = [&] (float r) { return juce::Rectangle<float> (2.0f * r, 2.0f * r).withCentre (centre); };

    g.setColour (theme::grid);
    for (const float r : { 0.55f * radius, radius, 1.55f * radius })
        drawCircle (g, circle (r), 1.0f);

    for (const float age : beatPulses)
    {
        if (age >= 1.0f)
            continue;
        g.setColour (theme::accent1.withAlpha (0.3f * (1.0f - age)));
        drawCircle (g, circle ((1.05f + 1.15f * age) * radius), 0.5f + 2.5f * (1.0f - age));
    }

    // Oldest first, so the newer rings lie on top; each ring shrinks and turns a little with age.
    for (int age = historyRows - 1; age >= 1; --age)
    {
        const int row = ((historyWrite - 1 - age) % historyRows + historyRows) % historyRows;
        const float d = (float) age / 13.0f;
        buildRadialTrace (history[row], centre.x, centre.y, radius, 1.0f - 0.052f * (float) age,
                          rotation + 0.045f * (float) age);
        g.setColour (theme::accent1.interpolatedWith (theme::accent3, d).withAlpha (0.04f + 0.3f * (1.0f - d)));
        strokeScopeTrace (g, juce::PathStrokeType (1.0f));
    }

    buildRadialTrace (captureL, centre.x, centre.y, radius, 1.0f, rotation);
    g.setGradientFill (juce::ColourGradient (theme::accent2.withAlpha (0.16f * energy + 0.06f), centre,
                                             theme::accent3.withAlpha (0.02f), centre.translated (1.5f * radius, 0.0f),
                                             true));
    if (referenceDrawing)
        g.fillPath (scopeTrace);
    else
        fillWithinBounds (g, scopeTrace);

    buildRadialTrace (captureR, centre.x, centre.y, radius, 1.0f, rotation);
    g.setColour (theme::amber.withAlpha (0.6f));
    strokeScopeTrace (g, curvedStroke (1.2f));

    buildRadialTrace (captureL, centre.x, centre.y, radius, 1.0f, rotation);
    const auto glow = theme::accent1.interpolatedWith (juce::Colours::white, 0.55f * energy);
    const struct { float width, alpha; } passes[] = { { 10.0f, 0.1f }, { 5.0f, 0.22f }, { 1.8f, 0.95f } };
    for (const auto& pass : passes)
    {
        g.setColour (glow.withAlpha (pass.alpha));
        strokeScopeTrace (g, curvedStroke (pass.width));
    }

    for (const auto& spark : sparks)
    {
        if (spark.life <= 0.0f)
            continue;
        const float size = 1.2f + 1.6f * spark.life;
        const juce::Point<float> at (centre.x + spark.radius * std::cos (spark.angle),
                                     centre.y + spark.radius * std::sin (spark.angle));
        g.setColour (theme::accent1.interpolatedWith (theme::amber, spark.mix).withAlpha (0.55f * spark.life));
        fillEllipse (g, juce::Rectangle<float> (size, size).withCentre (at));
    }

    fillGlow (g, centre, (0.2f + 0.3f * energy) * radius, juce::Colours::white.withAlpha (0.3f + 0.65f * energy),
              theme::accent1.withAlpha (0.0f), (0.18f + 0.25f * energy) * radius);

    drawTitle (g, "SCOPE", 200);
    drawHint (g, "L + R radial waveform", 240);
}

void WavetableView::moveCymaticParticles (float energy)
{
    const float a = modePair[0] * pi, b = modePair[1] * pi;
    constexpr float step = 0.02f;
    const float pull = -0.05f * (0.35f + energy);
    const float jitter = 0.014f * energy + 0.0008f;

    for (auto& p : particles)
    {
        // The plate function is a sum of products of cosines in x and in y, so the five values at
        // the point and its four neighbours need only twelve cosines.
        const float ax[3] = { std::cos (a * (p.x - step)), std::cos (a * p.x), std::cos (a * (p.x + step)) };
        const float bx[3] = { std::cos (b * (p.x - step)), std::cos (b * p.x), std::cos (b * (p.x + step)) };
        const float ay[3] = { std::cos (a * (p.y - step)), std::cos (a * p.y), std::cos (a * (p.y + step)) };
        const float by[3] = { std::cos (b * (p.y - step)), std::cos (b * p.y), std::cos (b * (p.y + step)) };
        auto plate = [&] (int i, int j) { return ax[i] * by[j] - bx[i] * ay[j]; };

        const float f = plate (1, 1);
        const float gx = plate (2, 1) - plate (0, 1);
        const float gy = plate (1, 2) - plate (1, 0);
        p.x += pull * f * gx;
        p.y += pull * f * gy;
        p.x += (random.nextFloat() - 0.5f) * jitter;
        p.y += (random.nextFloat() - 0.5f) * jitter;
        p.x = juce::jlimit (-1.0f, 1.0f, p.x);
        p.y = juce::jlimit (-1.0f, 1.0f, p.y);
    }
}

void WavetableView::paintCymatic (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const float energy = loudnessOf (processor);
    float noteHz = loadRelaxed (processor.params.lastNoteHz);
    if (! std::isfinite (noteHz))
        noteHz = 110.0f;

    // Octaves above 55 Hz choose the plate's mode numbers; the pair glides towards them.
    const float octaves = std::log2 (juce::jlimit (30.0f, 4000.0f, noteHz) / 55.0f);
    const float targetN = 2.0f + 3.0f * frac (octaves);
    const float targetM = 2.0f + 3.0f * frac (0.618f * octaves + 0.35f);
    // While the window rests the plate is still and so is its sand.
    if (! resting)
    {
        modePair[0] += 0.05f * (targetN - modePair[0]);
        modePair[1] += 0.05f * (targetM - modePair[1]);
    }

    if (! cymaticSeeded)
    {
        for (auto& p : particles)
        {
            p.x = 2.0f * random.nextFloat() - 1.0f;
            p.y = 2.0f * random.nextFloat() - 1.0f;
        }
        cymaticSeeded = true;
    }

    if (! resting)
        moveCymaticParticles (energy);

    const float half = 0.42f * juce::jmin (w, h);
    const juce::Point<float> centre (w / 2.0f, 0.52f * h);
    g.setColour (theme::grid);
    g.drawRoundedRectangle (centre.x - half, centre.y - half, 2.0f * half, 2.0f * half, 8.0f, 1.0f);

    g.setColour (theme::accent1.interpolatedWith (juce::Colours::white, 0.35f * energy).withAlpha (0.55f));
    const float spread = 0.97f * half;
    // One dot path moved to each particle: the same pixels as a fillEllipse per particle, without
    // building a new path 620 times a paint.
    if (particleDot.isEmpty())
        particleDot.addEllipse (-1.1f, -1.1f, 2.2f, 2.2f);
    if (referenceDrawing)
    {
        for (const auto& p : particles)
            g.fillPath (particleDot, juce::AffineTransform::translation (centre.x + spread * p.x, centre.y + spread * p.y));
    }
    else
    {
        // Cells as wide as a dot with its edge pixels: dots in cells that are not neighbours
        // share no pixel. Each dot joins the first group that no neighbouring cell holds yet.
        constexpr float cell = 4.4f;
        const int cellsAcross = (int) std::ceil (2.0f * spread / cell) + 3;
        dotGroups.assign ((size_t) (cellsAcross * cellsAcross), 0u);
        int groups = 0;
        for (int i = 0; i < numParticles; ++i)
        {
            const int cx = juce::jlimit (1, cellsAcross - 2, 1 + (int) ((particles[i].x + 1.0f) * spread / cell));
            const int cy = juce::jlimit (1, cellsAcross - 2, 1 + (int) ((particles[i].y + 1.0f) * spread / cell));
            juce::uint32 taken = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    taken |= dotGroups[(size_t) ((cy + dy) * cellsAcross + cx + dx)];
            int group = 0;
            while (group < maxDotGroups && (taken & (1u << group)) != 0)
                ++group;
            groupOf[i] = group; // maxDotGroups: filled on its own
            if (group < maxDotGroups)
            {
                dotGroups[(size_t) (cy * cellsAcross + cx)] |= 1u << group;
                if (group >= groups)
                    groupPaths[group].clear();
                groups = juce::jmax (groups, group + 1);
            }
        }
        // All dots have one colour, and blending one colour over itself gives the same in any
        // order, so the groups may be filled one after another.
        for (int i = 0; i < numParticles; ++i)
        {
            const auto at = juce::AffineTransform::translation (centre.x + spread * particles[i].x,
                                                                centre.y + spread * particles[i].y);
            if (groupOf[i] < maxDotGroups)
                groupPaths[groupOf[i]].addPath (particleDot, at);
            else
                g.fillPath (particleDot, at);
        }
        for (int k = 0; k < groups; ++k)
            g.fillPath (groupPaths[k]);
    }

    drawTitle (g, "CYMATIC", 200);
    juce::String hint ("plate modes follow the note");
    const auto note = eqmath::noteNameForFreq (noteHz);
    if (note.isNotEmpty())
        hint << " - " << note;
    drawHint (g, hint, 260);
}

void WavetableView::paintWaves (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();

    // Oldest at the back: higher, narrower and flatter; the newest capture at the front.
    for (int age = historyRows - 1; age >= 0; --age)
    {
        const float* row = history[((historyWrite - 1 - age) % historyRows + historyRows) % historyRows];
        const float d = (float) age / 13.0f;
        const float baseline = 0.8f * h - 0.52f * h * d;
        const float amplitude = 0.16f * h * (1.0f - 0.55f * d);
        const float left = 14.0f + 0.09f * w * d;
        const float width = w - 2.0f * left;

        scopeTrace.clear();
        for (int k = 0; k < scopePoints; ++k)
        {
            tracePoints[k] = { left + (float) k * width / 287.0f, baseline - row[k] * amplitude };
            if (k == 0)
                scopeTrace.startNewSubPath (tracePoints[k]);
            else
                scopeTrace.lineTo (tracePoints[k]);
        }
        tracePointCount = scopePoints;

        const auto colour = theme::accent1.interpolatedWith (theme::accent3, d);
        if (age >= 1)
        {
            g.setColour (colour.withAlpha (0.06f + 0.5f * (1.0f - d)));
            strokeScopeTrace (g, juce::PathStrokeType (1.0f));
        }
        else
        {
            g.setColour (colour.withAlpha (0.22f));
            strokeScopeTrace (g, curvedStroke (6.0f));
            g.setColour (colour.withAlpha (0.95f));
            strokeScopeTrace (g, curvedStroke (1.8f));
        }
    }

    drawTitle (g, "WAVES", 200);
    drawHint (g, "waveform waterfall", 220);
}

void WavetableView::paintNebula (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const float energy = loudnessOf (processor);
    phase = advancePhase (phase, 0.04f * energy + 0.01f);
    const float reach = 0.5f * juce::jmin (w, h);
    const juce::Point<float> centre (w / 2.0f, 0.52f * h);
    // A window at rest fires no new embers: those in flight burn out and the nebula comes to rest.
    int budget = resting ? 0 : (int) (11.0f * energy) + 2;
    const auto& unit = unitCircle();
    const float rotation = std::fmod (phase, twoPi);
    const float cr = std::cos (rotation), sr = std::sin (rotation);

    for (auto& e : embers)
    {
        if (e.life > 0.0f)
        {
            e.px = e.x;
            e.py = e.y;
            e.x += e.vx;
            e.y += e.vy;
            // Drag, and a weak spring back towards the core.
            e.vx = 0.986f * e.vx - 0.0006f * e.x;
            e.vy = 0.986f * e.vy - 0.0006f * e.y;
            e.life -= 0.016f;
        }
        else if (budget > 0)
        {
            --budget;
            // Fired outwards at the angle of a random point of the waveform, as fast as it is loud.
            const int k = random.nextInt (scopePoints);
            const float c = cr * unit.c[k] - sr * unit.s[k];
            const float s = sr * unit.c[k] + cr * unit.s[k];
            const float level = std::abs (captureL[k]);
            e.x = e.px = 0.12f * reach * c;
            e.y = e.py = 0.12f * reach * s;
            const float speed = (0.15f + 0.9f * level) * reach * 0.035f;
            e.vx = speed * c;
            e.vy = speed * s;
            e.heat = juce::jlimit (0.0f, 1.0f, 1.6f * level);
            e.life = 0.65f + 0.35f * random.nextFloat();
        }

        if (e.life > 0.0f)
        {
            g.setColour (theme::accent1.interpolatedWith (juce::Colours::white, 0.6f * e.heat).withAlpha (0.65f * e.life));
            drawLine (g, { centre.x + e.px, centre.y + e.py, centre.x + e.x, centre.y + e.y }, 1.4f);
        }
    }

    fillGlow (g, centre, (0.11f + 0.16f * energy) * reach, juce::Colours::white.withAlpha (0.3f + 0.65f * energy),
              theme::accent1.withAlpha (0.0f), (0.1f + 0.14f * energy) * reach);

    drawTitle (g, "NEBULA", 200);
    drawHint (g, "embers fired by the waveform", 240);
}
