/*
 * Paints the synth's tabbed display, with two oscillator pages, a scope in four modes, modulator
 * lanes and a modulation matrix. The constructor creates every control once; updateControls shows
 * or hides them per tab, and the tab and scope mode are stored as properties on the parameter
 * state tree, so they come back with it. Oscillator pages draw the sixteen frames back to front
 * plus a live trace. The frames are cached in three software images sized to the window times the
 * pixel scale, and these are resized only in resized, showTab or the async update, never during a
 * paint. tick repaints every frame while the window is active and, at rest, only when
 * changesAtRest reports a change.
 */
#include "WavetableView.h"

#include "../engine/ParameterTable.h"
#include "../dsp/WavetableRead.h"
#include "../engine/PluginProcessor.h"
#include "KnobMenu.h"
#include "Theme.h"

#include <cmath>

namespace
{
// Indexed by tab number, in the same order as showTab, updateControls, paint and getTooltip use.
const char* const tabNames[5] = { "OSC 1", "OSC 2", "SCOPE", "MOD", "MATRIX" };
// Indexed by scopeMode; paint draws mode 0 with paintScope, 1 with paintCymatic, 2 with paintWaves
// and 3 with paintNebula.
const char* const modeNames[4] = { "RINGS", "CYMATIC", "WAVES", "NEBULA" };

void fillCombo (juce::ComboBox& box, const juce::StringArray& items)
{
    // Ids start at 1, because a ComboBox reserves id 0 for no selection, so item i gets id i + 1.
    box.addItemList (items, 1);
}

void drawTitle (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> r)
{
    auto f = theme::font (11.0f, true);
    f.setExtraKerningFactor (0.16f);
    g.setFont (f);
    g.setColour (theme::text.withAlpha (0.9f));
    g.drawText (text, r, juce::Justification::centredLeft, true);
}

void drawHint (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> r)
{
    g.setFont (theme::mono (theme::smallestSize));
    g.setColour (theme::textDim);
    g.drawText (text, r, juce::Justification::centredLeft, true);
}

void drawLabel (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> r,
                juce::Justification justification = juce::Justification::centredLeft)
{
    auto f = theme::font (theme::smallestSize, true);
    f.setExtraKerningFactor (0.16f);
    g.setFont (f);
    g.setColour (theme::textDim);
    g.drawText (text, r, justification, true);
}

// Nearest integer, halves away from zero.
juce::String percent (float v)
{
    // For example, 0.125 gives 12.5 and prints "13", and -0.125 prints "-13".
    return juce::String ((long long) std::lround (100.0 * (double) v));
}
} // namespace

