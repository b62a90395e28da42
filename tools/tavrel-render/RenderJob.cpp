/*
 * Runs the tavrel-render tool from parsed options to an exit status. Help and listing requests are
 * answered at once; otherwise a MIDI score or the demo phrase is loaded and checked against the
 * length limit. Then either every factory preset is rendered into a directory with a CSV table, or
 * one processor is configured and rendered to a WAV file. For a single render the order is fixed:
 * preset or state, then --set values, MPE, wavetables, tuning, seed and learn mappings, and only
 * then any saving, so saved files hold the final setup. One atomic cancel flag, polled by every
 * loop and render callback, lets requestCancel stop work; it is never reset.
 */
#include "RenderJob.h"
#include "Loudness.h"
#include "RenderText.h"

#include "engine/PluginProcessor.h"
#include "presets/FactoryPresets.h"
#include "presets/PresetApply.h"

#include <algorithm>
#include <atomic>
#include <ostream>

namespace render
{
namespace
{
// Set only by requestCancel and never cleared, so once true every later render and loop in this
// process also stops.
std::atomic<bool> cancelRequested { false };

// Quotes a field only when it holds a comma, quote, newline or carriage return, doubling inner
// quotes: say "hi", ok becomes "say ""hi"", ok" wrapped in quotes.
juce::String csvField (const juce::String& s)
{
    if (! s.containsAnyOf (",\"\n\r"))
        return s;
    return "\"" + s.replace ("\"", "\"\"") + "\"";
}

// Index 7 and name "Warm Pad" give "007-Warm-Pad.wav"; the zero padding keeps files in preset
// order up to index 999.
juce::String presetFileName (int index, const juce::String& name)
{
    auto clean = juce::File::createLegalFileName (name).replaceCharacter (' ', '-');
    return juce::String (index).paddedLeft ('0', 3) + "-" + clean + ".wav";
}

// Draws a one-line bar on the terminal, at most ten times a second and only once a render has
// taken long enough for anyone to wonder.
class ProgressBar
{
public:
    ProgressBar (std::ostream& s, bool enabled) : stream (s), on (enabled) {}
    ~ProgressBar() { clear(); }

    // Returns whether the render may go on: false once cancel is requested, even when drawing is
    // off.
    bool update (double fraction)
    {
        if (on)
        {
            const auto now = juce::Time::getMillisecondCounterHiRes();
            // Nothing is drawn in the first 400 ms after construction; after that, at most one
            // redraw per 100 ms. lastDraw starts at 0, so the first check past 400 ms always
            // draws.
            if (now - start > 400.0 && now - lastDraw > 100.0)
            {
                lastDraw = now;
                // A fraction of 0.37 gives 14 of 40 cells filled (0.37 × 40 = 14.8, truncated) and
                // "37%".
                const int width = 40, filled = juce::jlimit (0, width, (int) (fraction * width));
                stream << "\r[" << std::string ((size_t) filled, '#') << std::string ((size_t) (width - filled), ' ')
                       << "] " << (int) (fraction * 100.0) << "% " << std::flush;
                drawn = true;
            }
        }
        return ! cancelRequested.load();
    }

