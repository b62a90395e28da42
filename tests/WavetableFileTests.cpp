/*
 * Tests for loading user wavetables from audio files, and for the text encoding tables travel in.
 * Each test writes files with the wtfiles helpers into a fresh Folder, then checks the result of
 * wavetablefile::read, readBytes or the processor's loadUserWavetable against expected frame
 * counts, layouts, sample values or error text. Successful loads always come back as numFrames
 * frames of 2048 samples each. Failures must name the file and leave an earlier table in place.
 * The last test mutates seed files at random and requires every accepted result to build a
 * wt::UserTable.
 */
#include <gtest/gtest.h>

#include "WavetableTestFiles.h"
#include "engine/PluginProcessor.h"
#include "engine/WavetableEncoding.h"
#include "engine/WavetableFile.h"

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

using wtfiles::Kind;

namespace
{
constexpr double twoPi = 2.0 * juce::MathConstants<double>::pi;

// Largest absolute difference between the first n samples of a and b, or 0 when n is 0; the tests
// compare it with a format's tolerance.
double worstDifference (const float* a, const float* b, int n)
{
    double worst = 0.0;
    for (int i = 0; i < n; ++i)
        worst = std::max (worst, (double) std::abs (a[i] - b[i]));
    return worst;
}
} // namespace

// One cycle of a sine in every sample format a user may bring, read back as the same frame.
TEST (WavetableFile, EveryFormatReadsTheSameCycle)
{
    // Each case's file is created under this folder by name.
    wtfiles::Folder folder;
    // One 2048-sample cycle of a fundamental at 0.4 plus a second harmonic at 0.05, written in
    // every format below.
    const auto cycle = wtfiles::harmonics ({ { 1, 0.4 }, { 2, 0.05 } }, 2048, 2048);
    struct Case { const char* name; Kind kind; int bits; int channels; bool int32; double tolerance; };
    // Tolerances grow with coarser formats: 16-bit cases allow 1e-4, 24- and 32-bit integer allow
    // 1e-6, and float allows 1e-7.
    const Case cases[] = {
        { "i16.wav", Kind::wav, 16, 1, false, 1.0e-4 },   { "i24.wav", Kind::wav, 24, 1, false, 1.0e-6 },
        { "i32.wav", Kind::wav, 32, 1, true, 1.0e-6 },    { "f32.wav", Kind::wav, 32, 1, false, 1.0e-7 },
        { "stereo.wav", Kind::wav, 24, 2, false, 1.0e-6 }, { "quad.wav", Kind::wav, 16, 4, false, 1.0e-4 },
        { "i16.aiff", Kind::aiff, 16, 1, false, 1.0e-4 }, { "i24.aif", Kind::aiff, 24, 2, false, 1.0e-6 },
       #if JUCE_USE_FLAC
        { "i16.flac", Kind::flac, 16, 1, false, 1.0e-4 }, { "i24.flac", Kind::flac, 24, 2, false, 1.0e-6 },
       #endif
    };
    for (const auto& c : cases)
    {
        const auto file = folder[c.name];
        // With several channels, the first half carries twice the cycle and the rest silence:
        // their mix is the cycle again.
        std::function<float (int, float)> perChannel;
        // For stereo, channel 0 gets 2v and channel 1 gets 0, so their mean is v; for quad,
        // channels 0 and 1 get 2v and the other two 0, giving (2v+2v)/4 = v. Mono leaves
        // perChannel empty.
        if (c.channels > 1)
            perChannel = [&c] (int channel, float v) { return channel < c.channels / 2 ? 2.0f * v : 0.0f; };
        ASSERT_TRUE (wtfiles::write (file, cycle, c.kind, c.bits, c.channels, 44100.0, perChannel)) << c.name;
        // The int32 case is written as 32-bit data and then rewritten by floatWavToInt32 before
        // reading.
        if (c.int32)
            wtfiles::floatWavToInt32 (file);

        wavetablefile::Loaded loaded;
        const auto result = wavetablefile::read (file, loaded);
        ASSERT_TRUE (result.wasOk()) << c.name << ": " << result.getErrorMessage();
        EXPECT_EQ (loaded.numFrames, 1) << c.name;
        EXPECT_EQ (loaded.name, file.getFileNameWithoutExtension());
        // The margin is four times the format's tolerance, so a 16-bit file may differ by up to
        // 4e-4.
        EXPECT_LT (worstDifference (loaded.frames.data(), cycle.data(), 2048), c.tolerance * 4) << c.name;
    }
}

