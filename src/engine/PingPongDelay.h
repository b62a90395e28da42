#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>

#if defined(__linux__)
 #include <sys/mman.h>
#endif

// The master delay's two lines, read and written in step: the same arithmetic as two
// juce::dsp::DelayLine<float, Linear> lines (delay limited to the line, linear interpolation,
// positions moving down one sample per step), without their per-sample integer divisions.
// Memory is allocated by the constructor only, and left untouched (zero pages from the system)
// until makeResident(), so that an instance that is created and never played (a host's scan) costs no
// time for it, and one that plays takes no page fault on the audio thread.
class PingPongDelay
{
public:
    explicit PingPongDelay (int maxDelaySamples)
        : size (std::max (4, maxDelaySamples + 1))
    {
        lines.reset (allocateZeroed (2 * (size_t) size));
        left = lines.get();
        right = left + size;
    }

    // Off the audio thread, before playing: makes every page of the lines resident, so that
    // their first pass faults nothing in on the audio thread. Once per delay.
    void makeResident() noexcept
    {
        if (resident)
            return;
        std::fill (left, left + 2 * (size_t) size, 0.0f);
        resident = true;
    }

    void reset() noexcept
    {
        if (written)
        {
            std::fill (left, left + 2 * (size_t) size, 0.0f);
            written = false;
        }
        readPos = writePos = 0;
    }

    // Reads both lines `delay` samples back (fractions interpolated) and steps the read position.
    void read (float delay, float& outLeft, float& outRight) noexcept
    {
        const float longest = (float) (size - 1);
        delay = delay > 0.0f ? (delay < longest ? delay : longest) : 0.0f; // NaN reads at 0
        const int whole = (int) std::floor (delay);
        const float fraction = delay - (float) whole;
        int i1 = readPos + whole; // below twice the size
        i1 = i1 >= size ? i1 - size : i1;
        const int i2 = i1 + 1 == size ? 0 : i1 + 1;
        outLeft = left[i1] + fraction * (left[i2] - left[i1]);
        outRight = right[i1] + fraction * (right[i2] - right[i1]);
        readPos = readPos == 0 ? size - 1 : readPos - 1;
    }

    // n steps of read, feed and mix at one delay, feedback and mix: the same sums as read() and
    // write() per sample with the ping-pong feed, the delay's split worked out once. `r` may be
    // null for a mono bus (both lines fed from `l`).
    void processSteady (float* l, float* r, int n, float delay, float feedback, float mix) noexcept
    {
        if (n <= 0)
            return;
        const float longest = (float) (size - 1);
        delay = delay > 0.0f ? (delay < longest ? delay : longest) : 0.0f;
        const int whole = (int) delay; // not negative: truncation floors
        const float fraction = delay - (float) whole;
        for (int i = 0; i < n; ++i)
        {
            int i1 = readPos + whole;
            i1 = i1 >= size ? i1 - size : i1;
            const int i2 = i1 + 1 == size ? 0 : i1 + 1;
            const float dL = left[i1] + fraction * (left[i2] - left[i1]);
            const float dR = right[i1] + fraction * (right[i2] - right[i1]);
            readPos = readPos == 0 ? size - 1 : readPos - 1;
            const float inL = l[i];
            const float inR = r != nullptr ? r[i] : inL;
            left[writePos] = inL + feedback * dR;
            right[writePos] = inR + feedback * dL;
            writePos = writePos == 0 ? size - 1 : writePos - 1;
            l[i] = inL + mix * dL;
            if (r != nullptr)
                r[i] = inR + mix * dR;
        }
        written = true;
    }

    void write (float inLeft, float inRight) noexcept
    {
        left[writePos] = inLeft;
        right[writePos] = inRight;
        written = true;
        writePos = writePos == 0 ? size - 1 : writePos - 1;
    }

private:
    int size;
    // Zeroed memory straight from the system: calloc hands out heap memory it has to clear
    // itself once earlier large blocks have been freed (its mmap threshold rises), which made
    // every further instance clear 3 MB up front.
    static float* allocateZeroed (size_t count)
    {
#if defined(__linux__)
        void* p = mmap (nullptr, count * sizeof (float), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            throw std::bad_alloc();
        return static_cast<float*> (p);
#else
        if (auto* p = static_cast<float*> (std::calloc (count, sizeof (float))))
            return p;
        throw std::bad_alloc();
#endif
    }
    struct Release
    {
        size_t count;
        void operator() (float* p) const noexcept
        {
#if defined(__linux__)
            munmap (p, count * sizeof (float));
#else
            std::free (p);
#endif
        }
    };
    std::unique_ptr<float, Release> lines { nullptr, Release { 2 * (size_t) size } };
    float* left = nullptr;
    float* right = nullptr;
    int readPos = 0, writePos = 0;
    bool written = false, resident = false;
};
