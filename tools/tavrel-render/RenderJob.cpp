#include "RenderJob.h"
#include "ArgumentCursor.h"
#include "Loudness.h"

#include "engine/AtomicFileWrite.h"
#include "engine/ParameterTable.h"
#include "engine/PluginProcessor.h"
#include "presets/FactoryPresets.h"
#include "presets/PresetApply.h"
#include "presets/PresetFile.h"
#include "presets/PresetName.h"
#include "presets/UserPresetFolder.h"
#include "presets/UserPresetLibrary.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <ostream>

namespace render
{
namespace
{
std::atomic<bool> cancelRequested { false };

juce::String fmt (double v, int decimals) { return juce::String (v, decimals); }

juce::String dbText (double db) { return db <= -199.0 ? juce::String ("-inf") : fmt (db, 1); }

// Reports the score's tempo map to the processor as a playing transport.
class ScorePlayHead final : public juce::AudioPlayHead
{
public:
    ScorePlayHead (const TempoMap& m, double sr) : map (m), sampleRate (sr) {}

    void moveTo (juce::int64 sample) noexcept { position = sample; }

    juce::Optional<PositionInfo> getPosition() const override
    {
        const double seconds = (double) position / sampleRate;
        PositionInfo info;
        info.setTimeInSamples (position);
        info.setTimeInSeconds (seconds);
        info.setBpm (map.bpmAt (seconds));
        info.setPpqPosition (map.ppqAt (seconds));
        info.setTimeSignature (TimeSignature { 4, 4 });
        info.setIsPlaying (true);
        return info;
    }

private:
    const TempoMap& map;
    double sampleRate;
    juce::int64 position = 0;
};

bool parseNumber (const juce::String& text, double& out)
{
    const auto s = text.trim();
    if (s.isEmpty())
        return false;
    const auto utf8 = s.toStdString();
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod (utf8.c_str(), &end);
    if (end == utf8.c_str() || *end != '\0' || errno == ERANGE || ! std::isfinite (v))
        return false;
    out = v;
    return true;
}

bool isIndex (const juce::String& s) { return s.isNotEmpty() && s.containsOnly ("0123456789"); }

juce::String csvField (const juce::String& s)
{
    if (! s.containsAnyOf (",\"\n\r"))
        return s;
    return "\"" + s.replace ("\"", "\"\"") + "\"";
}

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

