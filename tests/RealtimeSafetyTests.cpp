#include <gtest/gtest.h>

#include "TestHelpers.h"
#include "TuningTestFiles.h"
#include "dsp/UserWavetable.h"

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>

// Heap traffic on the audio thread, counted at the C allocator so that JUCE's HeapBlock (malloc)
// and operator new (which ends in malloc) are both seen. Counting is off unless a test turns it
// on for the calling thread. Under AddressSanitizer the allocator belongs to the sanitizer, so
// the counter is not installed there and the test skips.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define TAVREL_COUNT_ALLOCATIONS 0
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  #define TAVREL_COUNT_ALLOCATIONS 0
 #endif
#endif
#if ! defined(TAVREL_COUNT_ALLOCATIONS) && defined(__GLIBC__)
 #define TAVREL_COUNT_ALLOCATIONS 1
#endif
#ifndef TAVREL_COUNT_ALLOCATIONS
 #define TAVREL_COUNT_ALLOCATIONS 0
#endif

namespace heapwatch
{
// A plain global is checked first: thread-local storage may not exist yet for the loader's own
// early allocations, and nothing is watched then anyway.
std::atomic<bool> anyWatch { false };
thread_local bool watchThisThread = false;
std::atomic<long> allocations { 0 }, frees { 0 };
// With TAVREL_HEAP_TRAP set, a forbidden allocation aborts on the spot, so a debugger shows who.
std::atomic<bool> trap { false };

inline bool watched() noexcept
{
    if (! (anyWatch.load (std::memory_order_relaxed) && watchThisThread))
        return false;
    if (trap.load (std::memory_order_relaxed))
        std::abort();
    return true;
}

struct Scope
{
    Scope() noexcept { watchThisThread = true; anyWatch = true; }
    ~Scope() { anyWatch = false; watchThisThread = false; }
};
} // namespace heapwatch

#if TAVREL_COUNT_ALLOCATIONS
extern "C"
{
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void* __libc_memalign (size_t, size_t);
void __libc_free (void*);

void* malloc (size_t n)
{
    if (heapwatch::watched()) heapwatch::allocations.fetch_add (1, std::memory_order_relaxed);
    return __libc_malloc (n);
}
void* calloc (size_t count, size_t n)
{
    if (heapwatch::watched()) heapwatch::allocations.fetch_add (1, std::memory_order_relaxed);
    return __libc_calloc (count, n);
}
void* realloc (void* p, size_t n)
{
    if (heapwatch::watched()) heapwatch::allocations.fetch_add (1, std::memory_order_relaxed);
    return __libc_realloc (p, n);
}
void* memalign (size_t alignment, size_t n)
{
    if (heapwatch::watched()) heapwatch::allocations.fetch_add (1, std::memory_order_relaxed);
    return __libc_memalign (alignment, n);
}
void* aligned_alloc (size_t alignment, size_t n) { return memalign (alignment, n); }
int posix_memalign (void** out, size_t alignment, size_t n)
{
    if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    void* p = memalign (alignment, n);
    if (p == nullptr)
        return ENOMEM;
    *out = p;
    return 0;
}
void free (void* p)
{
    if (p != nullptr && heapwatch::watched()) heapwatch::frees.fetch_add (1, std::memory_order_relaxed);
    __libc_free (p);
}
}
#endif

namespace
{
using testutil::ScriptedPlayHead;

struct Heap
{
    long allocations, frees;
};

Heap heapDuring (const std::function<void()>& f)
{
    const long a0 = heapwatch::allocations.load(), f0 = heapwatch::frees.load();
    {
        heapwatch::Scope scope;
        f();
    }
    return { heapwatch::allocations.load() - a0, heapwatch::frees.load() - f0 };
}
} // namespace

TEST (RealtimeSafety, CounterSeesAllocations)
{
    if (! TAVREL_COUNT_ALLOCATIONS)
        GTEST_SKIP() << "allocation counting is off under sanitizers";
    const auto heap = heapDuring ([]
    {
        juce::AudioBuffer<float> b (2, 100);           // malloc through HeapBlock
        auto p = std::make_unique<juce::String> ("x"); // operator new
        EXPECT_TRUE (p != nullptr);
        b.clear();
    });
    EXPECT_GE (heap.allocations, 2);
    EXPECT_GE (heap.frees, 2);
}

