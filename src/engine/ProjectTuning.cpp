/*
 * Turns a Scala scale and a keyboard mapping into a pitch for every key and hands the table to the
 * audio side. It loads .scl and .kbm files and saves or restores their text as a child of the
 * state's root. Each change ends in apply, called with the lock held: it rebuilds the table,
 * installs it (none for the standard tuning) and tells listeners. The file loaders read and parse
 * into locals first, so a refused file leaves the tuning in force.
 */
#include "ProjectTuning.h"

#include "ScalaText.h"

#include <algorithm>
#include <cmath>

namespace
{
// Property names on the "Tuning" child.
const juce::Identifier scaleProp ("scale"), scaleNameProp ("scaleName"), mappingProp ("mapping"),
    mappingNameProp ("mappingName");

// About 1 Hz to 270 kHz: far keys of a coarse scale (a 5-tone equal one reaches MHz at key 127)
// stay numbers every part of the voice can work with.
constexpr double lowestPitch = -36.0, highestPitch = 180.0;
} // namespace

const juce::Identifier ProjectTuning::stateType ("Tuning");

bool ProjectTuning::isTuningFile (const juce::String& path)
{
    return path.endsWithIgnoreCase (".scl") || path.endsWithIgnoreCase (".kbm");
}

TuningTable ProjectTuning::build (const ScalaScale& scale, const KeyboardMapping& mapping)
{
    // With no octave degree in the mapping, the scale's size is the formal octave: degree 12 for a
    // 12-note scale.
    const long long octave = mapping.octaveDegree > 0 ? mapping.octaveDegree : scale.size();
    // Cents of the formal octave, for example 1200 for 12-tone equal.
    const double mapStep = scale.centsOf (octave);
    auto centsOf = [&] (long long repeat, long long entry)
    {
        // Each map's repeat is one formal octave above the last: the pitch of the octave degree.
        return mapping.mapSize > 0 ? (double) repeat * mapStep + scale.centsOf (entry) : scale.centsOf (entry);
    };

    long long repeat = 0, entry = 0;
    // Every key is measured from the reference note's degree; an unmapped reference note measures
    // from 0 cents.
    const double referenceCents = mapping.degreeOf (mapping.referenceNote, repeat, entry) ? centsOf (repeat, entry) : 0.0;

    TuningTable t;
    for (int k = 0; k < TuningTable::numKeys; ++k)
    {
        // Unmapped keys get no pitch and are left as the table holds them.
        t.mapped[k] = mapping.degreeOf (k, repeat, entry);
        if (! t.mapped[k])
            continue;
        // Whole cents divide exactly: a 12-tone equal scale gives every key its own note number.
        const double p = mapping.referencePitch + (centsOf (repeat, entry) - referenceCents) / 100.0;
        // A pitch that is not finite plays note 60; any other is held between -36 and 180.
        t.pitch[k] = std::isfinite (p) ? std::clamp (p, lowestPitch, highestPitch) : 60.0;
    }
    return t;
}

void ProjectTuning::apply()
{
    const auto table = build (scl, kbm);
    // The standard table plays as no table at all: the voices' own arithmetic, to the bit.
    handOver.install (table.isStandard() ? nullptr : std::make_shared<const TuningTable> (table));
    // Listeners hear of the change only after the new table is installed.
    sendChangeMessage();
}

juce::Result ProjectTuning::loadScale (const juce::File& file)
{
    juce::String text;
    if (auto r = scalatext::readFile (file, text); r.failed())
        return r;
    ScalaScale s;
    if (auto r = ScalaScale::parse (text, file.getFileName(), s); r.failed())
        return r;
    // The lock is taken only after reading and parsing, so file work never holds it.
    const std::scoped_lock l (lock);
    scl = std::move (s);
    sclText = text;
    // A non-empty name marks this half as loaded; isStandard and writeTo go by the names.
    sclName = file.getFileName();
    apply();
    return juce::Result::ok();
}

juce::Result ProjectTuning::loadMapping (const juce::File& file)
{
    juce::String text;
    if (auto r = scalatext::readFile (file, text); r.failed())
        return r;
    KeyboardMapping m;
    if (auto r = KeyboardMapping::parse (text, file.getFileName(), m); r.failed())
        return r;
    const std::scoped_lock l (lock);
    kbm = std::move (m);
    kbmText = text;
    kbmName = file.getFileName();
    apply();
    return juce::Result::ok();
}

juce::Result ProjectTuning::loadFile (const juce::File& file)
{
    // Picked by extension alone; anything other than .kbm or .scl is refused.
    if (file.getFileName().endsWithIgnoreCase (".kbm"))
        return loadMapping (file);
    if (file.getFileName().endsWithIgnoreCase (".scl"))
        return loadScale (file);
    return juce::Result::fail (file.getFileName() + " is neither a scale (.scl) nor a keyboard mapping (.kbm).");
}

void ProjectTuning::reset()
{
    const std::scoped_lock l (lock);
    // With both names empty, isStandard holds and writeTo writes no child.
    sclText = sclName = kbmText = kbmName = {};
    scl = ScalaScale::standard();
    kbm = KeyboardMapping::standard();
    apply();
}

void ProjectTuning::writeTo (juce::ValueTree& root) const
{
    const std::scoped_lock l (lock);
    // The standard tuning writes no child, which readFrom reads back as standard.
    if (isStandard())
        return;
    juce::ValueTree node (stateType);
    // Only a half loaded from a file is written; the other stays standard on reading.
    if (sclName.isNotEmpty())
    {
        node.setProperty (scaleProp, sclText, nullptr);
        node.setProperty (scaleNameProp, sclName, nullptr);
    }
    if (kbmName.isNotEmpty())
    {
        node.setProperty (mappingProp, kbmText, nullptr);
        node.setProperty (mappingNameProp, kbmName, nullptr);
    }
    root.appendChild (node, nullptr);
}

void ProjectTuning::readFrom (const juce::ValueTree& root)
{
    const auto node = root.getChildWithName (stateType);
    // A state's strings are checked UTF-8 already; their length is held to what a file may have.
    auto part = [&node] (const juce::Identifier& textProp, const juce::Identifier& nameProp, juce::String& text,
                         juce::String& name, auto& parsed, auto parse)
    {
        // Cleared first, so a part that is refused leaves no name or text behind.
        text = name = {};
        const auto t = node.getProperty (textProp);
        const auto n = node.getProperty (nameProp);
        // Both values must be strings, the name must not be empty, and the text may be no larger
        // than a file may be.
        if (! t.isString() || ! n.isString() || n.toString().isEmpty()
            || (juce::int64) t.toString().getNumBytesAsUTF8() > scalatext::maxFileBytes)
            return;
        if (parse (t.toString(), n.toString(), parsed).wasOk())
        {
            text = t.toString();
            // The stored name keeps at most 200 characters.
            name = n.toString().substring (0, 200);
        }
    };
    const std::scoped_lock l (lock);
    // Both start standard, so a state with no child, or with a half missing, plays the standard
    // tuning.
    scl = ScalaScale::standard();
    kbm = KeyboardMapping::standard();
    part (scaleProp, scaleNameProp, sclText, sclName, scl, &ScalaScale::parse);
    part (mappingProp, mappingNameProp, kbmText, kbmName, kbm, &KeyboardMapping::parse);
    apply();
}
