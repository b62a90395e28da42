#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// A scale as a Scala .scl file defines it: a description, then its pitches above degree 0 (which
// is 1/1, never written), each in cents or as a frequency ratio; the last one is the period at
// which the scale repeats, usually the octave.
struct ScalaScale
{
    juce::String description;
    std::vector<double> cents; // degrees 1..N; never empty in a scale that was read

    // The pitch of any degree in cents above degree 0, the scale repeating at its period (degree N
    // plays the period, degree -1 the last pitch below degree 0).
    double centsOf (long long degree) const noexcept;
    int size() const noexcept { return (int) cents.size(); }

    // Twelve equal semitones, as a standard 12-tone equal .scl file holds them.
    static ScalaScale standard();

    // Reads a .scl file's text: "!" comment lines anywhere; the first other line is the
    // description (it may be blank), the next the number of pitches, then one pitch a line: cents
    // when it has a "." ("701.955", "-5.", "100.0"), otherwise a ratio ("3/2", "81/80", or a
    // whole number such as "2" for 2/1); a blank and anything after it on the line is ignored.
    // Fails, leaving `out` alone, with a message naming `sourceName` and the line at fault: no
    // pitches, a pitch that is not a number, a zero or negative ratio, or a count that disagrees
    // with the pitches that follow it.
    static juce::Result parse (const juce::String& text, const juce::String& sourceName, ScalaScale& out);
};
