#include <gtest/gtest.h>

#include "Loudness.h"
#include "RenderJob.h"
#include "engine/PluginProcessor.h"
#include "presets/FactoryPresets.h"
#include "presets/PresetApply.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <set>

// Every factory preset played through the whole processor on one short phrase, as a user would
// first hear it: a held chord over a bass riff, with the host transport running at 120 BPM.
namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr double bpm = 120.0;
constexpr double beatSeconds = 60.0 / bpm;
constexpr double phraseSeconds = 5.0;          // the part whose level is measured
constexpr double tailSeconds = 0.75;
constexpr int segment = 12000;                 // fingerprint time step: 250 ms
constexpr size_t levelStep = 6000;             // level envelope step: 125 ms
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

// A C minor seventh chord (Eb3 G3 Bb3 C4) held through the whole phrase, over a staccato
// sixteenth-note bass riff in C minor from beat 1 that shares no key with the chord. A few riff
// notes overlap the next so that mono presets glide, and velocities vary so that velocity-driven
// presets move. Mono presets play the chord's last note, then the riff.
const std::vector<Note>& phrase()
{
    static const std::vector<Note> notes = []
    {
        std::vector<Note> n;
        for (int key : { 51, 55, 58, 60 })
            n.push_back ({ key, 0.80f, 0.0, 10.0 });
        const int riff[] = { 36, 36, 48, 36, 39, 36, 43, 41, 36, 36, 48, 39, 41, 43, 46, 43, 41, 39 };
        const float velocity[] = { 1.0f, 0.55f, 0.8f, 0.6f };
        for (int i = 0; i < 36; ++i)
            n.push_back ({ riff[i % 18], velocity[i % 4], 1.0 + 0.25 * i, i % 4 == 3 ? 0.35 : 0.15 });
        return n;
    }();
    return notes;
}

struct Render
{
    std::vector<float> left, right;
    juce::uint64 replacedVoiceSamples = 0; // voice output the master chain's guard had to replace
};

Render renderPreset (int index, const std::vector<Note>& notes = phrase(), double seconds = phraseSeconds + tailSeconds)
{
    TavrelSynthProcessor proc;
    RunningTransport transport;
    proc.setPlayHead (&transport);
    applyPreset (proc, index);
    proc.prepareToPlay (sampleRate, blockSize);

    const int total = (int) (seconds * sampleRate);
    juce::MidiBuffer all;
    for (const auto& n : notes)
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
    r.replacedVoiceSamples = proc.getReplacedVoiceSamples();
    return r;
}

// What a listener tells presets apart by, all in dB with the overall level removed.
struct Fingerprint
{
    std::vector<float> spectrum;      // long-term spectrum of the mid signal, half-octave bands from 40 Hz
    std::vector<float> envelope;      // level in quarter-second steps: attack, sustain, decay, release
    std::vector<float> modulation;    // how strongly six bands' levels move at rates of 0.5 to 32 Hz
};

struct Measure
{
    bool finite = true;               // the voices' sum, seen before the output stage bounds it
    double rmsDb = -200.0, peak = 0.0;
    std::vector<float> level;         // level in dB of every eighth of a second, both channels
    Fingerprint fingerprint;
};

// Levels in dB, clamped 60 dB below the loudest (anything quieter is silence whatever its exact
// level), with their mean removed so that only the shape counts.
std::vector<float> shapeInDb (const std::vector<double>& energies)
{
    std::vector<float> db;
    for (double e : energies)
        db.push_back ((float) (10.0 * std::log10 (e + 1.0e-12)));
    const float floor = *std::max_element (db.begin(), db.end()) - 60.0f;
    for (auto& x : db)
        x = std::max (x, floor);
    const float mean = std::accumulate (db.begin(), db.end(), 0.0f) / (float) db.size();
    for (auto& x : db)
        x -= mean;
    return db;
}

