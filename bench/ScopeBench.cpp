#include <benchmark/benchmark.h>

#include "BenchSupport.h"

#include "engine/PluginProcessor.h"
#include "ui/Meters.h"
#include "ui/Theme.h"
#include "ui/WavetableView.h"

// What one paint of the scope page costs in each mode: the display at the editor's default size
// (544 x 429), the software renderer, a five-note chord of the real engine in the rings, and a
// running transport so that the beat pulses are drawn too. One paint is the scope's share of an
// editor tick; the state (sparks, sand, embers) keeps evolving from paint to paint as on screen.

namespace
{
void playChord (TavrelSynthProcessor& proc)
{
    proc.setRandomSeed (3);
    proc.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    for (int n : { 48, 55, 60, 63, 67 })
        midi.addEvent (juce::MidiMessage::noteOn (1, n, 0.8f), 0);
    for (int b = 0; b < 40; ++b)
    {
        proc.processBlock (buffer, midi);
        midi.clear();
    }
    proc.params.hostPlaying.store (true);
}

void scopePaint (benchmark::State& state)
{
    ensureJuce();
    const int mode = (int) state.range (0);
    const int width = (int) state.range (1), height = (int) state.range (2);
    TavrelSynthProcessor proc;
    playChord (proc);
    WavetableView view (proc);
    view.setSize (width, height);
    view.scopeMode = mode;
    juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());

    // Let sparks, sand and embers reach their steady numbers before measuring.
    double ppq = 0.0;
    auto paintOnce = [&]
    {
        ppq += 1.0 / 16.0; // 120 BPM at 30 paints per second
        proc.params.hostPpq.store (ppq);
        juce::Graphics g (image);
        g.fillAll (theme::bg);
        view.captureRing();
        switch (mode)
        {
            case 3: view.paintNebula (g); break;
            case 2: view.paintWaves (g); break;
            case 1: view.paintCymatic (g); break;
            default: view.paintScope (g); break;
        }
    };
    for (int i = 0; i < 120; ++i)
        paintOnce();

    for (auto _ : state)
        paintOnce();
    state.SetLabel (juce::StringArray ("RINGS", "CYMATIC", "WAVES", "NEBULA")[mode].toStdString());
}

// The meter and the visualiser: one tick's update and paint at their size in the editor.
void meterTick (benchmark::State& state)
{
    ensureJuce();
    OutMeter meter;
    CoreViz viz;
    meter.setSize (16, 68);
    viz.setSize (76, 76);
    juce::Image meterImage (juce::Image::ARGB, 16, 68, true, juce::SoftwareImageType());
    juce::Image vizImage (juce::Image::ARGB, 76, 76, true, juce::SoftwareImageType());
    float t = 0.0f;
    for (auto _ : state)
    {
        t += 0.1f;
        const float level = 0.5f + 0.4f * std::sin (t);
        viz.update (0.3f * level, level, 0.9f * level);
        meter.update (level, 0.9f * level);
        juce::Graphics gm (meterImage);
        meter.paintEntireComponent (gm, false);
        juce::Graphics gv (vizImage);
        viz.paintEntireComponent (gv, false);
    }
}
} // namespace

BENCHMARK (scopePaint)
    ->ArgsProduct ({ { 0, 1, 2, 3 }, { 544 }, { 429 } })
    ->Args ({ 0, 1704, 1006 }) // the display at the editor's largest size, 2400 x 1600
    ->Args ({ 1, 1704, 1006 })
    ->Args ({ 2, 1704, 1006 })
    ->Args ({ 3, 1704, 1006 })
    ->Unit (benchmark::kMicrosecond);
BENCHMARK (meterTick)->Unit (benchmark::kMicrosecond);
