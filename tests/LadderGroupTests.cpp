#include <gtest/gtest.h>

#include "dsp/LadderGroup.h"

#include <cmath>
#include <limits>
#include <map>
#include <vector>

// Ladders filtered side by side must each give exactly what they give alone: every voice has its
// own mode, cutoff and resonance ramps, drive and memory, and nothing may leak between lanes,
// whatever the group size, the run length or the path (baseline SSE2, AVX2 or AVX-512).

namespace
{
using Mode = juce::dsp::LadderFilterMode;
constexpr double kSr = 48000.0;

struct VoiceCase
{
    Mode mode;
    float cutoff, resonance, drive;
    int period; // of the square input; differs per voice so that a lane mix-up shows
    float level;
};

// Five voices, all different, two of them pinning the saturator; larger groups take them again
// with their own periods and noise.
const VoiceCase voiceCases[] = {
    { Mode::LPF24, 3000.0f, 0.76f, 10.0f, 218, 0.9f },
    { Mode::HPF12, 500.0f, 0.5f, 4.0f, 150, 0.6f },
    { Mode::BPF24, 150.0f, 0.95f, 10.0f, 97, 3.0f },
    { Mode::LPF12, 20000.0f, 0.0f, 1.0f, 333, 0.3f },
    { Mode::HPF24, 2000.0f, 0.9f, 2.0f, 61, 5.0f },
};

// The same input for a voice's solo ladder and its grouped one: a square with a little noise.
std::vector<float> inputFor (int voice, int channel, int total)
{
    const auto& c = voiceCases[voice % 5];
    const int period = c.period + 7 * (voice / 5);
    juce::Random rng (voice * 2 + channel + 1);
    std::vector<float> x ((size_t) total);
    for (int i = 0; i < total; ++i)
        x[(size_t) i] = c.level * (((i + 37 * channel) / period) % 2 == 0 ? 1.0f : -1.0f) + 0.05f * (rng.nextFloat() - 0.5f);
    return x;
}

// What happens to each ladder before a chunk: settings moved per voice, and now and then a reset,
// a mode change or a new drive for one voice only.
void steer (StereoLadder& f, int voice, int chunk)
{
    const auto& c = voiceCases[voice % 5];
    if (chunk == 0)
    {
        f.prepare (kSr);
        f.setMode (c.mode);
        f.setDrive (c.drive);
    }
    f.setCutoffFrequencyHz (juce::jlimit (20.0f, 20000.0f, c.cutoff * std::exp2 (2.0f * std::sin (0.3f * (float) (chunk + voice)))));
    f.setResonance (chunk % 6 < 3 ? c.resonance : 0.5f * c.resonance);
    if (chunk == 5 && voice == 1)
        f.reset();
    if (chunk == 7 && voice == 2)
        f.setMode (Mode::LPF24);
    if (chunk == 9 && voice % 2 == 0)
        f.setDrive (1.0f + 0.09f * (float) (chunk * voice));
}

// Both outputs the same, counting two non-finite samples as the same.
float difference (float a, float b)
{
    if (! std::isfinite (a) || ! std::isfinite (b))
        return std::isfinite (a) == std::isfinite (b) ? 0.0f : std::numeric_limits<float>::infinity();
    return std::abs (a - b);
}
} // namespace

TEST (LadderGroup, EveryVoiceSoundsAsItDoesAloneForEveryGroupSizeAndPath)
{
    // Chunk lengths: the voice's 32, odd ones, a single sample, and one longer than a chunk.
    const int chunks[] = { 32, 32, 17, 1, 32, 100, 5, 32, 31, 32, 64, 32, 3, 32 };
    int total = 0;
    for (int n : chunks)
        total += n;

    // Each count's grouped output on the first path, which the wider paths must match exactly.
    std::map<int, std::vector<std::vector<float>>> firstPath[2];
    for (int width : { 2, 4, 8 })
    {
        if (LadderGroup::limitWidth (width) != width)
            continue; // this processor lacks the path
        // Every width's groups, each with a remainder of every smaller kind.
        for (int count : { 1, 2, 3, 4, 5, 7, 8, 9, 11, 13, 16 })
        {
            SCOPED_TRACE (testing::Message() << count << " voices, " << width << " per pass");
            std::vector<std::vector<float>> solo[2], grouped[2];
            for (int ch = 0; ch < 2; ++ch)
                for (int v = 0; v < count; ++v)
                {
                    solo[ch].push_back (inputFor (v, ch, total));
                    grouped[ch].push_back (solo[ch].back());
                }
            // A burst of NaN into the last voice of larger groups: its neighbours must not notice.
            if (count >= 3)
                for (int i = 200; i < 210; ++i)
                    solo[0][(size_t) count - 1][(size_t) i] = grouped[0][(size_t) count - 1][(size_t) i] = std::numeric_limits<float>::quiet_NaN();

            std::vector<StereoLadder> alone ((size_t) count), together ((size_t) count);
            int start = 0, chunk = 0;
            for (int n : chunks)
            {
                StereoLadder* ladders[16];
                float* left[16];
                float* right[16];
                for (int v = 0; v < count; ++v)
                {
                    steer (alone[(size_t) v], v, chunk);
                    steer (together[(size_t) v], v, chunk);
                    alone[(size_t) v].process (solo[0][(size_t) v].data() + start, solo[1][(size_t) v].data() + start, n);
                    ladders[v] = &together[(size_t) v];
                    left[v] = grouped[0][(size_t) v].data() + start;
                    right[v] = grouped[1][(size_t) v].data() + start;
                }
                LadderGroup::process (ladders, left, right, count, n);
                start += n;
                ++chunk;
            }

            for (int v = 0; v < count; ++v)
            {
                float worst = 0.0f, peak = 0.0f;
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < total; ++i)
                    {
                        const float a = solo[ch][(size_t) v][(size_t) i], b = grouped[ch][(size_t) v][(size_t) i];
                        worst = std::max (worst, difference (a, b));
                        if (i < 200)
                            peak = std::max (peak, std::abs (a));
                    }
                EXPECT_LE (worst, 1.0e-6f) << "voice " << v;
                EXPECT_GT (peak, 0.01f) << "voice " << v << " must make sound to prove anything";
            }
            for (int ch = 0; ch < 2; ++ch)
            {
                const auto [first, isFirst] = firstPath[ch].try_emplace (count, grouped[ch]);
                if (isFirst)
                    continue;
                for (int v = 0; v < count; ++v)
                    for (int i = 0; i < total; ++i)
                    {
                        const float a = first->second[(size_t) v][(size_t) i], b = grouped[ch][(size_t) v][(size_t) i];
                        ASSERT_TRUE (a == b || (std::isnan (a) && std::isnan (b)))
                            << "voice " << v << " channel " << ch << " sample " << i << ": " << a << " on the first path, " << b;
                    }
            }
        }
    }
    LadderGroup::limitWidth (8);
}
