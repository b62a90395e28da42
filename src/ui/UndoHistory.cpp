#include "UndoHistory.h"

#include "../engine/ParameterTable.h"
#include "../engine/PluginProcessor.h"
#include "../engine/StateParts.h"

#include <set>
#include <string_view>

namespace
{
juce::String nameOf (juce::AudioProcessorParameter* p)
{
    if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
        if (const auto* spec = paramtable::find (ranged->paramID))
            return spec->name;
    return p->getName (64);
}
} // namespace

// A text held once for every step that holds it (a user table's encoding).
struct UndoHistory::SharedText
{
    juce::String text;
    size_t bytes = 0;
};

// The sound of a saved state (see StateParts.h), its big texts shared with every other sound that
// holds the same text.
struct UndoHistory::Sound
{
    juce::ValueTree tree;
    std::vector<std::shared_ptr<const SharedText>> texts;
    size_t ownBytes = 0; // everything but the shared texts, roughly
};

// One step: a gesture's parameters from their values before to their values after, or a whole
// sound before and after.
struct UndoHistory::Step
{
    juce::String name;
    std::map<int, float> before, after;
    std::shared_ptr<const Sound> soundBefore, soundAfter;

    size_t ownBytes() const { return 128 + (size_t) name.getNumBytesAsUTF8() + 96 * before.size(); }
};

namespace
{
// Texts at least this long are shared between steps rather than held by each.
constexpr int sharedTextBytes = 4096;
} // namespace

UndoHistory::UndoHistory (TavrelSynthProcessor& p) : processor (p)
{
    for (auto* param : processor.getParameters())
        param->addListener (this);
    // On the store's own tree: a new state is assigned to it, which is what tells of a load.
    processor.apvts.state.addListener (this);
}

UndoHistory::~UndoHistory()
{
    processor.apvts.state.removeListener (this);
    for (auto* param : processor.getParameters())
        param->removeListener (this);
}

void UndoHistory::parameterGestureChanged (int parameterIndex, bool gestureIsStarting)
{
    // Gestures come from this editor, on the message thread; anything else is not the user's edit.
    // A MIDI-learned controller also moves its parameter inside a gesture, but it is playing, not
    // editing.
    if (! juce::MessageManager::existsAndIsCurrentThread() || changingState > 0
        || processor.midiLearn.isApplyingControllers())
        return;
    auto* param = processor.getParameters()[parameterIndex];
    if (param == nullptr)
        return;

    if (gestureIsStarting)
    {
        ++openGestures;
        gestureStart.emplace (parameterIndex, param->getValue());
        return;
    }

    openGestures = juce::jmax (0, openGestures - 1);
    if (openGestures > 0)
        return;

    std::map<int, float> before, after;
    juce::String name;
    for (const auto& [index, startValue] : gestureStart)
    {
        auto* p = processor.getParameters()[index];
        const float now = p->getValue();
        if (now == startValue)
            continue;
        before[index] = startValue;
        after[index] = now;
        if (name.isEmpty())
            name = nameOf (p);
    }
    gestureStart.clear();
    if (before.empty())
        return;

    auto step = std::make_unique<Step>();
    step->name = name;
    step->before = std::move (before);
    step->after = std::move (after);
    addStep (std::move (step));
}

void UndoHistory::recordWholeStateChange (const juce::String& name, const std::function<void()>& change)
{
    auto before = captureSound();
    ++changingState;
    change();
    --changingState;
    addWholeStateStep (name, std::move (before));
}

void UndoHistory::addWholeStateStep (const juce::String& name, std::shared_ptr<const Sound> before)
{
    auto after = captureSound();
    if (before->tree.isEquivalentTo (after->tree))
        return;
    auto step = std::make_unique<Step>();
    step->name = name;
    step->soundBefore = std::move (before);
    step->soundAfter = std::move (after);
    addStep (std::move (step));
}

void UndoHistory::addStep (std::unique_ptr<Step> step)
{
    // What was undone is gone once something new is done.
    steps.resize (nextStep);
    // Consecutive steps share the sound between them (only its texts would be shared otherwise).
    if (step->soundBefore != nullptr && ! steps.empty() && steps.back()->soundAfter != nullptr
        && steps.back()->soundAfter->tree.isEquivalentTo (step->soundBefore->tree))
        step->soundBefore = steps.back()->soundAfter;
    steps.push_back (std::move (step));
    nextStep = steps.size();
    dropOldStepsOverLimit();
    notify();
}

void UndoHistory::recordWholeStateChangeSince (const juce::MemoryBlock& before, const juce::String& name)
{
    addWholeStateStep (name, soundOfState (before));
}

std::shared_ptr<const UndoHistory::Sound> UndoHistory::captureSound()
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return soundOfState (state);
}

std::shared_ptr<const UndoHistory::Sound> UndoHistory::soundOfState (const juce::MemoryBlock& state)
{
    auto sound = std::make_shared<Sound>();
    sound->tree = stateparts::soundOf (juce::ValueTree::readFromData (state.getData(), state.getSize()),
                                       processor.apvts.state.getType());
    shareTexts (sound->tree, *sound);
    return sound;
}