WavetableView::WavetableView (TavrelSynthProcessor& p)
    : processor (p)
{
    using APVTS = juce::AudioProcessorValueTreeState;
    auto& apvts = processor.apvts;

    for (int i = 0; i < 5; ++i)
    {
        auto& b = tabButtons[(size_t) i];
        b.setButtonText (tabNames[i]);
        // Clicks only call showTab; paint sets each button's toggle state from tab.
        b.setClickingTogglesState (false);
        b.onClick = [this, i] { showTab (i); };
        static const char* const tabTips[5] = { "Oscillator 1: its wavetable, the frame it plays and its warp",
                                                "Oscillator 2: its wavetable, the frame it plays and its warp",
                                                "The output as a picture, in four looks",
                                                "Envelopes and LFOs drawn as they move",
                                                "Six free modulation routings, and LFO 2" };
        b.setTooltip (tabTips[i]);
        b.setDescription (tabTips[i]);
        addAndMakeVisible (b);
    }

    auto& live = processor.params;
    ampLane = std::make_unique<EnvLane> (p, "a", "Amp Envelope", theme::accent1, &live.liveAmpEnv);
    modLane = std::make_unique<EnvLane> (p, "m", "Mod Envelope", theme::accent2, &live.liveModEnv);
    lfo1Lane = std::make_unique<LfoLane> (p, "lfo", "LFO 1", theme::accent1, &live.liveLfo1);
    lfo2Lane = std::make_unique<LfoLane> (p, "lfo2", "LFO 2", theme::accent2, &live.liveLfo2);
    // The lanes are added hidden; updateControls shows them only on tab 3.
    for (juce::Component* lane : { (juce::Component*) ampLane.get(), (juce::Component*) modLane.get(),
                                   (juce::Component*) lfo1Lane.get(), (juce::Component*) lfo2Lane.get() })
        addChildComponent (lane);

    // A saved mode may come from any state a host hands back: anything that is not a number in
    // 0..3 is pulled into range rather than trusted.
    const double stored = (double) apvts.state.getProperty ("scopeMode", 0);
    // For example, a stored 5 becomes 3, 2.7 becomes 2 through the cast, and NaN or infinity
    // becomes 0.
    scopeMode = std::isfinite (stored) ? (int) juce::jlimit (0.0, 3.0, stored) : 0;

    // Falls back to tab 2, the scope, when nothing usable is stored.
    tab = storedTab (apvts.state);

    for (int i = 0; i < 4; ++i)
    {
        auto& b = modeButtons[(size_t) i];
        b.setButtonText (modeNames[i]);
        b.setClickingTogglesState (false);
        b.onClick = [this, i] { setScopeMode (i); };
        static const char* const modeTips[4] = { "Rings: left and right drawn as a radial waveform",
                                                 "Cymatic: sand on a vibrating plate, its pattern following the note",
                                                 "Waves: the waveform as a falling waterfall",
                                                 "Nebula: embers fired by the waveform" };
        b.setTooltip (modeTips[i]);
        b.setDescription (modeTips[i]);
        addChildComponent (b);
    }

    // The warp controls get no attachment here; updateControls attaches them to whichever
    // oscillator's tab is showing.
    fillCombo (warpModeBox, paramtable::lists::warpModes());
    addChildComponent (warpModeBox);
    warpKnob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    warpKnob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 64, 14);
    warpKnob.setColour (juce::Slider::thumbColourId, theme::amber);
    addChildComponent (warpKnob);

    // Shared by the six amount sliders and the LFO 2 rate slider.
    const auto styleLinear = [] (juce::Slider& s, int boxWidth, juce::Colour thumb)
    {
        s.setSliderStyle (juce::Slider::LinearHorizontal);
        s.setTextBoxStyle (juce::Slider::TextBoxRight, false, boxWidth, 16);
        s.setColour (juce::Slider::thumbColourId, thumb);
        s.setColour (juce::Slider::trackColourId, theme::accent2.withAlpha (0.5f));
        s.setColour (juce::Slider::backgroundColourId, theme::panelUp);
    };

    for (size_t i = 0; i < 6; ++i)
    {
        fillCombo (sourceBoxes[i], paramtable::lists::matrixSources());
        fillCombo (targetBoxes[i], paramtable::lists::matrixDestinations());
        styleLinear (amountSliders[i], 58, theme::accent1);
        addChildComponent (sourceBoxes[i]);
        addChildComponent (targetBoxes[i]);
        addChildComponent (amountSliders[i]);

        // Slot i uses the parameter ids "mm<i>_src", "mm<i>_dst" and "mm<i>_amt", with i running
        // from 0 to 5.
        const juce::String slot = "mm" + juce::String ((int) i) + "_";
        comboAttachments.push_back (std::make_unique<APVTS::ComboBoxAttachment> (apvts, slot + "src", sourceBoxes[i]));
        comboAttachments.push_back (std::make_unique<APVTS::ComboBoxAttachment> (apvts, slot + "dst", targetBoxes[i]));
        sliderAttachments.push_back (std::make_unique<APVTS::SliderAttachment> (apvts, slot + "amt", amountSliders[i]));
        KnobMenu::bind (sourceBoxes[i], slot + "src");
        KnobMenu::bind (targetBoxes[i], slot + "dst");
        KnobMenu::bind (amountSliders[i], slot + "amt");
    }

    styleLinear (lfo2RateSlider, 68, theme::accent2);
    fillCombo (lfo2ShapeBox, paramtable::lists::lfoShapes());
    fillCombo (lfo2DivBox, paramtable::lists::lfoDivisions());
    lfo2SyncButton.setClickingTogglesState (true);
    for (juce::Component* c : { (juce::Component*) &lfo2RateSlider, (juce::Component*) &lfo2ShapeBox,
                                (juce::Component*) &lfo2SyncButton, (juce::Component*) &lfo2DivBox })
        addChildComponent (c);
    sliderAttachments.push_back (std::make_unique<APVTS::SliderAttachment> (apvts, "lfo2_rate", lfo2RateSlider));
    comboAttachments.push_back (std::make_unique<APVTS::ComboBoxAttachment> (apvts, "lfo2_shape", lfo2ShapeBox));
    comboAttachments.push_back (std::make_unique<APVTS::ComboBoxAttachment> (apvts, "lfo2_div", lfo2DivBox));
    buttonAttachment = std::make_unique<APVTS::ButtonAttachment> (apvts, "lfo2_sync", lfo2SyncButton);
    KnobMenu::bind (lfo2RateSlider, "lfo2_rate");
    KnobMenu::bind (lfo2ShapeBox, "lfo2_shape");
    KnobMenu::bind (lfo2DivBox, "lfo2_div");
    KnobMenu::bind (lfo2SyncButton, "lfo2_sync");

    // Help for the pointer on every control of every page.
    ampLane->setTooltip ("Amp envelope: drag the nodes to shape how each note fades in, falls to its "
                         "sustain level and rings out - double-click a node to reset it");
    modLane->setTooltip ("Mod envelope: drag the nodes to shape the sweep it sends to Env-Pos, Env-Cut and "
                         "the matrix - double-click a node to reset it");
    lfo1Lane->setTooltip ("LFO 1: drag sideways to change its speed (its note length while SYNC is on) - "
                          "double-click returns the rate to its default");
    lfo2Lane->setTooltip ("LFO 2: drag sideways to change its speed (its note length while SYNC is on) - "
                          "it moves the sound through the matrix");
    const juce::String warpModeTip ("Warp mode: how the oscillator reads its wave - Sync packs up to 16 cycles "
                                    "into one, Bend leans the wave towards its end, Mirror folds it back on "
                                    "itself, Formant squeezes it and rests");
    warpModeBox.setTooltip (warpModeTip);
    warpModeBox.setDescription (warpModeTip);
    const auto warpTip = KnobMenu::withPlayingHint ("Warp amount: how far the warp bends the wave - the trace "
                                                    "above shows the wave as it plays");
    warpKnob.setTooltip (warpTip);
    warpKnob.setDescription (warpTip);
    for (size_t i = 0; i < 6; ++i)
    {
        const juce::String slot = "Slot " + juce::String ((int) i + 1) + ": ";
        sourceBoxes[i].setTooltip (slot + "what moves the sound - an envelope, an LFO, how hard you play, the mod "
                                          "wheel, the note or a fresh random value per note");
        targetBoxes[i].setTooltip (slot + "what it moves - the oscillators' position, pitch, level or warp, the "
                                          "filter, the pan or LFO 1's speed");
        amountSliders[i].setTooltip (KnobMenu::withPlayingHint (slot + "how far, and which way: left of the "
                                                                       "centre moves the target down"));
    }
    lfo2RateSlider.setTooltip (KnobMenu::withPlayingHint ("LFO 2 speed in cycles per second (while SYNC is off)"));
    lfo2ShapeBox.setTooltip ("LFO 2 wave: sine, triangle, saw, square or random steps");
    lfo2SyncButton.setTooltip ("Lock LFO 2 to the song's tempo and grid");
    lfo2DivBox.setTooltip ("LFO 2 cycle as a note length while SYNC is on");

    // The tick repaints the whole view 30 times a second, but the controls change only when used
    // or when their parameter moves (they repaint themselves then): in between they are copied
    // from their own images instead of being drawn again. The lanes animate and draw every time.
    for (auto* child : getChildren())
        if (child != ampLane.get() && child != modLane.get() && child != lfo1Lane.get() && child != lfo2Lane.get())
            child->setBufferedToImage (true);

    // Room for the longest trace (161 points of three floats each), reserved once.
    framePath.preallocateSpace (3 * 161);
    // 161 points is what crossfadedTrace draws (i from 0 to 160); a frame path uses 129, so both
    // fit without growing.
    tracePath.preallocateSpace (3 * 161);

    // Being opaque obliges paint to cover every pixel: the background, the lane backdrops or the
    // frame stack always fill the view.
    setOpaque (true);
    // Run last, so the visibility matches the stored tab and the warp controls are attached when
    // it is an oscillator tab.
    updateControls();
}

