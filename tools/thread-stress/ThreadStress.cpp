// The audio thread and an editor-like reader at full speed against each other, for
// ThreadSanitizer: one thread runs processBlock in a loop with notes, pedal, mod wheel and learned
// controllers; the main (message) thread reads every published value, automates parameters, plays
// the on-screen keyboard, learns, forgets and passes on MIDI-learned controllers, saves and loads
// the state, toggles and copies the A/B snapshots, applies factory presets, imports user
// wavetables (in the background, as the editor does, and at once), loads microtunings and lets the
// message loop run. For the last third of the run, a third thread loads states that carry user
// wavetables, as an LV2 host's worker thread may, while the main thread only collects the tables
// the audio thread let go of and reads what the editor reads without a lock.
// Any data race is a TSan report (run with TSAN_OPTIONS=halt_on_error=1). Exit status 0 when the
// run completes with the voices' sum finite throughout (no sample replaced by the master chain's
// input guard).
//
// Usage: tavrel_thread_stress [BLOCKS]   (default 3000 blocks of 256 samples)

#include "engine/PluginProcessor.h"
#include "presets/FactoryPresets.h"
#include "presets/PresetApply.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <thread>

namespace
{
struct LivePlayHead : juce::AudioPlayHead
{
    std::atomic<double> ppq { 0.0 };
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (128.0);
        info.setPpqPosition (ppq.load (std::memory_order_relaxed));
        info.setIsPlaying (true);
        return info;
    }
};

// A wavetable file of `frames` frames, each a different mix of two harmonics.
juce::File writeTableFile (const juce::File& dir, int frames)
{
    const auto file = dir.getChildFile ("stress-" + juce::String (frames) + ".wav");
    auto stream = file.createOutputStream();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.release(), 44100.0, 1, 16, {}, 0));
    juce::AudioBuffer<float> b (1, frames * 2048);
    for (int i = 0; i < b.getNumSamples(); ++i)
    {
        const double x = 2.0 * juce::MathConstants<double>::pi * (i % 2048) / 2048.0, mix = (double) (i / 2048) / frames;
        b.setSample (0, i, (float) (0.5 * std::sin (x) + 0.3 * mix * std::sin (5.0 * x)));
    }
    writer->writeFromAudioSampleBuffer (b, 0, b.getNumSamples());
    return file;
}

juce::File writeText (const juce::File& dir, const char* name, const char* text)
{
    const auto file = dir.getChildFile (name);
    file.replaceWithText (text);
    return file;
}

template <typename T>
T load (const std::atomic<T>& a) { return a.load (std::memory_order_relaxed); }

// Everything the editor's timer and paint code read from the processor.
double readPublished (const TavrelSynthProcessor& p)
{
    double sum = 0.0;
    for (size_t i = 0; i < TavrelSynthProcessor::scopeSize; i += 7)
        sum += load (p.scopeL[i]) + load (p.scopeR[i]);
    sum += load (p.scopeLWrite) + load (p.scopeRWrite);
    sum += load (p.outRms) + load (p.outPeakL) + load (p.outPeakR);
    const auto& s = p.params;
    sum += load (s.livePos[0]) + load (s.livePos[1]) + load (s.lastNoteHz) + (load (s.livePosWritten) ? 1 : 0);
    sum += load (s.modWheel) + load (s.liveAmpEnv) + load (s.liveModEnv) + load (s.liveLfo1) + load (s.liveLfo2);
    sum += load (s.hostBpm) + load (s.hostPpq) + (load (s.hostPlaying) ? 1 : 0);
    sum += p.isB.load() ? 1 : 0;
    return sum;
}
} // namespace

