#pragma once

#include "WavetableBank.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

namespace wt
{
constexpr int maxUserFrames = 256;

// How long a sounding oscillator crossfades from the table it played to a newly loaded one.
constexpr int userTableFadeSamples = 256;

// A wavetable brought in from outside: 1 to 256 frames of 2048 samples as imported, and their
// band-limited levels in the factory bank's form (DC removed, level m keeping harmonics
// 1..(1024 >> m) plus the Nyquist bin). The whole table shares one gain that brings its loudest
// full-band frame to the bank's peak of 0.9, so its frames keep their relative levels.
// Immutable once built; shared between every oscillator (and instance) that plays it.
class UserTable
{
public:
    // Builds the levels of `frames` (a whole number of 2048-sample frames, 1 to 256 of them, all
    // finite). Returns null for anything else. Not for the audio thread.
    static std::shared_ptr<const UserTable> build (std::vector<float> frames);

    int numFrames() const noexcept { return frameCount; }

    // The frames as imported (before band-limiting), frame after frame.
    const std::vector<float>& source() const noexcept { return raw; }

    // The 2049 samples (guard included) of one level of one frame; indices must be in range.
    const float* level (int frame, int levelIndex) const noexcept
    {
        return levels.data() + ((std::size_t) frame * numLevels + (std::size_t) levelIndex) * levelStride;
    }

    // Frames either side of position p (0..1) and the weight of the upper one: the table is swept
    // end to end, frame p * (N - 1). A one-frame table reads frame 0 wherever p is.
    void framesAt (float p, int& f0, int& f1, float& lambda) const noexcept
    {
        if (frameCount < 2)
        {
            f0 = f1 = 0;
            lambda = 0.0f;
            return;
        }
        const float x = (p < 0.0f ? 0.0f : (p > 1.0f ? 1.0f : p)) * (float) (frameCount - 1);
        f0 = std::min ((int) x, frameCount - 2);
        f1 = f0 + 1;
        lambda = x - (float) f0;
    }

    UserTable (const UserTable&) = delete;
    UserTable& operator= (const UserTable&) = delete;

private:
    UserTable() = default;

    int frameCount = 0;
    std::vector<float> raw;
    std::vector<float> levels;
};
} // namespace wt