WavetableView::~WavetableView() = default;

int WavetableView::storedTab (const juce::ValueTree& state)
{
    const auto& v = state.getProperty ("displayTab");
    // Values that cannot convert to a number fall back to the scope tab.
    if (v.isVoid() || v.isUndefined() || v.isObject() || v.isArray() || v.isBinaryData())
        return 2;
    if (v.isString())
    {
        const auto text = v.toString().trim();
        // Strings with any other characters are refused, so "scope" gives 2 while " 3 " still
        // reads as 3.
        if (text.isEmpty() || ! text.containsOnly ("0123456789+-.eE"))
            return 2;
    }
    const double d = (double) v;
    // For example, "7" gives 4, "-1" gives 0, and "1e400" overflows to infinity and gives 2.
    return std::isfinite (d) ? (int) juce::jlimit (0.0, 4.0, d) : 2;
}

void WavetableView::showTab (int index)
{
    index = juce::jlimit (0, 4, index);
    if (index == tab)
        return;
    tab = index;
    // Stored on the state tree, so the page survives with the plug-in's saved state.
    processor.apvts.state.setProperty ("displayTab", tab, nullptr);
    // Oscillator pages need their layers at the current size before the repaint, so that paint
    // does not have to allocate them.
    if (tab < 2)
        prepareLayers (paintScale);
    updateControls();
    repaint();
}

void WavetableView::setScopeMode (int mode)
{
    scopeMode = juce::jlimit (0, 3, mode);
    processor.apvts.state.setProperty ("scopeMode", scopeMode, nullptr);
    repaint();
}

void WavetableView::updateControls()
{
    if (tab == 0 || tab == 1)
    {
        using APVTS = juce::AudioProcessorValueTreeState;
        // The old attachments go first, so the controls never feed two oscillators at once.
        warpModeAttachment.reset();
        warpAttachment.reset();
        // Tab 1 attaches the controls to "o2_warpm" and "o2_warp"; every call while on an
        // oscillator tab rebuilds both attachments.
        const juce::String osc = tab == 0 ? "o1_" : "o2_";
        warpModeAttachment = std::make_unique<APVTS::ComboBoxAttachment> (processor.apvts, osc + "warpm", warpModeBox);
        warpAttachment = std::make_unique<APVTS::SliderAttachment> (processor.apvts, osc + "warp", warpKnob);
        KnobMenu::bind (warpModeBox, osc + "warpm");
        KnobMenu::bind (warpKnob, osc + "warp");
    }

    warpModeBox.setVisible (tab < 2);
    warpKnob.setVisible (tab < 2);
    for (auto& b : modeButtons)
        b.setVisible (tab == 2);
    for (juce::Component* lane : { (juce::Component*) ampLane.get(), (juce::Component*) modLane.get(),
                                   (juce::Component*) lfo1Lane.get(), (juce::Component*) lfo2Lane.get() })
        lane->setVisible (tab == 3);
    for (size_t i = 0; i < 6; ++i)
    {
        sourceBoxes[i].setVisible (tab == 4);
        targetBoxes[i].setVisible (tab == 4);
        amountSliders[i].setVisible (tab == 4);
    }
    for (juce::Component* c : { (juce::Component*) &lfo2RateSlider, (juce::Component*) &lfo2ShapeBox,
                                (juce::Component*) &lfo2SyncButton, (juce::Component*) &lfo2DivBox })
        c->setVisible (tab == 4);
    if (expressionRows != nullptr)
        expressionRows->setVisible (tab == 4);
}

void WavetableView::prepareLayer (Layer& layer, juce::Image::PixelFormat format, float scale)
{
    // The size is the window times the scale, rounded, and never below 1 pixel: 400 × 200 at 1.5
    // gives 600 × 300.
    const int w = juce::jmax (1, juce::roundToInt ((float) getWidth() * scale));
    const int h = juce::jmax (1, juce::roundToInt ((float) getHeight() * scale));
    // Reallocation happens only when the size or scale changes; the new image is marked invalid,
    // so updateFrameStack redraws it. layerAllocations counts these allocations.
    if (layer.image.getWidth() != w || layer.image.getHeight() != h || layer.scale != scale)
    {
        // The old image goes first, so the two never take memory at once.
        layer.image = {};
        layer.image = juce::Image (format, w, h, true, juce::SoftwareImageType());
        layer.valid = false;
        ++layerAllocations;
    }
    layer.scale = scale;
}

