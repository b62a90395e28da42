#pragma once

// Scala scales and keyboard mappings for the tuning tests, written into a folder of their own.

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace tuningfiles
{
// n equal steps to the octave, in cents.
inline juce::String equalScale (int n)
{
    juce::String s = "! " + juce::String (n) + "edo.scl\n!\n" + juce::String (n) + "-tone equal temperament\n "
                     + juce::String (n) + "\n!\n";
    for (int k = 1; k < n; ++k)
        s << juce::String (1200.0 * k / n, 6) << "\n";
    return s + "2/1\n";
}

// Five-limit just intonation, degree 7 a pure fifth.
inline juce::String justScale()
{
    return "! just.scl\nFive-limit just intonation\n12\n16/15\n9/8\n6/5\n5/4\n4/3\n45/32\n3/2 the fifth\n8/5\n5/3\n9/5\n"
           "15/8\n2\n";
}

// Degree 0 on `middle`, `reference` at `hz`, twelve keys to the map with `x` on the keys listed.
inline juce::String mapping12 (int middle, int reference, double hz, std::initializer_list<int> unmapped = {})
{
    juce::String s = "! map.kbm\n12\n0\n127\n" + juce::String (middle) + "\n" + juce::String (reference) + "\n"
                     + juce::String (hz, 4) + "\n12\n! mapping\n";
    for (int k = 0; k < 12; ++k)
        s << (std::find (unmapped.begin(), unmapped.end(), k) != unmapped.end() ? juce::String ("x") : juce::String (k)) << "\n";
    return s;
}

struct Folder
{
    Folder() { dir.createDirectory(); }
    ~Folder() { dir.deleteRecursively(); }

    juce::File write (const juce::String& name, const juce::String& text) const
    {
        const auto f = dir.getChildFile (name);
        f.replaceWithText (text, false, false, "\n");
        return f;
    }
    juce::File writeBytes (const juce::String& name, const void* data, size_t size) const
    {
        const auto f = dir.getChildFile (name);
        f.replaceWithData (data, size);
        return f;
    }

    juce::File dir = juce::File::getSpecialLocation (juce::File::tempDirectory)
                         .getNonexistentChildFile ("tavrel-tuning", "", false);
};
} // namespace tuningfiles
