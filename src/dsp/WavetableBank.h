#pragma once

#include <vector>

namespace wt
{
constexpr int numTables = 12;
constexpr int numFrames = 16;
constexpr int numLevels = 8;
constexpr int frameSize = 2048;
constexpr int levelStride = frameSize + 1; // one guard sample: sample 2048 repeats sample 0

extern const char* const tableNames[numTables];

// The process-wide, read-only wavetable bank: 12 tables x 16 frames x 8 band-limited levels.
// Level m keeps harmonics 1..(1024 >> m) plus the Nyquist bin, with DC removed, and is
// normalised to a peak of 0.9.
class Bank
{
public:
    // Built on first call (thread-safe static initialisation), shared by every instance.
    static const Bank& get();

    Bank();
    ~Bank();

    // Raw authored cycle (before band-limiting and normalisation). A table outside 0..11 is silent.
    static void authorFrame (int table, int frame, float* out);

    static constexpr int offset (int table, int frame, int level) noexcept
    {
        return ((table * numFrames + frame) * numLevels + level) * levelStride;
    }

    // Pointer to the 2049 samples of one level; indices must already be in range.
    const float* level (int table, int frame, int levelIndex) const noexcept
    {
        return samples.data() + offset (table, frame, levelIndex);
    }

    const std::vector<float>& data() const noexcept { return samples; }

    // How many banks this process has built (the shared one, plus any a benchmark builds on
    // purpose): shows that further plug-in instances reuse the shared bank.
    static int constructionCount() noexcept;

    Bank (const Bank&) = delete;
    Bank& operator= (const Bank&) = delete;

private:
    std::vector<float> samples;
};
} // namespace wt
