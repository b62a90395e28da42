#pragma once

#include <juce_events/juce_events.h>

#include "../dsp/UserWavetable.h"
#include "../dsp/SynthParams.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

// The user wavetables an instance's two oscillators play, handed from the message thread to the
// audio thread without a lock or an allocation there, and freed back on the message thread.
//
// The message thread offers a table through a one-place mailbox per oscillator (a newer offer
// replaces one the audio thread never took). At the start of a block the audio thread takes the
// offer and publishes it to its voices; the table it replaces stays alive until every voice has
// finished fading out of it, then goes back through a second mailbox to the message thread, which
// drops its reference (on its next install, or from a timer).
//
// Installing and collecting may happen on any two threads at once (an LV2 host may load a state
// from its worker thread while the message loop collects): they share a lock, which the audio
// thread never takes.
class UserTableSlots : private juce::Timer
{
public:
    explicit UserTableSlots (SynthParams& params);
    ~UserTableSlots() override;

    // Any thread but the audio thread: what oscillator `osc` is to play from the next block on
    // (null: its factory table). The table is kept alive for as long as the audio thread may read it.
    void install (int osc, std::shared_ptr<const wt::UserTable> table);
    std::shared_ptr<const wt::UserTable> get (int osc) const;

    // Any thread but the audio thread: drops the tables the audio thread has let go of.
    void collect();
    // Tables still referenced for the audio thread, the current ones included (for tests).
    int heldCount() const;

    // Audio thread: the start and the end of every block.
    void beginBlock() noexcept;
    void endBlock (int numSamples) noexcept;

private:
    void timerCallback() override;
    void collectLocked();

    static constexpr std::uintptr_t empty = 1; // never a table's address; 0 is "the factory table"

    struct Slot
    {
        std::atomic<std::uintptr_t> offered { empty };
        std::atomic<std::uintptr_t> released { empty };
        // Audio thread.
        const wt::UserTable* active = nullptr;
        const wt::UserTable* leaving = nullptr;
        bool hasLeaving = false;
        int leavingSamples = 0;
        // Under the lock.
        std::shared_ptr<const wt::UserTable> current;
    };

    SynthParams& params;
    Slot slots[2];
    mutable std::mutex lock;
    std::vector<std::shared_ptr<const wt::UserTable>> held; // one entry per table handed over (under the lock)
    bool collecting = false;                                // the timer runs (under the lock)

    JUCE_DECLARE_NON_COPYABLE (UserTableSlots)
};
