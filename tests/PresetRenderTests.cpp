#include <gtest/gtest.h>

#include "engine/PluginProcessor.h"
#include "presets/FactoryPresets.h"
#include "presets/PresetApply.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numeric>

// Every factory preset played through the whole processor on one short phrase, as a user would
// first hear it: a held chord, then a low line, with the host transport running at 120 BPM.
namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr double bpm = 120.0;
constexpr double beatSeconds = 60.0 / bpm;
constexpr double phraseSeconds = 4.0;          // the part whose loudness is measured
constexpr double tailSeconds = 0.75;
constexpr int hop = 4800;                      // fingerprint frame: 100 ms
constexpr int fftOrder = 11;
constexpr int fftSize = 1 << fftOrder;

// A transport that is playing at 120 BPM, positioned at the start of each block.
struct RunningTransport : juce::AudioPlayHead
{
    double ppq = 0.0;
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        info.setPpqPosition (ppq);
        info.setIsPlaying (true);
        return info;
    }
};

struct Note
{
    int number;
    float velocity;
    double startBeat, lengthBeats;
};

// Chord C3 G3 C4 E4 held for five beats, then a low line of three notes, the last two overlapping
// so that mono presets glide into them; velocities vary so velocity-driven presets move.
const std::vector<Note>& phrase()
{
    static const std::vector<Note> notes {
        { 48, 0.80f, 0.0, 5.0 }, { 55, 0.80f, 0.0, 5.0 }, { 60, 0.80f, 0.0, 5.0 }, { 64, 0.80f, 0.0, 5.0 },
        { 36, 1.00f, 5.5, 0.75 }, { 43, 0.55f, 6.25, 0.9 }, { 39, 0.90f, 7.0, 1.0 },
    };
    return notes;
}

struct Render
{
    std::vector<float> left, right;
};

Render renderPreset (int index)
{
    TavrelSynthProcessor proc;
    RunningTransport transport;
    proc.setPlayHead (&transport);
    applyPreset (proc, index);
    proc.prepareToPlay (sampleRate, blockSize);

    const int total = (int) ((phraseSeconds + tailSeconds) * sampleRate);
    juce::MidiBuffer all;
    for (const auto& n : phrase())
    {
        const auto on = (int) (n.startBeat * beatSeconds * sampleRate);
        const auto off = (int) ((n.startBeat + n.lengthBeats) * beatSeconds * sampleRate);
        all.addEvent (juce::MidiMessage::noteOn (1, n.number, n.velocity), on);
        all.addEvent (juce::MidiMessage::noteOff (1, n.number), off);
    }

    Render r;
    r.left.reserve ((size_t) total);
    r.right.reserve ((size_t) total);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (int start = 0; start < total; start += blockSize)
    {
        const int n = std::min (blockSize, total - start);
        buffer.setSize (2, n, false, false, true);
        midi.clear();
        for (const auto meta : all)
            if (meta.samplePosition >= start && meta.samplePosition < start + n)
                midi.addEvent (meta.getMessage(), meta.samplePosition - start);
        transport.ppq = start / sampleRate / beatSeconds;
        proc.processBlock (buffer, midi);
        r.left.insert (r.left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + n);
        r.right.insert (r.right.end(), buffer.getReadPointer (1), buffer.getReadPointer (1) + n);
    }
    return r;
}

struct Measure
{
    bool finite = true;
    double rmsDb = -200.0, peak = 0.0;
    std::vector<float> fingerprint;   // band levels over time in dB, with the overall level removed
};

// Nine octave-wide bands from 20 Hz up, per 100 ms frame of the mid signal.
std::vector<float> fingerprintOf (const Render& r)
{
    static const double edges[] = { 20, 80, 160, 320, 640, 1280, 2560, 5120, 10240, 24000 };
    constexpr int bands = 9;
    juce::dsp::FFT fft (fftOrder);
    juce::dsp::WindowingFunction<float> window (fftSize, juce::dsp::WindowingFunction<float>::hann, false);
    std::vector<float> frame ((size_t) fftSize * 2);
    std::vector<float> fp;

    const int frames = (int) r.left.size() / hop;
    for (int f = 0; f < frames; ++f)
    {
        std::fill (frame.begin(), frame.end(), 0.0f);
        const int start = f * hop;
        for (int i = 0; i < fftSize && start + i < (int) r.left.size(); ++i)
            frame[(size_t) i] = 0.5f * (r.left[(size_t) (start + i)] + r.right[(size_t) (start + i)]);
        window.multiplyWithWindowingTable (frame.data(), (size_t) fftSize);
        fft.performFrequencyOnlyForwardTransform (frame.data(), true);
        for (int b = 0; b < bands; ++b)
        {
            const int lo = std::max (1, (int) (edges[b] * fftSize / sampleRate));
            const int hi = std::min (fftSize / 2, (int) (edges[b + 1] * fftSize / sampleRate));
            double e = 0.0;
            for (int k = lo; k < hi; ++k)
                e += (double) frame[(size_t) k] * frame[(size_t) k];
            fp.push_back ((float) (10.0 * std::log10 (e + 1.0e-6)));
        }
    }
    const float mean = std::accumulate (fp.begin(), fp.end(), 0.0f) / (float) fp.size();
    for (auto& v : fp)
        v -= mean;
    return fp;
}

