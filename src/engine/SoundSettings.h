#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <array>

// The sound's settings that are saved data rather than host parameters: how many voices it may
// play, how far the pitch wheel bends, and where pressure and slide take it. They belong to the
// sound like its parameters do: each A/B snapshot (the parameter store's state tree) carries its
// own as properties, and preset files carry them too (see presetsoundsettings). A snapshot
// without them, as every one saved before they existed, has the defaults, which play exactly as
// the synth always played. Only values other than the defaults are written.
struct SoundSettings
{
    // The voice counts offered; the first is the default.
    static constexpr std::array<int, 5> voiceChoices { 8, 12, 16, 24, 32 };
    static constexpr int defaultVoices = 8, maxVoices = 32;
    static constexpr int defaultBendRange = 2, maxBendRange = 48;

    // An expression source routed like a matrix slot: a destination of the matrix's list (0 is
    // "Off") and a signed amount in percent.
    struct Route
    {
        int destination = 0;
        float amount = 0.0f;
        bool operator== (const Route& o) const noexcept { return destination == o.destination && amount == o.amount; }
    };
    enum Source { pressure = 0, slide = 1 };
    static constexpr int numSources = 2;
    static const juce::StringArray& sourceNames(); // "Pressure", "Slide"

    int voices = defaultVoices;
    int bendRange = defaultBendRange;
    Route routes[numSources];

    bool operator== (const SoundSettings& o) const noexcept
    {
        return voices == o.voices && bendRange == o.bendRange && routes[0] == o.routes[0] && routes[1] == o.routes[1];
    }
    bool operator!= (const SoundSettings& o) const noexcept { return ! operator== (o); }

    // The offered count a wish comes to: the largest choice not above it (8 below the smallest;
    // 8 for anything that is not a number).
    static int voicesFor (double wish) noexcept;
    // Each value made usable: voices one of the choices, the bend range a whole 0..48, a route's
    // destination one of the list (else off) and its amount within -100..100 (else 0).
    SoundSettings sanitised() const noexcept;

    // The settings a snapshot holds (defaults for what it lacks or holds damaged).
    static SoundSettings fromState (const juce::ValueTree& snapshot);
    // Writes them onto a snapshot: a property per value other than its default, none otherwise.
    void writeTo (juce::ValueTree& snapshot) const;
    // Whether a property of a snapshot is one of these settings.
    static bool isSettingProperty (const juce::Identifier&);

    // The settings by name, as the renderer's --set takes them: voices, bend_range, press_dst,
    // press_amt, slide_dst, slide_amt. A destination is a name of the matrix's list or its index.
    static bool isSettingName (const juce::String& name);
    // Reads a value for a setting name; fails naming what is wrong.
    static juce::Result parseSetting (const juce::String& name, const juce::String& text, float& value);
    // Changes one setting by name (the value as parseSetting gives it).
    void set (const juce::String& name, float value);
};
