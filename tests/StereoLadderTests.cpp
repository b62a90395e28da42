#include <gtest/gtest.h>

#include "dsp/StereoLadder.h"

#include <cmath>
#include <functional>
#include <vector>

// The voice's stereo ladder must sound like juce::dsp::LadderFilter: same modes, smoothing,
// drive and state handling, within -80 dB of full scale on every sample.

namespace
{
using Mode = juce::dsp::LadderFilterMode;
constexpr double kSr = 48000.0;
constexpr float tolerance = 1.0e-4f; // -80 dBFS

enum class Signal { sweep, noise, loudSquare, clicks };

// Left and right differ, so a mix-up of the channels shows.
float signalAt (Signal s, int ch, int i, juce::Random& rng)
{
    const double t = i / kSr;
    switch (s)
    {
        case Signal::sweep: return 0.8f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * (40.0 + 4000.0 * t) * t + ch);
        case Signal::noise: return 2.0f * rng.nextFloat() - 1.0f;
        case Signal::loudSquare: return ((i / (ch == 0 ? 218 : 150)) % 2 == 0 ? 3.0f : -3.0f);
        case Signal::clicks: return i % (ch == 0 ? 997 : 613) == 0 ? 1.0f : 0.0f;
    }
    return 0.0f;
}

struct Pair
{
    juce::dsp::LadderFilter<float> reference;
    StereoLadder fast;

    explicit Pair (double sr)
    {
        reference.prepare ({ sr, 512, 2 });
        reference.setEnabled (true);
        fast.prepare (sr);
    }

    // Applies the same call to both filters.
    void both (const std::function<void (juce::dsp::LadderFilter<float>&)>& r, const std::function<void (StereoLadder&)>& f)
    {
        r (reference);
        f (fast);
    }

    // Runs n samples of both channels through both filters; returns the largest difference.
    float run (std::vector<float>& left, std::vector<float>& right, int start, int n)
    {
        std::vector<float> l2 (left.begin() + start, left.begin() + start + n), r2 (right.begin() + start, right.begin() + start + n);
        float* channels[] = { left.data() + start, right.data() + start };
        juce::dsp::AudioBlock<float> block (channels, 2, (size_t) n);
        reference.process (juce::dsp::ProcessContextReplacing<float> (block));
        fast.process (l2.data(), r2.data(), n);
        float worst = 0.0f;
        for (int i = 0; i < n; ++i)
            worst = std::max ({ worst, std::abs (l2[(size_t) i] - left[(size_t) (start + i)]),
                                std::abs (r2[(size_t) i] - right[(size_t) (start + i)]) });
        return worst;
    }
};

float peakOf (const std::vector<float>& x)
{
    float p = 0.0f;
    for (float v : x)
        p = std::max (p, std::abs (v));
    return p;
}

struct Case
{
    Mode mode;
    float cutoff, resonance, drive;
    Signal signal;
};
} // namespace

// Each case runs half a second in 32-sample chunks, as the voice does, with the cutoff swept by
// an LFO and the resonance stepped, so that both smoothers are always ramping.
TEST (StereoLadder, MatchesJuceLadderAcrossModesSettingsAndSignals)
{
    const Case cases[] = {
        { Mode::LPF24, 3000.0f, 0.76f, 10.0f, Signal::noise },      // the worst-case patch
        { Mode::LPF24, 200.0f, 0.95f, 10.0f, Signal::loudSquare },  // saturator pinned at its ends
        { Mode::LPF12, 800.0f, 0.95f, 1.0f, Signal::sweep },
        { Mode::LPF12, 20000.0f, 0.0f, 1.0f, Signal::noise },
        { Mode::HPF12, 500.0f, 0.5f, 4.0f, Signal::sweep },
        { Mode::HPF24, 2000.0f, 0.9f, 2.0f, Signal::noise },
        { Mode::HPF24, 20.0f, 0.3f, 1.0f, Signal::loudSquare },
        { Mode::BPF12, 1000.0f, 0.95f, 6.0f, Signal::clicks },
        { Mode::BPF24, 6000.0f, 0.7f, 1.0f, Signal::sweep },
        { Mode::BPF24, 150.0f, 0.95f, 10.0f, Signal::loudSquare },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "mode " << (int) c.mode << ", " << c.cutoff << " Hz, res " << c.resonance
                                         << ", drive " << c.drive << ", signal " << (int) c.signal);
        const int total = (int) kSr / 2;
        std::vector<float> left ((size_t) total), right ((size_t) total);
        juce::Random rng (42);
        for (int i = 0; i < total; ++i)
        {
            left[(size_t) i] = signalAt (c.signal, 0, i, rng);
            right[(size_t) i] = signalAt (c.signal, 1, i, rng);
        }

        Pair pair (kSr);
        pair.both ([&] (auto& f) { f.setMode (c.mode); f.setDrive (c.drive); },
                   [&] (auto& f) { f.setMode (c.mode); f.setDrive (c.drive); });
        float worst = 0.0f;
        for (int start = 0, chunk = 0; start < total; start += 32, ++chunk)
        {
            const float hz = juce::jlimit (20.0f, 20000.0f, c.cutoff * std::exp2 (2.0f * std::sin (0.03f * (float) chunk)));
            const float res = chunk % 50 < 25 ? c.resonance : 0.5f * c.resonance;
            pair.both ([&] (auto& f) { f.setCutoffFrequencyHz (hz); f.setResonance (res); },
                       [&] (auto& f) { f.setCutoffFrequencyHz (hz); f.setResonance (res); });
            worst = std::max (worst, pair.run (left, right, start, std::min (32, total - start)));
        }
        EXPECT_LT (worst, tolerance);
        EXPECT_GT (peakOf (left), 0.01f) << "the filtered case must make sound to prove anything";
    }
}