float WavetableView::layerScaleFor (float scale) const noexcept
{
    // A huge window on a high-density display would need tens of megabytes for the three
    // layers; above the cap they are kept at a coarser scale and drawn scaled up (the frames
    // behind the live trace are faint hairlines).
    if (! std::isfinite (scale) || scale <= 0.0f)
        scale = 1.0f;
    const double pixels = (double) juce::jmax (1, getWidth()) * (double) juce::jmax (1, getHeight());
    // The cap keeps width × height × scale² at or below maxLayerPixels: if maxLayerPixels were
    // four times the window's pixel count, the cap would be 2, and a display scale of 3 would be
    // drawn at 2.
    const double cap = std::sqrt ((double) maxLayerPixels / pixels);
    return (float) juce::jmin ((double) scale, cap);
}

bool WavetableView::layersReadyFor (float scale) const
{
    const float layerScale = layerScaleFor (scale);
    // All three layers must match what prepareLayers would make for this scale; otherwise
    // paintOscillator draws the stack directly.
    for (const auto* layer : { &stackBehind, &stackInFront, &stackFull })
        if (layer->scale != layerScale || layer->image.getWidth() != juce::jmax (1, juce::roundToInt ((float) getWidth() * layerScale))
            || layer->image.getHeight() != juce::jmax (1, juce::roundToInt ((float) getHeight() * layerScale)))
            return false;
    return true;
}

void WavetableView::prepareLayers (float scale)
{
    const float layerScale = layerScaleFor (scale);
    // Opaque layers copy without blending; the frames in front need their own transparency.
    prepareLayer (stackBehind, juce::Image::RGB, layerScale);
    prepareLayer (stackInFront, juce::Image::ARGB, layerScale);
    prepareLayer (stackFull, juce::Image::RGB, layerScale);
}

void WavetableView::handleAsyncUpdate()
{
    // Queued by a paint that found the layers the wrong size; the repaint is skipped if the page
    // has since left the oscillator tabs.
    prepareLayers (paintScale);
    if (tab < 2)
        repaint();
}

size_t WavetableView::getLayerBytes() const noexcept
{
    size_t bytes = 0;
    for (const auto* layer : { &stackBehind, &stackInFront, &stackFull })
        if (layer->image.isValid())
        {
            const juce::Image::BitmapData data (layer->image, juce::Image::BitmapData::readOnly);
            // lineStride counts any row padding, so this is the memory actually held, not width ×
            // height × pixel size.
            bytes += (size_t) data.lineStride * (size_t) data.height;
        }
    return bytes;
}

void WavetableView::drawLayer (juce::Graphics& g, const Layer& layer) const
{
    // A layer made at scale 2 is drawn shrunk by 0.5, back into component coordinates.
    if (layer.scale == 1.0f)
        g.drawImageAt (layer.image, 0, 0);
    else
        g.drawImageTransformed (layer.image, juce::AffineTransform::scale (1.0f / layer.scale));
}

void WavetableView::paintBackground (juce::Graphics& g) const
{
    // The gradient is vertical, so each row has one colour: bands of solid rows fill far faster
    // than the renderer's per-pixel gradient and give the same pixels to within a level.
    const auto gradient = backgroundGradient();
    const int rows = getHeight();
    int bandStart = 0;
    // Each row takes the colour at its centre, (y + 0.5) / rows; paint returns before this when
    // the height is 0.
    auto bandColour = gradient.getColourAtPosition (0.5 / rows);
    for (int y = 1; y <= rows; ++y)
    {
        // At y == rows the colour is only a sentinel that forces the last band out. With rows A,
        // A, B, rows 0 and 1 are filled at y = 2 and row 2 at y = 3.
        const auto colour = y < rows ? gradient.getColourAtPosition ((y + 0.5) / rows) : juce::Colour();
        if (y == rows || colour != bandColour)
        {
            g.setColour (bandColour);
            g.fillRect (0, bandStart, getWidth(), y - bandStart);
            bandStart = y;
            bandColour = colour;
        }
    }
}

juce::ColourGradient WavetableView::backgroundGradient() const
{
    const float W = (float) getWidth(), H = (float) getHeight();
    return juce::ColourGradient (theme::panel.brighter (0.05f), W / 2.0f, 0.0f, theme::bg, W / 2.0f, H, false);
}

void WavetableView::paintLaneBackdrops (juce::Graphics& g)
{
    juce::Component* lanes[] = { ampLane.get(), modLane.get(), lfo1Lane.get(), lfo2Lane.get() };
    juce::Rectangle<int> middles[4];
    {
        juce::Graphics::ScopedSaveState state (g);
        for (int i = 0; i < 4; ++i)
        {
            const auto b = lanes[i]->getBounds();
            // Lanes no taller than two corner radii get an empty middle, so their whole area takes
            // the plain background.
            middles[i] = b.getHeight() > 2 * laneCornerRadius
                             ? b.withTrimmedTop (laneCornerRadius).withTrimmedBottom (laneCornerRadius)
                             : juce::Rectangle<int>();
            g.excludeClipRegion (middles[i]);
        }
        // The exclusions confine this background to the corners, the gaps and the page outside the
        // lanes; the middles are filled below.
        paintBackground (g);
    }

    // The colour the renderer gives a pixel of the page's row when the panel is blended over it,
    // in runs of rows of one colour.
    const auto gradient = backgroundGradient();
    // Each middle row gets the panel colour blended over that row's gradient pixel, which matches
    // what drawing the panel over the background would give.
    const auto panel = laneBackdropColour().getPixelARGB();
    const int rows = getHeight();
    auto rowColour = [&] (int y)
    {
        auto pixel = gradient.getColourAtPosition ((y + 0.5) / rows).getPixelARGB();
        pixel.blend (panel);
        return juce::Colour (pixel);
    };
    for (const auto& m : middles)
    {
        // Middles outside the area being repainted are skipped.
        if (m.isEmpty() || ! g.clipRegionIntersects (m))
            continue;
        int runStart = m.getY();
        auto runColour = rowColour (runStart);
        // The same run-and-sentinel scheme as paintBackground, limited to the middle's columns.
        for (int y = m.getY() + 1; y <= m.getBottom(); ++y)
        {
            const auto colour = y < m.getBottom() ? rowColour (y) : juce::Colour();
            if (y == m.getBottom() || colour != runColour)
            {
                g.setColour (runColour);
                g.fillRect (m.getX(), runStart, m.getWidth(), y - runStart);
                runStart = y;
                runColour = colour;
            }
        }
    }
}

