#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "../dsp/UserWavetable.h"
#include "../dsp/WavetableBank.h"
#include "KnobSlider.h"
#include "ModLanes.h"
#include "Theme.h"

#include <array>
#include <memory>
#include <vector>

class TavrelSynthProcessor;

// The central display: each oscillator's frame stack, the output scope in four modes, the
// modulator lanes and the modulation matrix, on five tabbed pages. It has no timer of its own:
// the editor's tick repaints it and every animation advances once per paint.
class WavetableView : public juce::Component, public juce::TooltipClient, private juce::AsyncUpdater
{
public:
    static constexpr int scopePoints = 288;
    static constexpr int historyRows = 14;
    static constexpr int numSparks = 48;
    static constexpr int numParticles = 620;
    static constexpr int numEmbers = 360;

    explicit WavetableView (TavrelSynthProcessor&);
    ~WavetableView() override;

    // The page a new window opens on: the state's "displayTab" clamped to 0..4, the scope (2)
    // when it is absent or not a number.
    static int storedTab (const juce::ValueTree& state);
    // Brings tab 0..4 to the front (clamped) and stores it; does nothing when it is already shown.
    void showTab (int index);
    int getTab() const noexcept { return tab; }
    int getScopeMode() const noexcept { return scopeMode; }

    // Rebinds the warp controls to the shown oscillator and sets which children are visible.
    void updateControls();

    // One editor tick. While the window is awake the view is repainted, so that everything on it
    // moves; while the window rests (see RestWatch) only when changesAtRest() says the picture
    // would differ from the one shown.
    void tick (bool windowResting);
    // Set by tick while the window rests: the plate's sand and the LFO lanes hold still and the
    // nebula fires no new embers, so that any paint (an uncovered corner, the decaying scope)
    // draws the resting picture and the view comes to a stop.
    bool resting = false;
    // Whether a paint now would draw anything else than the last one did, with the window at
    // rest: sound reaching the scope, rings or traces not yet flat, sparks, pulses and embers
    // still alive, an oscillator page whose table, position or warp moved.
    bool changesAtRest() const;

    void paint (juce::Graphics&) override;
    void resized() override;
    // What the page shown is, for the mouse pointer.
    juce::String getTooltip() override;

    // The scope: one capture of the output per paint, and the four modes.
    // With `referenceDrawing` set, the page is drawn as it first was: the scope's traces each as
    // one long stroke, the plate's dots filled one by one, the modulator lanes' panels blended over
    // the page by the lanes. Otherwise the traces go in short pieces with cheaper joints, the dots
    // in a few fills of dots that share no pixel, and the page lays the panels' colour in with its
    // own background; tests hold the two drawings together.
    bool referenceDrawing = false;
    void captureRing();
    void paintScope (juce::Graphics&);
    void paintCymatic (juce::Graphics&);
    void paintWaves (juce::Graphics&);
    void paintNebula (juce::Graphics&);

    void paintMatrix (juce::Graphics&);

    // Rows the editor adds to the matrix page under the six slots (the expression routes): made a
    // child, shown with the page and given the page's width.
    void setExpressionRows (juce::Component* rows);

    // The waveform an oscillator plays at a fractional frame position (0..1 over the 16 frames),
    // through warp mode `warpMode` at `warpAmount` (0..1) as the oscillator reads it (the plain
    // frames with warp off): 161 points of one cycle from (x, y - v * amplitude) across `width`.
    static juce::Path livePath (const wt::Bank& bank, int table, float position, float x, float y,
                                float width, float amplitude, int warpMode = 0, float warpAmount = 0.0f);
    // The same into an existing path, so that repaints reuse its storage.
    static void livePath (juce::Path& out, const wt::Bank& bank, int table, float position, float x, float y,
                          float width, float amplitude, int warpMode = 0, float warpAmount = 0.0f);

    // The same for a user table, read at its true position (frame position * (N - 1)).
    static void livePath (juce::Path& out, const wt::UserTable& table, float position, float x, float y,
                          float width, float amplitude, int warpMode = 0, float warpAmount = 0.0f);

    // The oscillator page's read-out: "POS 66 %", with "   LIVE 40 %" when the played position
    // is more than 0.02 away from the selected one.
    static juce::String positionReadout (float selected, float live);