    bool update (double fraction)
    {
        if (on)
        {
            const auto now = juce::Time::getMillisecondCounterHiRes();
            if (now - start > 400.0 && now - lastDraw > 100.0)
            {
                lastDraw = now;
                const int width = 40, filled = juce::jlimit (0, width, (int) (fraction * width));
                stream << "\r[" << std::string ((size_t) filled, '#') << std::string ((size_t) (width - filled), ' ')
                       << "] " << (int) (fraction * 100.0) << "% " << std::flush;
                drawn = true;
            }
        }
        return ! cancelRequested.load();
    }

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

//==============================================================================
TempoMap TempoMap::constant (double bpm)
{
    TempoMap m;
    m.pts.front().bpm = bpm;
    return m;
}

void TempoMap::add (double seconds, double bpm)
{
    auto& last = pts.back();
    if (seconds <= last.seconds)
    {
        last.bpm = bpm;
        return;
    }
    pts.push_back ({ seconds, last.ppq + (seconds - last.seconds) * last.bpm / 60.0, bpm });
}

const TempoMap::Point& TempoMap::segmentAt (double seconds) const noexcept
{
    auto it = std::upper_bound (pts.begin(), pts.end(), seconds,
                                [] (double s, const Point& p) { return s < p.seconds; });
    return it == pts.begin() ? pts.front() : *(it - 1);
}

double TempoMap::bpmAt (double seconds) const noexcept { return segmentAt (seconds).bpm; }

double TempoMap::ppqAt (double seconds) const noexcept
{
    const auto& p = segmentAt (seconds);
    return p.ppq + (seconds - p.seconds) * p.bpm / 60.0;
}

//==============================================================================
juce::Result loadMidiFile (const juce::File& file, double defaultBpm, Score& out)
{
    if (! file.existsAsFile())
        return juce::Result::fail ("MIDI file not found: " + file.getFullPathName());

    juce::FileInputStream in (file);
    if (in.failedToOpen())
        return juce::Result::fail ("cannot read " + file.getFullPathName() + ": " + in.getStatus().getErrorMessage());

    juce::MidiFile midi;
    int type = -1;
    if (! midi.readFrom (in, true, &type) || midi.getNumTracks() == 0)
        return juce::Result::fail ("not a valid standard MIDI file: " + file.getFullPathName());
    if (type != 0 && type != 1)
        return juce::Result::fail ("MIDI file type " + juce::String (type) + " is not supported (only types 0 and 1): "
                                   + file.getFullPathName());

    const int timeFormat = midi.getTimeFormat();
    if (timeFormat == 0)
        return juce::Result::fail ("corrupt MIDI file (zero time division): " + file.getFullPathName());

    juce::MidiMessageSequence tempoEvents;
    midi.findAllTempoEvents (tempoEvents);
    const bool fileHasTempo = tempoEvents.getNumEvents() > 0;

    midi.convertTimestampTicksToSeconds();

    Score score;
    score.hasTempoMap = fileHasTempo;
    score.tempo = TempoMap::constant (defaultBpm);
    if (fileHasTempo && timeFormat > 0)
    {
        score.tempo = TempoMap::constant (120.0); // MIDI's tempo until the first tempo event
        midi.findAllTempoEvents (tempoEvents); // now in seconds
        for (int i = 0; i < tempoEvents.getNumEvents(); ++i)
        {
            const auto& m = tempoEvents.getEventPointer (i)->message;
            const double spq = m.getTempoSecondsPerQuarterNote();
            if (spq > 0.0)
                score.tempo.add (m.getTimeStamp(), 60.0 / spq);
        }
    }
    // A file without tempo events was converted at the MIDI default of 120 BPM; it plays at the
    // requested tempo instead.
    const double stretch = (! fileHasTempo && timeFormat > 0) ? 120.0 / defaultBpm : 1.0;

    for (int t = 0; t < midi.getNumTracks(); ++t)
        score.events.addSequence (*midi.getTrack (t), 0.0);
    if (stretch != 1.0)
        for (auto* e : score.events)
            e->message.setTimeStamp (e->message.getTimeStamp() * stretch);
    score.events.sort();
    score.events.updateMatchedPairs();

    // Meta events (tempo, names, end of track) are not for the synth, but an end-of-track marker
    // still says how long the piece is.
    double length = 0.0;
    for (int i = score.events.getNumEvents(); --i >= 0;)
    {
        const auto& m = score.events.getEventPointer (i)->message;
        if (! std::isfinite (m.getTimeStamp()) || m.getTimeStamp() < 0.0)
            return juce::Result::fail ("corrupt MIDI file (bad event time): " + file.getFullPathName());
        length = juce::jmax (length, m.getTimeStamp());
        if (m.isMetaEvent() || m.isSysEx())
            score.events.deleteEvent (i, false);
    }
    score.lengthSeconds = length;
    out = std::move (score);
    return juce::Result::ok();
}

Score demoPhrase (double bpm)
{
    Score s;
    s.tempo = TempoMap::constant (bpm);
    const double spb = 60.0 / bpm;

    auto note = [&] (int key, double beat, double beats, float velocity)
    {
        s.events.addEvent (juce::MidiMessage::noteOn (1, key, velocity), beat * spb);
        s.events.addEvent (juce::MidiMessage::noteOff (1, key), (beat + beats) * spb);
    };

    // Am - F - C - G, then Am again: chord, bass on beats 1 and 3, an eighth-note melody on top.
    const int chords[5][3] = { { 57, 60, 64 }, { 53, 57, 60 }, { 55, 60, 64 }, { 55, 59, 62 }, { 57, 60, 64 } };
    const int bass[5] = { 45, 41, 36, 43, 45 };
    const int melody[4][8] = { { 69, 72, 76, 72, 74, 72, 71, 72 },
                               { 69, 72, 77, 76, 74, 72, 69, 72 },
                               { 67, 72, 76, 79, 76, 72, 74, 76 },
                               { 74, 71, 67, 71, 74, 79, 78, 76 } };

    for (int bar = 0; bar < 4; ++bar)
    {
        const double b0 = bar * 4.0;
        for (int k : chords[bar])
            note (k, b0, 3.75, 0.6f);
        note (bass[bar], b0, 1.5, 0.8f);
        note (bass[bar] + 12, b0 + 2.0, 1.5, 0.7f);
        for (int e = 0; e < 8; ++e)
            note (melody[bar][e], b0 + e * 0.5, 0.45, e % 2 == 0 ? 0.85f : 0.65f);
    }

    // The modulation wheel rises through bars three and four, then the last chord rings.
    for (int step = 0; step <= 16; ++step)
        s.events.addEvent (juce::MidiMessage::controllerEvent (1, 1, step * 6), (8.0 + step * 0.5) * spb);
    for (int k : chords[4])
        note (k, 16.0, 2.0, 0.7f);
    note (bass[4], 16.0, 2.0, 0.8f);
    note (81, 16.0, 2.0, 0.75f);
    s.events.addEvent (juce::MidiMessage::controllerEvent (1, 1, 0), 18.0 * spb);

    s.events.sort();
    s.events.updateMatchedPairs();
    s.lengthSeconds = 18.0 * spb;
    return s;
}

//==============================================================================
double RenderStats::peakDb() const noexcept { return juce::Decibels::gainToDecibels ((double) peak, -200.0); }
double RenderStats::rmsDb() const noexcept { return juce::Decibels::gainToDecibels (rms, -200.0); }
double RenderStats::realTimeFactor() const noexcept
{
    return wallSeconds > 0.0 ? lengthSeconds() / wallSeconds : 0.0;
}

juce::int64 renderLength (const Score& score, const RenderSettings& settings)
{
    return (juce::int64) std::ceil ((score.lengthSeconds + settings.tailSeconds) * settings.sampleRate);
}

juce::Result renderScore (juce::AudioProcessor& processor, const Score& score, const RenderSettings& settings,
                          const BlockSink& sink, const Progress& progress, RenderStats& stats)
{
    const double sr = settings.sampleRate;
    const int blockSize = juce::jmax (1, settings.blockSize);
    const int channels = juce::jmax (1, processor.getTotalNumOutputChannels());
    const juce::int64 total = renderLength (score, settings);
    const auto sampleOf = [sr] (double seconds) { return (juce::int64) std::llround (seconds * sr); };
    const juce::int64 endOfScore = sampleOf (score.lengthSeconds);

    stats = {};
    stats.sampleRate = sr;
    const auto startTime = juce::Time::getMillisecondCounterHiRes();

    ScorePlayHead head (score.tempo, sr);
    processor.setPlayHead (&head);
    processor.setRateAndBufferSizeDetails (sr, blockSize);
    processor.prepareToPlay (sr, blockSize);

    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (8192);

    juce::Result result = juce::Result::ok();
    double sumSquares = 0.0;
    int next = 0;
    bool released = false;
    const int numEvents = score.events.getNumEvents();

    for (juce::int64 pos = 0; pos < total && result.wasOk(); pos += blockSize)
    {
        const int n = (int) juce::jmin ((juce::int64) blockSize, total - pos);
        midi.clear();
        for (; next < numEvents; ++next)
        {
            const auto& m = score.events.getEventPointer (next)->message;
            const auto at = sampleOf (m.getTimeStamp());
            if (at >= pos + n)
                break;
            midi.addEvent (m, (int) juce::jmax ((juce::int64) 0, at - pos));
        }
        // Notes the score never released (or held by the pedal) must not ring forever.
        if (! released && next == numEvents && endOfScore < pos + n)
        {
            const int at = (int) juce::jmax ((juce::int64) 0, endOfScore - pos);
            for (int ch = 1; ch <= 16; ++ch)
            {
                midi.addEvent (juce::MidiMessage::controllerEvent (ch, 64, 0), at);
                midi.addEvent (juce::MidiMessage::allNotesOff (ch), at);
            }
            released = true;
        }

        head.moveTo (pos);
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), channels, n);
        processor.processBlock (block, midi);

