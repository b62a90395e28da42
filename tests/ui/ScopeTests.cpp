#include <gtest/gtest.h>

#include "UiTestSupport.h"

#include "dsp/EqMath.h"
#include "engine/PluginProcessor.h"
#include "ui/Theme.h"
#include "ui/WavetableView.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

// The scope page driven by a real processor whose published values each test sets directly:
// the output rings and write index, the block RMS, the transport and the last note.
namespace
{
constexpr int ringSize = TavrelSynthProcessor::scopeSize;
constexpr int viewW = 544, viewH = 429; // the display at the editor's default size

enum Mode { rings = 0, cymatic = 1, waves = 2, nebula = 3 };

struct ScopeView : ::testing::Test
{
    TavrelSynthProcessor processor;
    std::unique_ptr<WavetableView> view;

    void SetUp() override
    {
        view = std::make_unique<WavetableView> (processor);
        view->setSize (viewW, viewH);
        view->random.setSeed (1234);
    }

    void fillRings (const std::function<float (int)>& left, const std::function<float (int)>& right, int writeIndex)
    {
        for (int i = 0; i < ringSize; ++i)
        {
            processor.scopeL[(size_t) i].store (left (i));
            processor.scopeR[(size_t) i].store (right (i));
        }
        processor.scopeLWrite.store (writeIndex);
        processor.scopeRWrite.store (writeIndex);
    }

    void setTransport (bool playing, double ppq)
    {
        processor.params.hostPlaying.store (playing);
        processor.params.hostPpq.store (ppq);
    }

    // What the view's paint does on the scope page: the background, one capture, the mode.
    void paintScopePage (juce::Graphics& g, int mode)
    {
        view->scopeMode = mode;
        g.fillAll (theme::bg);
        view->captureRing();
        switch (mode)
        {
            case nebula: view->paintNebula (g); break;
            case waves: view->paintWaves (g); break;
            case cymatic: view->paintCymatic (g); break;
            default: view->paintScope (g); break;
        }
    }

    juce::Image paintFrames (int mode, int frames)
    {
        juce::Image image (juce::Image::ARGB, viewW, viewH, true);
        for (int f = 0; f < frames; ++f)
        {
            juce::Graphics g (image);
            paintScopePage (g, mode);
        }
        return image;
    }

    int liveEmbers() const
    {
        int n = 0;
        for (const auto& e : view->embers)
            n += e.life > 0.0f ? 1 : 0;
        return n;
    }

    int liveSparks() const
    {
        int n = 0;
        for (const auto& s : view->sparks)
            n += s.life > 0.0f ? 1 : 0;
        return n;
    }

    // Mean |F| of the plate pattern over the particles, for the view's current mode pair.
    double meanPlateDistance() const
    {
        const double pi = juce::MathConstants<double>::pi;
        const double n = view->modePair[0], m = view->modePair[1];
        double sum = 0.0;
        for (const auto& p : view->particles)
            sum += std::abs (std::cos (n * pi * p.x) * std::cos (m * pi * p.y)
                             - std::cos (m * pi * p.x) * std::cos (n * pi * p.y));
        return sum / WavetableView::numParticles;
    }
};

// Fraction of pixels that differ noticeably between two images of the same size.
double differingFraction (const juce::Image& a, const juce::Image& b)
{
    int differ = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            const int d = std::abs (p.getRed() - q.getRed()) + std::abs (p.getGreen() - q.getGreen())
                          + std::abs (p.getBlue() - q.getBlue());
            differ += d > 24 ? 1 : 0;
        }
    return (double) differ / (a.getWidth() * a.getHeight());
}
} // namespace