// Which rule cuts a recording, and into how many frames of what size.
TEST (WavetableFile, FramesComeFromTheFileOrItsLength)
{
    wtfiles::Folder folder;
    struct Case
    {
        const char* name;
        std::vector<float> samples;
        int clm;
        wtframes::Layout layout;
        int frames;
        double frameSize;
        bool clmWithNul = false;
    };
    // Six 256-sample periods, 1536 samples; with a clm chunk of 256 this must give exactly 6
    // frames.
    const auto sine256 = wtfiles::harmonics ({ { 1, 0.5 } }, 256, 256 * 6);
    const auto clip = wtfiles::harmonics ({ { 1, 0.5 }, { 2, 0.2 } }, 44100.0 / 220.0, 44100);
    // 40037 samples at period 100 hold about 400 periods, more than the 256-frame cap, so the
    // expected count is 256.
    const auto longClip = wtfiles::harmonics ({ { 1, 0.5 } }, 100.0, 100 * 400 + 37);
    // Without a clm chunk the layout follows the length: 2048 or a multiple of it gives
    // multipleOf2048, one short cycle (600 or 4000 samples) gives singleCycle, and a long
    // recording gives clip with its period as the frame size.
    const Case cases[] = {
        { "clm256.wav", sine256, 256, wtframes::Layout::fileFrameSize, 6, 256.0 },
        { "clm256nul.wav", sine256, 256, wtframes::Layout::fileFrameSize, 6, 256.0, true },
        { "three.wav", wtfiles::harmonics ({ { 1, 0.5 } }, 2048, 3 * 2048), 0, wtframes::Layout::multipleOf2048, 3, 2048.0 },
        { "one.wav", wtfiles::harmonics ({ { 1, 0.5 } }, 2048, 2048), 0, wtframes::Layout::multipleOf2048, 1, 2048.0 },
        { "cycle600.wav", wtfiles::harmonics ({ { 1, 0.5 } }, 600, 600), 0, wtframes::Layout::singleCycle, 1, 600.0 },
        { "cycle4096.wav", wtfiles::harmonics ({ { 1, 0.5 } }, 4000, 4000), 0, wtframes::Layout::singleCycle, 1, 4000.0 },
        { "clip.wav", clip, 0, wtframes::Layout::clip, 219, 44100.0 / 220.0 },
        { "long.wav", longClip, 0, wtframes::Layout::clip, 256, 100.0 },
    };
    for (const auto& c : cases)
    {
        const auto file = folder[c.name];
        ASSERT_TRUE (wtfiles::write (file, c.samples));
        // Only the first two cases get a clm chunk; clm256nul.wav also sets clmWithNul and must
        // read the same as clm256.wav.
        if (c.clm > 0)
            wtfiles::addClmChunk (file, c.clm, c.clmWithNul);
        wavetablefile::Loaded loaded;
        const auto result = wavetablefile::read (file, loaded);
        ASSERT_TRUE (result.wasOk()) << c.name << ": " << result.getErrorMessage();
        EXPECT_EQ ((int) loaded.layout, (int) c.layout) << c.name;
        // A clip yields as many whole periods as it holds (up to 256), whichever way one rounds.
        EXPECT_NEAR (loaded.numFrames, c.frames, c.layout == wtframes::Layout::clip ? 1 : 0) << c.name;
        EXPECT_NEAR (loaded.sourceFrameSize, c.frameSize, 0.1) << c.name;
        // Whatever the source frame size, every frame is stored at 2048 samples.
        EXPECT_EQ (loaded.frames.size(), (size_t) loaded.numFrames * 2048) << c.name;
    }
}

// A cycle of any length resampled to 2048 samples keeps its harmonics and adds nothing.
TEST (WavetableFile, ResampledCyclesKeepTheirHarmonics)
{
    // 3001 leaves no whole ratio to 2048, and 4096 asks for a cycle to be shrunk to half its
    // length.
    for (double period : { 256.0, 600.0, 1000.0, 2048.0, 3001.0, 4096.0 })
    {
        // Harmonic 40 is the highest one and must still be present after resampling; it is checked
        // against the same mix drawn straight at 2048 samples, within 2e-3.
        const auto src = wtfiles::harmonics ({ { 1, 0.6 }, { 5, 0.3 }, { 40, 0.1 } }, period, (int) period);
        std::vector<float> out (2048);
        wtframes::resampleCycle (src.data(), src.size(), 0.0, period, true, out.data());
        const auto want = wtfiles::harmonics ({ { 1, 0.6 }, { 5, 0.3 }, { 40, 0.1 } }, 2048, 2048);
        EXPECT_LT (worstDifference (out.data(), want.data(), 2048), 2.0e-3) << period;
    }
}