        for (int ch = 0; ch < channels && result.wasOk(); ++ch)
        {
            const float* x = block.getReadPointer (ch);
            for (int i = 0; i < n; ++i)
            {
                if (! std::isfinite (x[i]))
                {
                    result = juce::Result::fail ("the synth produced a non-finite sample at "
                                                 + fmt ((double) (pos + i) / sr, 3) + " s");
                    break;
                }
                stats.peak = juce::jmax (stats.peak, std::abs (x[i]));
                sumSquares += (double) x[i] * (double) x[i];
            }
        }
        if (result.failed())
            break;

        stats.samples += n;
        if (sink && ! sink (block, n))
            result = juce::Result::fail ("could not write the audio");
        else if (progress && ! progress ((double) stats.samples / (double) total))
            result = juce::Result::fail ("cancelled");
    }

    processor.releaseResources();
    processor.setPlayHead (nullptr);

    stats.rms = stats.samples > 0 ? std::sqrt (sumSquares / ((double) stats.samples * channels)) : 0.0;
    stats.wallSeconds = (juce::Time::getMillisecondCounterHiRes() - startTime) / 1000.0;
    return result;
}

juce::Result renderToWav (juce::AudioProcessor& processor, const Score& score, const RenderSettings& settings,
                          SampleFormat format, const juce::File& target, const Progress& progress, RenderStats& stats)
{
    const auto dir = target.getParentDirectory();
    if (! dir.isDirectory())
    {
        const auto made = dir.createDirectory();
        if (made.failed())
            return juce::Result::fail ("cannot create folder " + dir.getFullPathName() + ": " + made.getErrorMessage());
    }
    if (target.isDirectory())
        return juce::Result::fail ("the output is a folder: " + target.getFullPathName());

    juce::TemporaryFile temp (target, juce::TemporaryFile::useHiddenFile);
    auto stream = temp.getFile().createOutputStream();
    if (stream == nullptr || stream->failedToOpen())
        return juce::Result::fail ("cannot write to " + dir.getFullPathName()
                                   + (stream != nullptr ? ": " + stream->getStatus().getErrorMessage() : juce::String()));

    const int bits = format == SampleFormat::Int16 ? 16 : (format == SampleFormat::Int24 ? 24 : 32);
    const int channels = juce::jmax (1, processor.getTotalNumOutputChannels());
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), settings.sampleRate, (unsigned int) channels, bits, {}, 0));
    if (writer == nullptr)
        return juce::Result::fail ("cannot write a " + juce::String (bits) + "-bit WAV at "
                                   + fmt (settings.sampleRate, 0) + " Hz");
    stream.release(); // the writer owns it now

    auto result = renderScore (
        processor, score, settings,
        [&writer] (const juce::AudioBuffer<float>& block, int n) { return writer->writeFromAudioSampleBuffer (block, 0, n); },
        progress, stats);

    writer.reset(); // completes the header and closes the file
    if (result.failed())
        return result; // the temporary file goes with `temp`

    if (! temp.overwriteTargetFileWithTemporary())
        return juce::Result::fail ("cannot replace " + target.getFullPathName());
    return juce::Result::ok();
}

