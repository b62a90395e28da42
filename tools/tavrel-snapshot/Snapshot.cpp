/*
 * A command-line tool that paints the synth's editor into a PNG file without a window. run parses
 * the options, answers --help and --list-presets, and otherwise calls renderImage. renderImage
 * builds a processor, applies the preset, wavetables and tuning, stores the window size and scope
 * mode in its state, and holds a chord. It then opens the editor and, for each tick, plays one
 * frame of audio, ticks the editor and repaints it, before taking a snapshot. The picture goes to
 * a temporary file beside the target and replaces the target only if the whole write succeeded.
 */
#include "Snapshot.h"

#include "ArgumentCursor.h"
#include "RenderJob.h"
#include "engine/PluginProcessor.h"
#include "presets/FactoryPresets.h"
#include "ui/PluginEditor.h"

#include <cmath>
#include <ostream>

namespace snapshot
{
namespace
{
// The fixed rate and block size for the audio played between editor ticks.
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

// A whole number written out in full, within [lo, hi].
bool parseInt (const juce::String& text, int lo, int hi, int& out)
{
    const auto s = text.trim();
    // Only a leading minus sign is accepted, so "+5", "1e3" and "2.0" fail the digit check. The
    // nine-digit limit keeps getIntValue within int range: "-12" gives -12.
    const bool negative = s.startsWithChar ('-');
    const auto digits = negative ? s.substring (1) : s;
    if (digits.isEmpty() || digits.length() > 9 || ! digits.containsOnly ("0123456789"))
        return false;
    const int v = negative ? -digits.getIntValue() : digits.getIntValue();
    // Both bounds are inclusive.
    if (v < lo || v > hi)
        return false;
    out = v;
    return true;
}

// Plays the processor for `samples` samples in blocks, as a host would between two editor frames.
void play (TavrelSynthProcessor& processor, juce::AudioBuffer<float>& buffer, int samples)
{
    juce::MidiBuffer midi;
    while (samples > 0)
    {
        // Plays in blocks of at most blockSize: 1600 samples go as three blocks of 512 and one of
        // 64. The MIDI buffer stays empty.
        const int n = juce::jmin (samples, blockSize);
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), n);
        midi.clear();
        processor.processBlock (block, midi);
        samples -= n;
    }
}
} // namespace

juce::String usage()
{
    return "usage: tavrel-snapshot [options]\n"
           "Paints the Tavrel Synth editor into a PNG file, with no window on screen.\n"
           "\n"
           "  -o, --output FILE     where to write the picture (default tavrel-snapshot.png)\n"
           "  --size WxH            window size, 1150x764 to 2400x1600 (default 1240x830)\n"
           "  --preset NAME|INDEX|FILE\n"
           "                        preset to apply first: a factory preset by name or index,\n"
           "                        else a user preset by name, else a preset file\n"
           "  --wavetable1 FILE     an audio file as oscillator 1's wavetable (--wavetable2: oscillator 2's)\n"
           "  --scl FILE, --kbm FILE  a Scala scale and keyboard mapping as the tuning\n"
           "  --no-chord            do not hold a chord while the ticks run\n"
           "  --ticks N             30 Hz editor ticks to run, with audio between them, 0 to 600 (default 45)\n"
           "  --tab N               display tab: 0 Osc 1, 1 Osc 2, 2 scope, 3 modulators, 4 matrix\n"
           "  --scope-mode N        scope mode 0 to 3, stored before the editor opens\n"
           "  --list-presets        list the presets (as tavrel-render --list-presets does)\n"
           "  -h, --help            show this text\n";
}

juce::Result parseArguments (const juce::StringArray& args, Options& o)
{
    // Options are reset to their defaults on every call, so nothing from an earlier parse
    // survives.
    o = {};
    const auto fail = [] (const juce::String& m) { return juce::Result::fail (m); };

    ArgumentCursor cursor (args);
    while (cursor.next())
    {
        const auto arg = cursor.argument();
        // Defined per argument, so its messages name the option as typed.
        auto integer = [&] (int lo, int hi, int& v) -> juce::Result
        {
            juce::String text;
            if (! cursor.value (text))
                return fail (arg + " needs a value");
            if (! parseInt (text, lo, hi, v))
                return fail (arg + " must be a whole number from " + juce::String (lo) + " to " + juce::String (hi)
                             + ", not \"" + text + "\"");
            return juce::Result::ok();
        };

        juce::Result r = juce::Result::ok();
        if (arg == "-h" || arg == "--help")
            o.help = true;
        else if (arg == "--list-presets")
            o.listPresets = true;
        else if (arg == "--no-chord")
            o.chord = false;
        else if (arg == "-o" || arg == "--output")
            r = cursor.file (o.output);
        else if (arg == "--size")
        {
            juce::String text;
            if (! cursor.value (text))
                r = fail ("--size needs a value such as 1240x830");
            else if (! text.containsChar ('x')
                     || ! parseInt (text.upToFirstOccurrenceOf ("x", false, true), TavrelSynthEditor::minWidth,
                                    TavrelSynthEditor::maxWidth, o.width)
                     || ! parseInt (text.fromFirstOccurrenceOf ("x", false, true), TavrelSynthEditor::minHeight,
                                    TavrelSynthEditor::maxHeight, o.height))
                r = fail ("--size must be WIDTHxHEIGHT within 1150x764 to 2400x1600, not \"" + text + "\"");
        }
        else if (arg == "--preset")
        {
            // An empty value is refused too, because an empty preset means none is applied.
            if (! cursor.value (o.preset) || o.preset.isEmpty())
                r = fail ("--preset needs a name or an index");
        }
        else if (arg == "--ticks")
            r = integer (0, 600, o.ticks);
        else if (arg == "--wavetable1" || arg == "--wavetable2")
            r = cursor.file (o.wavetable[arg == "--wavetable2" ? 1 : 0]);
        else if (render::parseTuningArgument (arg, cursor, o.tuning, r))
        {
            // --scl, --kbm: taken
        }
        else if (arg == "--tab")
            r = integer (0, 4, o.tab);
        else if (arg == "--scope-mode")
            r = integer (0, 3, o.scopeMode);
        else if (arg.startsWith ("-"))
            r = fail ("unknown option " + arg);
        else
            r = fail ("unexpected argument \"" + arg + "\"");

        // The first bad argument ends parsing with its message.
        if (r.failed())
            return r;
    }
    if (o.output == juce::File())
        o.output = juce::File::getCurrentWorkingDirectory().getChildFile ("tavrel-snapshot.png");
    return juce::Result::ok();
}