// The left ring encodes nothing but one rising zero crossing (every other sample is negative);
// the right ring encodes each sample's own index, so the capture shows where it started.
TEST_F (ScopeView, CaptureStartsAtTheFirstRisingZeroCrossingInItsWindow)
{
    struct Case
    {
        const char* what;
        int writeIndex;
        std::vector<int> crossings; // offsets from 3200 samples behind the write index
        int expectedStart;          // the same kind of offset
        float elsewhere = -0.25f;   // every other sample of the left ring
    };
    const Case cases[] = {
        { "one crossing mid-window", 5000, { 500 }, 500 },
        { "the earlier of two", 5000, { 300, 700 }, 300 },
        { "first candidate", 5000, { 0 }, 0 },
        { "last candidate", 5000, { 1099 }, 1099 },
        { "just past the window: none", 5000, { 1100 }, 0 },
        { "just before the window: none", 5000, { -1 }, 0 },
        { "no crossing at all", 5000, {}, 0 },
        { "silence has none", 5000, {}, 0, 0.0f },
        { "a rise from exactly zero counts", 5000, { 600 }, 600, 0.0f },
        { "window wraps below index 0", 100, { 40 }, 40 },
        { "capture wraps past the ring's end", 100, { 1099 }, 1099 },
        { "write index at the ring's end", ringSize - 1, { 2 }, 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const int windowStart = c.writeIndex - 3200;
        fillRings ([&] (int i)
                   {
                       for (int offset : c.crossings)
                           if (((windowStart + offset) & (ringSize - 1)) == i)
                               return 3.0f; // also shows the clamp to full scale
                       return c.elsewhere;
                   },
                   [] (int i) { return (float) i / ringSize; }, c.writeIndex);

        view->captureRing();

        auto indexOf = [] (float v) { return (int) std::lround (v * ringSize); };
        const int start = (windowStart + c.expectedStart) & (ringSize - 1);
        EXPECT_EQ (indexOf (view->captureR[0]), start);
        // 288 points spread evenly over 2048 samples, wrapping around the ring's end.
        for (int k = 1; k < WavetableView::scopePoints; ++k)
        {
            const int step = (indexOf (view->captureR[k]) - indexOf (view->captureR[k - 1]) + ringSize) & (ringSize - 1);
            ASSERT_TRUE (step == 7 || step == 8) << "point " << k << " step " << step;
        }
        EXPECT_EQ ((indexOf (view->captureR[WavetableView::scopePoints - 1]) - start + ringSize) & (ringSize - 1), 2040);

        const bool crossed = c.expectedStart != 0 || (! c.crossings.empty() && c.crossings[0] == 0);
        EXPECT_FLOAT_EQ (view->captureL[0], crossed ? 1.0f : c.elsewhere);

        const int row = (view->historyWrite + WavetableView::historyRows - 1) % WavetableView::historyRows;
        for (int k = 0; k < WavetableView::scopePoints; k += 41)
            EXPECT_FLOAT_EQ (view->history[row][k], 0.5f * (view->captureL[k] + view->captureR[k]));
    }
}

// An audio thread publishes blocks of 4096 samples, the left channel at +v and the right at -v with
// v new in every block, while the editor captures: every capture pairs the channels of one block.
// Each block waits for a capture to end after the last block was published, so no capture's
// window is overwritten while it reads (the ring holds two such blocks).
TEST_F (ScopeView, EveryCapturePairsLeftAndRightFromTheSameBlock)
{
    constexpr int blockSize = 4096, blocks = 600;
    std::atomic<int> captures { 0 };
    std::atomic<bool> done { false };
    std::thread audio ([&]
                       {
                           juce::AudioBuffer<float> block (2, blockSize);
                           int seen = -1;
                           for (int b = 1; b <= blocks; ++b)
                           {
                               while (captures.load() <= seen)
                                   std::this_thread::yield();
                               const float v = 0.001f * (float) (b % 900 + 1);
                               juce::FloatVectorOperations::fill (block.getWritePointer (0), v, blockSize);
                               juce::FloatVectorOperations::fill (block.getWritePointer (1), -v, blockSize);
                               processor.publishOutput (block, blockSize);
                               seen = captures.load();
                           }
                           done = true;
                       });
    int mismatched = 0;
    while (! done.load())
    {
        view->captureRing();
        for (int k = 0; k < WavetableView::scopePoints; ++k)
            if (view->captureR[k] != -view->captureL[k])
            {
                ++mismatched;
                break;
            }
        captures.fetch_add (1);
    }
    audio.join();
    EXPECT_EQ (mismatched, 0) << "captures whose right channel came from another block than the left";
}

TEST_F (ScopeView, HistoryIsARingOfFourteenCaptures)
{
    for (int n = 0; n < 20; ++n)
    {
        fillRings ([] (int) { return 0.0f; }, [n] (int) { return 0.01f * (float) n; }, 4000);
        view->captureRing();
    }
    // The capture taken g paints ago sits at row (write - 1 - g) mod 14.
    EXPECT_EQ (view->historyWrite, 20 % 14);
    for (int g = 0; g < WavetableView::historyRows; ++g)
    {
        const int row = ((view->historyWrite - 1 - g) % 14 + 14) % 14;
        EXPECT_FLOAT_EQ (view->history[row][100], 0.5f * 0.01f * (float) (19 - g)) << "age " << g;
    }
}

// Each row is a run of captures with one transport state each; the result is the number of
// pulses alive (age below 1) after the run and the age of slot 0.
TEST_F (ScopeView, BeatPulsesFollowTheHostsQuarterNotes)
{
    struct Step { bool playing; double ppq; };
    struct Case
    {
        const char* what;
        std::vector<Step> steps;
        int alive;
        float ageOfSlot0; // 2 when it never fired
    };
    auto repeat = [] (std::vector<Step> steps, Step s, int times)
    {
        steps.insert (steps.end(), (size_t) times, s);
        return steps;
    };
    const Case cases[] = {
        { "stopped transport starts none", { { false, 0.0 }, { false, 1.0 }, { false, 2.0 } }, 0, 2.0f },
        { "one pulse per new integer quarter note", { { true, 0.0 }, { true, 0.5 }, { true, 0.9 }, { true, 1.2 } }, 2, 0.22f },
        { "same beat again starts nothing", { { true, 3.1 }, { true, 3.4 }, { true, 3.9 } }, 1, 0.165f },
        { "alive for 18 paints", repeat ({ { true, 0.0 } }, { true, 0.5 }, 17), 1, 0.99f },
        { "slot free after the 18th paint", repeat ({ { true, 0.0 } }, { true, 0.5 }, 18), 0, 1.045f },
        { "slot reused from the 19th capture", repeat (repeat ({ { true, 0.0 } }, { true, 0.5 }, 18), { true, 1.0 }, 1), 1, 0.055f },
        { "at most three alive", { { true, 0.0 }, { true, 1.0 }, { true, 2.0 }, { true, 3.0 } }, 3, 0.22f },
        { "a beat on three live pulses is dropped",
          { { true, 0.0 }, { true, 1.0 }, { true, 2.0 }, { true, 3.0 }, { true, 3.5 }, { true, 3.7 } }, 3, 0.33f },
        { "and not queued until a slot frees",
          repeat ({ { true, 0.0 }, { true, 1.0 }, { true, 2.0 }, { true, 3.0 } }, { true, 3.5 }, 20), 0, 1.045f },
        { "negative position never fires", { { true, -1.0 }, { true, -0.5 }, { true, -3.0 } }, 0, 2.0f },
        { "not a number never fires", { { true, std::nan ("") } }, 0, 2.0f },
        { "stopping keeps the live pulse ageing", { { true, 0.0 }, { false, 1.0 }, { false, 2.0 } }, 1, 0.165f },
    };

    fillRings ([] (int) { return 0.0f; }, [] (int) { return 0.0f; }, 0);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SetUp(); // a fresh view: last beat -1 and every slot free
        for (const auto& s : c.steps)
        {
            setTransport (s.playing, s.ppq);
            view->captureRing();
        }
        int alive = 0;
        for (float age : view->beatPulses)
            alive += age < 1.0f ? 1 : 0;
        EXPECT_EQ (alive, c.alive);
        EXPECT_NEAR (view->beatPulses[0], c.ageOfSlot0, 1.0e-4f);
    }
}

