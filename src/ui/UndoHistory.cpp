#include "UndoHistory.h"

#include "../engine/ParameterTable.h"
#include "../engine/PluginProcessor.h"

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

// One gesture: each parameter it moved, from its value before to its value after.
struct UndoHistory::ParameterStep : juce::UndoableAction
{
    ParameterStep (UndoHistory& h, std::map<int, float> b, std::map<int, float> a)
        : history (h), before (std::move (b)), after (std::move (a)) {}

    bool perform() override
    {
        if (! firstTime)
            history.setParameters (after);
        firstTime = false;
        return true;
    }
    bool undo() override
    {
        history.setParameters (before);
        return true;
    }
    int getSizeInUnits() override { return 16 * (int) before.size(); }

    UndoHistory& history;
    std::map<int, float> before, after;
    bool firstTime = true;
};

// A change of the whole state, kept as the saved state before and after it.
struct UndoHistory::WholeStateStep : juce::UndoableAction
{
    WholeStateStep (UndoHistory& h, juce::MemoryBlock b, juce::MemoryBlock a)
        : history (h), before (std::move (b)), after (std::move (a)) {}

    bool perform() override
    {
        if (! firstTime)
            history.restoreState (after);
        firstTime = false;
        return true;
    }
    bool undo() override
    {
        history.restoreState (before);
        return true;
    }
    int getSizeInUnits() override { return (int) ((before.getSize() + after.getSize()) / 64 + 1); }

    UndoHistory& history;
    juce::MemoryBlock before, after;
    bool firstTime = true;
};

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

    manager.beginNewTransaction (name);
    manager.perform (new ParameterStep (*this, std::move (before), std::move (after)), name);
    notify();
}

void UndoHistory::recordWholeStateChange (const juce::String& name, const std::function<void()>& change)
{
    juce::MemoryBlock before, after;
    processor.getStateInformation (before);
    ++changingState;
    change();
    --changingState;
    processor.getStateInformation (after);
    if (before == after)
        return;
    manager.beginNewTransaction (name);
    manager.perform (new WholeStateStep (*this, std::move (before), std::move (after)), name);
    notify();
}

void UndoHistory::recordWholeStateChangeSince (const juce::MemoryBlock& before, const juce::String& name)
{
    juce::MemoryBlock after;
    processor.getStateInformation (after);
    if (before == after)
        return;
    manager.beginNewTransaction (name);
    manager.perform (new WholeStateStep (*this, before, std::move (after)), name);
    notify();
}

void UndoHistory::restoreState (const juce::MemoryBlock& state)
{
    ++changingState;
    processor.setStateInformation (state.getData(), (int) state.getSize());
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
    const bool done = manager.undo();
    notify();
    return done;
}

bool UndoHistory::redo()
{
    const bool done = manager.redo();
    notify();
    return done;
}

juce::String UndoHistory::undoText() const
{
    return manager.canUndo() ? "Undo " + manager.getUndoDescription() : juce::String();
}

juce::String UndoHistory::redoText() const
{
    return manager.canRedo() ? "Redo " + manager.getRedoDescription() : juce::String();
}

void UndoHistory::clear()
{
    manager.clearUndoHistory();
    gestureStart.clear();
    openGestures = 0;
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
        safe->manager.clearUndoHistory();
        safe->gestureStart.clear();
        safe->openGestures = 0;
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