//==============================================================================
juce::Result applyPresetArgument (TavrelSynthProcessor& processor, const juce::String& nameIndexOrFile, PresetChoice* choice)
{
    PresetChoice ignored;
    auto& chosen = choice != nullptr ? *choice : ignored;
    chosen = {};
    const auto& arg = nameIndexOrFile;
    const auto& presets = factoryPresets();
    const auto asFile = juce::File::getCurrentWorkingDirectory().getChildFile (arg);

    int index = -1;
    if (isIndex (arg))
    {
        index = arg.length() < 9 ? arg.getIntValue() : -1;
        if ((index < 0 || index >= (int) presets.size()) && ! asFile.existsAsFile())
            return juce::Result::fail ("preset index " + arg + " is out of range (0.."
                                       + juce::String ((int) presets.size() - 1) + ")");
    }
    else
    {
        index = findPreset (arg);
        for (size_t i = 0; index < 0 && i < presets.size(); ++i)
            if (arg.equalsIgnoreCase (presets[i].name))
                index = (int) i;
    }
    if (index >= 0 && index < (int) presets.size())
    {
        applyPreset (processor, index);
        chosen.category = factoryCategoryOf (index);
        return juce::Result::ok();
    }

    const auto folder = userfolder::presetsFolder();
    const auto user = userlibrary::scan (folder);
    juce::File file;
    if (const int u = userlibrary::indexOfName (user, arg); u >= 0)
        file = user[(size_t) u].file;
    else if (asFile.existsAsFile())
        file = asFile;
    else
        return juce::Result::fail ("unknown preset \"" + arg + "\": neither a preset's name nor a file (--list-presets shows them all)");

    presetfile::Preset preset;
    if (const auto r = presetfile::readFile (file, preset); r.failed())
    {
        chosen.unusableFile = true;
        return r;
    }
    applyPresetFile (processor, preset, userfolder::relativePathOf (folder, file));
    chosen.category = preset.category;
    return juce::Result::ok();
}

