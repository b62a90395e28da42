#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <mutex>

#include "../dsp/SynthParams.h"
#include "../dsp/TuningTable.h"
#include "KeyboardMapping.h"
#include "ScalaScale.h"
#include "TuningHandOver.h"

// The instance's microtuning: a Scala scale and keyboard mapping, each either loaded from a file
// or the standard one (12-tone equal temperament, middle C on degree 0 at 261.6256 Hz).
//
// It belongs to the project, not to the sound: presets and A/B snapshots leave it alone, and the
// saved state carries it as a "Tuning" child of the state's root holding the files' own text (so
// a project keeps its tuning when the files are gone):
//     <Tuning scale="...text of the .scl..." scaleName="19edo.scl" mapping="..." mappingName="..."/>
// A state without the child plays the standard tuning.
//
// Loading happens on the message thread; a state may be read or written from a host's own thread
// too (an LV2 host's worker), so what the files hold is kept under a lock that the audio thread
// never takes. Listeners hear of every change.
class ProjectTuning : public juce::ChangeBroadcaster
{
public:
    explicit ProjectTuning (SynthParams& params) : handOver (params) {}

    // Reads a .scl or .kbm file and plays it with the other half as it is. A file refused (not
    // text, over 1 MB, or not a usable scale or mapping) fails with a message naming the file and
    // the line at fault, and the tuning in force stays.
    juce::Result loadScale (const juce::File& file);
    juce::Result loadMapping (const juce::File& file);
    // Either, by the file's extension.
    juce::Result loadFile (const juce::File& file);
    static bool isTuningFile (const juce::String& path);

    // Back to the standard scale and mapping.
    void reset();

    // The loaded files' names (empty: the standard one), and what they hold.
    juce::String scaleName() const { const std::scoped_lock l (lock); return sclName; }
    juce::String mappingName() const { const std::scoped_lock l (lock); return kbmName; }
    ScalaScale scale() const { const std::scoped_lock l (lock); return scl; }
    KeyboardMapping mapping() const { const std::scoped_lock l (lock); return kbm; }
    bool isStandard() const { const std::scoped_lock l (lock); return sclName.isEmpty() && kbmName.isEmpty(); }

    // The state's root: writes the "Tuning" child (none for the standard tuning) / plays what the
    // child holds (a part that cannot be read plays the standard one; no child, the standard tuning).
    static const juce::Identifier stateType;
    void writeTo (juce::ValueTree& root) const;
    void readFrom (const juce::ValueTree& root);

    // Every key's pitch under a scale and a mapping, limited to about 1 Hz .. 270 kHz.
    static TuningTable build (const ScalaScale& scale, const KeyboardMapping& mapping);

    // Audio thread, at the start of every block once the block's MIDI is complete: takes a new
    // table and keeps unmapped keys silent.
    void beginBlock (juce::MidiBuffer& midi) noexcept
    {
        handOver.beginBlock();
        handOver.silenceUnmappedKeys (midi);
    }

    // Tables kept alive for the audio thread (tests).
    int heldTables() const noexcept { return handOver.heldCount(); }
    const TuningTable* currentTable() const { const std::scoped_lock l (lock); return handOver.get().get(); }

private:
    void apply(); // with the lock held

    mutable std::recursive_mutex lock;

    juce::String sclText, sclName, kbmText, kbmName;
    ScalaScale scl = ScalaScale::standard();
    KeyboardMapping kbm = KeyboardMapping::standard();
    TuningHandOver handOver;

    JUCE_DECLARE_NON_COPYABLE (ProjectTuning)
};
