/*
 * Reads tavrel-render's command line into Options. parseArguments walks the arguments with an
 * ArgumentCursor and hands each option's value to a small reader that checks its range or form.
 * The one argument that is not an option becomes the MIDI file. Afterwards the options are checked
 * against each other and the default output file is filled in. Parsing stops at the first problem
 * and returns its message. usage holds the help text for the same options, with the tuning
 * options' lines supplied by tuningUsage.
 */
#include "RenderArguments.h"
#include "ArgumentCursor.h"
#include "ClosestNames.h"
#include "RenderText.h"

#include "engine/MidiLearn.h"
#include "engine/ParameterTable.h"

#include <cmath>

namespace render
{
juce::String usage()
{
    // The help's ranges repeat the limits parseArguments checks (sample rate, block size, tempo,
    // tail, seed, channel), so a change to one belongs in the other.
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
           "                         or as the editor's value entry reads it (2.5k, 1.2 kHz,\n"
           "                         -6dB, 40%, 1.5 s; a switch 0 or 1, a choice its index\n"
           "                         from 0 or its name; see --list-params);\n"
           "                         may be given many times; also sets the sound's voices\n"
           "                         (8, 12, 16, 24, 32), bend_range (0..48 semitones) and the\n"
           "                         expression routes press_dst, slide_dst (a matrix target)\n"
           "                         and press_amt, slide_amt (-100..100 %)\n"
           "  --voices N             the same as --set voices=N\n"
           "  --mpe                  play the MIDI as MPE (lower zone, 15 channels) even when it\n"
           "                         does not configure MPE itself\n"
           "  --save-state FILE      also save the sound's state to FILE\n"
           "  --save-preset FILE     also save the sound as a preset file, named after FILE,\n"
           "                         signed with the author the editor remembers\n"
           "  --name NAME, --category CATEGORY, --author AUTHOR, --comment TEXT\n"
           "                         what --save-preset writes into the preset instead\n"
           "  --wavetable1 FILE      an audio file (WAV, AIFF, FLAC) as oscillator 1's wavetable,\n"
           "  --wavetable2 FILE      or oscillator 2's, loaded after the preset or state and --set\n"
           + juce::String (tuningUsage()) +
           "  --learn CC=ID          map MIDI controller CC (0..127) to the parameter ID, as MIDI\n"
           "                         learn does, e.g. --learn 74=f_cut (repeatable; kept by\n"
           "                         --save-state)\n"
           "  --list-params          print every parameter's ID, name, range, default and\n"
           "                         unit, and exit\n"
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
           "  --channel N            play only channel N (1..16) of the MIDI file (repeatable;\n"
           "                         default: all); in an MPE zone any of its channels plays\n"
           "                         the whole zone\n"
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
    // Split at the first '=' as --set is: "74=f_cut" gives the controller text "74" and the id
    // "f_cut".
    const auto number = text.upToFirstOccurrenceOf ("=", false, false).trim();
    const auto id = text.fromFirstOccurrenceOf ("=", false, false).trim();
    // Digits only, and at most three of them, so signs, decimals and overlong numbers are refused
    // before getIntValue. "999" passes this test and fails the controller check below.
    if (! text.containsChar ('=') || number.isEmpty() || number.length() > 3 || ! number.containsOnly ("0123456789"))
        return false;
    cc = number.getIntValue();
    // The controller must be below MidiLearn::numControllers, and the id must be one
    // paramtable::find knows.
    return cc < MidiLearn::numControllers && paramtable::find (id) != nullptr;
}

juce::StringArray parameterIds()
{
    juce::StringArray ids;
    for (const auto& spec : paramtable::all())
        ids.add (spec.id);
    return ids;
}

// A file option given a folder: said now, naming the option, rather than as a reader's puzzle later.
juce::Result refuseFolders (const Options& o)
{
    // A default juce::File stands for an option not given, so only the options actually used are
    // checked. Of several folders, the first in this order is the one reported.
    const std::pair<const char*, const juce::File*> files[] {
        { "the MIDI file", &o.midiFile },       { "--state", &o.stateFile },           { "--save-state", &o.saveStateFile },
        { "--save-preset", &o.savePresetFile }, { "--wavetable1", &o.wavetable[0] },   { "--wavetable2", &o.wavetable[1] },
        { "--scl", &o.tuning.scale },           { "--kbm", &o.tuning.mapping },        { "--output", &o.output },
    };
    for (const auto& [option, file] : files)
        if (*file != juce::File() && file->isDirectory())
            return juce::Result::fail (juce::String (option) + ": " + file->getFullPathName() + " is a folder, not a file");
    return juce::Result::ok();
}
} // namespace