juce::Result parseParameterSetting (const juce::String& text, ParameterSetting& out)
{
    const auto id = text.upToFirstOccurrenceOf ("=", false, false).trim();
    const auto valueText = text.fromFirstOccurrenceOf ("=", false, false).trim();
    if (! text.containsChar ('=') || id.isEmpty())
        return juce::Result::fail ("--set needs ID=VALUE, not \"" + text + "\"");
    // The sound's settings that are not parameters (voices, bend_range, the expression routes).
    if (SoundSettings::isSettingName (id))
    {
        float value = 0.0f;
        if (const auto r = SoundSettings::parseSetting (id, valueText, value); r.failed())
            return juce::Result::fail ("--set " + r.getErrorMessage());
        out = { id, value };
        return juce::Result::ok();
    }
    const auto* spec = paramtable::find (id);
    if (spec == nullptr)
        return juce::Result::fail ("--set: unknown parameter id \"" + id + "\"");

    const auto bad = [&] (const juce::String& expected)
    { return juce::Result::fail ("--set " + id + ": \"" + valueText + "\" is not " + expected); };

    double v = 0.0;
    switch (spec->kind)
    {
        case paramtable::Kind::Bool:
            if (valueText != "0" && valueText != "1")
                return bad ("0 or 1");
            v = valueText.getIntValue();
            break;
        case paramtable::Kind::Choice:
        {
            const auto choices = spec->choices.joinIntoString (", ");
            if (isIndex (valueText) && valueText.length() < 9 && valueText.getIntValue() < spec->choices.size())
                v = valueText.getIntValue();
            else if (const int named = spec->choices.indexOf (valueText, true); named >= 0)
                v = named;
            else
                return bad ("a choice: an index from 0 to " + juce::String (spec->choices.size() - 1) + " or one of " + choices);
            break;
        }
        case paramtable::Kind::Float:
            if (! parseNumber (valueText, v) || v < spec->start || v > spec->end)
                return bad ("a number from " + juce::String (spec->start) + " to " + juce::String (spec->end));
            break;
    }
    out = { spec->id, (float) v };
    return juce::Result::ok();
}

juce::Result savePresetFile (TavrelSynthProcessor& processor, const juce::File& file, const juce::String& category)
{
    auto preset = captureSound (processor);
    preset.name = file.getFileNameWithoutExtension().trim();
    if (const auto problem = presetname::problemWith (preset.name); problem.isNotEmpty())
        return juce::Result::fail ("cannot name a preset after " + file.getFullPathName() + ": " + problem);
    preset.category = presetfile::categories().contains (category) ? category : juce::String (presetfile::userCategory);
    return presetfile::writeFile (file, preset);
}

void listPresets (std::ostream& out)
{
    const auto& presets = factoryPresets();
    for (size_t i = 0; i < presets.size(); ++i)
        out << i << "\t" << presets[i].name << "\t" << factoryCategoryOf ((int) i) << "\n";
    for (const auto& entry : userlibrary::scan (userfolder::presetsFolder()))
        out << "user\t" << entry.name.toStdString() << "\t" << entry.category.toStdString() << "\n";
}

juce::Result loadStateFile (TavrelSynthProcessor& processor, const juce::File& file)
{
    if (! file.existsAsFile())
        return juce::Result::fail ("state file not found: " + file.getFullPathName());

    juce::MemoryBlock data;
    if (! file.loadFileAsData (data))
        return juce::Result::fail ("cannot read " + file.getFullPathName());

    // The processor quietly ignores data it would not load (damaged, cut short, someone else's);
    // the tool says so instead, with the plug-in's own check, before anything parses the bytes.
    if (data.getSize() > (size_t) std::numeric_limits<int>::max()
        || ! TavrelSynthProcessor::isLoadableState (data.getData(), (int) data.getSize()))
        return juce::Result::fail ("not a usable Tavrel Synth state (damaged, cut short or from something else): "
                                   + file.getFullPathName());

    processor.setStateInformation (data.getData(), (int) data.getSize());
    return juce::Result::ok();
}

juce::Result saveStateFile (TavrelSynthProcessor& processor, const juce::File& file)
{
    juce::MemoryBlock data;
    processor.getStateInformation (data);
    if (! file.getParentDirectory().isDirectory() && file.getParentDirectory().createDirectory().failed())
        return juce::Result::fail ("cannot create folder " + file.getParentDirectory().getFullPathName());
    return atomicwrite::replaceFile (file, data.getData(), data.getSize());
}