void WavetableView::tick (bool windowResting)
{
    resting = windowResting;
    // The LFO lanes freeze while the window rests.
    lfo1Lane->holdStill = lfo2Lane->holdStill = resting;
    // An active window repaints every tick; a resting one repaints only when the current page has
    // something new to show.
    if (! resting || changesAtRest())
        repaint();
}

bool WavetableView::changesAtRest() const
{
    switch (tab)
    {
        case 0:
        // The oscillator page repaints when its key differs from the last painted one, for example
        // when the position moves or a user table is replaced.
        case 1: return ! (oscillatorKey (tab) == paintedOscillator);
        case 2: return ! scopeAtRest();
        // The lanes hold still; their parameters moving wakes the window. The matrix page's own
        // drawing never changes, and its controls repaint themselves.
        default: return false;
    }
}

void WavetableView::paint (juce::Graphics& g)
{
    if (getWidth() <= 0 || getHeight() <= 0)
        return;
    // Unless referenceDrawing is set, the view paints the lane backdrops itself, and the lanes are
    // told to take theirs from the parent.
    ampLane->backdropFromParent = modLane->backdropFromParent = ! referenceDrawing;
    lfo1Lane->backdropFromParent = lfo2Lane->backdropFromParent = ! referenceDrawing;
    // Tabs 0 and 1 paint no background here: paintOscillator draws it, either in the cached stack
    // or directly.
    if (tab == 3 && ! referenceDrawing)
        paintLaneBackdrops (g);
    else if (tab > 1)
        paintBackground (g);

    // The buttons never toggle themselves, so their states are set here from tab and scopeMode on
    // each paint.
    for (int i = 0; i < 5; ++i)
        tabButtons[(size_t) i].setToggleState (tab == i, juce::dontSendNotification);
    for (int i = 0; i < 4; ++i)
        modeButtons[(size_t) i].setToggleState (scopeMode == i, juce::dontSendNotification);

    switch (tab)
    {
        case 2:
            // Called before any of the four drawings, whichever mode is chosen.
            captureRing();
            if (scopeMode == 3)
                paintNebula (g);
            else if (scopeMode == 2)
                paintWaves (g);
            else if (scopeMode == 1)
                paintCymatic (g);
            else
                paintScope (g);
            break;
        case 3:
            drawTitle (g, "MODULATORS", { 14.0f, 8.0f, 240.0f, 16.0f });
            drawHint (g, "drag the nodes - double-click resets", { 14.0f, 24.0f, 280.0f, 12.0f });
            break;
        case 4:
            paintMatrix (g);
            break;
        default:
            // The device pixel scale (for example 2 on a high-density display) sizes the cached
            // layers to real pixels.
            paintOscillator (g, tab, g.getInternalContext().getPhysicalPixelScaleFactor());
            break;
    }
}

juce::String WavetableView::getTooltip()
{
    switch (tab)
    {
        case 0:
        case 1:
            return "Oscillator " + juce::String (tab + 1) + ": its 16 frames back to front, the one it plays lit and "
                   "drawn through the warp - drop an audio file here to make it the wavetable";
        case 2: return "The sound as it leaves the synth - the buttons below choose how it is drawn";
        case 3: return "The envelopes and LFOs, moving as they play";
        default: return "The modulation matrix: six free routings from a source to a target";
    }
}

juce::String WavetableView::positionReadout (float selected, float live)
{
    // Selected 0.5 with live 0.53 reads "POS 50 %   LIVE 53 %"; with live 0.51 the gap is within
    // 0.02 and only "POS 50 %" shows.
    juce::String s = "POS " + percent (selected) + " %";
    if (std::abs (live - selected) > 0.02f)
        s << "   LIVE " << percent (live) << " %";
    return s;
}

WavetableView::StackGeometry WavetableView::stackGeometry() const
{
    const float W = (float) getWidth(), H = (float) getHeight();
    StackGeometry s;
    // Worked example for a 600 × 300 view: dx = min(8.25, 9) = 8.25, dy = min(7.5, 8) = 7.5, width
    // = 600 − 92 − 132 = 376, amplitude = 0.35 × 104 = 36.4, y0 = 300 − 30 − 36.4 = 233.6.
    s.dx = juce::jmin (0.22f * W / 16.0f, 9.0f);
    s.dy = juce::jmin (0.4f * H / 16.0f, 8.0f);
    s.width = W - 92.0f - 16.0f * s.dx;
    s.amplitude = 0.35f * (H - 76.0f - 16.0f * s.dy);
    s.y0 = H - 30.0f - s.amplitude;
    return s;
}

