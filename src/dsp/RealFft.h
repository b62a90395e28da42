#pragma once

#include <vector>

// A real-input FFT of a power-of-two size in double precision, for building the wavetable bank:
// a half-size complex radix-2 transform with the split into the real spectrum. It is several
// times faster than the framework's fallback FFT, and more precise. Not for the audio thread
// (the work arrays are members).
class RealFft
{
public:
    explicit RealFft (int order);

    int size() const noexcept { return n; }

    // Spectrum of n real samples: bins 0..n/2 as (re, im) pairs, unscaled.
    void forward (const float* in, double* re, double* im) noexcept;

    // n real samples from bins 0..n/2 (a Hermitian spectrum): inverse undoes forward.
    void inverse (const double* re, const double* im, double* out) noexcept;

private:
    void transform (bool inverse) noexcept; // the half-size complex FFT on zr, zi, in place

    int n, half;
    std::vector<int> bitReversed;
    std::vector<double> cosHalf, sinHalf; // twiddles of the half-size transform
    std::vector<double> cosFull, sinFull; // exp(-2 pi i k / n), k = 0..n/2
    std::vector<double> zr, zi;
};
