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

    // Ladders per pass on this processor: 4 with AVX2 (eight lanes), else 2.
    static int width() noexcept;

    // Tests: true keeps the group on its baseline SSE2 path even where AVX2 is present, so that
    // both paths can be checked on one machine. Set before rendering.
    static void forceBaseline (bool shouldForce) noexcept;

private:
    friend class StereoLadder;

    template <int LaneCount>
    struct Lanes;

    template <int Voices>
    static void runSse (StereoLadder* const* ladders, float* const* left, float* const* right, int n) noexcept;
    static void runAvx (StereoLadder* const* ladders, float* const* left, float* const* right, int n) noexcept;
};