    // Carriage return plus the erase-to-end-of-line sequence leaves the line empty for whatever is
    // printed next; it is skipped when no bar was ever drawn.
    void clear()
    {
        if (drawn)
            stream << "\r\033[K" << std::flush;
        drawn = false;
    }

private:
    std::ostream& stream;
    bool on;
    bool drawn = false;
    double start = juce::Time::getMillisecondCounterHiRes(), lastDraw = 0.0;
};
} // namespace

void requestCancel() noexcept { cancelRequested.store (true); }

namespace
{
// For example "out.wav: 12.50 s, peak -1.2 dBFS, RMS -18.4 dBFS, 35.0x real time".
juce::String summaryLine (const juce::File& file, const RenderStats& s)
{
    return file.getFullPathName() + ": " + fmt (s.lengthSeconds(), 2) + " s, peak " + dbText (s.peakDb()) + " dBFS, RMS "
           + dbText (s.rmsDb()) + " dBFS, " + fmt (s.realTimeFactor(), 1) + "x real time";
}

// Measures each factory preset in index order. A cancel ends the loop early, which the size check
// below detects; then no table is printed and the status is 1.
int loudnessReport (std::ostream& out, std::ostream& err, bool showProgress)
{
    const auto& presets = factoryPresets();
    std::vector<PresetLoudness> levels;
    for (size_t i = 0; i < presets.size() && ! cancelRequested.load(); ++i)
    {
        if (showProgress)
            err << "\r\033[K[" << (i + 1) << "/" << presets.size() << "] " << presets[i].name << std::flush;
        levels.push_back (measurePresetLoudness ((int) i));
    }
    if (showProgress)
        err << "\r\033[K" << std::flush;
    if (levels.size() != presets.size())
    {
        err << "tavrel-render: cancelled\n";
        return 1;
    }

    std::vector<double> louder;
    for (const auto& l : levels)
        louder.push_back (l.louder());
    std::sort (louder.begin(), louder.end());
    const size_t n = louder.size();
    // Odd counts take the middle value; even counts average the two middle ones, e.g. sorted -20,
    // -18, -15, -14 gives -16.5.
    const double median = n % 2 ? louder[n / 2] : 0.5 * (louder[n / 2 - 1] + louder[n / 2]);

    out << "index,name,demo_lufs,chord_lufs,lufs,lu_from_median\n";
    // levels[i] belongs to presets[i], so rows follow preset order; a positive lu_from_median
    // means louder than the median.
    for (size_t i = 0; i < n; ++i)
        out << i << "," << csvField (presets[i].name) << "," << fmt (levels[i].demoLufs, 2) << ","
            << fmt (levels[i].chordLufs, 2) << "," << fmt (levels[i].louder(), 2) << ","
            << fmt (levels[i].louder() - median, 2) << "\n";
    // The empty fields put the median in the lufs column of the table's six.
    out << "median,," << ",," << fmt (median, 2) << ",\n";
    return 0;
}

// Renders each factory preset to its own file with the shared score and settings. A failed preset
// is counted and reported, and the loop goes on unless a cancel was requested. Returns 1 when any
// preset failed or the table could not be written.
int renderAllPresets (const Options& o, const Score& score, const RenderSettings& settings, std::ostream& out,
                      std::ostream& err, bool terminal)
{
    const auto made = o.allPresetsDir.createDirectory();
    if (made.failed())
    {
        err << "tavrel-render: cannot create " << o.allPresetsDir.getFullPathName() << ": " << made.getErrorMessage() << "\n";
        return 1;
    }

    const auto& presets = factoryPresets();
    juce::String csv = "index,name,file,length_s,peak_dbfs,rms_dbfs,status\n";
    int failures = 0;
    double audio = 0.0, wall = 0.0;

    for (int i = 0; i < (int) presets.size(); ++i)
    {
        const juce::String name = presets[(size_t) i].name;
        const auto file = o.allPresetsDir.getChildFile (presetFileName (i, name));
        if (terminal && o.progress)
            err << "\r\033[K[" << (i + 1) << "/" << presets.size() << "] " << name << std::flush;

        TavrelSynthProcessor processor; // fresh each time: no effect tails or state leak between presets
        // Only the --learn mappings apply, as in a single render without a state file.
        processor.midiLearn.clear();
        for (const auto& [cc, id] : o.learn)
            processor.midiLearn.map (cc, id);
        applyPreset (processor, i);
        if (o.mpe)
            processor.setMpeZones (15, 0);
        if (o.seedGiven)
            processor.setRandomSeed (o.seed);
        RenderStats stats;
        // The progress fraction is ignored here; the per-preset status line serves as progress,
        // and only the cancel flag can stop the render.
        const auto r = renderToWav (processor, score, settings, o.format, file,
                                    [] (double) { return ! cancelRequested.load(); }, stats);
        // Failed renders still add their length and time to the totals behind the real-time
        // factor.
        audio += stats.lengthSeconds();
        wall += stats.wallSeconds;

        csv << i << "," << csvField (name) << "," << csvField (file.getFileName()) << "," << fmt (stats.lengthSeconds(), 3)
            << "," << dbText (stats.peakDb()) << "," << dbText (stats.rmsDb()) << ","
            << (r.wasOk() ? juce::String ("ok") : csvField (r.getErrorMessage())) << "\n";
        if (r.failed())
        {
            ++failures;
            err << (terminal && o.progress ? "\r\033[K" : "") << "tavrel-render: preset " << i << " \"" << name
                << "\": " << r.getErrorMessage() << "\n";
            // A failure that comes with a cancel request skips the remaining presets.
            if (cancelRequested.load())
                break;
        }
    }
    if (terminal && o.progress)
        err << "\r\033[K" << std::flush;

    // The table is written even after failures or a cancel, so it lists the rows reached so far.
    const auto csvFile = o.allPresetsDir.getChildFile ("presets.csv");
    if (! csvFile.replaceWithText (csv))
    {
        err << "tavrel-render: cannot write " << csvFile.getFullPathName() << "\n";
        return 1;
    }
    // With 300 s of audio rendered in 20 s of wall time this reports 15.0x; zero wall time reports
    // 0.0 instead of dividing.
    out << presets.size() - (size_t) failures << " presets rendered into " << o.allPresetsDir.getFullPathName()
        << " (" << fmt (audio, 1) << " s of audio, " << fmt (wall > 0.0 ? audio / wall : 0.0, 1)
        << "x real time); table: " << csvFile.getFullPathName() << "\n";
    return failures == 0 ? 0 : 1;
}
} // namespace

// Bad arguments exit 2 with a pointer to --help; file and render errors exit 1.
int run (const juce::StringArray& args, std::ostream& out, std::ostream& err, bool errIsTerminal)
{
    Options o;
    if (const auto r = parseArguments (args, o); r.failed())
    {
        err << "tavrel-render: " << r.getErrorMessage() << "\nTry 'tavrel-render --help'.\n";
        return 2;
    }
    // These checks run in order, so --help wins over --list-presets, which wins over
    // --list-params.
    if (o.help)
    {
        out << usage();
        return 0;
    }
    if (o.listPresets)
    {
        listPresets (out);
        return 0;
    }
    if (o.listParams)
    {
        listParameters (out);
        return 0;
    }

    if (o.loudnessReport)
        return loudnessReport (out, err, errIsTerminal && o.progress);

    Score score;
    if (o.midiFile != juce::File())
    {
        if (const auto r = loadMidiFile (o.midiFile, o.bpm, score); r.failed())
        {
            err << "tavrel-render: " << r.getErrorMessage() << "\n";
            return 1;
        }
        // A file's tempo map overrides --tempo; the note appears only when the tempo was given
        // explicitly.
        if (o.bpmGiven && score.hasTempoMap)
            err << "tavrel-render: note: the file's own tempo map is used; --tempo is ignored\n";
    }
    else
    {
        score = demoPhrase (o.bpm);
    }

    RenderSettings settings;
    settings.sampleRate = o.sampleRate;
    settings.blockSize = o.blockSize;
    settings.tailSeconds = o.tailSeconds;
    // The limit counts the tail too, so a score that fits alone can still be refused once the tail
    // is added.
    if (score.lengthSeconds + settings.tailSeconds > maxRenderSeconds)
    {
        err << "tavrel-render: the render would last " << fmt (score.lengthSeconds + settings.tailSeconds, 0)
            << " s, more than the limit of " << fmt (maxRenderSeconds, 0) << " s\n";
        return 1;
    }

    // This path uses only the score, render settings, format, seed, --mpe, --learn and channels;
    // --preset, --state, --set, wavetables, tuning and saving are not applied.
    if (o.allPresetsDir != juce::File())
    {
        // Every preset starts from a fresh processor: MPE only by --mpe or the file's own messages.
        if (o.channels != allChannels && keepChannels (score, o.channels, o.mpe ? 15 : 0, 0) == 0)
            err << "tavrel-render: note: the chosen channels play no notes in " << o.midiFile.getFullPathName() << "\n";
        return renderAllPresets (o, score, settings, out, err, errIsTerminal);
    }

    TavrelSynthProcessor processor;
    // Preset 0's category is the default for --save-preset when neither a preset nor a state is
    // given.
    juce::String category = factoryCategoryOf (0);
    if (o.preset.isNotEmpty())
    {
        // An unknown name or an index out of range is a bad argument, like any other; a preset
        // file that cannot be used is a file error.
        PresetChoice choice;
        if (const auto r = applyPresetArgument (processor, o.preset, &choice); r.failed())
        {
            if (choice.unusableFile)
            {
                err << "tavrel-render: " << r.getErrorMessage() << "\n";
                return 1;
            }
            err << "tavrel-render: " << r.getErrorMessage() << "\nTry 'tavrel-render --help'.\n";
            return 2;
        }
        category = choice.category;
    }
    else if (o.stateFile != juce::File())
    {
        if (const auto r = loadStateFile (processor, o.stateFile); r.failed())
        {
            err << "tavrel-render: " << r.getErrorMessage() << "\n";
            return 1;
        }
        // A state without presetIdx reads as -1; a state that came from a preset file gets an
        // empty category.
        const int index = (int) processor.apvts.state.getProperty ("presetIdx", -1);
        category = processor.apvts.state.hasProperty ("presetFile") ? juce::String() : factoryCategoryOf (index);
    }
    // Settings apply in command-line order after the preset or state, so a later --set of the same
    // id wins. Sound settings go through a get, change and set of the whole sound; everything else
    // is set as a parameter.
    for (const auto& setting : o.settings)
    {
        if (SoundSettings::isSettingName (setting.id))
        {
            auto sound = processor.getSoundSettings();
            sound.set (setting.id, setting.value);
            processor.setSoundSettings (sound);
        }
        else
        {
            setParameterExactly (processor, setting.id, setting.value);
        }
    }
    // Applied after the state and settings, so --mpe replaces any zone layout they brought.
    if (o.mpe)
        processor.setMpeZones (15, 0);
    for (int osc = 0; osc < 2; ++osc)
    {
        if (o.wavetable[osc] == juce::File())
            continue;
        if (const auto r = processor.loadUserWavetable (osc, o.wavetable[osc]); r.failed())
        {
            err << "tavrel-render: " << r.getErrorMessage() << " (" << o.wavetable[osc].getFullPathName() << ")\n";
            return 1;
        }
    }
    if (const auto r = applyTuning (processor, o.tuning); r.failed())
    {
        err << "tavrel-render: " << r.getErrorMessage() << "\n";
        return 1;
    }
    if (o.seedGiven)
        processor.setRandomSeed (o.seed);
    // A render never depends on the mappings this machine's user learned last.
    if (o.stateFile == juce::File())
        processor.midiLearn.clear();
    for (const auto& [cc, id] : o.learn)
        processor.midiLearn.map (cc, id);
    // Saving happens before rendering, so the state and preset files exist even if the render then
    // fails.
    if (o.saveStateFile != juce::File())
    {
        if (const auto r = saveStateFile (processor, o.saveStateFile); r.failed())
        {
            err << "tavrel-render: " << r.getErrorMessage() << "\n";
            return 1;
        }
    }
    if (o.savePresetFile != juce::File())
    {
        if (const auto r = savePresetFile (processor, o.savePresetFile, category, o.presetFields); r.failed())
        {
            err << "tavrel-render: " << r.getErrorMessage() << "\n";
            return 1;
        }
    }

    // Uses the processor's actual MPE member counts, whether they came from the state, a preset or
    // --mpe, rather than the fixed 15 of the all-presets path.
    if (o.channels != allChannels
        && keepChannels (score, o.channels, processor.getMpeMembers (true), processor.getMpeMembers (false)) == 0)
        err << "tavrel-render: note: the chosen channels play no notes in " << o.midiFile.getFullPathName() << "\n";

    RenderStats stats;
    juce::Result result = juce::Result::ok();
    {
        // Scoped so the destructor erases the bar before the error or summary line is printed.
        ProgressBar bar (err, errIsTerminal && o.progress);
        result = renderToWav (processor, score, settings, o.format, o.output,
                              [&bar] (double f) { return bar.update (f); }, stats);
    }
    if (result.failed())
    {
        err << "tavrel-render: " << result.getErrorMessage() << "; nothing written to " << o.output.getFullPathName() << "\n";
        return 1;
    }
    out << summaryLine (o.output, stats) << "\n";
    return 0;
}
} // namespace render
