#include <benchmark/benchmark.h>

#include "presets/PresetFile.h"

#include <string>

// Reading a preset file of each worst kind, at 8 MB and at the 64 MB a preset may have (arguments:
// kind, then MB). Every step on the text must be linear in its length, so the 64 MB file takes
// about eight times as long as the 8 MB one. The kinds:
//   0 spaces: the root holding nothing but spaces (JUCE's String::replace made this quadratic);
//   1 nesting: the root full of elements nested 31 deep, one level short of the limit;
//   2 elements: the root full of "<a/>" (all but a few thousand are skipped);
//   3 attributes: elements each with a 64 KB attribute value (all but 12 MB of them skipped).
namespace
{
std::string worstCase (int kind, size_t bytes)
{
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TavrelPreset format=\"1\" name=\"Worst\">";
    const std::string tail = "</TavrelPreset>\n";
    std::string piece;
    switch (kind)
    {
        case 0: piece = " "; break;
        case 1:
            for (int i = 0; i < 31; ++i)
                piece += "<a>";
            for (int i = 0; i < 31; ++i)
                piece += "</a>";
            break;
        case 2: piece = "<a/>"; break;
        default: piece = "<a b=\"" + std::string (64 * 1024 - 10, 'x') + "\"/>"; break;
    }
    std::string text = head;
    text.reserve (bytes);
    while (text.size() + piece.size() + tail.size() <= bytes)
        text += piece;
    text += tail;
    return text;
}
} // namespace

static void BM_PresetRead (benchmark::State& state)
{
    const auto text = worstCase ((int) state.range (0), (size_t) state.range (1) << 20);
    for (auto _ : state)
    {
        presetfile::Preset preset;
        const auto r = presetfile::parse (text.data(), text.size(), "worst.tavrelpreset", preset);
        if (r.failed())
            state.SkipWithError (r.getErrorMessage().toRawUTF8());
        benchmark::DoNotOptimize (preset.values.data());
    }
    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) text.size());
}
BENCHMARK (BM_PresetRead)
    ->ArgNames ({ "kind", "MB" })
    ->ArgsProduct ({ { 0, 1, 2, 3 }, { 8, 64 } })
    ->Unit (benchmark::kMillisecond)
    ->Iterations (3);
