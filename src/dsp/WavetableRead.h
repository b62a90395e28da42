#pragma once

#include <algorithm>
#include <cmath>

// The oscillator's inner loop: one unison copy over one chunk (at most 32 samples) reads two
// frames of one band-limited level at a warped phase, crossfades them and adds the result,
// panned, into the voice's two scratch channels.
namespace wtread
{
enum Warp { off = 0, sync, bend, mirror, formant };

constexpr int maxChunk = 32;
constexpr int maxStack = 7; // unison copies

// Read phase for warp mode Mode, amount a (0..1), unwarped phase 0 <= ph < 1.
template <int Mode>
inline double warp (float a, double ph) noexcept
{
    if constexpr (Mode == sync)
    {
        const double v = (1.0 + 15.0 * (double) a) * ph; // 0 <= v < 16: truncation is floor
        return v - (double) (int) v;
    }
    else if constexpr (Mode == bend)
        return ph + 0.9 * (double) a * (ph * ph - ph);
    else if constexpr (Mode == mirror)
        return ph + (double) a * ((1.0 - std::abs (1.0 - 2.0 * ph)) - ph);
    else if constexpr (Mode == formant)
        return std::min ((1.0 + 7.0 * (double) a) * ph, 0.9999995);
    else
        return ph;
}

// The warp mode a mode parameter's raw value selects: 1..4; anything else (0, out of range, not
// a number) is off.
inline int warpModeOf (float raw) noexcept { return raw >= 1.0f && raw < 5.0f ? (int) raw : (int) off; }

struct Job
{
    const float* frameA;   // 2049 samples (guard included) of the frame below the position
    const float* frameB;   // and of the frame above it
    float lambda;          // weight of frameB
    float amount;          // warp amount 0..1
    double inc;            // phase step per sample, 0 <= inc < 1
    float gainL, gainR;
};

// One sample as the oscillator reads it at unwarped phase 0 <= phase < 1: the read phase through
// the warp, each frame interpolated between its two neighbouring samples there, and the two frames
// crossfaded by the job's lambda (gains and phase step are not used). readPlain adds exactly this,
// times the gains, for every sample; the display draws the playing wave with it. Unknown modes
// read the plain phase; a phase outside 0..1 reads 0 and an amount outside 0..1 is limited to it.
float readSample (int mode, const Job& job, double phase) noexcept;

// Straightforward sample-by-sample reader: the reference the fast one is checked against.
void readPlain (int mode, const Job& job, double& phase, float* left, float* right, int n) noexcept;

// The reader the voice uses: a stack of up to maxStack copies (one job and phase each) over
// n <= maxChunk samples. Results match readPlain run copy by copy, within float rounding.
void readStack (int mode, const Job* jobs, double* phases, int count, float* left, float* right, int n) noexcept;

// The SIMD width readStack runs at. The widest the processor has is chosen when the library
// loads; every path gives the same samples. usePath narrows it (for tests and benchmarks) and
// returns the path actually in use, never one the processor lacks.
enum class Path { scalar, sse2, avx2, avx512 };
Path widestAvailablePath() noexcept;
Path usePath (Path wanted) noexcept;
} // namespace wtread