// Power is averaged over overlapping windows and movement is taken as a modulation spectrum (wobbles,
// gates, tremolo, trills and vowel changes whatever their phase), so random phases, noise and
// sample-and-hold values barely move the fingerprint, while a different tone, envelope or
// movement does.
Fingerprint fingerprintOf (const Render& r)
{
    constexpr int bands = 18, broad = 6, hopSize = 512;
    constexpr double lowest = 40.0;
    const double broadEdges[broad + 1] = { 20.0, 150.0, 400.0, 1000.0, 2500.0, 6000.0, 20000.0 };
    juce::dsp::FFT fft (fftOrder);
    juce::dsp::WindowingFunction<float> window (fftSize, juce::dsp::WindowingFunction<float>::hann, false);
    std::vector<float> frame ((size_t) fftSize * 2);

    const int length = (int) r.left.size();
    const int framesPerSegment = segment / hopSize;
    std::vector<double> spectrum (bands, 0.0), envelope;
    std::vector<std::vector<double>> broadEnvelope (broad);
    int frameCount = 0;
    for (int start = 0; start + fftSize <= length; start += hopSize, ++frameCount)
    {
        for (int i = 0; i < fftSize; ++i)
            frame[(size_t) i] = 0.5f * (r.left[(size_t) (start + i)] + r.right[(size_t) (start + i)]);
        std::fill (frame.begin() + fftSize, frame.end(), 0.0f);
        window.multiplyWithWindowingTable (frame.data(), (size_t) fftSize);
        fft.performFrequencyOnlyForwardTransform (frame.data(), true);

        auto bandEnergy = [&] (double lo, double hi)
        {
            const int k0 = std::max (1, (int) (lo * fftSize / sampleRate));
            const int k1 = std::min (fftSize / 2, std::max (k0 + 1, (int) (hi * fftSize / sampleRate)));
            double e = 0.0;
            for (int k = k0; k < k1; ++k)
                e += (double) frame[(size_t) k] * frame[(size_t) k];
            return e;
        };
        for (int b = 0; b < bands; ++b)
            spectrum[(size_t) b] += bandEnergy (lowest * std::pow (2.0, b * 0.5), lowest * std::pow (2.0, (b + 1) * 0.5));
        double total = 0.0;
        for (int b = 0; b < broad; ++b)
        {
            const double e = bandEnergy (broadEdges[b], broadEdges[b + 1]);
            broadEnvelope[(size_t) b].push_back (e);
            total += e;
        }
        if (frameCount % framesPerSegment == 0)
            envelope.push_back (0.0);
        envelope.back() += total;
    }

    Fingerprint fp { shapeInDb (spectrum), shapeInDb (envelope), {} };

    // Modulation: the spectrum of each broad band's level curve (in dB), in half-octave steps.
    constexpr int modOrder = 10, modSize = 1 << modOrder;
    const double frameRate = sampleRate / hopSize;
    juce::dsp::FFT modFft (modOrder);
    std::vector<float> curve ((size_t) modSize * 2);
    for (const auto& energies : broadEnvelope)
    {
        const auto db = shapeInDb (energies);
        std::fill (curve.begin(), curve.end(), 0.0f);
        std::copy_n (db.begin(), std::min ((int) db.size(), modSize), curve.begin());
        modFft.performFrequencyOnlyForwardTransform (curve.data(), true);
        for (double rate = 0.5; rate < 31.9; rate *= std::sqrt (2.0))
        {
            double power = 0.0;
            const int k0 = (int) (rate * modSize / frameRate);
            for (int k = k0; k < std::max (k0 + 1, (int) (std::sqrt (2.0) * rate * modSize / frameRate)); ++k)
                power += (double) curve[(size_t) k] * curve[(size_t) k];
            // Mean square deviation in dB^2 carried by this octave of rates.
            power *= 2.0 / ((double) db.size() * (double) db.size());
            fp.modulation.push_back ((float) (10.0 * std::log10 (1.0 + power)));
        }
    }
    return fp;
}

