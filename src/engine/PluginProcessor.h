#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include "MasterChain.h"
#include "../dsp/SynthParams.h"
#include "MidiLearn.h"
#include "SoundSettings.h"
#include "ProjectTuning.h"
#include "TavrelSynthesiser.h"
#include "UserTableSlots.h"

#include <array>
#include <atomic>
#include <functional>
#include <memory>

class TavrelSynthProcessor : public juce::AudioProcessor
{
public:
    static constexpr int scopeSize = 8192;
    // Voices that exist outside mono mode; the sound's voice count says how many of them play.
    static constexpr int numPolyVoices = TavrelSynthesiser::maxVoices;

    TavrelSynthProcessor();
    ~TavrelSynthProcessor() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

    const juce::String getName() const override { return "Tavrel Synth"; }
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override {}

    using juce::AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    // Whether setStateInformation takes these bytes: a well-formed value tree whose root is a
    // "TCRoot" or a bare "TavrelSynth" snapshot. Anything else is ignored by the plug-in, so tools
    // that load states ask first.
    static bool isLoadableState (const void* data, int sizeInBytes);

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // A/B snapshots (message thread).
    void toggleAB();
    void copyToOtherSlot();
    // The inactive snapshot; invalid until a toggle, copy or load fills it.
    const juce::ValueTree& getOtherSlot() const noexcept { return otherSlot; }

    // Replaces every voice: one in mono mode, numPolyVoices otherwise.
    void rebuildVoices (bool mono);

    // Makes every random source repeatable: each voice's generator starts from the seed (voice i
    // from seed + i), also after a voice rebuild. Off by default, so that every instance in a host
    // draws fresh random phases; the renderer turns it on for bit-identical renders.
    // Message thread, before audio runs.
    void setRandomSeed (juce::int64 seed);

    // Renders through the plain reference DSP (JUCE's ladder filter, reverb and chorus, the unison
    // copies one by one) that the fast paths must match. Tests only; message thread, before audio.
    void useReferenceDsp (bool shouldUse);

    // Off: the voices render one after the other instead of side by side with their filters run
    // together; the output must not change. Tests only; message thread, before audio.
    void renderVoicesInLockstep (bool shouldUse) noexcept { synth.renderInLockstep (shouldUse); }

    // User wavetables (message thread). A user table replaces oscillator osc's (0 or 1) factory
    // table until clearUserWavetable; it lives in the active snapshot as the properties
    // "o1_userTable" / "o1_userTableName" (and "o2_..."), so A and B each keep their own and a
    // saved state carries it. Parameter changes never remove it.
    //
    // Reads, builds and installs a file's table before returning; fails with a message naming the
    // file, leaving the oscillator as it was.
    juce::Result loadUserWavetable (int osc, const juce::File& file);
    // The same in the background: `done` is called on the message thread once the table plays or
    // the file was refused (not at all when a later import, clear or state load overtook it, or
    // the processor went away). `install`, when given, is handed the installation to run (the
    // editor runs it as one undo step); it must run it at once.
    void importUserWavetable (int osc, const juce::File& file, std::function<void (const juce::Result&)> done,
                              std::function<void (const std::function<void()>&)> install = {});
    // Installs a table built elsewhere (frames as imported; `encoded` may be given when already known).
    void setUserWavetable (int osc, std::shared_ptr<const wt::UserTable> table, const juce::String& name,
                           const juce::String& encoded = {});
    // Back to the factory table.
    void clearUserWavetable (int osc);
    std::shared_ptr<const wt::UserTable> getUserWavetable (int osc) const { return userTables.get (osc); }
    // The user table's name, empty when the oscillator plays its factory table.
    juce::String getUserWavetableName (int osc) const;
    // The property names of oscillator osc's table and its name on a snapshot.
    static juce::Identifier userTableProperty (int osc);
    static juce::Identifier userTableNameProperty (int osc);
    // Tables kept alive for the audio thread (tests).
    int heldUserTables() const noexcept { return userTables.heldCount(); }
    void collectUserTables() { userTables.collect(); }

    // The sound's voice count, bend range and expression routes (see SoundSettings), kept on the
    // active snapshot. Message thread; the audio thread follows from the next block.
    SoundSettings getSoundSettings() const { return SoundSettings::fromState (apvts.state); }
    void setSoundSettings (const SoundSettings&);

    // MPE, an instance setting saved with the project (not with a snapshot or preset): the member
    // channels of the lower zone (master channel 1) and of the upper zone (master channel 16),
    // 0..15 each; both 0 is MPE off. A configuration message (RPN 6) in the MIDI changes it too.
    // Message thread; the audio thread takes a new layout at its next block.
    void setMpeZones (int lowerMembers, int upperMembers);
    int getMpeMembers (bool lowerZone) const noexcept;
    bool isMpeOn() const noexcept { return getMpeMembers (true) + getMpeMembers (false) > 0; }

    bool isMonoVoiceSet() const noexcept { return voicesMono; }
    // The voices notes may use: one in mono mode, the sound's voice count otherwise.
    int getNumVoices() const noexcept
    {
        return voicesMono ? synth.getNumVoices() : juce::jmin (synth.getNumVoices(), loadRelaxed (voiceCount));
    }
    // Voices still sounding (held, sustained or in release); for tests and tools.
    int getNumActiveVoices() const noexcept
    {
        int active = 0;
        for (int i = 0; i < synth.getNumVoices(); ++i)
            active += synth.getVoice (i)->isVoiceActive() ? 1 : 0;
        return active;
    }
    double getCurrentSampleRate() const noexcept { return currentSampleRate; }
    // Samples of the voices' sum that the master chain's input guard replaced (not finite or
    // absurdly loud) since construction; the output hides them, so tests look here.
    juce::uint64 getReplacedVoiceSamples() const noexcept { return master.replacedInputSamples(); }

