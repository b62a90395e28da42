#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "../dsp/LadderGroup.h"
#include "../dsp/TavrelVoice.h"
#include "MidiLearn.h"

#include <algorithm>
#include <atomic>

// juce::Synthesiser with these changes.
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
//
// It plays at most as many voices as the sound's voice count allows: the voices for the largest
// count always exist, and a note only takes (or steals) one of the first `limit`. JUCE's own
// choice of a free voice looks at every voice.
//
// MPE: the zone layout follows the configuration messages (RPN 6) in the MIDI, or is set from
// outside. While a zone is active, the pitch wheel of its master channel bends every note of the
// zone by the sound's Bend Range, on top of each member channel's own wheel, which bends by the
// zone's per-note range (RPN 0 on a member channel, 48 by default); the pedals of the master
// channel hold the whole zone. Each note is a voice of its own either way (JUCE already keeps
// note-offs, wheels, pressure and controllers to the channel they came on).
class TavrelSynthesiser : public juce::Synthesiser
{
public:
    static constexpr int maxVoices = 32;

    TavrelSynthesiser() { candidates.ensureStorageAllocated (maxCandidates); }

    // Every channel's expression, which the voices read (see TavrelVoice::setChannelExpression).
    const ChannelExpression& channelExpression() const noexcept { return expression; }

    // How many of the voices notes may use (at least 1). Lowering it releases the notes of the
    // voices beyond it as a stolen voice is released. Audio thread, between blocks.
    void setVoiceLimit (int newLimit) noexcept
    {
        newLimit = juce::jlimit (1, maxVoices, newLimit);
        if (newLimit == limit)
            return;
        const juce::ScopedLock sl (lock);
        if (newLimit < limit)
            for (int i = newLimit; i < voices.size(); ++i)
                if (auto* v = voices.getUnchecked (i); v->isVoiceActive())
                    stopVoice (v, 0.0f, false);
        limit = newLimit;
    }
    int getVoiceLimit() const noexcept { return limit; }

    // MPE zones: member channels of the lower zone (master channel 1) and of the upper zone
    // (master channel 16), 0..15 each; both 0 is MPE off. Audio thread, between blocks.
    void setMpeZones (int lowerMembers, int upperMembers) noexcept
    {
        const juce::ScopedLock sl (lock);
        zones.setLowerZone (juce::jlimit (0, 15, lowerMembers));
        zones.setUpperZone (juce::jlimit (0, 15, upperMembers));
        zonesChanged();
    }
    int mpeMembers (bool lowerZone) const noexcept
    {
        // JUCE marks a zone crowded out by the other with a negative count.
        return juce::jmax (0, lowerZone ? zones.getLowerZone().numMemberChannels : zones.getUpperZone().numMemberChannels);
    }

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
        // The zone layout reads its configuration and bend-range RPNs from every controller.
        const auto before = zones;
        zones.processNextMidiEvent (juce::MidiMessage::controllerEvent (juce::jlimit (1, 16, midiChannel),
                                                                        controllerNumber, controllerValue));
        if (zones != before)
            zonesChanged();
        if (controllerNumber == 74)
            expression.slide[ChannelExpression::indexOf (midiChannel)] = (float) juce::jlimit (0, 127, controllerValue) / 127.0f;

        juce::Synthesiser::handleController (midiChannel, controllerNumber, controllerValue);
        if (midiLearn != nullptr)
            midiLearn->handleController (controllerNumber, controllerValue);
    }

