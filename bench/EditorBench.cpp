#include <benchmark/benchmark.h>

#include "BenchSupport.h"

#include "engine/PluginProcessor.h"
#include "presets/PresetApply.h"
#include "ui/PluginEditor.h"

#include <memory>

// The editor's cost on the message thread: one 30 Hz tick (the timer callback plus painting what it
// invalidates: the display, the visualiser, the meter and the header with the logo) into an image
// with JUCE's software renderer, as a window's repaint would, while a chord plays; and painting
// the whole window of a freshly opened editor. Arguments: display tab (0..4), scope mode (0..3,
// used on the scope tab), window size (0: 1240 x 830, 1: 2400 x 1600). Budget for a tick: 1.6 ms
// (5 % of a core at 30 ticks per second). And a window left open with nothing sounding, awake and
// at rest: budget at rest 0.05 ms (a tenth of a percent of a core at its 10 ticks per second).

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
const juce::Point<int> sizes[] = { { 1240, 830 }, { 2400, 1600 } };

struct EditorRig
{
    TavrelSynthProcessor processor;
    std::unique_ptr<TavrelSynthEditor> editor;
    juce::AudioBuffer<float> buffer { 2, blockSize };
    juce::Image image;

    EditorRig (const benchmark::State& state, bool playChord = true)
    {
        ensureJuce();
        processor.setRandomSeed (1);
        applyPreset (processor, 1);
        const auto size = sizes[state.range (2)];
        processor.apvts.state.setProperty ("uiW", size.x, nullptr);
        processor.apvts.state.setProperty ("uiH", size.y, nullptr);
        processor.apvts.state.setProperty ("scopeMode", (int) state.range (1), nullptr);
        processor.setPlayConfigDetails (0, 2, sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
        if (playChord)
        {
            for (int note : { 36, 48, 55, 58, 62, 63 })
                processor.keyboardState.noteOn (1, note, 0.8f);
            playFrame();
        }

        editor = std::make_unique<TavrelSynthEditor> (processor);
        editor->display.showTab ((int) state.range (0));
        image = juce::Image (juce::Image::ARGB, size.x, size.y, true, juce::SoftwareImageType());
    }

    ~EditorRig()
    {
        editor.reset();
        processor.releaseResources();
    }

    // One frame of audio at 30 frames per second.
    void playFrame()
    {
        juce::MidiBuffer midi;
        for (int left = 1600; left > 0; left -= blockSize)
        {
            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, juce::jmin (left, blockSize));
            processor.processBlock (block, midi);
        }
    }

    void paint (const juce::RectangleList<int>& dirty)
    {
        juce::Graphics g (image);
        g.reduceClipRegion (dirty);
        editor->paintEntireComponent (g, true);
    }

    juce::RectangleList<int> tickRegions() const
    {
        juce::RectangleList<int> dirty;
        dirty.add (editor->display.getBounds());
        dirty.add (editor->viz.getBounds());
        dirty.add (editor->meter.getBounds());
        dirty.add (editor->headerArea);
        return dirty;
    }
};

void editorArgs (benchmark::internal::Benchmark* b)
{
    for (int size = 0; size < 2; ++size)
        for (int tab = 0; tab < 5; ++tab)
            for (int mode = 0; mode < (tab == 2 ? 4 : 1); ++mode)
                b->Args ({ tab, mode, size });
    b->ArgNames ({ "tab", "mode", "size" });
}

void BM_EditorTick (benchmark::State& state)
{
    EditorRig rig (state);
    rig.paint (juce::RectangleList<int> (rig.editor->getLocalBounds()));
    const auto dirty = rig.tickRegions();
    for (auto _ : state)
    {
        state.PauseTiming();
        rig.playFrame();
        state.ResumeTiming();
        rig.editor->timerCallback();
        rig.paint (dirty);
    }
}
BENCHMARK (BM_EditorTick)->Apply (editorArgs)->Unit (benchmark::kMillisecond);

// Collects what the editor and everything in it ask to have repainted, as a window would.
struct DirtyAreas : juce::CachedComponentImage
{
    explicit DirtyAreas (juce::Component& c) : owner (c) {}
    juce::Component& owner;
    juce::RectangleList<int> areas;
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { return invalidate (owner.getLocalBounds()); }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        areas.add (area);
        return true;
    }
    void releaseResources() override {}
};

// A tick of a window left open with nothing sounding (no block played), and the paint of what it
// asked to have repainted. resting 0: awake (the mouse was just over it), which repaints the
// display, the visualiser and the logo's mark; 1: at rest, which repaints nothing (the
// resting-window test checks it), so that what is left is the tick's own watching.
void BM_EditorTickSilent (benchmark::State& state)
{
    EditorRig rig (state, false);
    auto& editor = *rig.editor;
    const bool resting = state.range (3) != 0;
    editor.setVisible (true); // repaints are only asked for by a visible window
    auto* dirty = new DirtyAreas (editor);
    editor.setCachedComponentImage (dirty);
    auto tick = [&]
    {
        editor.timerCallback();
        if (! dirty->areas.isEmpty())
            rig.paint (dirty->areas);
        dirty->areas.clear();
    };

    rig.paint (juce::RectangleList<int> (editor.getLocalBounds()));
    for (int n = 0; n < RestWatch::ticksToRest; ++n)
        tick();
    // The nebula's last embers fade for a while after the window came to rest.
    for (int n = 0; n < 600 && editor.display.changesAtRest(); ++n)
        tick();
    if (! editor.restWatch.isResting() || editor.display.changesAtRest())
    {
        state.SkipWithError ("the silent window did not come to rest");
        return;
    }

    for (auto _ : state)
    {
        if (! resting)
            editor.restWatch.wake();
        tick();
    }
}
BENCHMARK (BM_EditorTickSilent)
    ->Apply ([] (benchmark::internal::Benchmark* b)
             {
                 for (int resting = 0; resting < 2; ++resting)
                 {
                     for (int tab = 0; tab < 5; ++tab)
                         for (int mode = 0; mode < (tab == 2 ? 4 : 1); ++mode)
                             b->Args ({ tab, mode, 0, resting });
                     b->Args ({ 2, 0, 1, resting });
                 }
                 b->ArgNames ({ "tab", "mode", "size", "resting" });
             })
    ->Unit (benchmark::kMillisecond);

// A whole-window paint of an editor that has just opened (its controls' first paint).
void BM_EditorFirstPaint (benchmark::State& state)
{
    EditorRig rig (state);
    for (auto _ : state)
    {
        state.PauseTiming();
        rig.editor = std::make_unique<TavrelSynthEditor> (rig.processor);
        rig.editor->display.showTab ((int) state.range (0));
        rig.editor->timerCallback();
        state.ResumeTiming();
        rig.paint (juce::RectangleList<int> (rig.editor->getLocalBounds()));
    }
}
BENCHMARK (BM_EditorFirstPaint)->Args ({ 2, 0, 0 })->Args ({ 2, 0, 1 })->ArgNames ({ "tab", "mode", "size" })
    ->Unit (benchmark::kMillisecond);
} // namespace
