#include <benchmark/benchmark.h>

#include "BenchSupport.h"

#include "presets/FactoryPresets.h"
#include "presets/PresetCatalogue.h"
#include "presets/PresetFavourites.h"
#include "presets/PresetFile.h"
#include "presets/UserPresetLibrary.h"
#include "ui/PresetBrowser.h"

#include <cstdlib>

// The preset browser with 5,000 user presets: one keystroke in the search field (the search over
// every preset's name, category, author and comment, and the list repainted with JUCE's software
// renderer, as the window would be), on one core. Budget: 50 ms a keystroke. The folder scan that
// fills the list when the browser opens is measured on its own (the files are in the system's
// cache here, as they are from the second opening on).

namespace
{
constexpr int userPresets = 5000;

// A folder of 5,000 presets (written once, into a temporary folder that stands in for the user's).
const juce::File& presetFolder()
{
    static const juce::File folder = []
    {
        ensureJuce();
        const auto root = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("tavrel-bench-presets", "", false);
        ::setenv ("XDG_DATA_HOME", root.getFullPathName().toRawUTF8(), 1);
        // Gone again when the program ends.
        static const struct Cleanup { juce::File dir; ~Cleanup() { dir.deleteRecursively(); } } cleanup { root };
        const auto f = root.getChildFile ("Quillon Studios/Tavrel Synth/Presets");
        f.createDirectory();
        const char* words[] = { "Wide", "Deep", "Dark", "Bright", "Saw", "Bass", "Lead", "Pad", "Pluck", "Growl",
                                "Glass", "Sub", "Air", "Noise", "Chord", "Stab", "Wobble", "Keys", "Bell", "Drift" };
        juce::Random rng (5);
        const auto& categories = presetfile::categories();
        for (int i = 0; i < userPresets; ++i)
        {
            auto p = presetfile::defaultSound();
            p.name = juce::String (words[rng.nextInt (20)]) + " " + words[rng.nextInt (20)] + " " + juce::String (i);
            p.category = categories[rng.nextInt (categories.size())];
            p.author = "Author " + juce::String (rng.nextInt (40));
            p.comment = juce::String (words[rng.nextInt (20)]) + " and " + words[rng.nextInt (20)];
            const auto sub = f.getChildFile ("Sub " + juce::String (i % 10));
            sub.createDirectory();
            presetfile::writeFile (sub.getChildFile (juce::String (i) + ".tavrelpreset"), p);
        }
        return f;
    }();
    return folder;
}

void BM_PresetFolderScan (benchmark::State& state)
{
    const auto& folder = presetFolder();
    size_t found = 0;
    for (auto _ : state)
        found = userlibrary::scan (folder).size();
    state.counters["presets"] = (double) found;
}
BENCHMARK (BM_PresetFolderScan)->Unit (benchmark::kMillisecond)->Iterations (3);

void BM_PresetBrowserKeystroke (benchmark::State& state)
{
    const auto& folder = presetFolder();
    PresetCatalogue catalogue;
    catalogue.setUser (userlibrary::scan (folder));
    PresetFavourites favourites (folder.getChildFile (PresetFavourites::fileName));
    PresetBrowser browser (catalogue, favourites);
    const int width = 1240, height = 764;
    browser.setBounds (0, 0, width, height);
    juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());

    // Typing "ba", then deleting it again: each step is one keystroke.
    const juce::KeyPress keys[] = { juce::KeyPress ('b', 0, 'b'), juce::KeyPress ('a', 0, 'a'),
                                    juce::KeyPress (juce::KeyPress::backspaceKey), juce::KeyPress (juce::KeyPress::backspaceKey) };
    size_t k = 0, listed = 0;
    for (auto _ : state)
    {
        browser.search.keyPressed (keys[k++ % 4]);
        juce::Graphics g (image);
        browser.paintEntireComponent (g, false);
        listed += browser.shown().size();
    }
    state.counters["listed"] = benchmark::Counter ((double) listed, benchmark::Counter::kAvgIterations);
    state.counters["items"] = (double) catalogue.items().size();
}
BENCHMARK (BM_PresetBrowserKeystroke)->Unit (benchmark::kMillisecond);
} // namespace
