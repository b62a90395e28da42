#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>

// juce::Synthesiser with JUCE's voice-stealing choice made allocation-free: the base class empties
// its candidate list with Array::clear(), which frees the storage, so every stolen note allocated
// on the audio thread. The heuristics are JUCE's own: reuse the oldest voice, protect the lowest
// and highest held notes unless they are released.
class TavrelSynthesiser : public juce::Synthesiser
{
public:
    TavrelSynthesiser() { candidates.ensureStorageAllocated (maxCandidates); }

protected:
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
    mutable juce::Array<juce::SynthesiserVoice*> candidates;
};