TEST_F (ScopeView, SparksSpawnOnlyWhenTheOutputIsLoud)
{
    struct Case { float rms; int afterOnePaint; int afterTenPaints; };
    const Case cases[] = { { 0.0f, 0, 0 }, { 0.06f, 0, 0 }, { 0.1f, 1, 10 }, { 0.3f, 2, 20 } };
    fillRings ([] (int i) { return 0.5f * std::sin (0.05f * (float) i); }, [] (int) { return 0.0f; }, 4000);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rms);
        SetUp();
        processor.outRms.store (c.rms);
        view->captureRing();
        EXPECT_EQ (liveSparks(), c.afterOnePaint);
        for (int i = 1; i < 10; ++i)
            view->captureRing();
        EXPECT_EQ (liveSparks(), c.afterTenPaints);
        for (const auto& s : view->sparks)
            if (s.life > 0.0f)
                EXPECT_LE (s.life, 1.0f - 0.022f + 1.0e-6f);
    }
}

TEST_F (ScopeView, InSilenceNebulaFiresOnlyItsBaseBudgetAtTheSlowestSpeed)
{
    fillRings ([] (int) { return 0.0f; }, [] (int) { return 0.0f; }, 4000);
    processor.outRms.store (0.0f);

    juce::Image image (juce::Image::ARGB, viewW, viewH, true);
    juce::Graphics g (image);
    for (int paint = 1; paint <= 3; ++paint)
    {
        paintScopePage (g, nebula);
        EXPECT_EQ (liveEmbers(), 2 * paint);
    }
    const float slowest = 0.15f * 0.5f * (float) juce::jmin (viewW, viewH) * 0.035f;
    for (const auto& e : view->embers)
    {
        if (e.life <= 0.0f)
            continue;
        // Fired outwards from the core at the slowest speed, damped once per paint since.
        const float speed = std::hypot (e.vx, e.vy);
        EXPECT_LE (speed, slowest * 1.0001f);
        EXPECT_GE (speed, slowest * 0.9f);
        EXPECT_GT (e.x * e.vx + e.y * e.vy, 0.0f);
        EXPECT_FLOAT_EQ (e.heat, 0.0f);
    }

    // A loud output fires many more, and faster.
    processor.outRms.store (0.4f);
    fillRings ([] (int i) { return std::sin (0.05f * (float) i); }, [] (int) { return 0.0f; }, 4000);
    const int before = liveEmbers();
    paintScopePage (g, nebula);
    EXPECT_EQ (liveEmbers(), before + 13);
}

