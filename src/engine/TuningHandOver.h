#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "../dsp/SynthParams.h"
#include "../dsp/TuningTable.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

// The tuning table the voices play, handed from the message thread to the audio thread without a
// lock or an allocation there, and freed back on the message thread.
//
// The message thread offers a table through a one-place mailbox (a newer offer replaces one the
// audio thread never took). At the start of a block the audio thread takes the offer and
// publishes it in SynthParams::tuning, where the voices read it as a note starts (they keep the
// pitch, never the table). So the table it replaces is unused from that moment on: it goes back
// through one of two return slots, which the message thread empties on its next install. Two are
// enough: between two installs the audio thread takes at most two offers (the one made before the
// earlier install's collection and the one it made).
class TuningHandOver
{
public:
    explicit TuningHandOver (SynthParams& params);

    // Message thread: what the voices play from the next block on (null: the standard tuning).
    void install (std::shared_ptr<const TuningTable> table);
    const std::shared_ptr<const TuningTable>& get() const noexcept { return current; }

    // Message thread: drops the tables the audio thread has let go of.
    void collect();
    // Tables still referenced for the audio thread, the current one included (for tests).
    int heldCount() const noexcept { return (int) held.size(); }

    // Audio thread, at the start of every block, before its MIDI reaches the synthesiser.
    void beginBlock() noexcept;
    // Audio thread: turns the note-ons of unmapped keys in the block's MIDI into note-offs, so
    // that such a key neither sounds nor takes a voice from a sounding note. In place: nothing is
    // allocated.
    void silenceUnmappedKeys (juce::MidiBuffer& midi) const noexcept;

private:
    static constexpr std::uintptr_t empty = 1; // never a table's address; 0 is "standard"

    SynthParams& params;
    std::atomic<std::uintptr_t> offered { empty };
    std::atomic<std::uintptr_t> released[2] { { empty }, { empty } };
    // Audio thread.
    const TuningTable* active = nullptr;
    // Message thread.
    std::shared_ptr<const TuningTable> current;
    std::vector<std::shared_ptr<const TuningTable>> held; // one entry per table handed over

    void drop (std::uintptr_t address);

    JUCE_DECLARE_NON_COPYABLE (TuningHandOver)
};