Measure measure (const Render& r)
{
    Measure m;
    m.finite = r.replacedVoiceSamples == 0;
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

    for (size_t start = 0; start + levelStep <= r.left.size(); start += levelStep)
    {
        double e = 0.0;
        for (size_t i = start; i < start + levelStep; ++i)
            e += 0.5 * ((double) r.left[i] * r.left[i] + (double) r.right[i] * r.right[i]);
        m.level.push_back ((float) (10.0 * std::log10 (e / levelStep + 1.0e-12)));
    }
    if (m.finite)
        m.fingerprint = fingerprintOf (r);
    return m;
}

// How different two renders sound: the mean absolute difference of their fingerprints in dB,
// with spectrum, envelope and movement weighing alike.
double distance (const Measure& a, const Measure& b)
{
    auto part = [] (const std::vector<float>& x, const std::vector<float>& y)
    {
        if (x.size() != y.size() || x.empty())
            return 1.0e9;
        double d = 0.0;
        for (size_t i = 0; i < x.size(); ++i)
            d += std::abs (x[i] - y[i]);
        return d / (double) x.size();
    };
    const auto& fa = a.fingerprint;
    const auto& fb = b.fingerprint;
    return (part (fa.spectrum, fb.spectrum) + part (fa.envelope, fb.envelope) + part (fa.modulation, fb.modulation)) / 3.0;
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
};

// Rendering one preset twice gives fingerprints up to about 0.4 dB apart (random phases, noise,
// sample-and-hold); two presets closer than this are the same sound under two names.
constexpr double nearIdenticalDb = 0.6;
} // namespace

TEST_F (PresetRender, EveryPresetPlaysFiniteAndAudible)
{
    const auto& presets = factoryPresets();
    ASSERT_EQ (all().size(), presets.size());
    for (size_t i = 0; i < presets.size(); ++i)
    {
        EXPECT_TRUE (all()[i].finite) << presets[i].name;
        EXPECT_GT (all()[i].rmsDb, -50.0) << presets[i].name << " is silent";
    }
}

// Stepping through the library never jumps in level. Each preset is measured as a loudness meter
// measures (BS.1770 integrated loudness, K-weighted and gated), on the louder of two phrases: the
// demo phrase judges a pluck or a riff, a held chord a pad or a riser. Every designed preset sits
// within 3 LU of the library's median; the thirteen presets whose settings are given in full keep
// them and stay out of the window. `tavrel-render --loudness-report` prints the same figures.
TEST_F (PresetRender, LoudnessStaysNearTheLibraryMedian)
{
    const std::set<juce::String> givenInFull { "Init", "Growl Bass", "Wobble 1/4", "Dark Pad", "Growler O-U",
                                               "Machine Gun 1/32", "Neuro Reese", "808 Long", "EPiano Soft",
                                               "Formant Growl II", "Pan Weaver", "Uplifter 4 Bars", "Laser Gun" };
    const auto& presets = factoryPresets();
    std::vector<double> levels;
    for (int i = 0; i < (int) presets.size(); ++i)
        levels.push_back (render::measurePresetLoudness (i).louder());
    const double mid = median (levels);

    int inWindow = 0;
    for (size_t i = 0; i < presets.size(); ++i)
        if (givenInFull.count (presets[i].name) == 0)
        {
            EXPECT_NEAR (levels[i], mid, 3.0) << presets[i].name;
            ++inWindow;
        }
    EXPECT_EQ (inWindow, (int) presets.size() - 13);
}

TEST_F (PresetRender, NoTwoPresetsSoundAlike)
{
    const auto& presets = factoryPresets();
    for (size_t a = 0; a < presets.size(); ++a)
        for (size_t b = a + 1; b < presets.size(); ++b)
            EXPECT_GT (distance (all()[a], all()[b]), nearIdenticalDb) << presets[a].name << " and " << presets[b].name;
}

