/*
 * Turns the text of a Scala keyboard mapping into a KeyboardMapping and answers which map entry
 * and repeat a MIDI key plays. parse fills a local mapping line by line, reporting the first bad
 * line. It then asks degreeOf whether the reference key is mapped and copies the result to `out`
 * only when everything passed.
 */
#include "KeyboardMapping.h"

#include "ScalaText.h"

#include <cmath>

using namespace scalatext;

bool KeyboardMapping::degreeOf (int note, long long& repeat, long long& entry) const noexcept
{
    if (note < firstNote || note > lastNote)
        return false;
    const long long offset = (long long) note - middleNote;
    if (mapSize <= 0)
    {
        repeat = 0;
        entry = offset;
        return true;
    }
    // C++ division truncates toward zero, so keys below the middle note need a correction.
    // Example: map size 12, middle 60, note 59: offset -1 gives repeat 0 and index -1, which
    // becomes index 11 of repeat -1.
    repeat = offset / mapSize;
    long long index = offset % mapSize;
    if (index < 0)
    {
        index += mapSize;
        --repeat;
    }
    // A key past the entries given, or one marked "x" (-1), is unmapped.
    if (index >= (long long) keys.size() || keys[(size_t) index] < 0)
        return false;
    entry = keys[(size_t) index];
    return true;
}

juce::Result KeyboardMapping::parse (const juce::String& text, const juce::String& sourceName, KeyboardMapping& out)
{
    Lines lines (text);
    auto failAt = [&] (int line, const juce::String& why)
    { return juce::Result::fail (sourceName + ", line " + juce::String (line) + ": " + why + "."); };

    KeyboardMapping m;
    std::string_view line;
    juce::String why;
    // Reads the next line as a whole number in lo..hi. On failure it leaves the reason in `why`,
    // so the caller reports it with the current line number.
    auto whole = [&] (const char* what, long long lo, long long hi, int& value) -> bool
    {
        if (! lines.next (line, true))
        {
            why = juce::String ("the mapping ends before its ") + what;
            return false;
        }
        long long v = 0;
        if (! readInteger (line, v) || v < lo || v > hi)
        {
            why = quoted (line) + " is not a " + what + " (" + juce::String (lo) + " to " + juce::String (hi) + ")";
            return false;
        }
        value = (int) v;
        return true;
    };

    int referenceLine = 0;
    // The || chain stops at the first failing field, so `why` describes that one.
    if (! whole ("map size", 0, maxMapSize, m.mapSize) || ! whole ("first note", 0, 127, m.firstNote)
        || ! whole ("last note", 0, 127, m.lastNote))
        return failAt (lines.lineNumber(), why);
    if (m.lastNote < m.firstNote)
        return failAt (lines.lineNumber(), "the last note to retune (" + juce::String (m.lastNote)
                                               + ") is below the first (" + juce::String (m.firstNote) + ")");
    if (! whole ("middle note", 0, 127, m.middleNote) || ! whole ("reference note", 0, 127, m.referenceNote))
        return failAt (lines.lineNumber(), why);
    // Remembered so that an unmapped reference key can later be blamed on its own line, not on the
    // last line read.
    referenceLine = lines.lineNumber();

    if (! lines.next (line, true))
        return failAt (lines.lineNumber(), "the mapping ends before its reference frequency");
    double hz = 0.0;
    // !(hz > 0.0) also rejects NaN. Example: 261.6256 Hz is 440 × 2^(−9/12), giving 69 − 9 = 60.
    if (! readDecimal (line, hz) || ! (hz > 0.0) || hz > 1.0e6)
        return failAt (lines.lineNumber(), quoted (line) + " is not a frequency in Hz");
    // 440 Hz is A4 exactly, and any frequency is the same pitch however it is written.
    m.referencePitch = 69.0 + 12.0 * std::log2 (hz / 440.0);

    if (! whole ("octave degree", 0, 100000, m.octaveDegree))
        return failAt (lines.lineNumber(), why);

    // Running out of lines early just leaves the remaining keys unmapped. An "x" counts only on
    // its own or followed by a blank.
    for (int k = 0; k < m.mapSize && lines.next (line, true); ++k)
    {
        const auto entry = trimmed (line);
        long long degree = 0;
        if ((entry[0] == 'x' || entry[0] == 'X') && (entry.size() == 1 || entry[1] == ' ' || entry[1] == '\t'))
            m.keys.push_back (-1);
        else if (readInteger (line, degree) && degree >= 0 && degree <= 100000)
            m.keys.push_back ((int) degree);
        else
            return failAt (lines.lineNumber(), quoted (line) + " is not a scale degree (0 or more) or \"x\"");
    }
    // Any further line is an error; with map size 0 that is any line after the octave degree.
    if (lines.next (line, true))
        return failAt (lines.lineNumber(), quoted (line) + " is one entry more than the map's size of "
                                               + juce::String (m.mapSize));

    long long repeat = 0, entry = 0;
    // Checked only once all entries are read, since the reference key's entry may come late in the
    // map.
    if (! m.degreeOf (m.referenceNote, repeat, entry))
        return failAt (referenceLine, "the reference note " + juce::String (m.referenceNote)
                                          + " is not a mapped key, so it cannot be tuned to the frequency given");

    out = std::move (m);
    return juce::Result::ok();
}