// The block cycle under everything a session throws at it: random parameter automation, notes,
// pitch bend, mod wheel, pedal and learned controllers from the host and from the on-screen
// keyboard and wheels, controllers learned on the message thread, transport jumps,
// block sizes from 1 to beyond the prepared size, mono output. Only a block in which "mono"
// flipped may touch the heap (it rebuilds the voices).
TEST (RealtimeSafety, BlockCycleNeverAllocates)
{
    if (! TAVREL_COUNT_ALLOCATIONS)
        GTEST_SKIP() << "allocation counting is off under sanitizers";

    TavrelSynthProcessor proc;
    ScriptedPlayHead head;
    proc.setPlayHead (&head);
    proc.prepareToPlay (48000.0, 512);

    // What a host sets up before playback: room for the block's events and the audio.
    juce::MidiBuffer midi;
    midi.ensureSize (8192);
    juce::AudioBuffer<float> storage (2, 2048);

    juce::Array<juce::RangedAudioParameter*> automatable;
    for (auto* p : proc.getParameters())
        if (auto* r = dynamic_cast<juce::RangedAudioParameter*> (p); r != nullptr && r->paramID != "mono")
            automatable.add (r);
    auto* mono = proc.apvts.getParameter ("mono");

    proc.midiLearn.setFromText ("20=f_cut;21=o1_pos;22=uni_n;23=f_type");
    proc.midiLearn.onUserEdit = nullptr; // no defaults file from a test

    // A microtuning plays, with unmapped keys, and changes now and then between blocks.
    tuningfiles::Folder tuningFolder;
    const juce::File tunings[] = { tuningFolder.write ("19edo.scl", tuningfiles::equalScale (19)),
                                   tuningFolder.write ("x.kbm", tuningfiles::mapping12 (60, 69, 432.0, { 1, 3, 6 })),
                                   tuningFolder.write ("just.scl", tuningfiles::justScale()) };
    ASSERT_TRUE (proc.tuning.loadFile (tunings[0]).wasOk() && proc.tuning.loadFile (tunings[1]).wasOk());

    juce::Random rng (20261212), wheels (7);
    double ppq = 0.0;
    int blocksChecked = 0, monoFlips = 0;
    juce::String firstOffender;
    long offending = 0;

    for (int blockIndex = 0; blockIndex < 1500; ++blockIndex)
    {
        // Message-thread work between blocks: automation, the on-screen keyboard, transport.
        for (int k = rng.nextInt (6); --k >= 0;)
            automatable[rng.nextInt (automatable.size())]->setValueNotifyingHost (rng.nextFloat());
        const bool flip = blockIndex % 250 == 249;
        if (flip)
        {
            mono->setValueNotifyingHost (mono->getValue() < 0.5f ? 1.0f : 0.0f);
            ++monoFlips;
        }
        if (rng.nextInt (40) == 0) // controllers 20..23 learned, dropped and learned again
            proc.midiLearn.startLearning (automatable[rng.nextInt (automatable.size())]->paramID);
        proc.midiLearn.dispatchPending();
        if (rng.nextInt (20) == 0)
            proc.keyboardState.noteOn (1, 48 + rng.nextInt (24), 0.8f);
        if (rng.nextInt (20) == 0)
            proc.keyboardState.allNotesOff (1);
        // The editor's wheels, dragged (their own generator, so the rest of the session is unchanged).
        if (wheels.nextInt (4) == 0)
            proc.screenPitchWheel = wheels.nextInt (16384);
        if (wheels.nextInt (4) == 0)
            proc.screenModWheel = wheels.nextInt (128);
        if (blockIndex % 100 == 50)
            proc.tuning.loadFile (tunings[(blockIndex / 100) % 3]);

        if (rng.nextInt (50) == 0)
            head.next = {}; // a host that reports nothing this block
        else
        {
            juce::AudioPlayHead::PositionInfo info;
            info.setBpm (40.0 + rng.nextDouble() * 260.0);
            if (rng.nextInt (30) == 0)
                ppq = rng.nextDouble() * 64.0; // loop or jump
            info.setPpqPosition (ppq);
            info.setIsPlaying (rng.nextInt (40) != 0);
            head.next = info;
        }

        const int n = rng.nextInt (10) == 0 ? 513 + rng.nextInt (1536) : 1 + rng.nextInt (512);
        const int channels = rng.nextInt (15) == 0 ? 1 : 2;
        ppq += n / 48000.0 * 2.0;

        midi.clear();
        for (int e = rng.nextInt (5); --e >= 0;)
        {
            const int at = rng.nextInt (n);
            switch (rng.nextInt (8))
            {
                case 7: midi.addEvent (juce::MidiMessage::controllerEvent (1, 20 + rng.nextInt (4), rng.nextInt (128)), at); break;
                case 0: case 1: midi.addEvent (juce::MidiMessage::noteOn (1 + rng.nextInt (16), 24 + rng.nextInt (84), (juce::uint8) (1 + rng.nextInt (127))), at); break;
                case 2: case 3: midi.addEvent (juce::MidiMessage::noteOff (1, 24 + rng.nextInt (84)), at); break;
                case 4: midi.addEvent (juce::MidiMessage::pitchWheel (1, rng.nextInt (16384)), at); break;
                case 5: midi.addEvent (juce::MidiMessage::controllerEvent (1 + rng.nextInt (16), 1, rng.nextInt (128)), at); break;
                default: midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, rng.nextBool() ? 127 : 0), at); break;
            }
        }

        juce::AudioBuffer<float> block (storage.getArrayOfWritePointers(), channels, n);
        heapwatch::trap = ! flip && std::getenv ("TAVREL_HEAP_TRAP") != nullptr;
        const auto heap = heapDuring ([&] { proc.processBlock (block, midi); });
        heapwatch::trap = false;

        ASSERT_EQ (proc.getReplacedVoiceSamples(), 0u) << "voices not finite, block " << blockIndex;
        ASSERT_TRUE (testutil::allFinite (block)) << "block " << blockIndex;

        if (flip)
            continue;
        ++blocksChecked;
        if ((heap.allocations != 0 || heap.frees != 0) && firstOffender.isEmpty())
            firstOffender = "block " + juce::String (blockIndex) + " (" + juce::String (n) + " samples, "
                            + juce::String (channels) + " channels): " + juce::String (heap.allocations)
                            + " allocations, " + juce::String (heap.frees) + " frees";
        offending += heap.allocations + heap.frees;
    }

    EXPECT_EQ (offending, 0) << "first: " << firstOffender;
    EXPECT_GT (blocksChecked, 1400);
    EXPECT_EQ (monoFlips, 6);
}