WavetableView::OscillatorKey WavetableView::oscillatorKey (int osc) const
{
    const auto& sp = processor.params;
    OscillatorKey key;
    key.osc = osc;
    key.table = (int) readParam (sp.oscTable[osc]);
    // The position parameter is a percentage; the key holds it as a fraction, so 50 becomes 0.5.
    key.position = 0.01f * readParam (sp.oscPos[osc]);
    key.live = readParam (&sp.livePos[osc], 0.0f, 1.0f, key.position);
    // The traces show the wave as the oscillator reads it: through its warp mode and amount.
    key.warpMode = wtread::warpModeOf (readParam (sp.oscWarpMode[osc]));
    key.warpAmount = 0.01f * readParam (sp.oscWarp[osc]);
    // The ghost of the wave playing follows a modulated warp amount too.
    const float liveWarp = 0.01f * sp.liveWarp[osc].load (std::memory_order_relaxed);
    // A non-finite live warp falls back to the set amount, and a value of 130 is clamped from 1.3
    // to 1.
    key.playedAmount = std::isfinite (liveWarp) ? juce::jlimit (0.0f, 1.0f, liveWarp) : key.warpAmount;
    // Only the pointer is kept, so the comparison checks which table is used, not its contents.
    key.user = processor.getUserWavetable (osc).get();
    return key;
}

bool WavetableView::OscillatorKey::operator== (const OscillatorKey& other) const noexcept
{
    // Compared bit for bit, so that a position that is not a number still equals itself.
    auto same = [] (float a, float b) { return a == b || (std::isnan (a) && std::isnan (b)); };
    return osc == other.osc && table == other.table && warpMode == other.warpMode && user == other.user
        && same (position, other.position) && same (live, other.live) && same (warpAmount, other.warpAmount)
        && same (playedAmount, other.playedAmount);
}

void WavetableView::paintOscillator (juce::Graphics& g, int osc, float scale)
{
    const float H = (float) getHeight();
    const auto& bank = wt::Bank::get();
    const auto [dx, dy, w, A, y0] = stackGeometry();
    // Held in a member, so userSlots, frameInSlot, paintFrames and the trace all read the same
    // table during this paint.
    shownUser = processor.getUserWavetable (osc);
    auto key = oscillatorKey (osc);
    key.user = shownUser.get();
    // Remembered for changesAtRest, which compares it with the current key.
    paintedOscillator = key;
    const int t = key.table, warpMode = key.warpMode;
    const float p = key.position, live = key.live, warpAmount = key.warpAmount, playedAmount = key.playedAmount;
    // Placing the trace at depth 15 × position matches the frame depths paintFrames uses, so
    // position 1 lies on the back frame.
    auto trace = [&] (float at, float amount)
    {
        if (shownUser != nullptr)
            livePath (tracePath, *shownUser, at, 46.0f + 15.0f * at * dx, y0 - 15.0f * at * dy, w, A, warpMode, amount);
        else
            livePath (tracePath, bank, t, at, 46.0f + 15.0f * at * dx, y0 - 15.0f * at * dy, w, A, warpMode, amount);
    };

    if (layersReadyFor (scale))
    {
        // The layer's own scale is passed, since layerScaleFor may have capped it below the device
        // scale.
        updateFrameStack (osc, t, p, stackFull.scale);
        drawLayer (g, stackFull);
    }
    else
    {
        // A paint at a new pixel scale draws the stack directly, and the layers are resized for
        // the next paint once this one is over: a paint allocates nothing.
        paintBackground (g);
        paintFrames (g, t, p, 0, wt::numFrames - 1);
        // Saved for handleAsyncUpdate, which sizes the layers for this scale after the paint.
        paintScale = scale;
        triggerAsyncUpdate();
    }

    const juce::PathStrokeType::JointStyle curved = juce::PathStrokeType::curved;
    const juce::PathStrokeType::EndCapStyle butt = juce::PathStrokeType::butt;
    // A faint ghost appears when the live position is more than 0.02 from the set one, or when a
    // nonzero warp mode's modulated amount is more than 0.02 from its set amount.
    const bool ghost = std::abs (live - p) > 0.02f || (warpMode != 0 && std::abs (playedAmount - warpAmount) > 0.02f);
    if (ghost)
    {
        trace (live, playedAmount);
        g.setColour (theme::text.withAlpha (0.4f));
        g.strokePath (tracePath, juce::PathStrokeType (1.2f, curved, butt));
    }

    // The selected trace is drawn after the ghost so it lies on top: first a wide, faint stroke,
    // then a thin solid line.
    trace (p, warpAmount);
    g.setColour (theme::accent1.withAlpha (0.22f));
    g.strokePath (tracePath, juce::PathStrokeType (6.0f, curved, butt));
    g.setColour (theme::accent1);
    g.strokePath (tracePath, juce::PathStrokeType (1.8f, curved, butt));

    const auto title = shownUser != nullptr ? processor.getUserWavetableName (osc) : juce::String (wt::tableNames[t]);
    drawTitle (g, title.toUpperCase(), { 14.0f, 8.0f, 200.0f, 16.0f });
    drawHint (g, positionReadout (p, live), { 14.0f, 24.0f, 240.0f, 12.0f });
    drawLabel (g, "WARP", { 14.0f, H - 46.0f, 96.0f, 12.0f }, juce::Justification::centred);
}

namespace
{
// How strongly frame f glows for a selected position p: fully at it, fading to nothing three
// frames away.
float frameGlow (int f, float p)
{
    // For p = 0.5 (frame 7.5), frames 7 and 8 glow at 0.83 and frame 5 at 0.17, while frame 4 is
    // 3.5 away and gets 0.
    return juce::jlimit (0.0f, 1.0f, 1.0f - std::abs ((float) f - 15.0f * p) / 3.0f);
}
} // namespace

int WavetableView::userSlots() const noexcept
{
    // A user table with fewer than sixteen frames gets one slot per frame; a table with more is
    // shown in sixteen slots.
    return shownUser == nullptr ? wt::numFrames : juce::jmin (shownUser->numFrames(), wt::numFrames);
}