//==============================================================================
juce::String usage()
{
    return "Usage: tavrel-render [MIDI_FILE] [options]\n"
           "\n"
           "Renders a standard MIDI file (type 0 or 1; its tempo map is honoured), or a built-in\n"
           "demo phrase when none is given, through Tavrel Synth into a WAV file, offline.\n"
           "\n"
           "Sound:\n"
           "  --preset NAME|INDEX|FILE\n"
           "                         a factory preset by name or index, else a user preset by\n"
           "                         name, else a preset file (see --list-presets); default: Init\n"
           "  --state FILE           a saved state (from --save-state or a host)\n"
           "  --set ID=VALUE         set a parameter after the preset or state, in its own units\n"
           "                         (a switch 0 or 1, a choice its index from 0 or its name);\n"
           "                         may be given many times; also sets the sound's voices\n"
           "                         (8, 12, 16, 24, 32), bend_range (0..48 semitones) and the\n"
           "                         expression routes press_dst, slide_dst (a matrix target)\n"
           "                         and press_amt, slide_amt (-100..100 %)\n"
           "  --voices N             the same as --set voices=N\n"
           "  --mpe                  play the MIDI as MPE (lower zone, 15 channels) even when it\n"
           "                         does not configure MPE itself\n"
           "  --save-state FILE      also save the sound's state to FILE\n"
           "  --save-preset FILE     also save the sound as a preset file, named after FILE\n"
           "  --wavetable1 FILE      an audio file (WAV, AIFF, FLAC) as oscillator 1's wavetable,\n"
           "  --wavetable2 FILE      or oscillator 2's, loaded after the preset or state and --set\n"
           + juce::String (tuningUsage()) +
           "  --learn CC=ID          map MIDI controller CC (0..127) to the parameter ID, as MIDI\n"
           "                         learn does, e.g. --learn 74=f_cut (repeatable; kept by\n"
           "                         --save-state)\n"
           "  --list-presets         print the presets and exit: factory ones as\n"
           "                         INDEX<TAB>NAME<TAB>CATEGORY, then the user's as\n"
           "                         user<TAB>NAME<TAB>CATEGORY\n"
           "  --loudness-report      measure every factory preset's integrated loudness (BS.1770,\n"
           "                         the louder of the demo phrase and a held chord), print it as\n"
           "                         CSV with its distance from the library's median, and exit\n"
           "\n"
           "Rendering:\n"
           "  -o, --output FILE      output WAV (default: the MIDI file's name with .wav,\n"
           "                         or tavrel-render.wav for the demo phrase)\n"
           "  --sample-rate HZ       8000..384000 (default 48000)\n"
           "  --block-size N         1..16384 samples per block (default 512)\n"
           "  --tempo BPM            20..400; the demo phrase's tempo and the host tempo for a\n"
           "                         MIDI file without tempo events (default 120)\n"
           "  --tail SECONDS         time rendered after the last event, 0..60 (default 3)\n"
           "  --format 16|24|32f     WAV sample format (default 24)\n"
           "  --seed N               start the random sources (unison phases, noise, random\n"
           "                         modulation) from N, 0..4294967295: the same N gives the\n"
           "                         same audio, sample for sample (default: fresh each run)\n"
           "  --all-presets DIR      render with every factory preset into DIR, plus presets.csv\n"
           "                         with each one's length, peak and RMS\n"
           "  --no-progress          no progress bar\n"
           "  -h, --help             this text\n"
           "\n"
           "Exit status: 0 success, 1 a file or render error, 2 bad arguments.\n";
}

namespace
{
bool parseLearn (const juce::String& text, int& cc)
{
    const auto number = text.upToFirstOccurrenceOf ("=", false, false).trim();
    const auto id = text.fromFirstOccurrenceOf ("=", false, false).trim();
    if (! text.containsChar ('=') || number.isEmpty() || number.length() > 3 || ! number.containsOnly ("0123456789"))
        return false;
    cc = number.getIntValue();
    return cc < MidiLearn::numControllers && paramtable::find (id) != nullptr;
}
} // namespace