    // The oscillator page's image layers: how many times they have been allocated, and the bytes
    // they hold now. They are sized when an oscillator page is shown or resized, and after a
    // paint at a new pixel scale (from the message loop); never by a paint. Each backing holds at
    // most maxLayerPixels pixels (a larger view draws them from a coarser backing).
    static constexpr int maxLayerPixels = 2'200'000;
    int getLayerAllocations() const noexcept { return layerAllocations; }
    size_t getLayerBytes() const noexcept;

    // --- Scope state (fixed arrays; nothing is allocated for it after construction) ---
    float history[historyRows][scopePoints] {};
    float captureL[scopePoints] {};
    float captureR[scopePoints] {};
    int historyWrite = 0;
    float phase = 0.0f;
    bool capturedQuiet = true; // the last capture's level lit no glow
    float ringRotation = 0.0f; // the angle the rings were last drawn at
    juce::int64 lastBeat = -1;
    float beatPulses[3] { 2.0f, 2.0f, 2.0f };
    struct Spark { float angle = 0, radius = 0, speed = 0, mix = 0, life = 0; };
    Spark sparks[numSparks] {};
    juce::Random random;

private:
    // Paths reused by every paint of the scope, so that once they have grown no paint allocates
    // for them: the trace being drawn, its stroked outline, and one plate particle at the origin.
    juce::Path scopeTrace, strokeOutline, particleDot;
    // Unless drawing for reference, the small shapes of the scope (sparks, embers, circles) are
    // built in this reused path and filled within their own bounds (see fillWithinBounds): the
    // same pixels as Graphics::fillEllipse, drawEllipse of a circle and drawLine.
    juce::Path shapePath;
    void fillEllipse (juce::Graphics&, juce::Rectangle<float> area);
    void drawCircle (juce::Graphics&, juce::Rectangle<float> area, float thickness);
    void drawLine (juce::Graphics&, juce::Line<float> line, float thickness);
    void fillGlow (juce::Graphics&, juce::Point<float> centre, float radius, juce::Colour inner, juce::Colour outer,
                   float reach);
    // Strokes scopeTrace as Graphics::strokePath would, through the reused outline path; or, unless
    // drawing for reference, the same points in pieces of a few segments each (tracePoints).
    void strokeScopeTrace (juce::Graphics&, const juce::PathStrokeType&);
    juce::Point<float> tracePoints[scopePoints + 1];
    int tracePointCount = 0;
    juce::Path tracePiece;
    // Rebuilds scopeTrace as the closed radial trace of 288 samples around (cx, cy).
    void buildRadialTrace (const float* samples, float cx, float cy, float radius, float scale, float rotation);
    // The plate's dots in groups none of whose dots touch another, each group filled as one path
    // (a group's union is then the same as its dots blended one by one): a few fills in place of
    // one per particle. `dotGroups` marks, per cell of a grid of dot-sized cells, the groups it has.
    static constexpr int maxDotGroups = 32;
    std::vector<juce::uint32> dotGroups;
    juce::Path groupPaths[maxDotGroups];
    int groupOf[numParticles] {};
    // Advances the plate particles one step towards the nodal lines of the current mode pair.
    void moveCymaticParticles (float energy);
    // Whether the scope page's next paint would look the same as the last one (see changesAtRest).
    bool scopeAtRest() const;
    // Whether every sample the next capture can read is silent.
    bool ringWindowQuiet() const;

    TavrelSynthProcessor& processor;

public:
    std::array<juce::TextButton, 5> tabButtons;
    int tab = 2;
    std::unique_ptr<EnvLane> ampLane, modLane;
    std::unique_ptr<LfoLane> lfo1Lane, lfo2Lane;
    std::array<juce::TextButton, 4> modeButtons;
    int scopeMode = 0;

    // --- Scope state of the plate and nebula modes ---
    struct Particle { float x = 0, y = 0; };
    Particle particles[numParticles] {};
    bool cymaticSeeded = false;
    float modePair[2] { 2.3f, 3.1f };
    struct Ember { float x = 0, y = 0, px = 0, py = 0, vx = 0, vy = 0, life = 0, heat = 0; };
    Ember embers[numEmbers] {};