// The level envelope keeps the promises of the names: plucks fall away at once, pads swell in,
// risers climb over the phrase. The chord plays alone for the first half second, so plucks and
// pads are judged on it alone.
TEST_F (PresetRender, EnvelopesKeepTheNamesPromises)
{
    struct Promise
    {
        const char* word;
        int earlier, later;     // eighth-of-a-second steps of the level envelope
        double minRiseDb;       // negative: the level must fall by at least this much
    };
    const std::vector<Promise> promises {
        { "Pluck", 0, 3, -6.0 },
        { "Pad", 0, 7, 6.0 },
        { "Riser", 0, 36, 6.0 },
        { "Uplifter", 0, 36, 6.0 },
    };
    const auto& presets = factoryPresets();
    for (size_t i = 0; i < presets.size(); ++i)
        for (const auto& p : promises)
            if (juce::String (presets[i].name).contains (p.word))
            {
                const auto& env = all()[i].level;
                ASSERT_GT (env.size(), (size_t) p.later);
                const double rise = env[(size_t) p.later] - env[(size_t) p.earlier];
                if (std::getenv ("TAVREL_PRINT_ENVELOPES") != nullptr)
                    std::printf ("%-18s %+.1f dB\n", presets[i].name, rise);
                if (p.minRiseDb > 0)
                    EXPECT_GE (rise, p.minRiseDb) << presets[i].name << " does not rise";
                else
                    EXPECT_LE (rise, p.minRiseDb) << presets[i].name << " does not fall";
            }
}

// The level above 300 Hz of a render in dB every 2.7 ms: the part a filter or table sweep moves,
// where the sub and the fundamental stay put. Each level is the mean power over whole cycles of
// the 55 Hz sub of the note A2 (every partial of that note is a multiple of it, so a steady tone
// reads as a steady level), as many as fit in half a cycle of the rate of interest.
constexpr int levelHop = 128;
constexpr int heldNote = 45;
constexpr double subHz = 55.0;

std::vector<float> levelCurve (const Render& r, double rateHz)
{
    juce::dsp::IIR::Filter<double> highPass;
    highPass.coefficients = juce::dsp::IIR::Coefficients<double>::makeHighPass (sampleRate, 300.0);
    std::vector<double> power (r.left.size());
    for (size_t i = 0; i < power.size(); ++i)
    {
        const double y = highPass.processSample (0.5 * ((double) r.left[i] + r.right[i]));
        power[i] = y * y;
    }

    const int cycles = std::max (1, (int) (0.5 / rateHz * subHz));
    const auto windowSize = (size_t) std::lround (cycles * sampleRate / subHz);
    std::vector<double> energies;
    for (size_t start = 0; start + windowSize <= power.size(); start += levelHop)
        energies.push_back (std::accumulate (power.begin() + (long) start, power.begin() + (long) (start + windowSize), 0.0));
    return shapeInDb (energies);
}

// Normalised autocorrelation of a curve at a lag in seconds (fractional lags interpolated).
double autocorrelation (const std::vector<float>& x, double lagSeconds)
{
    auto at = [&x] (int lag)
    {
        double xy = 0.0, xx = 0.0, yy = 0.0;
        for (size_t i = 0; i + (size_t) lag < x.size(); ++i)
        {
            xy += (double) x[i] * x[i + (size_t) lag];
            xx += (double) x[i] * x[i];
            yy += (double) x[i + (size_t) lag] * x[i + (size_t) lag];
        }
        return xy / std::sqrt (xx * yy + 1.0e-12);
    };
    const double lag = lagSeconds * sampleRate / levelHop;
    const int whole = (int) lag;
    const double frac = lag - whole;
    return (1.0 - frac) * at (whole) + frac * at (whole + 1);
}

