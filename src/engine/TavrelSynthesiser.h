#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "../dsp/LadderGroup.h"
#include "../dsp/TavrelVoice.h"
#include "MidiLearn.h"

#include <algorithm>
#include <atomic>

// juce::Synthesiser with two changes.
//
// The voices render side by side: chunk by chunk, every sounding voice makes its sources, then
// their ladder filters run together in groups (two or four voices per pass, which costs about
// what one voice alone costs: a ladder spends its time waiting on its own feedback), then every
// voice adds its output. Each voice computes exactly what it computes when rendered alone, and
// the voices add into the block in the same order, so the output is the same to the bit.
//
// JUCE's voice-stealing choice is made allocation-free: the base class empties its candidate list
// with Array::clear(), which frees the storage, so every stolen note allocated on the audio
// thread. The heuristics are JUCE's own: reuse the oldest voice, protect the lowest and highest
// held notes unless they are released.
class TavrelSynthesiser : public juce::Synthesiser
{
public:
    TavrelSynthesiser() { candidates.ensureStorageAllocated (maxCandidates); }

    // Off: every voice renders its whole range alone, one after the other, as juce::Synthesiser
    // does. Tests compare the two; set before rendering.
    void renderInLockstep (bool shouldUse) noexcept { lockstep.store (shouldUse, std::memory_order_relaxed); }

    // Controllers also go to the learned mappings, between the render segments the base class cuts
    // at each event, so a mapped parameter changes at the controller's own sample.
    void setMidiLearn (MidiLearn* learn) noexcept { midiLearn = learn; }

    // Handles a message that comes from outside the block's MIDI (the editor's wheels) as the
    // block's own messages are handled: before rendering, it acts from the block's start.
    void handleOutsideMessage (const juce::MidiMessage& m) { handleMidiEvent (m); }

protected:
    void handleController (int midiChannel, int controllerNumber, int controllerValue) override
    {
        juce::Synthesiser::handleController (midiChannel, controllerNumber, controllerValue);
        if (midiLearn != nullptr)
            midiLearn->handleController (controllerNumber, controllerValue);
    }

    using juce::Synthesiser::renderVoices;
    void renderVoices (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) override
    {
        // Voices of the reference path, or of another kind, keep the plain per-voice order.
        bool together = lockstep.load (std::memory_order_relaxed) && voices.size() <= maxLockstep;
        for (int i = 0; together && i < voices.size(); ++i)
        {
            auto* v = dynamic_cast<TavrelVoice*> (voices.getUnchecked (i));
            together = v != nullptr && ! v->usesReferenceDsp();
        }
        if (! together)
        {
            juce::Synthesiser::renderVoices (buffer, startSample, numSamples);
            return;
        }

        TavrelVoice* running[maxLockstep];
        int count = 0;
        for (auto* voice : voices)
        {
            auto* v = static_cast<TavrelVoice*> (voice);
            if (v->beginRender (buffer, startSample, numSamples))
                running[count++] = v;
        }

        while (count > 0)
        {
            int lengths[maxLockstep];
            for (int i = 0; i < count; ++i)
                lengths[i] = running[i]->renderChunkSources();

            // Neighbours with chunks of the same length filter together (in practice all of them:
            // every voice cuts the range into the same chunks).
            for (int i = 0; i < count;)
            {
                StereoLadder* ladders[maxLockstep];
                float* left[maxLockstep];
                float* right[maxLockstep];
                int k = 0;
                for (; i + k < count && lengths[i + k] == lengths[i]; ++k)
                {
                    ladders[k] = &running[i + k]->fastLadder();
                    left[k] = running[i + k]->scratchChannel (0);
                    right[k] = running[i + k]->scratchChannel (1);
                }
                LadderGroup::process (ladders, left, right, k, lengths[i]);
                i += k;
            }

            int kept = 0;
            for (int i = 0; i < count; ++i)
                if (running[i]->finishChunk())
                    running[kept++] = running[i];
            count = kept;
        }
    }

    juce::SynthesiserVoice* findVoiceToSteal (juce::SynthesiserSound* sound, int, int midiNoteNumber) const override
    {
        // Only reached from findFreeVoice, which holds the synthesiser's own lock: the candidate list
        // needs no lock of its own.
        candidates.clearQuick();

        juce::SynthesiserVoice* low = nullptr; // lowest sounding note not in release
        juce::SynthesiserVoice* top = nullptr; // highest sounding note not in release

        for (auto* voice : voices)
        {
            if (! voice->canPlaySound (sound) || candidates.size() >= maxCandidates)
                continue;
            candidates.add (voice);
            if (! voice->isPlayingButReleased())
            {
                const auto note = voice->getCurrentlyPlayingNote();
                if (low == nullptr || note < low->getCurrentlyPlayingNote())
                    low = voice;
                if (top == nullptr || note > top->getCurrentlyPlayingNote())
                    top = voice;
            }
        }
        std::sort (candidates.begin(), candidates.end(), // introsort: no temporary buffer
                          [] (const juce::SynthesiserVoice* a, const juce::SynthesiserVoice* b) { return a->wasStartedBefore (*b); });

        if (top == low)
            top = nullptr;

        for (auto* voice : candidates)
            if (voice->getCurrentlyPlayingNote() == midiNoteNumber)
                return voice;
        for (auto* voice : candidates)
            if (voice != low && voice != top && voice->isPlayingButReleased())
                return voice;
        for (auto* voice : candidates)
            if (voice != low && voice != top && ! voice->isKeyDown())
                return voice;
        for (auto* voice : candidates)
            if (voice != low && voice != top)
                return voice;

        return top != nullptr ? top : low;
    }

private:
    static constexpr int maxCandidates = 64;
    static constexpr int maxLockstep = 16; // more voices than this render one by one
    std::atomic<bool> lockstep { true };
    MidiLearn* midiLearn = nullptr;
    mutable juce::Array<juce::SynthesiserVoice*> candidates;
};
