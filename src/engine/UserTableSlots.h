#pragma once

#include <juce_events/juce_events.h>

#include "../dsp/UserWavetable.h"
#include "../dsp/SynthParams.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

// The user wavetables an instance's two oscillators play, handed from the message thread to the
// audio thread without a lock or an allocation there, and freed back on the message thread.
//
// The message thread offers a table through a one-place mailbox per oscillator (a newer offer
// replaces one the audio thread never took). At the start of a block the audio thread takes the
// offer and publishes it to its voices; the table it replaces stays alive until every voice has
// finished fading out of it, then goes back through a second mailbox to the message thread, which
// drops its reference (on its next install, or from a timer).
class UserTableSlots : private juce::Timer
{
public:
    explicit UserTableSlots (SynthParams& params);
    ~UserTableSlots() override;

    // Message thread: what oscillator `osc` is to play from the next block on (null: its factory
    // table). The table is kept alive for as long as the audio thread may read it.
    void install (int osc, std::shared_ptr<const wt::UserTable> table);
    const std::shared_ptr<const wt::UserTable>& get (int osc) const noexcept { return slots[osc & 1].current; }

    // Message thread: drops the tables the audio thread has let go of.
    void collect();
    // Tables still referenced for the audio thread, the current ones included (for tests).
    int heldCount() const noexcept { return (int) held.size(); }

    // Audio thread: the start and the end of every block.
    void beginBlock() noexcept;
    void endBlock (int numSamples) noexcept;

private:
    void timerCallback() override;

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
        // Message thread.
        std::shared_ptr<const wt::UserTable> current;
    };

    SynthParams& params;
    Slot slots[2];
    std::vector<std::shared_ptr<const wt::UserTable>> held; // one entry per table handed over

    JUCE_DECLARE_NON_COPYABLE (UserTableSlots)
};
