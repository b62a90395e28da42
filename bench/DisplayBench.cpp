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

void displayTick (benchmark::State& state)
{
    ensureJuce();
    const int tab = (int) state.range (0);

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
        for (auto _ : state)
        {
            juce::Graphics g (image);
            view.paintEntireComponent (g, false);
            benchmark::DoNotOptimize (image.getPixelAt (viewW / 2, viewH / 2));
        }
        view.setLookAndFeel (nullptr);
    }
    state.SetLabel (juce::StringArray { "OSC 1", "OSC 2", "SCOPE", "MOD", "MATRIX" }[tab].toStdString());
}
} // namespace

BENCHMARK (displayTick)->ArgName ("tab")->Arg (0)->Arg (1)->Arg (3)->Arg (4)->Unit (benchmark::kMicrosecond);