// A wobble moves at its division: one held low note with the transport at 120 BPM, and the level
// must repeat every cycle of the rate the name (or, without a division in the name, the preset)
// promises, and not every half cycle, which would be twice the rate.
TEST (PresetWobbles, PulseAtTheirDivision)
{
    const std::vector<std::pair<const char*, double>> wobbles {
        { "Wobble 1/4", 2.0 }, { "Neuro 1/8T", 6.0 }, { "Wob 1/2", 1.0 }, { "Wob 1/8", 4.0 }, { "Wob Triplet", 6.0 },
        { "Machine Gun 1/32", 16.0 }, { "Square Chop 1/4", 2.0 }, { "Hollow Wob", 3.0 }, { "Wobble Warp", 2.0 },
        { "Riddim Gate", 4.0 }, { "Trance Gate", 8.0 },
    };
    const std::vector<Note> held { { heldNote, 0.9f, 0.0, 8.0 } };
    for (const auto& [name, hz] : wobbles)
    {
        const int index = findPreset (name);
        ASSERT_GE (index, 0) << name;
        // Skip the first half second: the attack is not part of the wobble.
        auto curve = levelCurve (renderPreset (index, held, 4.0), hz);
        curve.erase (curve.begin(), curve.begin() + (int) (0.5 * sampleRate / levelHop));
        // Remove what drifts slower than the wobble (the reverb and delay building up): a
        // moving average over exactly one cycle holds the drift and none of the wobble.
        const int period = (int) std::lround (sampleRate / levelHop / hz);
        std::vector<float> wobble;
        for (size_t i = 0; i + (size_t) period <= curve.size(); ++i)
            wobble.push_back (curve[i + (size_t) period / 2]
                              - std::accumulate (curve.begin() + (long) i, curve.begin() + (long) i + period, 0.0f) / (float) period);
        curve = wobble;
        const double full = autocorrelation (curve, 1.0 / hz), half = autocorrelation (curve, 0.5 / hz);
        if (std::getenv ("TAVREL_PRINT_WOBBLES") != nullptr)
            std::printf ("%-18s full %+.2f half %+.2f\n", name, full, half);
        EXPECT_GT (full, 0.5) << name << " does not repeat at " << hz << " Hz";
        EXPECT_GT (full - half, 0.3) << name << " repeats at twice " << hz << " Hz";
    }
}

// --- Golden renders ------------------------------------------------------------------------------
//
// A few presets whose settings are fixed, each played through the renderer with a fixed seed on a
// short phrase, compared with excerpts stored in tests/golden/renders.txt: the attack, the held
// chord, the moving line, after the last note-off and the tail. An excerpt may differ from the
// stored one by no more than 60 dB below the level of all of the preset's excerpts: far above
// what another compiler's rounding leaves (around -120 dB) and far below any change anyone could
// hear (a 0.1 dB level change is -39 dB). After a deliberate change of the sound, regenerate
// the file with TAVREL_WRITE_GOLDEN=1 and the filter GoldenRenders.*, and say why in the commit.
namespace
{
const char* const goldenPresets[] = { "Growl Bass",  "Dark Pad",         "Machine Gun 1/32", "EPiano Soft",
                                      "Formant Growl II", "Pan Weaver", "Uplifter 4 Bars" };
constexpr int goldenStarts[] = { 960, 14400, 28800, 52800, 72000, 93600 }; // 0.02, 0.3, 0.6, 1.1, 1.5, 1.95 s
constexpr int goldenLength = 32;
constexpr double goldenToleranceDb = -60.0;

// A chord on the first sample, a low line under it, a high note after it, a short tail.
render::Score goldenPhrase()
{
    render::Score s;
    s.tempo = render::TempoMap::constant (bpm);
    auto note = [&s] (int key, double on, double off, float velocity)
    {
        s.events.addEvent (juce::MidiMessage::noteOn (1, key, velocity), on);
        s.events.addEvent (juce::MidiMessage::noteOff (1, key), off);
    };
    for (int key : { 48, 55, 63 })
        note (key, 0.0, 1.0, 0.8f);
    note (36, 0.25, 0.45, 1.0f);
    note (43, 0.5, 0.8, 0.6f);
    note (70, 1.0, 1.4, 0.9f);
    s.events.sort();
    s.events.updateMatchedPairs();
    s.lengthSeconds = 1.4;
    return s;
}

// The excerpts of one preset's render, left then right channel for each excerpt in turn.
std::vector<float> goldenExcerpts (const char* presetName)
{
    TavrelSynthProcessor proc;
    applyPreset (proc, findPreset (presetName));
    proc.setRandomSeed (1);

    render::RenderSettings settings;
    settings.tailSeconds = 0.6;
    juce::AudioBuffer<float> audio (2, (int) render::renderLength (goldenPhrase(), settings));
    int written = 0;
    render::RenderStats stats;
    const auto sink = [&] (const juce::AudioBuffer<float>& block, int n)
    {
        for (int ch = 0; ch < 2; ++ch)
            audio.copyFrom (ch, written, block, ch, 0, n);
        written += n;
        return true;
    };
    EXPECT_TRUE (render::renderScore (proc, goldenPhrase(), settings, sink, {}, stats).wasOk());

    std::vector<float> excerpts;
    for (int start : goldenStarts)
        for (int ch = 0; ch < 2; ++ch)
            excerpts.insert (excerpts.end(), audio.getReadPointer (ch, start), audio.getReadPointer (ch, start) + goldenLength);
    return excerpts;
}

const juce::File goldenFile() { return juce::File (TAVREL_GOLDEN_DIR).getChildFile ("renders.txt"); }
} // namespace

