#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Cutting a mono recording into wavetable frames of 2048 samples.
//
// How the recording is read, first rule that applies:
//  - a frame size given by the file itself (the "<!>N" of a WAV file's `clm ` chunk): every whole
//    N samples are one frame;
//  - a length that is a whole multiple of 2048: that many 2048-sample frames;
//  - at most 4096 samples: the whole recording is one single cycle;
//  - anything longer is a clip: its period is measured (see clipPeriod) and up to 256 single
//    cycles of that length are taken at evenly spaced places from its start to its end.
// Frames of any other size than 2048 are resampled to 2048 samples, band-limited.
namespace wtframes
{
constexpr int maxFrames = 256;
constexpr int singleCycleLimit = 4096;

enum class Layout { fileFrameSize, multipleOf2048, singleCycle, clip };

struct Cut
{
    std::vector<float> frames; // numFrames * 2048 samples
    int numFrames = 0;
    Layout layout = Layout::singleCycle;
    double sourceFrameSize = 0.0; // samples of the recording per frame (a clip's measured period)
};

// Cuts `length` samples. fileFrameSize is the file's own frame size, or 0. Fails (false, with the
// reason in `error`) for an empty recording, one shorter than its own frame size, or one whose
// frames number more than 256.
bool cut (const float* samples, std::size_t length, int fileFrameSize, Cut& out, std::string& error);

// A clip's period in samples (16 to 4096, fractional), taken from the strongest repetition in
// its middle part (the autocorrelation's first peak within 85 % of the highest); 2048 when
// nothing in it repeats clearly.
double clipPeriod (const float* samples, std::size_t length);

// One cycle of `period` source samples starting at `start`, resampled to 2048 samples. Periodic:
// the cycle is samples [start, start + period) and wraps around (period must be whole).
// Otherwise: read straight from the recording (zero outside it), for cycles cut from a clip.
void resampleCycle (const float* samples, std::size_t length, double start, double period, bool periodic,
                    float* out);
} // namespace wtframes