void UndoHistory::shareTexts (juce::ValueTree node, Sound& into)
{
    // The properties are set again in their order, the big texts as the shared copies.
    juce::NamedValueSet properties;
    bool anyShared = false;
    for (int i = 0; i < node.getNumProperties(); ++i)
    {
        const auto id = node.getPropertyName (i);
        const auto& value = node.getProperty (id);
        into.ownBytes += 32;
        if (value.isString() && value.toString().getNumBytesAsUTF8() >= (size_t) sharedTextBytes)
        {
            auto shared = share (value.toString());
            properties.set (id, shared->text);
            into.texts.push_back (std::move (shared));
            anyShared = true;
        }
        else
        {
            properties.set (id, value);
            into.ownBytes += value.isString() ? (size_t) value.toString().getNumBytesAsUTF8() : 0;
        }
    }
    if (anyShared)
    {
        node.removeAllProperties (nullptr);
        for (const auto& p : properties)
            node.setProperty (p.name, p.value, nullptr);
    }
    into.ownBytes += 160; // the node itself
    for (auto child : node)
        shareTexts (child, into);
}

std::shared_ptr<const UndoHistory::SharedText> UndoHistory::share (const juce::String& text)
{
    const auto bytes = text.getNumBytesAsUTF8();
    const auto hash = std::hash<std::string_view>() (std::string_view (text.toRawUTF8(), bytes));
    for (auto [it, end] = sharedTexts.equal_range (hash); it != end; ++it)
        if (auto held = it->second.lock(); held != nullptr && held->text == text)
            return held;
    auto made = std::make_shared<const SharedText> (SharedText { text, bytes });
    sharedTexts.emplace (hash, made);
    return made;
}

size_t UndoHistory::heldBytes() const
{
    size_t total = 0;
    std::set<const Sound*> counted;
    for (const auto& step : steps)
    {
        total += step->ownBytes();
        for (const auto* sound : { step->soundBefore.get(), step->soundAfter.get() })
            if (sound != nullptr && counted.insert (sound).second)
                total += sound->ownBytes;
    }
    for (const auto& [hash, text] : sharedTexts)
        if (const auto held = text.lock())
            total += held->bytes;
    return total;
}

void UndoHistory::setMaxBytes (size_t bytes)
{
    byteLimit = bytes;
    dropOldStepsOverLimit();
}

void UndoHistory::dropOldStepsOverLimit()
{
    // The newest step always stays, whatever its size.
    while (steps.size() > 1 && nextStep > 0 && heldBytes() > byteLimit)
    {
        steps.erase (steps.begin());
        --nextStep;
    }
    for (auto it = sharedTexts.begin(); it != sharedTexts.end();)
        it = it->second.expired() ? sharedTexts.erase (it) : std::next (it);
}

void UndoHistory::apply (const Step& step, bool forward)
{
    if (step.soundBefore != nullptr)
        restoreSound (forward ? *step.soundAfter : *step.soundBefore);
    else
        setParameters (forward ? step.after : step.before);
}

void UndoHistory::restoreSound (const Sound& sound)
{
    // The sound comes back; the instance keeps its settings as they are now.
    juce::MemoryBlock now;
    processor.getStateInformation (now);
    const auto state = stateparts::withSettingsOf (sound.tree, juce::ValueTree::readFromData (now.getData(), now.getSize()),
                                                   processor.apvts.state.getType());
    juce::MemoryBlock bytes;
    {
        juce::MemoryOutputStream out (bytes, false);
        state.writeToStream (out);
    }
    ++changingState;
    processor.setStateInformation (bytes.getData(), (int) bytes.getSize());
    --changingState;
}

void UndoHistory::setParameters (const std::map<int, float>& values)
{
    ++changingState;
    for (const auto& [index, value] : values)
        if (auto* p = processor.getParameters()[index])
            p->setValueNotifyingHost (value);
    --changingState;
}

bool UndoHistory::undo()
{
    if (nextStep == 0)
        return false;
    apply (*steps[--nextStep], false);
    notify();
    return true;
}

bool UndoHistory::redo()
{
    if (nextStep >= steps.size())
        return false;
    apply (*steps[nextStep++], true);
    notify();
    return true;
}

juce::String UndoHistory::undoText() const
{
    return canUndo() ? "Undo " + steps[nextStep - 1]->name : juce::String();
}

juce::String UndoHistory::redoText() const
{
    return canRedo() ? "Redo " + steps[nextStep]->name : juce::String();
}

void UndoHistory::forgetSteps()
{
    steps.clear();
    nextStep = 0;
    sharedTexts.clear();
    gestureStart.clear();
    openGestures = 0;
}

void UndoHistory::clear()
{
    forgetSteps();
    notify();
}

void UndoHistory::valueTreeRedirected (juce::ValueTree&)
{
    if (changingState > 0)
        return;
    // The host loaded a state: what was done before belongs to another sound. The store has not
    // taken the new values yet at this point, so nobody is told until it has.
    auto forget = [safe = juce::WeakReference<UndoHistory> (this)] (bool tell)
    {
        if (safe == nullptr)
            return;
        safe->forgetSteps();
        if (tell)
            safe->notify();
    };
    if (juce::MessageManager::existsAndIsCurrentThread())
        forget (false);
    juce::MessageManager::callAsync ([forget] { forget (true); });
}

void UndoHistory::notify()
{
    if (onChange)
        onChange();
}

bool UndoHistory::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    const auto mods = key.getModifiers();
    if (! mods.isCommandDown() || mods.isAltDown())
        return false;
    const int code = key.getKeyCode();
    const bool z = code == 'Z' || code == 'z', y = code == 'Y' || code == 'y';
    if (z && ! mods.isShiftDown())
        return undo(), true;
    if ((z && mods.isShiftDown()) || (y && ! mods.isShiftDown()))
        return redo(), true;
    return false;
}