// What reset, setMode and prepare do to the memory and the smoothers: reset clears the memory
// and ends running ramps at their targets; setMode to a new mode does the same, to the current
// mode nothing; prepare starts over at the new rate. Odd block lengths on the way.
TEST (StereoLadder, ResetModeChangeAndPrepareActLikeJuces)
{
    const int total = 6000;
    std::vector<float> left ((size_t) total), right ((size_t) total);
    juce::Random rng (7);
    for (int i = 0; i < total; ++i)
    {
        left[(size_t) i] = signalAt (Signal::sweep, 0, i, rng);
        right[(size_t) i] = signalAt (Signal::noise, 1, i, rng);
    }

    Pair pair (44100.0);
    using Step = std::function<void (juce::dsp::LadderFilter<float>&)>;
    using FastStep = std::function<void (StereoLadder&)>;
    struct Action
    {
        const char* what;
        Step reference;
        FastStep fast;
        int samples;
    };
    const Action script[] = {
        { "settings", [] (auto& f) { f.setCutoffFrequencyHz (500.0f); f.setResonance (0.8f); f.setDrive (3.0f); },
          [] (auto& f) { f.setCutoffFrequencyHz (500.0f); f.setResonance (0.8f); f.setDrive (3.0f); }, 700 },
        { "cutoff ramp", [] (auto& f) { f.setCutoffFrequencyHz (5000.0f); }, [] (auto& f) { f.setCutoffFrequencyHz (5000.0f); }, 301 },
        { "reset mid-ramp", [] (auto& f) { f.reset(); }, [] (auto& f) { f.reset(); }, 999 },
        { "same mode keeps state", [] (auto& f) { f.setResonance (0.2f); f.setMode (Mode::LPF12); },
          [] (auto& f) { f.setResonance (0.2f); f.setMode (Mode::LPF12); }, 57 },
        { "new mode mid-ramp", [] (auto& f) { f.setCutoffFrequencyHz (300.0f); f.setMode (Mode::HPF24); },
          [] (auto& f) { f.setCutoffFrequencyHz (300.0f); f.setMode (Mode::HPF24); }, 1000 },
        { "prepare at 96 kHz", [] (auto& f) { f.prepare ({ 96000.0, 512, 2 }); f.setResonance (0.95f); },
          [] (auto& f) { f.prepare (96000.0); f.setResonance (0.95f); }, 1500 },
        { "one sample blocks", [] (auto& f) { f.setCutoffFrequencyHz (12000.0f); },
          [] (auto& f) { f.setCutoffFrequencyHz (12000.0f); }, 1 },
    };

    int pos = 0;
    for (const auto& a : script)
    {
        SCOPED_TRACE (a.what);
        a.reference (pair.reference);
        a.fast (pair.fast);
        EXPECT_LT (pair.run (left, right, pos, a.samples), tolerance);
        pos += a.samples;
    }
    for (; pos < total; ++pos)
        ASSERT_LT (pair.run (left, right, pos, 1), tolerance) << "sample " << pos;
}

// A non-finite input must not make the filter read outside its table; it may go silent or
// non-finite, and a reset brings it back.
TEST (StereoLadder, SurvivesNonFiniteInputAndRecoversOnReset)
{
    StereoLadder f;
    f.prepare (kSr);
    f.setMode (Mode::LPF24);
    f.setResonance (0.9f);
    float l[32], r[32];
    for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -1.0e30f })
    {
        std::fill (std::begin (l), std::end (l), bad);
        std::fill (std::begin (r), std::end (r), 0.5f);
        f.process (l, r, 32);
        f.reset();
        std::fill (std::begin (l), std::end (l), 0.25f);
        std::fill (std::begin (r), std::end (r), 0.25f);
        f.process (l, r, 32);
        EXPECT_TRUE (std::isfinite (l[31]) && std::isfinite (r[31]));
        EXPECT_NEAR (l[31], r[31], 1.0e-7f);
    }
}