TEST_F (ScopeView, CymaticSandSettlesOnTheNodalLinesAndShakesLooseWithLevel)
{
    fillRings ([] (int) { return 0.0f; }, [] (int) { return 0.0f; }, 4000);
    processor.params.lastNoteHz.store (220.0f);

    auto settle = [&] (float rms, int paints)
    {
        processor.outRms.store (rms);
        juce::Image image (juce::Image::ARGB, 64, 64, true);
        juce::Graphics g (image);
        for (int i = 0; i < paints; ++i)
            view->paintCymatic (g);
        return meanPlateDistance();
    };

    const double scattered = settle (0.0f, 1);
    const double settled = settle (0.0f, 400);
    EXPECT_GT (scattered, 0.3);
    EXPECT_LT (settled, 0.2 * scattered);
    // Full level shakes the sand off the lines again.
    const double shaken = settle (1.0f, 200);
    EXPECT_GT (shaken, 2.0 * settled);
    // Particles stay on the plate.
    for (const auto& p : view->particles)
    {
        EXPECT_LE (std::abs (p.x), 1.0f);
        EXPECT_LE (std::abs (p.y), 1.0f);
    }
}

TEST_F (ScopeView, CymaticModesFollowTheNoteAndParticlesAreScatteredOnce)
{
    juce::Image image (juce::Image::ARGB, 64, 64, true);
    juce::Graphics g (image);
    float largestStep = 0.0f;
    auto modesAfter = [&] (float hz)
    {
        processor.params.lastNoteHz.store (hz);
        for (int i = 0; i < 300; ++i)
        {
            const auto before = view->particles[17];
            view->paintCymatic (g);
            if (i > 0 || hz != 440.0f)
                largestStep = juce::jmax (largestStep, std::hypot (view->particles[17].x - before.x,
                                                                   view->particles[17].y - before.y));
        }
        return std::make_pair (view->modePair[0], view->modePair[1]);
    };
    const auto a3 = modesAfter (440.0f);
    const auto e3 = modesAfter (659.3f);
    EXPECT_GT (std::abs (a3.first - e3.first) + std::abs (a3.second - e3.second), 0.5f);
    // Below 30 Hz and above 4 kHz the plate keeps the modes of its range's ends.
    const auto bottom = modesAfter (30.0f), below = modesAfter (1.0f);
    EXPECT_NEAR (below.first, bottom.first, 1.0e-3f);
    EXPECT_NEAR (below.second, bottom.second, 1.0e-3f);
    const auto top = modesAfter (4000.0f), above = modesAfter (20000.0f);
    EXPECT_NEAR (above.first, top.first, 1.0e-3f);
    EXPECT_NEAR (above.second, top.second, 1.0e-3f);
    // The sand drifts between patterns; it is never scattered afresh.
    EXPECT_LT (largestStep, 0.1f);
}