// Everything a user might drop that is not a usable table: refused with the file's name, and the
// oscillator keeps the table it had.
TEST (WavetableFile, BadFilesAreRefusedAndTheOldTableStays)
{
    wtfiles::Folder folder;
    const auto good = wtfiles::harmonics ({ { 1, 0.5 } }, 2048, 2048);
    // The processor first loads good.wav into slot 0, so every refusal below has an earlier table
    // that must stay.
    TavrelSynthProcessor proc;
    ASSERT_TRUE (wtfiles::write (folder["good.wav"], good));
    ASSERT_TRUE (proc.loadUserWavetable (0, folder["good.wav"]).wasOk());
    const auto before = proc.getUserWavetable (0);
    // The saved state property is recorded too, so a refused load may change neither the table nor
    // what the state stores.
    const auto stateBefore = proc.apvts.state.getProperty (TavrelSynthProcessor::userTableProperty (0)).toString();

    struct Case { const char* name; std::function<void (const juce::File&)> make; const char* why; };
    const Case cases[] = {
        { "notes.wav", [] (const juce::File& f) { f.replaceWithText ("this is a text file, not audio"); }, "is not an audio file" },
        { "empty.wav", [] (const juce::File& f) { f.create(); }, "is empty" }, // (writing no bytes deletes a file)
        { "silent.wav", [] (const juce::File& f) { wtfiles::write (f, {}); }, "no audio" },
        { "cut.wav", [&good] (const juce::File& f)
          {
              // Two good cycles, with the last 1000 bytes dropped afterwards, so the header
              // promises more audio than the file holds.
              wtfiles::write (f, wtfiles::concat (good, good));
              juce::MemoryBlock b;
              f.loadFileAsData (b);
              f.replaceWithData (b.getData(), b.getSize() - 1000);
          }, "cut short" },
       #if JUCE_USE_FLAC
        // JUCE's FLAC reader fills the missing end with silence and calls it a success.
        { "cut.flac", [&good] (const juce::File& f)
          {
              wtfiles::write (f, wtfiles::concat (good, good), Kind::flac, 16);
              juce::MemoryBlock b;
              f.loadFileAsData (b);
              f.replaceWithData (b.getData(), b.getSize() * 2 / 3);
          }, "cut short" },
       #endif
        { "clm300.wav", [] (const juce::File& f)
          {
              // 300 periods of 64 samples, split by a clm chunk of 64 into 300 frames, above the
              // 256 allowed.
              wtfiles::write (f, wtfiles::harmonics ({ { 1, 0.5 } }, 64, 64 * 300));
              wtfiles::addClmChunk (f, 64);
          }, "300 frames" },
        { "frames257.wav", [] (const juce::File& f) { wtfiles::write (f, wtfiles::harmonics ({ { 1, 0.5 } }, 2048, 2048 * 257), Kind::wav, 16); }, "257 frames" },
        { "huge.wav", [&good] (const juce::File& f)
          {
              wtfiles::write (f, good);
              // The file is padded to 65 << 20 bytes, that is 65 MiB, just above the 64 MB limit
              // the message names.
              std::filesystem::resize_file (f.getFullPathName().toStdString(), (65u << 20));
          }, "64 MB" },
        { "nan.wav", [&good] (const juce::File& f) { wtfiles::write (f, good); wtfiles::setFloatSample (f, 100, std::nanf ("")); }, "not numbers" },
        { "inf.wav", [&good] (const juce::File& f) { wtfiles::write (f, good); wtfiles::setFloatSample (f, 7, INFINITY); }, "not numbers" },
        { "missing.wav", [] (const juce::File&) {}, "cannot be found" },
    };
    for (const auto& c : cases)
    {
        const auto file = folder[c.name];
        c.make (file);
        const auto result = proc.loadUserWavetable (0, file);
        ASSERT_TRUE (result.failed()) << c.name;
        EXPECT_TRUE (result.getErrorMessage().contains (c.name)) << result.getErrorMessage();
        EXPECT_TRUE (result.getErrorMessage().contains (c.why)) << result.getErrorMessage();
        // After each refusal the slot-0 table, its state property and its name must all still be
        // those of good.wav.
        EXPECT_EQ (proc.getUserWavetable (0), before) << c.name;
        EXPECT_EQ (proc.apvts.state.getProperty (TavrelSynthProcessor::userTableProperty (0)).toString(), stateBefore) << c.name;
        EXPECT_EQ (proc.getUserWavetableName (0), "good") << c.name;
    }
}

