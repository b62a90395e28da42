#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// Which scale degree each MIDI key plays and where the scale sits in frequency, as a Scala .kbm
// file defines it.
struct KeyboardMapping
{
    static constexpr int maxMapSize = 128;

    int mapSize = 0;             // 0: linear, each key one degree above the one below
    int firstNote = 0, lastNote = 127; // keys outside play nothing
    int middleNote = 60;         // the key of the map's first entry (degree 0 when linear)
    int referenceNote = 60;      // the key whose frequency is given...
    double referencePitch = 60.0; // ...as a fractional note number (69 + 12 log2 (Hz / 440))
    int octaveDegree = 0;        // the degree one map's length above; 0: the scale's period
    std::vector<int> keys;       // the map: a degree per entry, or -1 for an unmapped key

    // Middle C on degree 0 at its equal-tempered frequency (261.6256 Hz), each key a degree
    // further: a 12-tone equal scale puts A4 at 440 Hz.
    static KeyboardMapping standard() { return {}; }

    // The degree key `note` plays counted in maps: false for an unmapped key. With a map, the key
    // plays entry `entry` of map `repeat` (both may be negative below the middle note).
    bool degreeOf (int note, long long& repeat, long long& entry) const noexcept;

    // Reads a .kbm file's text: "!" comment lines anywhere; then, one a line, the map size (0 to
    // 128), the first and last keys to retune, the middle note, the reference note, its frequency
    // in Hz, the octave degree, and up to `map size` entries, each a degree or "x" (entries left
    // out at the end are unmapped). A number may be followed by a blank and anything else. Fails,
    // leaving `out` alone, with a message naming `sourceName` and the line at fault.
    static juce::Result parse (const juce::String& text, const juce::String& sourceName, KeyboardMapping& out);
};
