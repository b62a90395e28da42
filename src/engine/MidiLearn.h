#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

// MIDI controllers mapped to parameters.
//
// The audio thread meets each controller at its sample position (the synthesiser splits its render
// there) and writes the mapped parameter's value straight into the value the voices read, so a
// learned knob moves the sound exactly where the controller moved. The host and the editor hear of
// it on the message thread: every moved parameter passes through a small lock-free queue that can
// hold each parameter once (a parameter already waiting only gets its newest value), so the queue
// never overflows however fast a controller moves, and the message thread hands the newest value
// to the host inside a gesture.
//
// The host hears of a move without the voices' value ever going back to an older one: the value
// handed over is the newest, and when a controller moves while it is handed over (the parameter
// store then writes the value it was handed into the voices' value), it is handed over again.
//
// One controller per parameter and one parameter per controller. Learning takes controllers
// 0..119 except 1 (the mod wheel) and the pedals the synthesiser itself obeys, 64, 66 and 67
// (sustain, sostenuto, soft), which keep their meaning; a mapping made in code (a saved state, the
// renderer's command line) may use any controller 0..127. A mapping to 66 or 67 learned before
// they were held back stays as it was saved (the controller moves its parameter, and the
// synthesiser still reads its pedal), so that a project made with one plays as it did.
class MidiLearn : private juce::Timer, private juce::AsyncUpdater
{
public:
    static constexpr int numControllers = 128;

    explicit MidiLearn (juce::AudioProcessorValueTreeState& state);
    ~MidiLearn() override;

    static bool isLearnable (int cc) noexcept { return cc >= 0 && cc <= 119 && cc != 1 && cc != 64 && cc != 66 && cc != 67; }

    // Message thread. ----------------------------------------------------------------------------

    // Maps a controller (0..127) to a parameter, replacing what either had before. False for a
    // controller out of range or an unknown parameter (nothing changes then).
    bool map (int cc, const juce::String& paramId);
    // Forgets the controller of a parameter; a user's choice, so onUserEdit follows.
    void forget (const juce::String& paramId);
    void clear();

    int controllerFor (const juce::String& paramId) const; // -1 when none
    juce::String parameterFor (int cc) const;              // empty when none
    bool isEmpty() const;

    // "20=f_cut;74=o1_pos": controllers in ascending order.
    juce::String toText() const;
    // Replaces every mapping with those in the text. Entries that do not read as a controller
    // 0..127 and a known parameter are skipped; a later entry for the same controller or parameter
    // wins. Any text is safe, however long or damaged.
    void setFromText (const juce::String& text);

    // The next learnable controller that moves gets the parameter. Starting another learn, or
    // cancelling, drops the one waiting.
    void startLearning (const juce::String& paramId);
    void cancelLearning();
    juce::String learningParameter() const; // empty when not learning

    // Hands the values the controllers set to the host and reports a finished learn. Runs on a
    // timer as well; tests call it directly.
    void dispatchPending();
    // Whether that timer runs: only while a controller is mapped, a learn waits or a move is still
    // on its way. An instance with nothing learned (most of a project's) wakes no thread.
    bool isDispatching() const { return isTimerRunning(); }

    // True while dispatchPending moves parameters: such moves are the controller's, not the user's
    // (an undo history skips them).
    bool isApplyingControllers() const noexcept { return applying; }

    // Called after the mappings changed by the user's hand (a learn finished, a controller
    // forgotten): the processor keeps them as the default for new instances.
    std::function<void()> onUserEdit;

    // Counts every change of the mappings (the editor redraws its marks when it moves). Any thread.
    int generation() const noexcept { return changes.load (std::memory_order_relaxed); }

    // Audio thread. ------------------------------------------------------------------------------

    // A controller change (value 0..127). No locks, no allocation.
    void handleController (int cc, int value) noexcept;

    // The default mappings of new instances, kept beside the user presets. -----------------------

    // $XDG_DATA_HOME (or ~/.local/share)/Quillon Studios/Tavrel Synth/MIDI Learn.xml
    static juce::File defaultFile();
    // The mapping text a defaults file holds; empty for a missing, unreadable or foreign file.
    static juce::String readDefaults (const juce::File& file);
    // The same for the file's text.
    static juce::String parseDefaults (const juce::String& fileText);
    // Writes the text through a temporary file in the same folder, renamed into place; on failure
    // the old file stays whole and the result says why.
    static juce::Result writeDefaults (const juce::File& file, const juce::String& text);

private:
    void timerCallback() override;
    void handleAsyncUpdate() override;
    // After a mapping or a learn began, from any thread: the timer starts on the message thread.
    void startDispatching();
    bool needsDispatching() const;
    int indexOf (const juce::String& paramId) const;
    void clearTarget (int index) noexcept; // removes every controller mapped to the parameter
    void changed() noexcept { changes.fetch_add (1, std::memory_order_relaxed); }

    struct Target
    {
        juce::RangedAudioParameter* parameter = nullptr;
        std::atomic<float>* raw = nullptr; // the value the voices read
        juce::String id;
    };

    juce::AudioProcessorValueTreeState& apvts;
    std::vector<Target> targets; // fixed after construction: the audio thread indexes it freely

    std::array<std::atomic<int>, numControllers> ccTarget; // target index, -1 for none
    std::atomic<int> learning { -1 };                      // target waiting for a controller
    std::atomic<int> learned { -1 };                       // controller just learned, for the message thread

    // Moved parameters on their way to the message thread.
    std::unique_ptr<std::atomic<float>[]> latest; // newest normalised value per target
    std::unique_ptr<std::atomic<bool>[]> queued;  // target already waiting in the queue
    std::unique_ptr<std::atomic<juce::uint32>[]> moves; // counts each target's controller moves
    std::vector<int> slots;
    juce::AbstractFifo fifo;

    bool applying = false;
    std::atomic<int> changes { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiLearn)
};