// A refusal reads as a sentence about the file a producer chose: its name first, then what is
// wrong in plain words (never the reader's own terms, nor a preset reader's reasons for a file
// that was never meant as a preset), with what to do where something can be done.
TEST (WavetableFile, RefusalsNameTheFileAndSayWhatIsWrongInPlainWords)
{
    wtfiles::Folder folder;
    const auto good = wtfiles::harmonics ({ { 1, 0.5 } }, 2048, 2048);
    // Appends one byte from each int's storage, building a short byte sequence for the
    // file-content cases.
    const auto bytes = [] (std::initializer_list<int> b)
    {
        juce::MemoryBlock m;
        for (const int v : b)
            m.append (&v, 1);
        return m;
    };
    // Writes a 16-bit WAV, finds the "fmt " chunk from byte 12 on, and overwrites byte i + 8,
    // which comes just after the chunk's 4-byte id and 4-byte size. The i + 10 bound keeps that
    // byte inside the block.
    const auto wavWithFormatTag = [&good] (const juce::File& f, int tag)
    {
        wtfiles::write (f, good, Kind::wav, 16);
        juce::MemoryBlock b;
        f.loadFileAsData (b);
        auto* d = static_cast<juce::uint8*> (b.getData());
        for (size_t i = 12; i + 10 < b.getSize(); ++i)
            if (std::memcmp (d + i, "fmt ", 4) == 0)
            {
                d[i + 8] = (juce::uint8) tag;
                break;
            }
        f.replaceWithData (b.getData(), b.getSize());
    };

    struct Case
    {
        const char* name;
        std::function<void (const juce::File&)> make;
        const char* start;
    };
    const Case cases[] = {
        { "notes.txt", [] (const juce::File& f) { f.replaceWithText ("Ideas for the bridge\n"); }, "\"notes.txt\" is not an audio file. Wavetables are read from WAV" },
        // A preset, or any XML, given as a wavetable is simply not audio.
        { "lead.tavrelpreset", [] (const juce::File& f) { f.replaceWithText ("<?xml version=\"1.0\"?><?x?><TavrelPreset format=\"1\"/>"); },
          "\"lead.tavrelpreset\" is not an audio file." },
        { "photo.wav", [&bytes] (const juce::File& f) { const auto b = bytes ({ 0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0 }); f.replaceWithData (b.getData(), b.getSize()); },
          "\"photo.wav\" is not an audio file." },
        { "loop.mp3", [&bytes] (const juce::File& f) { const auto b = bytes ({ 'I', 'D', '3', 4, 0, 0, 0, 0, 0, 0 }); f.replaceWithData (b.getData(), b.getSize()); },
          "\"loop.mp3\" is MP3 audio, which Tavrel Synth cannot read: convert it to WAV" },
        { "pad.ogg", [] (const juce::File& f) { f.replaceWithText ("OggS and then some"); }, "\"pad.ogg\" is Ogg audio, which" },
        { "adpcm.wav", [&wavWithFormatTag] (const juce::File& f) { wavWithFormatTag (f, 2); },
          "\"adpcm.wav\" is a WAV file whose audio is stored in a way Tavrel Synth cannot read: save it as 16, 24 or 32-bit PCM" },
        { "empty.wav", [] (const juce::File& f) { f.create(); }, "\"empty.wav\" is empty." },
        { "Loops", [] (const juce::File& f) { f.createDirectory(); }, "\"Loops\" is a folder, not an audio file." },
        { "gone.wav", [] (const juce::File&) {}, "\"gone.wav\" cannot be found: it may have been moved, renamed or deleted." },
        { "silent.wav", [] (const juce::File& f) { wtfiles::write (f, {}); }, "\"silent.wav\" holds no audio." },
        { "short.wav", [&good] (const juce::File& f)
          {
              wtfiles::write (f, wtfiles::concat (good, good));
              juce::MemoryBlock b;
              f.loadFileAsData (b);
              f.replaceWithData (b.getData(), b.getSize() - 1000);
          }, "\"short.wav\" is cut short: the end of its audio is missing." },
        { "frames257.wav", [] (const juce::File& f) { wtfiles::write (f, wtfiles::harmonics ({ { 1, 0.5 } }, 2048, 2048 * 257), Kind::wav, 16); },
          "\"frames257.wav\" holds 257 frames (at most 256)." },
        { "nan.wav", [&good] (const juce::File& f) { wtfiles::write (f, good); wtfiles::setFloatSample (f, 100, std::nanf ("")); },
          "\"nan.wav\" is damaged: some of its samples are not numbers." },
    };
    for (const auto& c : cases)
    {
        const auto file = folder[c.name];
        c.make (file);
        wavetablefile::Loaded loaded;
        const auto result = wavetablefile::read (file, loaded);
        // Each case is checked both for how the message begins and, after the file's name, for
        // never mentioning presets.
        ASSERT_TRUE (result.failed()) << c.name;
        EXPECT_TRUE (result.getErrorMessage().startsWith (c.start)) << result.getErrorMessage();
        // Only the text after the file's name is searched, so a name such as lead.tavrelpreset
        // does not count as mentioning a preset.
        EXPECT_FALSE (result.getErrorMessage().fromFirstOccurrenceOf (c.name, false, false).containsIgnoreCase ("preset"))
            << result.getErrorMessage();
    }

    // A file the user may not read (only meaningful where permissions apply: not for root).
    if (geteuid() != 0)
    {
        const auto locked = folder["locked.wav"];
        wtfiles::write (locked, good);
        locked.setReadOnly (true);
        // chmod to 0 removes every permission, so the open fails for any non-root user.
        ASSERT_EQ (chmod (locked.getFullPathName().toRawUTF8(), 0), 0);
        wavetablefile::Loaded loaded;
        const auto result = wavetablefile::read (locked, loaded);
        EXPECT_TRUE (result.getErrorMessage().startsWith ("\"locked.wav\" cannot be opened: you do not have permission")) << result.getErrorMessage();
        // Read access is restored after the check; an EXPECT failure above does not return early,
        // so this still runs.
        chmod (locked.getFullPathName().toRawUTF8(), 0644);
    }
}

