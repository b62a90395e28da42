#include "UserTableSlots.h"

#include <algorithm>

UserTableSlots::UserTableSlots (SynthParams& p) : params (p) {}

UserTableSlots::~UserTableSlots() { stopTimer(); }

void UserTableSlots::install (int osc, std::shared_ptr<const wt::UserTable> table)
{
    const std::lock_guard<std::mutex> guard (lock);
    collectLocked();
    auto& slot = slots[osc & 1];
    const auto* raw = table.get();
    if (table != nullptr)
        held.push_back (table);
    slot.current = std::move (table);

    const auto before = slot.offered.exchange (reinterpret_cast<std::uintptr_t> (raw), std::memory_order_acq_rel);
    if (before != empty && before != 0) // offered earlier and never taken: the audio thread never saw it
    {
        auto it = std::find_if (held.begin(), held.end(), [before] (const auto& t) { return reinterpret_cast<std::uintptr_t> (t.get()) == before; });
        if (it != held.end())
            held.erase (it);
    }
    // The timer's own running flag is not safe to read from another thread; this one is.
    if (! collecting)
    {
        collecting = true;
        startTimer (250);
    }
}

std::shared_ptr<const wt::UserTable> UserTableSlots::get (int osc) const
{
    const std::lock_guard<std::mutex> guard (lock);
    return slots[osc & 1].current;
}

int UserTableSlots::heldCount() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return (int) held.size();
}

void UserTableSlots::collect()
{
    const std::lock_guard<std::mutex> guard (lock);
    collectLocked();
}

void UserTableSlots::collectLocked()
{
    for (auto& slot : slots)
    {
        const auto back = slot.released.exchange (empty, std::memory_order_acq_rel);
        if (back == empty || back == 0)
            continue;
        auto it = std::find_if (held.begin(), held.end(), [back] (const auto& t) { return reinterpret_cast<std::uintptr_t> (t.get()) == back; });
        if (it != held.end())
            held.erase (it);
    }
}

void UserTableSlots::timerCallback()
{
    const std::lock_guard<std::mutex> guard (lock);
    collectLocked();
    // Nothing left in flight: only the current tables are held.
    const auto current = (size_t) (slots[0].current != nullptr) + (size_t) (slots[1].current != nullptr);
    if (held.size() <= current && slots[0].offered.load() == empty && slots[1].offered.load() == empty)
    {
        collecting = false;
        stopTimer();
    }
}

void UserTableSlots::beginBlock() noexcept
{
    for (int k = 0; k < 2; ++k)
    {
        auto& slot = slots[k];
        // Once every voice has faded out of the table that left, it goes back to be freed
        // (the factory table needs no freeing). Until then no new table is taken.
        if (slot.hasLeaving && slot.leavingSamples <= 0)
        {
            auto expected = empty;
            if (slot.leaving == nullptr
                || slot.released.compare_exchange_strong (expected, reinterpret_cast<std::uintptr_t> (slot.leaving),
                                                          std::memory_order_acq_rel))
                slot.hasLeaving = false;
        }
        if (slot.hasLeaving)
            continue;

        const auto offer = slot.offered.exchange (empty, std::memory_order_acq_rel);
        if (offer == empty)
            continue;
        const auto* next = reinterpret_cast<const wt::UserTable*> (offer);
        // The same table offered again still returns one reference, at once.
        slot.leaving = slot.active;
        slot.hasLeaving = true;
        slot.leavingSamples = next != slot.active ? 2 * wt::userTableFadeSamples : 0;
        slot.active = next;
        params.userTable[k].store (next, std::memory_order_relaxed);
    }
}

void UserTableSlots::endBlock (int numSamples) noexcept
{
    for (auto& slot : slots)
        if (slot.hasLeaving)
            slot.leavingSamples -= std::max (numSamples, 0);
}