juce::Result parseArguments (const juce::StringArray& args, Options& o)
{
    o = {};
    const auto fail = [] (const juce::String& m) { return juce::Result::fail (m); };

    ArgumentCursor cursor (args);
    while (cursor.next())
    {
        const auto arg = cursor.argument();
        auto number = [&] (double lo, double hi, double& v) -> juce::Result
        {
            juce::String text;
            if (! cursor.value (text))
                return fail (arg + " needs a value");
            if (! parseNumber (text, v) || v < lo || v > hi)
                return fail (arg + " must be a number from " + fmt (lo, 0) + " to " + fmt (hi, 0) + ", not \"" + text + "\"");
            return juce::Result::ok();
        };
        auto path = [&] (juce::File& f) { return cursor.file (f); };

        juce::Result r = juce::Result::ok();
        double v = 0.0;
        if (arg == "-h" || arg == "--help")
            o.help = true;
        else if (arg == "--list-presets")
            o.listPresets = true;
        else if (arg == "--loudness-report")
            o.loudnessReport = true;
        else if (arg == "--no-progress")
            o.progress = false;
        else if (arg == "-o" || arg == "--output")
            r = path (o.output);
        else if (arg == "--state")
            r = path (o.stateFile);
        else if (arg == "--save-state")
            r = path (o.saveStateFile);
        else if (arg == "--save-preset")
            r = path (o.savePresetFile);
        else if (arg == "--set")
        {
            juce::String text;
            ParameterSetting setting;
            if (! cursor.value (text))
                r = fail ("--set needs ID=VALUE");
            else if ((r = parseParameterSetting (text, setting)).wasOk())
                o.settings.push_back (setting);
        }
        else if (arg == "--voices")
        {
            juce::String text;
            ParameterSetting setting;
            if (! cursor.value (text))
                r = fail ("--voices needs a count");
            else if ((r = parseParameterSetting ("voices=" + text, setting)).wasOk())
                o.settings.push_back (setting);
        }
        else if (arg == "--mpe")
            o.mpe = true;
        else if (arg == "--all-presets")
            r = path (o.allPresetsDir);
        else if (arg == "--wavetable1" || arg == "--wavetable2")
            r = path (o.wavetable[arg == "--wavetable2" ? 1 : 0]);
        else if (parseTuningArgument (arg, cursor, o.tuning, r))
        {
            // --scl, --kbm: taken
        }
        else if (arg == "--preset")
        {
            if (! cursor.value (o.preset) || o.preset.isEmpty())
                r = fail ("--preset needs a name or an index");
        }
        else if (arg == "--sample-rate")
        {
            if ((r = number (8000.0, 384000.0, v)).wasOk())
                o.sampleRate = v;
        }
        else if (arg == "--block-size")
        {
            if ((r = number (1.0, 16384.0, v)).wasOk())
            {
                if (v != std::floor (v))
                    r = fail ("--block-size must be a whole number");
                o.blockSize = (int) v;
            }
        }
        else if (arg == "--tempo")
        {
            if ((r = number (20.0, 400.0, v)).wasOk())
                o.bpm = v;
            o.bpmGiven = true;
        }
        else if (arg == "--seed")
        {
            if ((r = number (0.0, 4294967295.0, v)).wasOk())
            {
                if (v != std::floor (v))
                    r = fail ("--seed must be a whole number");
                o.seed = (juce::int64) v;
                o.seedGiven = true;
            }
        }
        else if (arg == "--tail")
        {
            if ((r = number (0.0, 60.0, v)).wasOk())
                o.tailSeconds = v;
        }
        else if (arg == "--learn")
        {
            juce::String text;
            int cc = -1;
            if (! cursor.value (text))
                r = fail ("--learn needs CC=ID");
            else if (! parseLearn (text, cc))
                r = fail ("--learn needs CC=ID with a controller 0..127 and a parameter ID, not \"" + text + "\"");
            else
                o.learn.emplace_back (cc, text.fromFirstOccurrenceOf ("=", false, false).trim());
        }
        else if (arg == "--format")
        {
            juce::String f;
            if (! cursor.value (f))
                r = fail ("--format needs a value");
            else if (f == "16")
                o.format = SampleFormat::Int16;
            else if (f == "24")
                o.format = SampleFormat::Int24;
            else if (f == "32f" || f == "32" || f == "float")
                o.format = SampleFormat::Float32;
            else
                r = fail ("--format must be 16, 24 or 32f, not \"" + f + "\"");
        }
        else if (arg.startsWith ("-") && arg != "-")
            r = fail ("unknown option " + arg);
        else if (o.midiFile != juce::File())
            r = fail ("only one MIDI file can be rendered at a time (got \"" + arg + "\" too)");
        else
            o.midiFile = juce::File::getCurrentWorkingDirectory().getChildFile (arg);

        if (r.failed())
            return r;
    }

    if (o.preset.isNotEmpty() && o.stateFile != juce::File())
        return fail ("use either --preset or --state, not both");
    if (o.allPresetsDir != juce::File())
    {
        if (o.preset.isNotEmpty() || o.stateFile != juce::File() || o.saveStateFile != juce::File()
            || o.savePresetFile != juce::File() || ! o.settings.empty()
            || o.wavetable[0] != juce::File() || o.wavetable[1] != juce::File() || o.tuning.given())
            return fail ("--all-presets chooses the sound itself: drop --preset, --state, --set, --save-state, --save-preset, --wavetable1/2, --scl and --kbm");
        if (o.output != juce::File())
            return fail ("--all-presets names its own files: drop --output");
    }
    if (o.output == juce::File() && o.allPresetsDir == juce::File())
        o.output = o.midiFile != juce::File() ? o.midiFile.withFileExtension ("wav")
                                              : juce::File::getCurrentWorkingDirectory().getChildFile ("tavrel-render.wav");
    if (o.midiFile != juce::File() && o.output == o.midiFile)
        return fail ("the output would overwrite the MIDI file");
    return juce::Result::ok();
}

