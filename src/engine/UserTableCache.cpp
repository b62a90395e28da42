/*
 * Shares built user wavetables across the process. obtain keys the frames by a hash of each
 * float's bit pattern and the frame count, then looks under one lock for a live table with that
 * key and identical frames; if none is found it builds a new one and registers it. The map holds
 * only weak references, so a table lives only while some caller holds it, and each lookup prunes
 * dead entries.
 */
#include "UserTableCache.h"

#include <cstring>
#include <map>
#include <mutex>

namespace usertablecache
{
namespace
{
std::uint64_t fingerprint (const std::vector<float>& frames) noexcept
{
    std::uint64_t h = 1469598103934665603ull;
    for (const float v : frames)
    {
        std::uint32_t bits;
        std::memcpy (&bits, &v, 4);
        h = (h ^ bits) * 1099511628211ull;
    }
    return h ^ frames.size();
}

std::mutex lock;
std::multimap<std::uint64_t, std::weak_ptr<const wt::UserTable>> tables;
} // namespace

std::shared_ptr<const wt::UserTable> obtain (std::vector<float> frames)
{
    const auto key = fingerprint (frames);
    {
        const std::lock_guard<std::mutex> guard (lock);
        for (auto it = tables.begin(); it != tables.end();)
        {
            auto alive = it->second.lock();
            if (alive == nullptr)
            {
                it = tables.erase (it);
                continue;
            }
            // The key only narrows the search. A match also needs equal frames, so two frame sets
            // with the same key never share a table.
            if (it->first == key && alive->source() == frames)
                return alive;
            ++it;
        }
    }

    // Built outside the lock: two threads building the same frames at once merely build twice.
    auto table = wt::UserTable::build (std::move (frames));
    if (table != nullptr)
    {
        const std::lock_guard<std::mutex> guard (lock);
        tables.emplace (key, table);
    }
    return table;
}
} // namespace usertablecache