int main (int argc, char** argv)
{
    const int blocks = argc > 1 ? juce::jmax (1, std::atoi (argv[1])) : 3000;
    juce::ScopedJuceInitialiser_GUI juce;

    TavrelSynthProcessor proc;
    LivePlayHead head;
    proc.setPlayHead (&head);
    constexpr int blockSize = 256;
    constexpr double sampleRate = 48000.0;
    proc.prepareToPlay (sampleRate, blockSize);

    // States carrying user tables, for the worker thread of the last third.
    const auto tableDir = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("tavrel-stress", "", false);
    tableDir.createDirectory();
    const juce::File tableFiles[] = { writeTableFile (tableDir, 1), writeTableFile (tableDir, 64) };
    juce::MemoryBlock tableStates[3];
    {
        juce::MemoryBlock initial;
        proc.getStateInformation (initial);
        for (int k = 0; k < 3; ++k)
        {
            proc.loadUserWavetable (0, tableFiles[k % 2]);
            if (k > 0)
                proc.loadUserWavetable (1, tableFiles[(k + 1) % 2]);
            proc.getStateInformation (tableStates[k]);
        }
        proc.setStateInformation (initial.getData(), (int) initial.getSize());
    }

    std::atomic<bool> done { false };
    std::atomic<int> played { 0 };
    std::atomic<int> nonFinite { 0 };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        midi.ensureSize (4096);
        juce::Random rng (99);
        for (int b = 0; b < blocks; ++b)
        {
            if (b % 8 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 36 + rng.nextInt (48), 0.9f), rng.nextInt (blockSize));
            if (b % 8 == 5)
                midi.addEvent (juce::MidiMessage::allNotesOff (1), 0);
            if (b % 16 == 3)
                midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, rng.nextInt (128)), 0);
            if (b % 32 == 7)
                midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, rng.nextBool() ? 127 : 0), 0);
            if (b % 24 == 11)
                midi.addEvent (juce::MidiMessage::pitchWheel (1, rng.nextInt (16384)), 0);
            // Learned controllers, and whatever moves while a learn waits.
            for (int cc : { 20, 21, 22, 23 })
                if (rng.nextInt (3) == 0)
                    midi.addEvent (juce::MidiMessage::controllerEvent (1, cc, rng.nextInt (128)), rng.nextInt (blockSize));

            proc.processBlock (buffer, midi);
            played.fetch_add (1);
            midi.clear();
            head.ppq.store (head.ppq.load() + blockSize / sampleRate * 128.0 / 60.0, std::memory_order_relaxed);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    if (! std::isfinite (buffer.getSample (c, i)))
                        nonFinite.fetch_add (1);
        }
        done = true;
    });

    // The message thread: an editor repainting, a user turning knobs and playing the keyboard,
    // a host saving the session now and then.
    juce::Random rng (7);
    const auto& params = proc.getParameters();
    double sink = 0.0;
    int rounds = 0;
    juce::MemoryBlock saved;
    int imports = 0;
    const juce::File tuningFiles[] = { writeText (tableDir, "steps.scl", "three steps\n3\n63.157895\n126.315789\n1200.0\n"),
                                       writeText (tableDir, "x.kbm", "3\n0\n127\n60\n60\n300.0\n3\n0\nx\n2\n"),
                                       writeText (tableDir, "just.scl", "just\n3\n5/4\n3/2\n2/1\n") };
    proc.midiLearn.onUserEdit = nullptr; // no defaults file from a stress run
    proc.midiLearn.setFromText ("20=f_cut;21=o1_pos;22=f_type");
    while (! done.load() && played.load() < blocks * 2 / 3)
    {
        sink += readPublished (proc);
        // The editor's side of MIDI learn: marks read, learns started and dropped, moves passed on.
        for (auto* p : params)
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
                sink += proc.midiLearn.controllerFor (ranged->paramID);
        sink += proc.midiLearn.generation() + proc.midiLearn.learningParameter().length();
        if (rounds % 40 == 10)
            proc.midiLearn.startLearning (rng.nextBool() ? "o2_pos" : "f_res");
        if (rounds % 120 == 90)
            proc.midiLearn.forget ("o2_pos");
        if (rounds % 4 == 0)
            proc.midiLearn.dispatchPending();
        for (int k = 0; k < 3; ++k)
        {
            auto* p = params[rng.nextInt (params.size())];
            p->setValueNotifyingHost (rng.nextFloat());
        }
        if (rounds % 50 == 0)
            proc.keyboardState.noteOn (1, 60 + rng.nextInt (12), 0.7f);
        if (rounds % 50 == 25)
            proc.keyboardState.allNotesOff (1);
        if (rounds % 200 == 100)
        {
            juce::MemoryBlock state;
            proc.getStateInformation (state);
            saved = state;
        }
        if (rounds % 200 == 150 && saved.getSize() > 0)
            proc.setStateInformation (saved.getData(), (int) saved.getSize());
        if (rounds % 60 == 20)
            proc.toggleAB();
        if (rounds % 90 == 45)
            proc.copyToOtherSlot();
        if (rounds % 70 == 35)
            applyPreset (proc, rng.nextInt ((int) factoryPresets().size()));
        if (rounds % 40 == 10)
            proc.importUserWavetable (rng.nextInt (2), tableFiles[rng.nextInt (2)], [&imports] (const juce::Result& r) { imports += r.wasOk() ? 1 : 0; });
        if (rounds % 110 == 55)
            proc.loadUserWavetable (rng.nextInt (2), tableFiles[0]);
        if (rounds % 130 == 65)
            proc.clearUserWavetable (rng.nextInt (2));
        if (rounds % 45 == 15) // tunings replacing each other while notes play
            (rounds / 45) % 4 == 3 ? proc.tuning.reset() : (void) proc.tuning.loadFile (tuningFiles[(rounds / 45) % 3]);
        if (rounds % 16 == 0)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1); // parameter-store timers
        ++rounds;
    }

    // The last third: states with user tables loaded on another thread, the tables they replace
    // collected here.
    int workerLoads = 0;
    std::thread worker ([&]
    {
        for (int k = 0; ! done.load(); ++k, ++workerLoads)
            proc.setStateInformation (tableStates[k % 3].getData(), (int) tableStates[k % 3].getSize());
    });
    while (! done.load())
    {
        sink += readPublished (proc);
        proc.collectUserTables();
        for (int osc = 0; osc < 2; ++osc)
            sink += proc.getUserWavetable (osc) != nullptr ? 1 : 0;
        ++rounds;
    }
    worker.join();
    audio.join();
    // What the other threads left for the message loop (finished imports, the tables' timer).
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    proc.setPlayHead (nullptr);
    tableDir.deleteRecursively();

    const auto replaced = proc.getReplacedVoiceSamples();
    std::printf ("thread stress: %d background wavetable imports played (the others were overtaken), "
                 "%d states with tables loaded on a worker thread\n", imports, workerLoads);
    std::printf ("thread stress: %d blocks, %d reader rounds, %d non-finite output samples, %llu voice samples "
                 "replaced (checksum %g)\n",
                 blocks, rounds, nonFinite.load(), (unsigned long long) replaced, sink);
    return nonFinite.load() == 0 && replaced == 0 ? 0 : 1;
}