namespace
{
juce::String summaryLine (const juce::File& file, const RenderStats& s)
{
    return file.getFullPathName() + ": " + fmt (s.lengthSeconds(), 2) + " s, peak " + dbText (s.peakDb()) + " dBFS, RMS "
           + dbText (s.rmsDb()) + " dBFS, " + fmt (s.realTimeFactor(), 1) + "x real time";
}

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
    const double median = n % 2 ? louder[n / 2] : 0.5 * (louder[n / 2 - 1] + louder[n / 2]);

    out << "index,name,demo_lufs,chord_lufs,lufs,lu_from_median\n";
    for (size_t i = 0; i < n; ++i)
        out << i << "," << csvField (presets[i].name) << "," << fmt (levels[i].demoLufs, 2) << ","
            << fmt (levels[i].chordLufs, 2) << "," << fmt (levels[i].louder(), 2) << ","
            << fmt (levels[i].louder() - median, 2) << "\n";
    out << "median,," << ",," << fmt (median, 2) << ",\n";
    return 0;
}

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
        processor.midiLearn.clear();
        for (const auto& [cc, id] : o.learn)
            processor.midiLearn.map (cc, id);
        applyPreset (processor, i);
        if (o.seedGiven)
            processor.setRandomSeed (o.seed);
        RenderStats stats;
        const auto r = renderToWav (processor, score, settings, o.format, file,
                                    [] (double) { return ! cancelRequested.load(); }, stats);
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
            if (cancelRequested.load())
                break;
        }
    }
    if (terminal && o.progress)
        err << "\r\033[K" << std::flush;

    const auto csvFile = o.allPresetsDir.getChildFile ("presets.csv");
    if (! csvFile.replaceWithText (csv))
    {
        err << "tavrel-render: cannot write " << csvFile.getFullPathName() << "\n";
        return 1;
    }
    out << presets.size() - (size_t) failures << " presets rendered into " << o.allPresetsDir.getFullPathName()
        << " (" << fmt (audio, 1) << " s of audio, " << fmt (wall > 0.0 ? audio / wall : 0.0, 1)
        << "x real time); table: " << csvFile.getFullPathName() << "\n";
    return failures == 0 ? 0 : 1;
}
} // namespace

int run (const juce::StringArray& args, std::ostream& out, std::ostream& err, bool errIsTerminal)
{
    Options o;
    if (const auto r = parseArguments (args, o); r.failed())
    {
        err << "tavrel-render: " << r.getErrorMessage() << "\nTry 'tavrel-render --help'.\n";
        return 2;
    }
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
    if (score.lengthSeconds + settings.tailSeconds > maxRenderSeconds)
    {
        err << "tavrel-render: the render would last " << fmt (score.lengthSeconds + settings.tailSeconds, 0)
            << " s, more than the limit of " << fmt (maxRenderSeconds, 0) << " s\n";
        return 1;
    }

    if (o.allPresetsDir != juce::File())
        return renderAllPresets (o, score, settings, out, err, errIsTerminal);

    TavrelSynthProcessor processor;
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
        const int index = (int) processor.apvts.state.getProperty ("presetIdx", -1);
        category = processor.apvts.state.hasProperty ("presetFile") ? juce::String() : factoryCategoryOf (index);
    }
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
        if (const auto r = savePresetFile (processor, o.savePresetFile, category); r.failed())
        {
            err << "tavrel-render: " << r.getErrorMessage() << "\n";
            return 1;
        }
    }

    RenderStats stats;
    juce::Result result = juce::Result::ok();
    {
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