// User wavetables arriving, replacing each other and leaving while a chord plays: the audio
// thread takes each over and lets the old one go without touching the heap, and every table it
// let go is freed on the message thread.
TEST (RealtimeSafety, UserTablesChangeHandsWithoutAllocating)
{
    if (! TAVREL_COUNT_ALLOCATIONS)
        GTEST_SKIP() << "allocation counting is off under sanitizers";

    auto cycle = [] (int harmonic)
    {
        std::vector<float> x (2048);
        for (int i = 0; i < 2048; ++i)
            x[(size_t) i] = (float) std::sin (2.0 * juce::MathConstants<double>::pi * harmonic * i / 2048.0);
        return x;
    };
    std::shared_ptr<const wt::UserTable> tables[3];
    for (int t = 0; t < 3; ++t)
        tables[t] = wt::UserTable::build (cycle (t + 1));

    TavrelSynthProcessor proc;
    proc.prepareToPlay (48000.0, 256);
    juce::MidiBuffer midi;
    midi.ensureSize (1024);
    juce::AudioBuffer<float> block (2, 256);
    for (int n : { 48, 52, 55, 59 })
        proc.keyboardState.noteOn (1, n, 0.8f);

    long offending = 0;
    for (int b = 0; b < 400; ++b)
    {
        // The message thread's side: new tables on both oscillators, factory tables now and then.
        if (b % 3 == 0)
            proc.setUserWavetable (b % 2, tables[(b / 3) % 3], "t");
        if (b % 17 == 0)
            proc.clearUserWavetable (1);
        midi.clear();
        const auto heap = heapDuring ([&] { proc.processBlock (block, midi); });
        offending += heap.allocations + heap.frees;
        ASSERT_TRUE (testutil::allFinite (block));
    }
    EXPECT_EQ (offending, 0);
    EXPECT_GT (proc.getNumActiveVoices(), 0);

    // Once the audio thread has settled, only the tables still playing are held.
    for (int b = 0; b < 8; ++b)
        proc.processBlock (block, midi);
    proc.collectUserTables();
    const int playing = (proc.getUserWavetable (0) != nullptr) + (proc.getUserWavetable (1) != nullptr);
    EXPECT_EQ (proc.heldUserTables(), playing);
}