int WavetableView::frameInSlot (int slot) const noexcept
{
    const int slots = userSlots();
    if (shownUser == nullptr || slots < 2)
        return shownUser == nullptr ? slot : 0;
    // Slots are spread evenly over the user frames: with 64 frames in 16 slots, slot 5 shows frame
    // round(5 × 63 / 15) = 21.
    return juce::roundToInt ((float) slot * (float) (shownUser->numFrames() - 1) / (float) (slots - 1));
}

void WavetableView::updateFrameStack (int osc, int table, float p, float scale)
{
    // A user table's slots stand at their own depths; frameGlow measures in factory frames.
    const int slots = userSlots();
    // Maps a slot to a factory depth from 0 to 15; four slots stand at depths 0, 5, 10 and 15.
    auto depth = [slots] (int s) { return slots < 2 ? 0 : juce::roundToInt ((float) s * 15.0f / (float) (slots - 1)); };
    // These bracket the slots whose glow is nonzero; with none glowing they stay 16 and -1. For 16
    // slots at p = 0.5, the band is slots 5 to 10.
    int glowFirst = wt::numFrames, glowLast = -1;
    for (int f = 0; f < slots; ++f)
        if (frameGlow (depth (f), p) > 0.0f)
        {
            glowFirst = juce::jmin (glowFirst, f);
            glowLast = f;
        }

    const auto transform = juce::AffineTransform::scale (scale);

    // The behind and in-front layers are redrawn only when the oscillator, table, user table or
    // glow band changes; a position change within the band only recomposes stackFull.
    if (! stackBehind.valid || ! stackInFront.valid || stackKey.osc != osc || stackKey.table != table
        || stackKey.user != shownUser.get() || stackKey.glowFirst != glowFirst || stackKey.glowLast != glowLast)
    {
        {
            juce::Graphics g (stackBehind.image);
            g.addTransform (transform);
            paintBackground (g);
            // Higher slots sit deeper, so "behind" means the slots past the glow band, from
            // glowLast + 1 to the back.
            paintFrames (g, table, p, glowLast + 1, wt::numFrames - 1);
        }
        // This layer has alpha and nothing under its frames, so it is cleared to transparent
        // first.
        stackInFront.image.clear (stackInFront.image.getBounds());
        {
            juce::Graphics g (stackInFront.image);
            g.addTransform (transform);
            // When glowFirst is 0, last is -1 and paintFrames draws nothing.
            paintFrames (g, table, p, 0, glowFirst - 1);
        }
        stackBehind.valid = stackInFront.valid = true;
        stackFull.valid = false;
    }

    if (! stackFull.valid || stackKey.position != p)
    {
        juce::Graphics g (stackFull.image);
        // The layer images are already in layer pixels and are copied untransformed; only the
        // vector frames need the scale, hence the save and restore around them.
        g.drawImageAt (stackBehind.image, 0, 0);
        g.saveState();
        g.addTransform (transform);
        paintFrames (g, table, p, glowFirst, glowLast);
        g.restoreState();
        g.drawImageAt (stackInFront.image, 0, 0);
        stackFull.valid = true;
    }

    // Records what the layers now show, so the next call can compare against it.
    stackKey = { osc, table, glowFirst, glowLast, shownUser.get(), p };
}

void WavetableView::paintFrames (juce::Graphics& g, int t, float p, int first, int last)
{
    const auto& bank = wt::Bank::get();
    const auto [dx, dy, w, A, y0] = stackGeometry();

    // Back to front, so nearer frames cover further ones.
    const juce::PathStrokeType hairline (1.0f);
    const int slots = userSlots();
    // The range is clamped to the existing slots and drawn from the deepest slot forward.
    for (int f = juce::jmin (last, slots - 1); f >= juce::jmax (first, 0); --f)
    {
        const float* s = shownUser != nullptr ? shownUser->level (frameInSlot (f), 0) : bank.level (t, f, 0);
        // The same slot-to-depth mapping as updateFrameStack, so glow and placement agree.
        const int d = slots < 2 ? 0 : juce::roundToInt ((float) f * 15.0f / (float) (slots - 1));
        const float xf = 46.0f + (float) d * dx, yf = y0 - (float) d * dy;
        framePath.clear();
        framePath.startNewSubPath (xf, yf - s[0] * A);
        // 129 points, reading every 16th sample from index 0 to 2048.
        for (int k = 1; k <= 128; ++k)
            framePath.lineTo (xf + (float) k * w / 128.0f, yf - s[16 * k] * A);
        // Alpha runs from 0.1 for slots with no glow to 0.26 for slots at full glow.
        g.setColour (theme::accent3.withAlpha (0.1f + 0.16f * frameGlow (d, p)));
        g.strokePath (framePath, hairline);
    }
}

// A convenience form that builds a fresh Path for each call, unlike the overloads that fill a
// reused one.
juce::Path WavetableView::livePath (const wt::Bank& bank, int table, float position, float x, float y,
                                    float width, float amplitude, int warpMode, float warpAmount)
{
    juce::Path path;
    livePath (path, bank, table, position, x, y, width, amplitude, warpMode, warpAmount);
    return path;
}

namespace
{
// 161 points of the wave the oscillator plays from two frames' samples (crossfade b), read through
// its warp as the oscillator reads it, from (x, y - v * amplitude) across width.
void crossfadedTrace (juce::Path& out, const float* s0, const float* s1, float b, int warpMode, float warpAmount,
                      float x, float y, float width, float amplitude)
{
    out.clear();
    // A non-finite warp amount is read as no warp.
    const float amount = std::isfinite (warpAmount) ? warpAmount : 0.0f;
    const wtread::Job job { s0, s1, b, amount, 0.0, 1.0f, 1.0f };
    for (int i = 0; i <= 160; ++i)
    {
        // The phase runs from 0 to 1 but stops at 0.99995, so even the last point stays below 1.
        const float v = wtread::readSample (warpMode, job, juce::jmin ((double) i / 160.0, 0.99995));
        const float px = x + (float) i * width / 160.0f, py = y - v * amplitude;
        if (i == 0)
            out.startNewSubPath (px, py);
        else
            out.lineTo (px, py);
    }
}
} // namespace