TEST (NoteNames, NearestNoteWithMiddleCInOctaveThree)
{
    struct Case { double hz; const char* name; };
    const Case cases[] = {
        { 440.0, "A3" },
        { 262.0, "C3" },
        { 261.6256, "C3" },          // MIDI 60
        { 277.18, "C#3" },
        { 27.5, "A-1" },
        { 8.0, "C-2" },              // lowest named frequency, MIDI 0 after rounding
        { 7.9, "" },
        { 440.0 * std::pow (2.0, (135 - 69) / 12.0), "D#9" }, // MIDI 135, the highest named
        { 440.0 * std::pow (2.0, (136 - 69) / 12.0), "" },
        { 1.0e300, "" },
        { -440.0, "" },
        { std::nan (""), "" },
        { HUGE_VAL, "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (eqmath::noteNameForFreq (c.hz), juce::String (c.name)) << c.hz << " Hz";
}

// Broken published values (a NaN from a faulty block, an out-of-range write index) never reach
// the drawing as anything but finite numbers.
TEST_F (ScopeView, NonFiniteOutputNeverPoisonsTheScopeState)
{
    fillRings ([] (int i) { return i % 3 == 0 ? std::nanf ("") : INFINITY; }, [] (int) { return -INFINITY; },
               -123456);
    processor.outRms.store (std::nanf (""));
    processor.params.lastNoteHz.store (std::nanf (""));
    setTransport (true, 1.0e300);

    for (int mode : { rings, cymatic, waves, nebula })
        paintFrames (mode, 3);

    auto finite = [] (float v) { return std::isfinite (v); };
    EXPECT_TRUE (finite (view->phase));
    EXPECT_TRUE (finite (view->modePair[0]) && finite (view->modePair[1]));
    for (int k = 0; k < WavetableView::scopePoints; ++k)
        ASSERT_TRUE (finite (view->captureL[k]) && finite (view->captureR[k]));
    for (const auto& p : view->particles)
        ASSERT_TRUE (finite (p.x) && finite (p.y));
    for (const auto& e : view->embers)
        ASSERT_TRUE (finite (e.x) && finite (e.y) && finite (e.vx) && finite (e.vy));
}

// A chord played through the real engine, then each mode painted for a second's worth of ticks.
TEST_F (ScopeView, EveryModeDrawsAChordAndEachDiffersFromTheOthers)
{
    processor.setRandomSeed (7);
    processor.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    auto playBlocks = [&] (int blocks)
    {
        for (int b = 0; b < blocks; ++b)
        {
            juce::MidiBuffer midi;
            if (b == 0)
                for (int note : { 48, 55, 60, 63, 67 })
                    midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
            buffer.clear();
            processor.processBlock (buffer, midi);
        }
    };
    playBlocks (40);
    ASSERT_GT (processor.outRms.load(), 0.01f);
    setTransport (true, 0.0);

    const juce::Image blank = [&]
    {
        juce::Image image (juce::Image::ARGB, viewW, viewH, true);
        juce::Graphics (image).fillAll (theme::bg);
        return image;
    }();

    std::vector<juce::Image> images;
    const char* names[] = { "rings", "cymatic", "waves", "nebula" };
    for (int mode : { rings, cymatic, waves, nebula })
    {
        SetUp();
        juce::Image image (juce::Image::ARGB, viewW, viewH, true);
        for (int f = 0; f < 30; ++f)
        {
            playBlocks (3); // about a tick's worth of audio between paints
            processor.params.hostPpq.store (f * 0.1);
            juce::Graphics g (image);
            paintScopePage (g, mode);
        }
        EXPECT_GT (differingFraction (image, blank), 0.008) << names[mode];
        images.push_back (image);

        if (auto* dir = std::getenv ("TAVREL_SCOPE_PNG_DIR"))
        {
            juce::File file (juce::File (dir).getChildFile (juce::String ("scope-") + names[mode] + ".png"));
            file.deleteFile();
            juce::FileOutputStream out (file);
            juce::PNGImageFormat().writeImageToStream (image, out);
        }
    }
    for (size_t a = 0; a < images.size(); ++a)
        for (size_t b = a + 1; b < images.size(); ++b)
            EXPECT_GT (differingFraction (images[a], images[b]), 0.02) << names[a] << " vs " << names[b];
}

// The display's traces drawn the fast way and the reference way (each trace one long stroke)
// after the same ticks of the same chord, in every mode at the smallest and the largest window:
// the two differ by less than an eye can tell. A pixel that differs by more than 24 levels in a
// channel is one that could be seen on its own; at most one in two hundred may.
TEST (ScopeDrawing, FastTracesLookLikeTheReferenceInEveryModeAndSize)
{
    // The display in 1240 x 830 and 2400 x 1600, and the small one on a screen scaled by 1.5 (the
    // fast drawing narrows the clip to each shape's bounds, which a scaled context rounds).
    struct Size { int w, h; float scale; };
    const Size sizes[] = { { 544, 429, 1.0f }, { 1704, 1006, 1.0f }, { 544, 429, 1.5f } };
    const char* names[] = { "rings", "cymatic", "waves", "nebula" };

    for (const auto size : sizes)
        for (int mode = 0; mode < 4; ++mode)
        {
            SCOPED_TRACE (juce::String (names[mode]) + " at " + juce::String (size.w) + " x " + juce::String (size.h)
                          + " scaled by " + juce::String (size.scale));
            const int pw = juce::roundToInt (size.scale * (float) size.w), ph = juce::roundToInt (size.scale * (float) size.h);
            TavrelSynthProcessor processor;
            processor.setRandomSeed (7);
            processor.prepareToPlay (48000.0, 512);
            processor.apvts.state.setProperty ("scopeMode", mode, nullptr);
            WavetableView fast (processor), reference (processor);
            reference.referenceDrawing = true;
            juce::Image fastImage (juce::Image::ARGB, pw, ph, true);
            juce::Image referenceImage (juce::Image::ARGB, pw, ph, true);
            for (auto* view : { &fast, &reference })
            {
                view->setSize (size.w, size.h);
                view->random.setSeed (99);
            }

            juce::AudioBuffer<float> buffer (2, 512);
            for (int tick = 0; tick < 24; ++tick)
            {
                for (int b = 0; b < 3; ++b)
                {
                    juce::MidiBuffer midi;
                    if (tick == 0 && b == 0)
                        for (int note : { 36, 48, 55, 58, 62, 63 })
                            midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
                    buffer.clear();
                    processor.processBlock (buffer, midi);
                }
                processor.params.hostPlaying.store (true);
                processor.params.hostPpq.store (tick * 0.25);
                juce::Graphics gf (fastImage), gr (referenceImage);
                gf.addTransform (juce::AffineTransform::scale (size.scale));
                gr.addTransform (juce::AffineTransform::scale (size.scale));
                fast.paint (gf);
                reference.paint (gr);
            }

            // Over the display, and per 32 x 32 block: a flaw the eye catches (a stretch of a trace
            // missing or moved) gathers its pixels in a few blocks, where scattered slivers do not.
            constexpr int block = 32;
            std::vector<int> farInBlock ((size_t) (((pw + block - 1) / block) * ((ph + block - 1) / block)), 0);
            double sum = 0.0;
            int far = 0;
            for (int y = 0; y < ph; ++y)
                for (int x = 0; x < pw; ++x)
                {
                    const auto p = fastImage.getPixelAt (x, y), q = referenceImage.getPixelAt (x, y);
                    const int d[] = { std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                                      std::abs (p.getBlue() - q.getBlue()) };
                    sum += d[0] + d[1] + d[2];
                    if (juce::jmax (d[0], d[1], d[2]) > 24)
                    {
                        ++far;
                        ++farInBlock[(size_t) ((y / block) * ((pw + block - 1) / block) + x / block)];
                    }
                }
            const double pixels = (double) pw * ph;
            const int worstBlock = *std::max_element (farInBlock.begin(), farInBlock.end());
            EXPECT_LE (sum / (3.0 * pixels), 1.0) << "mean difference per channel, in levels";
            EXPECT_LE (far / pixels, 0.005) << "share of pixels more than 24 levels off";
            // On a scaled screen one flaw covers scale squared as many of the block's pixels.
            EXPECT_LE (worstBlock, juce::roundToInt (48.0f * size.scale * size.scale))
                << "pixels more than 24 levels off in the worst 32 x 32 block";
            std::printf ("%s %dx%d: mean %.3f levels, %.4f %% far, worst block %d\n", names[mode], pw, ph,
                         sum / (3.0 * pixels), 100.0 * far / pixels, worstBlock);

            if (auto* dir = std::getenv ("TAVREL_SCOPE_PNG_DIR"))
                for (auto [image, kind] : { std::pair { &fastImage, "fast" }, std::pair { &referenceImage, "reference" } })
                    uitest::writePng (*image, juce::File (dir).getChildFile (juce::String ("scope-") + names[mode] + "-"
                                                                             + juce::String (pw) + "-" + kind + ".png")
                                                  .getFullPathName());
        }
}

// The modulators page, lanes and all, drawn the fast way (the page lays the lanes' panels in with
// its own background) and the reference way after the same ticks: the same picture.
TEST (ScopeDrawing, ModulatorPageLooksLikeTheReference)
{
    for (const auto size : { juce::Point<int> (544, 429), juce::Point<int> (1704, 1006) })
    {
        SCOPED_TRACE (juce::String (size.x) + " x " + juce::String (size.y));
        TavrelSynthProcessor processor;
        WavetableView fast (processor), reference (processor);
        reference.referenceDrawing = true;
        juce::Image images[2];
        int index = 0;
        for (auto* view : { &fast, &reference })
        {
            view->setSize (size.x, size.y);
            view->showTab (3);
            images[index] = juce::Image (juce::Image::ARGB, size.x, size.y, true);
            for (int tick = 0; tick < 5; ++tick)
            {
                juce::Graphics g (images[index]);
                view->paintEntireComponent (g, false);
            }
            ++index;
        }
        int far = 0, worst = 0;
        for (int y = 0; y < size.y; ++y)
            for (int x = 0; x < size.x; ++x)
            {
                const auto p = images[0].getPixelAt (x, y), q = images[1].getPixelAt (x, y);
                const int d = juce::jmax (std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                                          std::abs (p.getBlue() - q.getBlue()));
                worst = juce::jmax (worst, d);
                far += d > 1 ? 1 : 0;
            }
        // Only the renderer's rounding of a blend may differ.
        EXPECT_LE (worst, 2);
        EXPECT_LE (far, size.x * size.y / 1000);
    }
}

// A window left open after the sound has gone: every mode comes to a stop within a few seconds of
// ticks (the rings and traces flatten, the sparks and embers burn out, the sand holds still), and
// from then on a paint draws the very picture already shown, so the tick stops asking for paints.
// Sound on its way in, a level that lights the glows or a running transport's next quarter note
// brings them back; a tail far below what the scope can show does not.
TEST_F (ScopeView, AtRestEveryModeComesToAStopAndSoundBringsThePaintsBack)
{
    const char* names[] = { "rings", "cymatic", "waves", "nebula" };
    const auto sine = [] (int i) { return 0.6f * std::sin (0.05f * (float) i); };
    const auto silence = [] (int) { return 0.0f; };
    const auto whisper = [] (int i) { return 8.0e-5f * std::sin (0.05f * (float) i); };

    for (int mode : { rings, cymatic, waves, nebula })
    {
        SCOPED_TRACE (names[mode]);
        SetUp();
        ASSERT_EQ (view->getTab(), 2);
        view->scopeMode = mode;
        juce::Image image (juce::Image::ARGB, viewW, viewH, true);
        auto paint = [&]
        {
            juce::Graphics g (image);
            view->paintEntireComponent (g, false);
        };

        fillRings (sine, sine, 4000);
        processor.outRms = 0.4f;
        for (int f = 0; f < 30; ++f)
        {
            view->tick (false);
            paint();
        }
        view->tick (true);
        EXPECT_TRUE (view->changesAtRest());

        fillRings (silence, silence, 4000);
        processor.outRms = 0.0f;
        int paints = 0;
        for (view->tick (true); view->changesAtRest() && paints < 300; view->tick (true))
        {
            paint();
            ++paints;
        }
        EXPECT_LE (paints, 70) << "two and a half seconds at the most";

        const auto shown = image.createCopy();
        for (int f = 0; f < 40; ++f)
        {
            view->tick (true);
            EXPECT_FALSE (view->changesAtRest()) << "paint " << f;
            paint();
        }
        int changedPixels = 0;
        for (int y = 0; y < viewH; ++y)
            for (int x = 0; x < viewW; ++x)
                changedPixels += shown.getPixelAt (x, y) != image.getPixelAt (x, y) ? 1 : 0;
        EXPECT_EQ (changedPixels, 0) << "a paint at rest draws what is shown";

        fillRings (whisper, whisper, 4000);
        EXPECT_FALSE (view->changesAtRest()) << "a tail at -82 dB";
        // With no trigger in the left channel the capture starts 3200 samples back; its 100th point
        // reads this sample.
        fillRings (silence, [&] (int i) { return i == 4000 - 3200 + (2048 * 100) / 288 ? 0.01f : 0.0f; }, 4000);
        EXPECT_TRUE (view->changesAtRest()) << "a click in the right channel the next capture reads";
        fillRings (silence, silence, 4000);
        processor.outRms = 0.01f;
        EXPECT_TRUE (view->changesAtRest()) << "a level that lights the glows";
        processor.outRms = 0.0f;
        if (mode == rings)
        {
            setTransport (true, 7.5);
            EXPECT_TRUE (view->changesAtRest()) << "a quarter note fires a pulse";
            setTransport (false, 0.0);
        }
        EXPECT_FALSE (view->changesAtRest());
    }
}