Measure measure (const Render& r)
{
    Measure m;
    const auto phraseLen = (size_t) (phraseSeconds * sampleRate);
    double sum = 0.0;
    for (size_t i = 0; i < r.left.size(); ++i)
    {
        const float l = r.left[i], rr = r.right[i];
        if (! std::isfinite (l) || ! std::isfinite (rr))
            m.finite = false;
        m.peak = std::max ({ m.peak, (double) std::abs (l), (double) std::abs (rr) });
        if (i < phraseLen)
            sum += 0.5 * ((double) l * l + (double) rr * rr);
    }
    m.rmsDb = 10.0 * std::log10 (sum / (double) phraseLen + 1.0e-20);
    if (m.finite)
        m.fingerprint = fingerprintOf (r);
    return m;
}

// How different two renders sound: the mean absolute difference of their level-free
// fingerprints, in dB.
double distance (const Measure& a, const Measure& b)
{
    if (a.fingerprint.size() != b.fingerprint.size() || a.fingerprint.empty())
        return 1.0e9;
    double d = 0.0;
    for (size_t i = 0; i < a.fingerprint.size(); ++i)
        d += std::abs (a.fingerprint[i] - b.fingerprint[i]);
    return d / (double) a.fingerprint.size();
}

double median (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : 0.5 * (v[v.size() / 2 - 1] + v[v.size() / 2]);
}

class PresetRender : public ::testing::Test
{
protected:
    // Rendered once for the whole suite: each preset takes a few seconds of audio.
    static const std::vector<Measure>& all()
    {
        static const std::vector<Measure> measures = []
        {
            std::vector<Measure> m;
            for (int i = 0; i < (int) factoryPresets().size(); ++i)
                m.push_back (measure (renderPreset (i)));
            return m;
        }();
        return measures;
    }

    static double medianLoudness()
    {
        std::vector<double> levels;
        for (const auto& m : all())
            levels.push_back (m.rmsDb);
        return median (levels);
    }
};

constexpr double loudnessWindowDb = 6.0;
constexpr double nearIdenticalDb = 1.0;
} // namespace

TEST_F (PresetRender, EveryPresetPlaysFiniteAndAudible)
{
    const auto& presets = factoryPresets();
    ASSERT_EQ (all().size(), presets.size());
    for (size_t i = 0; i < presets.size(); ++i)
    {
        EXPECT_TRUE (all()[i].finite) << presets[i].name;
        EXPECT_GT (all()[i].rmsDb, -50.0) << presets[i].name << " is silent";
        EXPECT_LE (all()[i].peak, 1.0) << presets[i].name;
    }
}

TEST_F (PresetRender, LoudnessStaysNearTheLibraryMedian)
{
    const double mid = medianLoudness();
    const auto& presets = factoryPresets();
    for (size_t i = 0; i < presets.size(); ++i)
        EXPECT_NEAR (all()[i].rmsDb, mid, loudnessWindowDb) << presets[i].name;
}

TEST_F (PresetRender, NoTwoPresetsSoundAlike)
{
    const auto& presets = factoryPresets();
    for (size_t a = 0; a < presets.size(); ++a)
        for (size_t b = a + 1; b < presets.size(); ++b)
            EXPECT_GT (distance (all()[a], all()[b]), nearIdenticalDb) << presets[a].name << " and " << presets[b].name;
}

// Sound-design aid, not a check: prints each preset's loudness relative to the median, its peak and
// its nearest neighbour. Run with --gtest_also_run_disabled_tests --gtest_filter='*PrintLevels*'.
TEST_F (PresetRender, DISABLED_PrintLevels)
{
    const double mid = medianLoudness();
    const auto& presets = factoryPresets();
    std::printf ("median %.1f dB\n", mid);
    for (size_t i = 0; i < presets.size(); ++i)
    {
        size_t nearest = i;
        double best = 1.0e9;
        for (size_t j = 0; j < presets.size(); ++j)
            if (j != i && distance (all()[i], all()[j]) < best)
                best = distance (all()[i], all()[j]), nearest = j;
        std::printf ("%3zu %-20s %+6.1f dB  peak %.2f  nearest %-20s %.2f dB\n", i, presets[i].name, all()[i].rmsDb - mid,
                     all()[i].peak, presets[nearest].name, best);
    }
}