// An MPE controller playing all 32 voices: notes on every member channel (the same key on two
// channels, configuration and bend-range RPNs mid-stream), per-note bends, pressure, slide and
// polyphonic aftertouch, the master's bend and pedal, while the message thread changes the voice
// count, the bend range, the expression routes and the zones. Nothing touches the heap.
TEST (RealtimeSafety, MpeWithThirtyTwoVoicesNeverAllocates)
{
    if (! TAVREL_COUNT_ALLOCATIONS)
        GTEST_SKIP() << "allocation counting is off under sanitizers";

    TavrelSynthProcessor proc;
    proc.prepareToPlay (48000.0, 512);
    SoundSettings sound;
    sound.voices = 32;
    sound.routes[SoundSettings::pressure] = { 5, 60.0f };
    sound.routes[SoundSettings::slide] = { 1, 40.0f };
    proc.setSoundSettings (sound);
    proc.setMpeZones (15, 0);

    juce::MidiBuffer midi;
    midi.ensureSize (8192);
    juce::AudioBuffer<float> storage (2, 1024);
    const auto zoneMessages = juce::MPEMessages::setLowerZone (15);
    const auto rangeMessages = juce::MPEMessages::setLowerZonePerNotePitchbendRange (24);

    juce::Random rng (32);
    long offending = 0;
    int mostVoices = 0;
    for (int b = 0; b < 1200; ++b)
    {
        // The message thread's side.
        if (b % 97 == 0)
        {
            sound.voices = SoundSettings::voiceChoices[(size_t) rng.nextInt (5)];
            sound.bendRange = rng.nextInt (49);
            sound.routes[SoundSettings::slide].destination = rng.nextInt (13);
            proc.setSoundSettings (sound);
        }
        if (b % 300 == 150)
            proc.setMpeZones (rng.nextInt (16), rng.nextInt (4));
        if (b == 900)
        {
            sound.voices = 32;
            proc.setSoundSettings (sound);
        }

        const int n = 1 + rng.nextInt (1024);
        midi.clear();
        for (int e = rng.nextInt (12); --e >= 0;)
        {
            const int at = rng.nextInt (n);
            const int ch = 2 + rng.nextInt (15);
            switch (rng.nextInt (10))
            {
                case 0: case 1: case 2: midi.addEvent (juce::MidiMessage::noteOn (ch, 36 + rng.nextInt (48), 0.8f), at); break;
                case 3: midi.addEvent (juce::MidiMessage::noteOff (ch, 36 + rng.nextInt (48)), at); break;
                case 4: midi.addEvent (juce::MidiMessage::pitchWheel (ch, rng.nextInt (16384)), at); break;
                case 5: midi.addEvent (juce::MidiMessage::channelPressureChange (ch, rng.nextInt (128)), at); break;
                case 6: midi.addEvent (juce::MidiMessage::controllerEvent (ch, 74, rng.nextInt (128)), at); break;
                case 7: midi.addEvent (juce::MidiMessage::pitchWheel (1, rng.nextInt (16384)), at); break;
                case 8: midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, rng.nextBool() ? 127 : 0), at); break;
                default: midi.addEvent (juce::MidiMessage::aftertouchChange (ch, 36 + rng.nextInt (48), rng.nextInt (128)), at); break;
            }
        }
        if (b % 200 == 0)
            midi.addEvents (rng.nextBool() ? zoneMessages : rangeMessages, 0, -1, rng.nextInt (n));

        juce::AudioBuffer<float> block (storage.getArrayOfWritePointers(), 2, n);
        const auto heap = heapDuring ([&] { proc.processBlock (block, midi); });
        offending += heap.allocations + heap.frees;
        ASSERT_TRUE (testutil::allFinite (block)) << "block " << b;
        mostVoices = std::max (mostVoices, proc.getNumActiveVoices());
    }
    EXPECT_EQ (offending, 0);
    EXPECT_EQ (mostVoices, 32) << "the session must have used every voice";
}