juce::Result parseArguments (const juce::StringArray& args, Options& o)
{
    // Options is reset first, so nothing from an earlier call survives into this one.
    o = {};
    const auto fail = [] (const juce::String& m) { return juce::Result::fail (m); };

    // The cursor keeps its own position. An option that reads a separate value moves it past that
    // value, so the next call to next() lands on the following argument.
    ArgumentCursor cursor (args);
    while (cursor.next())
    {
        const auto arg = cursor.argument();
        // The lambda captures arg so its messages name the option. A value that is missing, not a
        // number or outside lo..hi fails; "--tail 90", for example, is refused as outside 0 to 60.
        auto number = [&] (double lo, double hi, double& v) -> juce::Result
        {
            juce::String text;
            // A separate value is simply the next argument, whatever it looks like, so "--tempo
            // --tail 2" takes "--tail" as the tempo and fails as not a number.
            if (! cursor.value (text))
                return fail (arg + " needs a value");
            if (! parseNumber (text, v) || v < lo || v > hi)
                return fail (arg + " must be a number from " + fmt (lo, 0) + " to " + fmt (hi, 0) + ", not \"" + text + "\"");
            return juce::Result::ok();
        };
        // ArgumentCursor::file resolves the name against the working directory and refuses a
        // missing or empty one.
        auto path = [&] (juce::File& f) { return cursor.file (f); };

        // Each branch leaves its verdict in r, and r is checked once after the chain.
        juce::Result r = juce::Result::ok();
        double v = 0.0;
        // Options are matched in this order. Whatever no named option takes reaches the last
        // branches: anything starting with '-' other than "-" alone is an unknown option, and the
        // first remaining argument becomes the MIDI file, relative to the working directory.
        if (arg == "-h" || arg == "--help")
            o.help = true;
        else if (arg == "--list-presets")
            o.listPresets = true;
        else if (arg == "--list-params")
            o.listParams = true;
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
            // A missing value is reported here. Any other problem comes back from
            // parseParameterSetting with its own message. Good settings are appended in
            // command-line order, so a later --set of the same id comes after an earlier one.
            if (! cursor.value (text))
                r = fail ("--set needs ID=VALUE");
            else if ((r = parseParameterSetting (text, setting)).wasOk())
                o.settings.push_back (setting);
        }
        else if (arg == "--voices")
        {
            // --voices goes through the same parser as "--set voices=N", so it gets the same
            // checks and messages and joins the same list in command-line order.
            juce::String text;
            ParameterSetting setting;
            if (! cursor.value (text))
                r = fail ("--voices needs a count");
            else if ((r = parseParameterSetting ("voices=" + text, setting)).wasOk())
                o.settings.push_back (setting);
        }
        else if (arg == "--mpe")
            o.mpe = true;
        else if (arg == "--channel")
        {
            if ((r = number (1.0, 16.0, v)).wasOk())
            {
                // The range check alone would pass 2.5, so whole numbers are tested separately.
                if (v != std::floor (v))
                    r = fail ("--channel must be a whole number from 1 to 16");
                // Each --channel is combined into o.channels by withChannel, which is what lets
                // the option repeat.
                o.channels = withChannel (o.channels, (int) v);
            }
        }
        else if (arg == "--name" || arg == "--category" || arg == "--author" || arg == "--comment")
        {
            juce::String text;
            // field refers to one of the four preset fields, chosen by the option's name, so one
            // branch serves all four.
            auto& field = arg == "--name" ? o.presetFields.name
                          : arg == "--category" ? o.presetFields.category
                          : arg == "--author" ? o.presetFields.author : o.presetFields.comment;
            if (! cursor.value (text))
                r = fail (arg + " needs a value");
            else
                field = text;
        }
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
            // "--preset=" gives an empty inline value, which is refused like a missing one.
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
                // A block size such as 256.5 passes the range check and is refused here.
                if (v != std::floor (v))
                    r = fail ("--block-size must be a whole number");
                o.blockSize = (int) v;
            }
        }
        else if (arg == "--tempo")
        {
            if ((r = number (20.0, 400.0, v)).wasOk())
                o.bpm = v;
            // bpmGiven records that --tempo appeared, apart from the value it set.
            o.bpmGiven = true;
        }
        else if (arg == "--seed")
        {
            // 4294967295 is 2^32 - 1, the largest unsigned 32-bit value. juce::int64 holds it,
            // where an int would not.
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
            // The suggestions are taken from the text after '=', so "74=f_cuf" can have f_cut
            // offered.
            if (! cursor.value (text))
                r = fail ("--learn needs CC=ID");
            else if (! parseLearn (text, cc))
                r = fail ("--learn needs CC=ID with a controller 0..127 and a parameter ID, not \"" + text + "\""
                          + didYouMean (text.fromFirstOccurrenceOf ("=", false, false).trim(), parameterIds()));
            else
                o.learn.emplace_back (cc, text.fromFirstOccurrenceOf ("=", false, false).trim());
        }
        else if (arg == "--format")
        {
            juce::String f;
            // "32" and "float" are accepted as other spellings of 32f.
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

        // The first failure ends parsing and is returned as it is; a second MIDI file name also
        // fails here.
        if (r.failed())
            return r;
    }

    // The checks below run after the loop, so they see the whole command line and catch
    // conflicting options in any order.
    if (const auto r = refuseFolders (o); r.failed())
        return r;
    // A preset and a saved state both set the whole sound, so only one of them may be given.
    if (o.preset.isNotEmpty() && o.stateFile != juce::File())
        return fail ("use either --preset or --state, not both");
    const auto& fields = o.presetFields;
    // Any of the four preset fields given without --save-preset is refused, because no other
    // output writes them.
    if ((fields.name || fields.category || fields.author || fields.comment) && o.savePresetFile == juce::File())
        return fail ("--name, --category, --author and --comment are for the preset --save-preset writes");
    // checkPresetFields runs only once the fields are known to have a preset to go into.
    if (const auto r = checkPresetFields (o.presetFields); r.failed())
        return r;
    // allChannels stands for no --channel given, and a channel choice needs a MIDI file to choose
    // from.
    if (o.channels != allChannels && o.midiFile == juce::File())
        return fail ("--channel chooses channels of a MIDI file; the demo phrase plays on channel 1 alone");
    if (o.allPresetsDir != juce::File())
    {
        // --all-presets picks each factory preset itself, so every option that would set, load or
        // save a sound is refused alongside it.
        if (o.preset.isNotEmpty() || o.stateFile != juce::File() || o.saveStateFile != juce::File()
            || o.savePresetFile != juce::File() || ! o.settings.empty()
            || o.wavetable[0] != juce::File() || o.wavetable[1] != juce::File() || o.tuning.given())
            return fail ("--all-presets chooses the sound itself: drop --preset, --state, --set, --save-state, --save-preset, --wavetable1/2, --scl and --kbm");
        if (o.output != juce::File())
            return fail ("--all-presets names its own files: drop --output");
    }
    // A default output is derived only when neither --output nor --all-presets names the
    // destination. "song.mid" gives "song.wav" beside it, and the demo phrase writes
    // tavrel-render.wav in the working directory.
    if (o.output == juce::File() && o.allPresetsDir == juce::File())
        o.output = o.midiFile != juce::File() ? o.midiFile.withFileExtension ("wav")
                                              : juce::File::getCurrentWorkingDirectory().getChildFile ("tavrel-render.wav");
    // A MIDI file already named "x.wav" would get itself as the default output, and --output may
    // name it too; both cases are caught here.
    if (o.midiFile != juce::File() && o.output == o.midiFile)
        return fail ("the output would overwrite the MIDI file");
    return juce::Result::ok();
}
} // namespace render