// The text a table travels as: read back bit for bit, and anything damaged refused.
TEST (WavetableEncoding, RoundTripAndDamage)
{
    std::vector<float> frames = wtfiles::harmonics ({ { 1, 0.7 }, { 9, 0.2 } }, 2048, 3 * 2048);
    // Negative zero and a denormal are compared bit for bit by memcmp, so a decoder that turned -0
    // into +0 would fail.
    frames[5] = -0.0f;
    frames[6] = 1.0e-40f; // a denormal survives too
    const auto text = wavetableencoding::encode (frames);

    std::vector<float> back;
    ASSERT_TRUE (wavetableencoding::decode (text, back).wasOk());
    ASSERT_EQ (back.size(), frames.size());
    EXPECT_EQ (std::memcmp (back.data(), frames.data(), frames.size() * 4), 0);
    // Passing 3, the number of frames encoded, is accepted; passing 4 is refused at the end of the
    // test.
    EXPECT_TRUE (wavetableencoding::decode (text, back, 3).wasOk());

    // The format itself: base64 of zlib of little-endian float32.
    juce::MemoryOutputStream packed;
    ASSERT_TRUE (juce::Base64::convertFromBase64 (packed, text));
    juce::MemoryInputStream in (packed.getData(), packed.getDataSize(), false);
    juce::GZIPDecompressorInputStream unzip (&in, false, juce::GZIPDecompressorInputStream::zlibFormat);
    juce::MemoryBlock raw;
    unzip.readIntoMemoryBlock (raw);
    ASSERT_EQ (raw.getSize(), frames.size() * 4);
    const auto* bytes = static_cast<const juce::uint8*> (raw.getData());
    // Bytes 4 to 7 hold the second float, frames[1], read as little-endian.
    const juce::uint32 first = juce::ByteOrder::littleEndianInt (bytes + 4);
    float v;
    std::memcpy (&v, &first, 4);
    EXPECT_EQ (v, frames[1]);

    auto nanFrame = std::vector<float> (2048, 0.0f);
    nanFrame[3] = std::nanf ("");
    // Each entry must fail: text that is not base64, half of it, four characters overwritten
    // inside the packed data, 2047 samples (not a whole frame), 257 frames, and a frame holding a
    // NaN.
    const juce::String damaged[] = {
        {},
        "not base64 at all!",
        text.substring (0, text.length() / 2),
        text.replaceSection (40, 4, "AAAA"),
        wavetableencoding::encode (std::vector<float> (2047, 0.0f)),
        wavetableencoding::encode (std::vector<float> (2048 * 257, 0.0f)),
        wavetableencoding::encode (nanFrame),
    };
    for (const auto& d : damaged)
    {
        EXPECT_TRUE (wavetableencoding::decode (d, back).failed()) << d.substring (0, 60);
        // A failed decode must leave the output empty, even after the earlier successful decode
        // filled it.
        EXPECT_TRUE (back.empty());
    }
    EXPECT_TRUE (wavetableencoding::decode (text, back, 4).failed());
}