juce::Result renderImage (const Options& o, juce::Image& out)
{
    TavrelSynthProcessor processor;
    processor.setRandomSeed (1);
    if (o.preset.isNotEmpty())
        if (const auto r = render::applyPresetArgument (processor, o.preset); r.failed())
            return r;
    // Applied in this order: preset, wavetables, tuning. The first failure returns before the
    // editor is built.
    for (int osc = 0; osc < 2; ++osc)
        if (o.wavetable[osc] != juce::File())
            if (const auto r = processor.loadUserWavetable (osc, o.wavetable[osc]); r.failed())
                return r;
    if (const auto r = render::applyTuning (processor, o.tuning); r.failed())
        return r;

    auto& state = processor.apvts.state;
    // The size and scope mode are stored in the state before the editor is created below.
    state.setProperty ("uiW", o.width, nullptr);
    state.setProperty ("uiH", o.height, nullptr);
    // A negative scope mode, like a negative tab below, leaves the existing value alone.
    if (o.scopeMode >= 0)
        state.setProperty ("scopeMode", o.scopeMode, nullptr);

    // No inputs and two outputs, matching the two-channel buffer that play() uses.
    processor.setPlayConfigDetails (0, 2, sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    // Held from the on-screen keyboard, so the keys show as pressed too: C minor 9 over a low C.
    if (o.chord)
        for (int note : { 36, 48, 55, 58, 62, 63 })
            processor.keyboardState.noteOn (1, note, 0.8f);

    auto editor = std::make_unique<TavrelSynthEditor> (processor);
    if (o.tab >= 0)
        editor->display.showTab (o.tab);

    // Each tick follows one frame's worth of audio, as in a host at 30 frames per second.
    // Off screen a repaint paints nothing, but the display's animations (scope capture, particles,
    // embers) advance once per paint: paint it after every tick, as a window would.
    juce::AudioBuffer<float> buffer (2, blockSize);
    // At least 1 by 1, so the image can be made even while the display has no size.
    juce::Image frame (juce::Image::ARGB, juce::jmax (1, editor->display.getWidth()),
                       juce::jmax (1, editor->display.getHeight()), true);
    double owed = 0.0;
    for (int t = 0; t < o.ticks; ++t)
    {
        // Each tick adds 48000 / 30 = 1600 samples. The fraction is carried in `owed`, so a rate
        // not divisible by 30 still plays the right total over many ticks.
        owed += sampleRate / 30.0;
        const int samples = (int) owed;
        owed -= samples;
        play (processor, buffer, samples);
        editor->timerCallback();
        juce::Graphics g (frame);
        editor->display.paintEntireComponent (g, true);
    }

    // The snapshot covers the editor's whole bounds at scale 1.
    out = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    // The editor is destroyed before the processor releases its resources.
    editor.reset();
    processor.releaseResources();
    return juce::Result::ok();
}

int run (const juce::StringArray& args, std::ostream& out, std::ostream& err)
{
    Options o;
    if (const auto r = parseArguments (args, o); r.failed())
    {
        err << "tavrel-snapshot: " << r.getErrorMessage() << "\nTry 'tavrel-snapshot --help'.\n";
        // Exit codes: 2 for a usage error, 1 for a failure while rendering or writing, 0
        // otherwise.
        return 2;
    }
    if (o.help)
    {
        out << usage();
        return 0;
    }
    if (o.listPresets)
    {
        render::listPresets (out);
        return 0;
    }

    juce::Image image;
    if (const auto r = renderImage (o, image); r.failed())
    {
        err << "tavrel-snapshot: " << r.getErrorMessage() << "\n";
        return 1;
    }

    // Written beside the target and moved over it only when complete.
    const auto& target = o.output;
    // The folder must already exist; unlike renderToWav, this tool creates none.
    if (! target.getParentDirectory().isDirectory())
    {
        err << "tavrel-snapshot: folder does not exist: " << target.getParentDirectory().getFullPathName() << "\n";
        return 1;
    }
    juce::TemporaryFile temp (target);
    {
        // Scoped so the stream is closed before the temporary file is moved over the target.
        juce::FileOutputStream stream (temp.getFile());
        juce::PNGImageFormat png;
        // Flushed and checked, so a write that fails late still counts as a failure.
        if (stream.failedToOpen() || ! png.writeImageToStream (image, stream) || (stream.flush(), stream.getStatus().failed()))
        {
            err << "tavrel-snapshot: cannot write " << target.getFullPathName() << "\n";
            return 1;
        }
    }
    // On any failure the temporary file goes with `temp`, and the target is left as it was.
    if (! temp.overwriteTargetFileWithTemporary())
    {
        err << "tavrel-snapshot: cannot write " << target.getFullPathName() << "\n";
        return 1;
    }
    out << "wrote " << target.getFullPathName() << " (" << image.getWidth() << " x " << image.getHeight() << ")\n";
    return 0;
}
} // namespace snapshot
