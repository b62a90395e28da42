#pragma once

#include "StereoLadder.h"

// Several voices' stereo ladders filtered in one pass.
//
// One ladder is bound by the wait around its feedback loop (a table read, then the next read
// position from it), and uses two SIMD lanes (left, right). Two voices side by side (voice A in
// lanes 0/1, voice B in lanes 2/3, each lane with its own voice's smoothed cutoff and resonance,
// drive, mode and state) wait about as long as one. Each ladder keeps its own settings and state;
// the group only runs them, and every lane does the same arithmetic in the same order as the
// ladder's own process, so each voice's output is exactly what it would be alone.
class LadderGroup
{
public:
    // Filters n samples of `count` ladders in place: ladders[v] on left[v] and right[v].
    static void process (StereoLadder* const* ladders, float* const* left, float* const* right, int count,
                         int n) noexcept;

    // Ladders per pass on this processor: 8 with AVX-512 (sixteen lanes), 4 with AVX2 (eight
    // lanes), else 2.
    static int width() noexcept;

    // Tests and benchmarks: at most this many ladders per pass (2, 4 or 8), so that every path
    // can be checked on one machine; returns the width now in use. Set before rendering.
    static int limitWidth (int ladders) noexcept;
    // True holds the group to its baseline SSE2 path (limitWidth (2)); false lifts the limit.
    static void forceBaseline (bool shouldForce) noexcept;

private:
    friend class StereoLadder;

    template <int LaneCount>
    struct Lanes;

    template <int Voices>
    static void runSse (StereoLadder* const* ladders, float* const* left, float* const* right, int n) noexcept;
    static void runAvx (StereoLadder* const* ladders, float* const* left, float* const* right, int n) noexcept;
    static void runAvx512 (StereoLadder* const* ladders, float* const* left, float* const* right, int n) noexcept;
};