    juce::AudioProcessorValueTreeState apvts;
    SynthParams params;
    juce::MidiKeyboardState keyboardState;
    // Controllers mapped to parameters; per instance, saved with the state (not with a snapshot).
    MidiLearn midiLearn { apvts };
    // The microtuning (Scala scale and mapping); per instance, saved with the state (not with a
    // snapshot or a preset).
    ProjectTuning tuning { params };

    // Published output, written by the audio thread and read by the editor without a lock.
    std::array<std::atomic<float>, scopeSize> scopeL {};
    std::atomic<int> scopeLWrite { 0 };
    std::array<std::atomic<float>, scopeSize> scopeR {};
    std::atomic<int> scopeRWrite { 0 };
    std::atomic<float> outRms { 0.0f }, outPeakL { 0.0f }, outPeakR { 0.0f };

    // The editor's own wheels, played with the mouse (message thread writes, audio thread reads):
    // the pitch wheel 0..16383 (8192 is the centre) and the mod wheel 0..127 (-1 until first
    // moved, so that it never overrides a hardware wheel it has not touched). The next block hands
    // each change to the synthesiser as the message a hardware wheel sends on channel 1, ahead of
    // the block's own MIDI: pitch bend for the voices, controller 1 for the matrix's Mod Wheel
    // and any mapping of it.
    std::atomic<int> screenPitchWheel { 8192 }, screenModWheel { -1 };

    // The tempo the Standalone plays at (20..400 BPM) while its host reports none: the synced
    // LFOs and the delay follow it. Kept with the Standalone's state; a plug-in always follows
    // its host (and keeps the last tempo it reported).
    static constexpr float minTempo = 20.0f, maxTempo = 400.0f, defaultTempo = 120.0f;
    std::atomic<float> ownTempo { defaultTempo };
    bool playsAtOwnTempo() const noexcept { return wrapperType == wrapperType_Standalone; }

    // The editor's zoom (1 = 100 %), kept with the instance's state; 0 when none was chosen.
    std::atomic<float> uiZoom { 0.0f };

    // Counts the states loaded through setStateInformation, so that an open editor can follow one.
    std::atomic<juce::uint32> stateLoads { 0 };

    // Publishes the first n samples of a block to the scope rings, their write indices and the
    // meters' levels. Audio thread (processBlock calls it; tests feed it blocks of their own).
    void publishOutput (const juce::AudioBuffer<float>& buffer, int n) noexcept;

    // The active snapshot is B. Message thread only; atomic so that any reader stays race-free.
    std::atomic<bool> isB { false };

private:
    void readTransport();
    // Passes changes of the editor's wheels to the synthesiser. Audio thread.
    void applyScreenWheels() noexcept;
    int sentPitchWheel = 8192, sentModWheel = -1; // what applyScreenWheels last passed on

    TavrelSynthesiser synth;
    bool voicesMono = false;

    // The active snapshot's sound settings as the audio thread reads them (the bend range and the
    // routes live in params). A listener on the state tree keeps them up to date, whichever way the
    // tree changes (an edit, a state or preset load, A/B, undo).
    std::atomic<int> voiceCount { SoundSettings::defaultVoices };
    void followSoundSettings();
    struct SoundSettingsFollower : juce::ValueTree::Listener
    {
        explicit SoundSettingsFollower (TavrelSynthProcessor& p) : owner (p) { owner.apvts.state.addListener (this); }
        ~SoundSettingsFollower() override { owner.apvts.state.removeListener (this); }
        void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& id) override
        {
            if (tree == owner.apvts.state && SoundSettings::isSettingProperty (id))
                owner.followSoundSettings();
        }
        void valueTreeRedirected (juce::ValueTree&) override { owner.followSoundSettings(); }
        TavrelSynthProcessor& owner;
    };
    SoundSettingsFollower soundSettingsFollower { *this };
    // The MPE zones: requested by the message thread (lower | upper << 4; -1: nothing new) and
    // as the audio thread last had them.
    std::atomic<int> requestedZones { -1 }, liveZones { 0 };
    void applyZones() noexcept;
    bool seeded = false;
    juce::int64 randomSeed = 0;
    bool referenceDsp = false;
    double currentSampleRate = 44100.0;
    int currentBlockSize = 512;

    ParamRef monoParam;

    // Makes the oscillators play the tables the active snapshot carries (a damaged one is removed
    // and the factory table plays), building them before it returns.
    void syncUserTablesFromState();
    UserTableSlots userTables { params };
    juce::String installedTableText[2];   // the encoded table each oscillator plays, as in the state
    int importGeneration[2] {};           // a finished background import only installs if still the latest
    std::unique_ptr<juce::ThreadPool> importPool;
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);

    MasterChain master;

    juce::ValueTree otherSlot;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TavrelSynthProcessor)
};

// The plug-in window for a processor. The editor library defines it (the plug-in compiles the same
// source); programs built without the editor link the generic stand-in instead.
juce::AudioProcessorEditor* createTavrelEditor (TavrelSynthProcessor&);
