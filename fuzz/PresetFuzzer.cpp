// libFuzzer target for the preset file reader (and the favourites list kept beside the presets).
// Every input goes through presetfile::parse; the target aborts when a refused input changed the
// output, when an accepted one holds a value that is not finite or outside its parameter's range,
// or when writing an accepted preset out and reading it back does not give the very same sound.
// Every WAVETABLE element an accepted preset carries is decoded as a preset load decodes it, and
// its SOUND and EXPRESSION elements must give usable settings that write and read back the same, and
// every accepted preset is renamed the way the editor renames a file.
// ASan catches the rest.
//
// With TAVREL_FUZZ_SEEDS=<dir> set, initialisation first writes a few valid preset files there.

#include "engine/ParameterTable.h"
#include "engine/WavetableEncoding.h"
#include "presets/PresetFavourites.h"
#include "presets/PresetFile.h"
#include "presets/PresetSoundSettings.h"
#include "presets/PresetRename.h"
#include "presets/PresetWavetables.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
juce::ScopedJuceInitialiser_GUI* juceInit = nullptr;

[[noreturn]] void fault (const char* what)
{
    std::fprintf (stderr, "%s\n", what);
    std::abort();
}

void writeSeeds (const char* dir)
{
    const juce::File folder (dir);
    folder.createDirectory();
    auto preset = presetfile::defaultSound();
    preset.name = juce::String::fromUTF8 ("Gl\xc3\xa4ss & <Pad>");
    preset.category = "Keys";
    preset.author = "someone";
    preset.comment = "line one\nline two";
    folder.getChildFile ("default.tavrelpreset").replaceWithText (presetfile::toXmlText (preset));

    preset.values[0] = 12.345f;
    std::vector<float> cycle (2048);
    for (size_t i = 0; i < cycle.size(); ++i)
        cycle[i] = (float) std::sin (6.283185307179586 * (double) i / 2048.0);
    preset.extras.push_back (presetwavetables::element (1, "sine", wavetableencoding::encode (cycle), 1));
    folder.getChildFile ("extras.tavrelpreset").replaceWithText (presetfile::toXmlText (preset));
    folder.getChildFile ("favourites.txt").replaceWithText ("factory:Init\nuser:Mine/a.tavrelpreset\n");
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    juceInit = new juce::ScopedJuceInitialiser_GUI();
    if (const char* dir = std::getenv ("TAVREL_FUZZ_SEEDS"))
        writeSeeds (dir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    PresetFavourites::parse (data, size);

    auto out = presetfile::defaultSound();
    out.name = "untouched";
    const auto result = presetfile::parse (data, size, "fuzz.tavrelpreset", out);
    if (result.failed())
    {
        if (out.name != "untouched" || ! out.extras.empty())
            fault ("a refused input changed the output");
        return 0;
    }

    const auto& specs = paramtable::all();
    if (out.values.size() != specs.size())
        fault ("an accepted preset lacks values");
    for (size_t i = 0; i < specs.size(); ++i)
        if (! std::isfinite (out.values[i]) || out.values[i] < specs[i].start || out.values[i] > specs[i].end)
            fault ("an accepted preset holds a value outside its range");

    for (const auto& extra : out.extras)
    {
        presetwavetables::Table table;
        if (presetwavetables::read (extra, table).wasOk())
        {
            if (table.osc < 0 || table.osc > 1 || table.frames.empty() || table.frames.size() % 2048 != 0
                || table.frames.size() > 256 * 2048)
                fault ("an accepted wavetable has no whole frames or names no oscillator");
            for (float x : table.frames)
                if (! std::isfinite (x))
                    fault ("an accepted wavetable holds a sample that is not finite");
        }
    }

    const auto sound = presetsoundsettings::read (out.extras);
    if (sound != sound.sanitised())
        fault ("a preset's sound settings are not usable ones");
    if (presetsoundsettings::read (presetsoundsettings::elements (sound)) != sound)
        fault ("a preset's sound settings do not read back");

    const auto text = presetfile::toXmlText (out);
    presetfile::Preset again;
    if (presetfile::parse (text.toRawUTF8(), text.getNumBytesAsUTF8(), "again.tavrelpreset", again).failed())
        fault ("a written preset does not read back");
    if (std::memcmp (again.values.data(), out.values.data(), out.values.size() * sizeof (float)) != 0)
        fault ("a written preset reads back as another sound");

    // A rename edits the name in the file's own text (and refuses a file whose root it cannot
    // find): whatever it produces must read as the same sound under the new name.
    const juce::String newName = juce::String::fromUTF8 ("Ren\xc3\xa4med & \"<x>\" 'y'");
    juce::MemoryBlock renamed;
    presetfile::Preset afterRename;
    if (! presetrename::withName (juce::MemoryBlock (data, size), newName, renamed))
        return 0;
    if (presetfile::parse (renamed.getData(), renamed.getSize(), "renamed.tavrelpreset", afterRename).failed())
        fault ("a renamed preset does not read back");
    if (afterRename.name != newName || afterRename.values != out.values || afterRename.comment != out.comment
        || afterRename.extras.size() != out.extras.size())
        fault ("a renamed preset reads back as another preset");
    return 0;
}
