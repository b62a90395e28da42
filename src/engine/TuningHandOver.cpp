#include "TuningHandOver.h"

#include <algorithm>

TuningHandOver::TuningHandOver (SynthParams& p) : params (p) {}

void TuningHandOver::drop (std::uintptr_t address)
{
    auto it = std::find_if (held.begin(), held.end(),
                            [address] (const auto& t) { return reinterpret_cast<std::uintptr_t> (t.get()) == address; });
    if (it != held.end())
        held.erase (it);
}

void TuningHandOver::install (std::shared_ptr<const TuningTable> table)
{
    collect();
    const auto* raw = table.get();
    if (table != nullptr)
        held.push_back (table);
    current = std::move (table);

    const auto before = offered.exchange (reinterpret_cast<std::uintptr_t> (raw), std::memory_order_acq_rel);
    if (before != empty && before != 0) // offered earlier and never taken: the audio thread never saw it
        drop (before);
}

void TuningHandOver::collect()
{
    for (auto& slot : released)
    {
        const auto back = slot.exchange (empty, std::memory_order_acq_rel);
        if (back != empty && back != 0)
            drop (back);
    }
}

void TuningHandOver::beginBlock() noexcept
{
    if (offered.load (std::memory_order_relaxed) == empty)
        return;
    // The table leaving needs a free return slot (the standard tuning needs none).
    std::atomic<std::uintptr_t>* slot = nullptr;
    if (active != nullptr)
    {
        for (auto& s : released)
            if (s.load (std::memory_order_acquire) == empty)
            {
                slot = &s;
                break;
            }
        if (slot == nullptr)
            return; // taken on a later block, once the message thread has emptied one
    }
    const auto offer = offered.exchange (empty, std::memory_order_acq_rel);
    if (offer == empty)
        return;
    const auto* next = reinterpret_cast<const TuningTable*> (offer);
    // The same table offered again also gives one reference back.
    if (slot != nullptr)
        slot->store (reinterpret_cast<std::uintptr_t> (active), std::memory_order_release);
    active = next;
    params.tuning.store (next, std::memory_order_release);
}

void TuningHandOver::silenceUnmappedKeys (juce::MidiBuffer& midi) const noexcept
{
    const auto* table = active;
    if (table == nullptr)
        return;
    for (const auto meta : midi)
    {
        if (meta.numBytes < 3)
            continue;
        // The buffer is ours to change; the message keeps its length, so its place in the buffer
        // and every other message stay as they were.
        auto* bytes = const_cast<juce::uint8*> (meta.data);
        if ((bytes[0] & 0xf0) == 0x90 && bytes[2] != 0 && ! table->mapped[bytes[1] & 0x7f])
        {
            bytes[0] = (juce::uint8) (0x80 | (bytes[0] & 0x0f));
            bytes[2] = 0;
        }
    }
}