    juce::ComboBox warpModeBox;
    KnobSlider warpKnob;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> warpModeAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> warpAttachment;
    std::array<juce::ComboBox, 6> sourceBoxes, targetBoxes;
    juce::Component* expressionRows = nullptr;
    std::array<ThumbSlider, 6> amountSliders;
    ThumbSlider lfo2RateSlider;
    juce::ComboBox lfo2ShapeBox, lfo2DivBox;
    juce::TextButton lfo2SyncButton { "SYNC" };
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>> sliderAttachments;
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment>> comboAttachments;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> buttonAttachment;

private:
    // The oscillator page's background and frame stack change only with the size, the shown
    // table and the selected position. The finished stack is kept in an image and copied on every
    // tick it does not change. Only the frames within three of the selected position glow, so
    // while the position moves, the frames behind them (with the background) and in front of them
    // are kept in two more images, and just the glowing frames are drawn between the two. Painting
    // over is associative, so the result is the stack drawn back to front.
    struct Layer
    {
        juce::Image image;
        bool valid = false;
        float scale = 0.0f;
    };
    struct StackKey
    {
        int osc = -1, table = -1, glowFirst = -1, glowLast = -1;
        const wt::UserTable* user = nullptr;
        float position = -1.0f;
    };

    // What an oscillator page draws besides its size: the table, the selected and the played
    // position, the warp mode and amounts, and the user table if any. Kept from the last paint.
    struct OscillatorKey
    {
        int osc = -1, table = -1, warpMode = 0;
        float position = 0.0f, live = 0.0f, warpAmount = 0.0f, playedAmount = 0.0f;
        const wt::UserTable* user = nullptr;
        bool operator== (const OscillatorKey&) const noexcept;
    };
    OscillatorKey oscillatorKey (int osc) const;
    OscillatorKey paintedOscillator;

    // Per-frame offsets, trace width, amplitude and frame 0's baseline of the oscillator pages:
    // frame f stands at (46 + f dx, y0 - f dy).
    struct StackGeometry { float dx, dy, width, amplitude, y0; };
    StackGeometry stackGeometry() const;

    void paintOscillator (juce::Graphics&, int osc, float scale);
    void updateFrameStack (int osc, int table, float position, float scale);
    // Strokes frames `last` down to `first` (back to front) of a table.
    void paintFrames (juce::Graphics&, int table, float position, int first, int last);
    // The stack's frames of a user table: up to 16 evenly spaced ones. Slot s of `count` shows
    // frame `frameInSlot` at depth s * 15 / (count - 1) of the factory stack.
    int userSlots() const noexcept;
    int frameInSlot (int slot) const noexcept;
    std::shared_ptr<const wt::UserTable> shownUser; // the user table on the page being painted, if any
    void paintBackground (juce::Graphics&) const;
    juce::ColourGradient backgroundGradient() const;
    // The modulators page's background: the rows between each lane's rounded corners get the page
    // with the lane's panel colour over it in one opaque fill, in place of the page and then the
    // panel blended over it by the lane; the rest of the page as paintBackground.
    void paintLaneBackdrops (juce::Graphics&);
    // Sizes the layer for the component at a backing scale.
    void prepareLayer (Layer&, juce::Image::PixelFormat, float scale);
    // Sizes all three layers for a paint at this pixel scale (the backing scale is capped).
    void prepareLayers (float paintScale);
    // The backing scale the layers use for a paint at this pixel scale.
    float layerScaleFor (float paintScale) const noexcept;
    bool layersReadyFor (float paintScale) const;
    // A paint at a new pixel scale: the layers are resized after it, outside the paint.
    void handleAsyncUpdate() override;
    void drawLayer (juce::Graphics&, const Layer&) const;
    void setScopeMode (int mode);

    Layer stackBehind, stackInFront, stackFull;
    StackKey stackKey;
    // The pixel scale of the last paint, which the layers are sized for.
    float paintScale = 1.0f;
    int layerAllocations = 0;

    // Reused by every paint of the oscillator page, so its traces grow no storage once built.
    juce::Path framePath, tracePath;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WavetableView)
};
