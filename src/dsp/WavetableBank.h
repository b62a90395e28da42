#pragma once

#include <cstddef>
#include <memory>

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
        return samples.get() + offset (table, frame, levelIndex);
    }

    // All samples, in the layout of offset().
    struct Samples
    {
        const float* first;
        std::size_t count;
        const float* data() const noexcept { return first; }
        std::size_t size() const noexcept { return count; }
    };
    Samples data() const noexcept { return { samples.get(), totalSamples }; }
    static constexpr std::size_t totalSamples = (std::size_t) numTables * numFrames * numLevels * levelStride;

    // How many banks this process has built (the shared one, plus any a benchmark builds on
    // purpose): shows that further plug-in instances reuse the shared bank.
    static int constructionCount() noexcept;

    Bank (const Bank&) = delete;
    Bank& operator= (const Bank&) = delete;

private:
    struct Release
    {
        void operator() (float*) const noexcept;
    };
    std::unique_ptr<float[], Release> samples; // every sample written once by the constructor
};
} // namespace wt
