#include <benchmark/benchmark.h>

#include "BenchSupport.h"

#include "ui/Theme.h"
#include "ui/WavetableView.h"

// One editor tick's worth of painting for the central display: the whole view with its child
// controls, at the size it has in the default 1240 x 830 window, into an image with the software
// renderer. The editor's budget is 1.6 ms per tick for the whole window.

namespace
{
constexpr int viewW = 544, viewH = 429;

// range(0): the tab; range(1): 1 to move the oscillator's position every tick (a Pos knob drag or
// automation), which redraws the frame stack that is otherwise kept between ticks.
void displayTick (benchmark::State& state)
{
    ensureJuce();
    const int tab = (int) state.range (0);
    const bool moving = state.range (1) != 0;

    TavrelSynthProcessor proc;
    // Busy pages: a glowing stack with a ghost trace (18 traces), every matrix slot routed.
    setWorstCaseVoicePatch (proc);
    proc.params.livePos[0] = 0.2f;
    proc.params.livePos[1] = 0.8f;
    proc.params.liveAmpEnv = 0.7f;
    proc.params.liveLfo1 = 0.4f;

    TavrelLookAndFeel lnf;
    {
        WavetableView view (proc);
        view.setLookAndFeel (&lnf);
        view.setSize (viewW, viewH);
        view.showTab (tab);

        juce::Image image (juce::Image::ARGB, viewW, viewH, true, juce::SoftwareImageType());
        auto* position = proc.apvts.getParameter (tab == 1 ? "o2_pos" : "o1_pos");
        int tick = 0;
        for (auto _ : state)
        {
            if (moving)
                position->setValueNotifyingHost ((float) (++tick % 100) / 100.0f);
            juce::Graphics g (image);
            view.paintEntireComponent (g, false);
            benchmark::DoNotOptimize (image.getPixelAt (viewW / 2, viewH / 2));
        }
        view.setLookAndFeel (nullptr);
    }
    state.SetLabel (juce::StringArray { "OSC 1", "OSC 2", "SCOPE", "MOD", "MATRIX" }[tab].toStdString());
}
} // namespace

BENCHMARK (displayTick)
    ->ArgNames ({ "tab", "moving" })
    ->Args ({ 0, 0 })->Args ({ 1, 0 })->Args ({ 3, 0 })->Args ({ 4, 0 })
    ->Args ({ 0, 1 })->Args ({ 1, 1 })
    ->Unit (benchmark::kMicrosecond);