TEST (GoldenRenders, MatchTheStoredExcerpts)
{
    constexpr size_t perPreset = std::size (goldenStarts) * 2 * goldenLength;
    if (std::getenv ("TAVREL_WRITE_GOLDEN") != nullptr)
    {
        juce::String text = "# Golden render excerpts: preset|samples (see GoldenRenders in PresetRenderTests.cpp)\n";
        for (const char* name : goldenPresets)
        {
            juce::StringArray values;
            for (float v : goldenExcerpts (name))
                values.add (juce::String::formatted ("%.7g", (double) v));
            text << name << "|" << values.joinIntoString (" ") << "\n";
        }
        ASSERT_TRUE (goldenFile().replaceWithText (text));
        GTEST_SKIP() << "wrote " << goldenFile().getFullPathName();
    }

    juce::StringArray lines;
    lines.addLines (goldenFile().loadFileAsString());
    int compared = 0;
    for (const auto& line : lines)
    {
        if (line.startsWith ("#") || line.trim().isEmpty())
            continue;
        const auto name = line.upToFirstOccurrenceOf ("|", false, false);
        SCOPED_TRACE (name);
        juce::StringArray tokens;
        tokens.addTokens (line.fromFirstOccurrenceOf ("|", false, false), " ", "");
        ASSERT_EQ ((size_t) tokens.size(), perPreset);
        std::vector<double> stored;
        double energy = 0.0;
        for (const auto& t : tokens)
        {
            stored.push_back (t.getDoubleValue());
            energy += stored.back() * stored.back();
        }
        const double level = std::sqrt (energy / (double) perPreset);
        ASSERT_GT (level, 1.0e-3);

        const auto now = goldenExcerpts (name.toRawUTF8());
        for (size_t e = 0; e < std::size (goldenStarts); ++e)
        {
            double error = 0.0;
            for (size_t i = e * 2 * goldenLength; i < (e + 1) * 2 * goldenLength; ++i)
                error += (now[i] - stored[i]) * (now[i] - stored[i]);
            const double db = 20.0 * std::log10 (1.0e-30 + std::sqrt (error / (2 * goldenLength)) / level);
            EXPECT_LT (db, goldenToleranceDb) << "excerpt at sample " << goldenStarts[e];
        }
        ++compared;
    }
    EXPECT_EQ (compared, (int) std::size (goldenPresets));
}