public:
    void noteOn (int midiChannel, int midiNoteNumber, float velocity) override
    {
        const juce::ScopedLock sl (lock);
        expression.startingChannel = midiChannel;
        juce::Synthesiser::noteOn (midiChannel, midiNoteNumber, velocity);
    }

    void handlePitchWheel (int midiChannel, int wheelValue) override
    {
        juce::Synthesiser::handlePitchWheel (midiChannel, wheelValue);
        // A zone's master wheel also bends every member channel's notes.
        for (const auto& zone : { zones.getLowerZone(), zones.getUpperZone() })
        {
            if (! zone.isActive() || zone.getMasterChannel() != midiChannel)
                continue;
            const juce::ScopedLock sl (lock);
            for (int ch = 1; ch <= 16; ++ch)
                if (zone.isUsingChannelAsMemberChannel (ch))
                    expression.zoneWheel[ChannelExpression::indexOf (ch)] = wheelValue;
            refreshVoicesIn (zone);
        }
    }

    void handleChannelPressure (int midiChannel, int channelPressureValue) override
    {
        expression.pressure[ChannelExpression::indexOf (midiChannel)] = (float) juce::jlimit (0, 127, channelPressureValue) / 127.0f;
        juce::Synthesiser::handleChannelPressure (midiChannel, channelPressureValue);
    }

    void handleSustainPedal (int midiChannel, bool isDown) override
    {
        forZoneOf (midiChannel, [&] (int ch) { juce::Synthesiser::handleSustainPedal (ch, isDown); });
    }

    void handleSostenutoPedal (int midiChannel, bool isDown) override
    {
        forZoneOf (midiChannel, [&] (int ch) { juce::Synthesiser::handleSostenutoPedal (ch, isDown); });
    }

protected:
    juce::SynthesiserVoice* findFreeVoice (juce::SynthesiserSound* sound, int midiChannel, int midiNoteNumber,
                                           bool stealIfNoneAvailable) const override
    {
        const juce::ScopedLock sl (lock);
        const int usable = juce::jmin (limit, voices.size());
        for (int i = 0; i < usable; ++i)
            if (auto* v = voices.getUnchecked (i); ! v->isVoiceActive() && v->canPlaySound (sound))
                return v;
        return stealIfNoneAvailable ? findVoiceToSteal (sound, midiChannel, midiNoteNumber) : nullptr;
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

        const int usable = juce::jmin (limit, voices.size());
        for (int i = 0; i < usable; ++i)
        {
            auto* voice = voices.getUnchecked (i);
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
    // Every channel's range and zone wheel from the layout: member channels of an active zone bend
    // by its per-note range, the rest by the sound's; then every sounding note follows.
    void zonesChanged() noexcept
    {
        const auto lower = zones.getLowerZone(), upper = zones.getUpperZone();
        for (int ch = 1; ch <= 16; ++ch)
        {
            const int c = ChannelExpression::indexOf (ch);
            const bool inLower = lower.isActive() && lower.isUsingChannelAsMemberChannel (ch);
            const bool inUpper = upper.isActive() && upper.isUsingChannelAsMemberChannel (ch);
            expression.wheelRange[c] = inLower ? (float) lower.perNotePitchbendRange
                                               : (inUpper ? (float) upper.perNotePitchbendRange : -1.0f);
            const int master = inLower ? lower.getMasterChannel() : (inUpper ? upper.getMasterChannel() : 0);
            expression.zoneWheel[c] = master > 0 ? lastPitchWheelValues[master - 1] : ChannelExpression::centre;
        }
        for (auto* voice : voices)
            if (auto* v = dynamic_cast<TavrelVoice*> (voice); v != nullptr && voice->isVoiceActive())
                v->expressionChanged();
    }

    void refreshVoicesIn (const juce::MPEZone& zone) noexcept
    {
        for (auto* voice : voices)
            if (auto* v = dynamic_cast<TavrelVoice*> (voice); v != nullptr && voice->isVoiceActive())
                for (int ch = 1; ch <= 16; ++ch)
                    if (zone.isUsingChannelAsMemberChannel (ch) && voice->isPlayingChannel (ch))
                        v->expressionChanged();
    }

    // A pedal on an active zone's master channel acts on the whole zone; elsewhere on its channel.
    template <typename Action>
    void forZoneOf (int midiChannel, Action&& action)
    {
        for (const auto& zone : { zones.getLowerZone(), zones.getUpperZone() })
        {
            if (zone.isActive() && zone.getMasterChannel() == midiChannel)
            {
                for (int ch = 1; ch <= 16; ++ch)
                    if (zone.isUsing (ch))
                        action (ch);
                return;
            }
        }
        action (midiChannel);
    }

    static constexpr int maxCandidates = 64;
    static constexpr int maxLockstep = maxVoices; // more voices than this render one by one
    std::atomic<bool> lockstep { true };
    int limit = maxVoices;
    ChannelExpression expression;
    juce::MPEZoneLayout zones;
    MidiLearn* midiLearn = nullptr;
    mutable juce::Array<juce::SynthesiserVoice*> candidates;
};