void WavetableView::livePath (juce::Path& out, const wt::Bank& bank, int table, float position, float x,
                              float y, float width, float amplitude, int warpMode, float warpAmount)
{
    // Capped below 1 so the last frame still has a neighbour to blend with; a position that is
    // not a number draws frame 0 rather than indexing with garbage.
    const float pos = std::isfinite (position) ? juce::jlimit (0.0f, 0.9999f, position) : 0.0f;
    table = juce::jlimit (0, wt::numTables - 1, table);
    // Position 0.5 gives q = 7.5, frames 7 and 8, and blend 0.5; position 0.9999 gives frames 14
    // and 15 with blend 0.9985.
    const float q = pos * 15.0f;
    const int f0 = (int) q;
    const int f1 = juce::jmin (f0, 14) + 1;
    const float b = q - (float) f0;
    const float* s0 = bank.level (table, f0, 0);
    const float* s1 = bank.level (table, f1, 0);

    crossfadedTrace (out, s0, s1, b, warpMode, warpAmount, x, y, width, amplitude);
}

void WavetableView::livePath (juce::Path& out, const wt::UserTable& table, float position, float x, float y,
                              float width, float amplitude, int warpMode, float warpAmount)
{
    int f0, f1;
    float b;
    // The user table chooses its own two frames and blend for the position; a non-finite position
    // reads as 0.
    table.framesAt (std::isfinite (position) ? position : 0.0f, f0, f1, b);
    const float* s0 = table.level (f0, 0);
    const float* s1 = table.level (f1, 0);

    crossfadedTrace (out, s0, s1, b, warpMode, warpAmount, x, y, width, amplitude);
}

void WavetableView::paintMatrix (juce::Graphics& g)
{
    const float W = (float) getWidth();
    drawTitle (g, "MOD MATRIX", { 14.0f, 8.0f, 240.0f, 16.0f });
    drawHint (g, "6 slots: source -> target -> amount", { 14.0f, 24.0f, 280.0f, 12.0f });
    drawLabel (g, "SOURCE", { 24.0f, 46.0f, 118.0f, 12.0f });
    drawLabel (g, "TARGET", { 148.0f, 46.0f, 118.0f, 12.0f });
    drawLabel (g, "AMOUNT", { 272.0f, 46.0f, 140.0f, 12.0f });

    g.setColour (theme::grid);
    // Separates the slots and expression rows (ending at y 304) from the LFO 2 row at y 322.
    g.drawHorizontalLine (312, 14.0f, W - 14.0f);

    auto f = theme::font (theme::smallestSize, true);
    f.setExtraKerningFactor (0.16f);
    g.setFont (f);
    g.setColour (theme::accent1);
    // The label sits left of the LFO 2 rate slider, which starts at x 74.
    g.drawText ("LFO 2", juce::Rectangle<float> (24.0f, 326.0f, 60.0f, 14.0f), juce::Justification::centredLeft, true);
}

void WavetableView::setExpressionRows (juce::Component* rows)
{
    // Null is accepted: the pointer is stored, and only the showing and layout steps below check
    // it.
    expressionRows = rows;
    if (rows != nullptr)
    {
        addChildComponent (rows);
        rows->sendLookAndFeelChange(); // its sliders' text boxes take the editor's look
    }
    // Sets the rows' visibility for the current tab, and resized below gives them their bounds.
    updateControls();
    resized();
}

void WavetableView::resized()
{
    const int W = getWidth(), H = getHeight();
    // Any size change invalidates all three cached images; they are redrawn on the next oscillator
    // paint.
    stackBehind.valid = stackInFront.valid = stackFull.valid = false;
    if (tab < 2)
        prepareLayers (paintScale);

    for (int i = 0; i < 5; ++i)
        tabButtons[(size_t) i].setBounds (W - 322 + 64 * i, 8, 58, 20);

    // Below 62 px there is no room for the lanes; they shrink to nothing rather than invert.
    const int laneHeight = juce::jmax (0, (H - 62) / 4);
    int laneY = 36;
    for (juce::Component* lane : { (juce::Component*) ampLane.get(), (juce::Component*) modLane.get(),
                                   (juce::Component*) lfo1Lane.get(), (juce::Component*) lfo2Lane.get() })
    {
        lane->setBounds (10, laneY, W - 20, laneHeight);
        laneY += laneHeight + 6;
    }

    for (int i = 0; i < 4; ++i)
        modeButtons[(size_t) i].setBounds ((W - 282) / 2 + 72 * i, H - 28, 66, 20);

    warpModeBox.setBounds (14, H - 30, 96, 20);
    warpKnob.setBounds (116, H - 96, 72, 88);

    // Six slots 30 px apart, then the two expression rows, above LFO 2.
    for (size_t i = 0; i < 6; ++i)
    {
        // The slots run from y 62 to y 212, so the last one ends at 234, just above the expression
        // rows at 240.
        const int y = 62 + 30 * (int) i;
        sourceBoxes[i].setBounds (24, y, 118, 22);
        targetBoxes[i].setBounds (148, y, 118, 22);
        // The amount slider stretches to 24 px short of the right edge.
        amountSliders[i].setBounds (272, y, W - 296, 24);
    }

    if (expressionRows != nullptr)
        expressionRows->setBounds (0, 240, W, 64);
    lfo2RateSlider.setBounds (74, 322, 172, 22);
    lfo2ShapeBox.setBounds (252, 322, 78, 22);
    lfo2SyncButton.setBounds (336, 322, 44, 22);
    lfo2DivBox.setBounds (384, 322, 58, 22);
}
