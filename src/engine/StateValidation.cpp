#include "StateValidation.h"

#include "Utf8Text.h"

#include <climits>
#include <cstdint>
#include <cstring>

namespace statecheck
{
namespace
{
// Type markers of juce::var's binary form.
enum Marker : uint8_t
{
    markerInt = 1,
    markerBoolTrue = 2,
    markerBoolFalse = 3,
    markerDouble = 4,
    markerString = 5,
    markerInt64 = 6,
    markerArray = 7,
    markerBinary = 8,
    markerUndefined = 9
};

class Walker
{
public:
    Walker (const uint8_t* data, size_t size, int depthLimit) noexcept
        : pos (data), end (data + size), maxDepth (depthLimit)
    {
    }

    bool node (int depth) noexcept
    {
        if (depth > maxDepth || ! spend() || ! string (false))
            return false;

        // Each property needs at least a one-character name, its terminator and a size byte.
        int numProps = 0;
        if (! count (numProps) || (size_t) numProps > remaining() / 3)
            return false;
        for (int i = 0; i < numProps; ++i)
            if (! string (false) || ! value (depth + 1, end))
                return false;

        // Each child needs at least a type character, its terminator and two counts.
        int numChildren = 0;
        if (! count (numChildren) || (size_t) numChildren > remaining() / 4)
            return false;
        for (int i = 0; i < numChildren; ++i)
            if (! node (depth + 1))
                return false;

        return true;
    }

private:
    size_t remaining() const noexcept { return (size_t) (end - pos); }

    // Every node and value becomes a heap object of a hundred bytes or so; capping their number
    // keeps a large hostile file from costing gigabytes even when all its counts are honest.
    bool spend() noexcept { return ++elements <= maxElements; }

    // A compressed int as OutputStream::writeCompressedInt writes it, which must be a
    // non-negative count that fits an int and lies before limit.
    bool count (int& result, const uint8_t* limit = nullptr) noexcept
    {
        if (limit == nullptr)
            limit = end;
        if (pos >= limit)
            return false;

        const uint8_t sizeByte = *pos++;
        if (sizeByte == 0)
        {
            result = 0;
            return true;
        }
        if ((sizeByte & 0x80) != 0 || sizeByte > 4 || (size_t) (limit - pos) < sizeByte)
            return false;

        uint32_t v = 0;
        for (int i = 0; i < sizeByte; ++i)
            v |= (uint32_t) pos[i] << (8 * i);
        pos += sizeByte;

        if (v > (uint32_t) INT_MAX)
            return false;
        result = (int) v;
        return true;
    }

    bool string (bool allowEmpty) noexcept
    {
        const auto* zero = static_cast<const uint8_t*> (std::memchr (pos, 0, remaining()));
        if (zero == nullptr)
            return false;
        const auto length = (size_t) (zero - pos);
        if ((length == 0 && ! allowEmpty) || ! utf8text::isWellFormed (pos, length))
            return false;
        pos = zero + 1;
        return true;
    }

    // One juce::var: a compressed size, then that many bytes starting with the type marker.
    // limit is the end of the enclosing array's bytes (or of the stream).
    bool value (int depth, const uint8_t* limit) noexcept
    {
        if (depth > maxDepth || ! spend())
            return false;

        int numBytes = 0;
        if (! count (numBytes, limit))
            return false;
        if (numBytes == 0)
            return true; // a void var
        if ((size_t) (limit - pos) < (size_t) numBytes)
            return false;

        const uint8_t* const valueEnd = pos + numBytes;
        const uint8_t marker = *pos++;
        const auto payload = (size_t) numBytes - 1;

        switch (marker)
        {
            case markerInt:
                pos = valueEnd;
                return payload == 4;
            case markerInt64:
            case markerDouble:
                pos = valueEnd;
                return payload == 8;
            case markerBoolTrue:
            case markerBoolFalse:
            case markerUndefined:
                return payload == 0;
            case markerString:
                // The writer stores the UTF-8 text followed by its terminator.
                if (payload == 0 || valueEnd[-1] != 0 || ! utf8text::isWellFormed (pos, payload - 1))
                    return false;
                pos = valueEnd;
                return true;
            case markerBinary:
                pos = valueEnd;
                return true;
            case markerArray:
            {
                int numItems = 0;
                if (! count (numItems, valueEnd) || (size_t) numItems > (size_t) (valueEnd - pos))
                    return false;
                for (int i = 0; i < numItems; ++i)
                    if (! value (depth + 1, valueEnd))
                        return false;
                // The reader ignores an array's size field; insisting it matches keeps the two in step.
                return pos == valueEnd;
            }
            default:
                return false;
        }
    }

    const uint8_t* pos;
    const uint8_t* const end;
    const int maxDepth;
    size_t elements = 0;
};
} // namespace

bool isWellFormedValueTree (const void* data, size_t numBytes, int maxDepth) noexcept
{
    if (data == nullptr || numBytes == 0)
        return false;
    Walker walker (static_cast<const uint8_t*> (data), numBytes, maxDepth);
    return walker.node (0);
}
} // namespace statecheck