// Damaged files of every kind the reader takes: never a crash, and whatever it accepts is a
// usable table (the libFuzzer target in fuzz/ runs this much longer).
TEST (WavetableFile, MutatedFilesNeverCrashAndAcceptedOnesAreUsable)
{
    wtfiles::Folder folder;
    std::vector<juce::MemoryBlock> seeds;
    // Writes a seed file, adds a clm chunk when asked, and keeps its bytes; the lambda returns
    // early if writing fails.
    auto seed = [&] (const char* name, const std::vector<float>& x, Kind kind, int bits, int clm = 0)
    {
        const auto f = folder[name];
        ASSERT_TRUE (wtfiles::write (f, x, kind, bits));
        if (clm > 0)
            wtfiles::addClmChunk (f, clm);
        juce::MemoryBlock b;
        f.loadFileAsData (b);
        seeds.push_back (b);
    };
    seed ("a.wav", wtfiles::harmonics ({ { 1, 0.5 } }, 600, 600), Kind::wav, 16);
    seed ("b.wav", wtfiles::harmonics ({ { 1, 0.5 } }, 128, 512), Kind::wav, 24, 128);
    seed ("c.wav", wtfiles::harmonics ({ { 1, 0.5 } }, 2048, 4096), Kind::wav, 32);
    // The seeds differ in format, bit depth and layout: a single 600-sample cycle, clm frames of
    // 128, two 2048 frames, and an AIFF clip of period 100.
    seed ("d.aiff", wtfiles::harmonics ({ { 1, 0.5 } }, 100, 5000), Kind::aiff, 16);

    // A fixed seed makes each run mutate the same bytes, so a failing round can be repeated.
    juce::Random rng (424242);
    int accepted = 0;
    for (int round = 0; round < 3000; ++round)
    {
        // The seed is copied, so mutations never build up in the seeds.
        auto bytes = seeds[(size_t) rng.nextInt ((int) seeds.size())];
        auto* d = static_cast<juce::uint8*> (bytes.getData());
        // Each round changes between 1 and 6 bytes.
        for (int k = 1 + rng.nextInt (6); --k >= 0;)
        {
            // Mostly the header, where the counts and sizes live.
            const int at = rng.nextInt (rng.nextBool() ? juce::jmin (80, (int) bytes.getSize()) : (int) bytes.getSize());
            d[at] = (juce::uint8) rng.nextInt (256);
        }
        // One round in eight passes a random length shorter than the data, as if the file were cut
        // off.
        const size_t size = rng.nextInt (8) == 0 ? (size_t) rng.nextInt ((int) bytes.getSize()) : bytes.getSize();

        wavetablefile::Loaded loaded;
        // A refusal is allowed; only what is accepted is checked below.
        if (wavetablefile::readBytes (bytes.getData(), size, "m.wav", loaded).failed())
            continue;
        ++accepted;
        ASSERT_GE (loaded.numFrames, 1);
        ASSERT_LE (loaded.numFrames, 256);
        ASSERT_EQ (loaded.frames.size(), (size_t) loaded.numFrames * 2048);
        ASSERT_NE (wt::UserTable::build (std::move (loaded.frames)), nullptr) << "round " << round;
    }
    // More than 100 of the 3000 rounds must be accepted.
    EXPECT_GT (accepted, 100); // sample bytes changed: still audio
}
