#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

class TavrelSynthProcessor;

// A parameter a lane reads and writes, looked up once by its ID.
struct LaneField
{
    std::atomic<float>* raw = nullptr;
    juce::RangedAudioParameter* param = nullptr;

    // The raw value, NaN read as the default and limited to the parameter's range.
    float get() const noexcept;
    // Writes a raw value (clipped to the range by the parameter) and tells the host.
    void set (float rawValue) const;
    void reset() const;
    void beginGesture() const;
    void endGesture() const;
};

// The lanes' panel: this colour laid over the page, with corners of this radius.
juce::Colour laneBackdropColour();
constexpr int laneCornerRadius = 6;

// An attack-decay-sustain-release envelope drawn as a curve whose three nodes and sustain segment
// can be dragged. Times sit on a logarithmic axis so that short and long settings both stay reachable.
class EnvLane : public juce::Component, public juce::SettableTooltipClient
{
public:
    // Set when the page under the lane has already laid the panel's colour over the rows between
    // its rounded corners (the display does, in one opaque fill): the lane then blends only its corners.
    bool backdropFromParent = false;

    // Node numbers returned by hitNode.
    enum Node { none = -1, attackNode = 0, decayNode = 1, releaseNode = 2, sustainSegment = 3 };

    struct Geometry
    {
        float startX, attackX, decayX, sustainEndX, releaseEndX;
        float topY, bottomY, sustainY;
        float attackWidth, decayWidth, releaseWidth;
    };

    EnvLane (TavrelSynthProcessor&, const juce::String& prefix, const juce::String& title, juce::Colour colour,
             const std::atomic<float>* liveValue);
    ~EnvLane() override;

    // The raw value of prefix_field ("atk", "dec", "sus", "rel").
    float value (const juce::String& field) const;
    juce::RangedAudioParameter* param (const juce::String& field) const;

    Geometry geo() const;
    int hitNode (juce::Point<float>) const;
    // "5ms / 250ms / 80% / 1.50s": attack, decay, sustain and release.
    juce::String readout() const;

    int getDragNode() const noexcept { return dragNode; }
    int getHoverNode() const noexcept { return hoverNode; }

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

private:
    // Closes the gestures of a drag that is still open (its mouse-up never came).
    void finishDrag();

    // The parameters a node edits: the decay node moves time and level together.
    template <typename Fn>
    void forNodeFields (int node, Fn&& fn) const;

    TavrelSynthProcessor& processor;
    juce::String prefix, title;
    juce::Colour colour;
    const std::atomic<float>* live = nullptr;
    int dragNode = none;
    int hoverNode = none;

    LaneField atk, dec, sus, rel;
    juce::Path curve, fill;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EnvLane)
};

// Two cycles of an LFO's wave, scrolling at the LFO's speed. A horizontal drag changes the rate
// (90 px per octave) or, when the LFO follows the host tempo, the division (40 px per step).
class LfoLane : public juce::Component, public juce::SettableTooltipClient
{
public:
    bool backdropFromParent = false; // as EnvLane's
    // Set while the editor's window rests: paints draw the wave where it stands.
    bool holdStill = false;

    static const char* const shapes[5];
    static constexpr float sh[8] = { 0.3f, -0.8f, 0.6f, -0.2f, 0.95f, -0.55f, 0.1f, -0.9f };

    LfoLane (TavrelSynthProcessor&, const juce::String& prefix, const juce::String& title, juce::Colour colour,
             const std::atomic<float>* liveValue);
    ~LfoLane() override;

    // The raw value of prefix_field ("rate", "shape", "sync", "div").
    float value (const juce::String& field) const;

    // The wave at phase g in [0, 1) for a shape index (0 sine, 1 triangle, 2 saw, 3 square, else S&H).
    static float shapeValue (float g, int shape) noexcept;

    // Cycles per second the lane scrolls at: the host tempo over the division when synced.
    double cyclesPerSecond() const;
    double getDisplayPhase() const noexcept { return displayPhase; }
    juce::String readout() const;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

private:
    void finishDrag();
    bool synced() const { return sync.get() > 0.5f; }
    int divisionIndex() const { return juce::jlimit (0, 8, (int) div.get()); }

    TavrelSynthProcessor& processor;
    juce::String prefix, title;
    juce::Colour colour;
    const std::atomic<float>* live = nullptr;
    double displayPhase = 0.0;
    float rateAtPress = 1.0f;
    int divisionAtPress = 3;

    LaneField rate, shape, sync, div;
    // The parameter the current drag writes and brackets with a gesture: the division when the
    // LFO was synced at the press, the rate otherwise; null outside a drag.
    const LaneField* dragField = nullptr;
    juce::Path wave;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LfoLane)
};
