#include "MidiLearn.h"
#include "AtomicFileWrite.h"
#include "SafeXml.h"
#include "Utf8Text.h"

namespace
{
const juce::Identifier defaultsTag ("TavrelMidiLearn"), mapAttribute ("map");

// A defaults file is one small element; anything far bigger, or nested deeper than a comment or
// two allows, is not ours and is not handed to the XML reader (which recurses per level).
constexpr juce::int64 maxDefaultsBytes = 64 * 1024;
constexpr int maxDefaultsTags = 16;
constexpr int maxMapTextChars = 64 * 1024;

bool readsAsController (const juce::String& text, int& cc)
{
    const auto t = text.trim();
    if (t.isEmpty() || t.length() > 3 || ! t.containsOnly ("0123456789"))
        return false;
    cc = t.getIntValue();
    return cc >= 0 && cc < MidiLearn::numControllers;
}
} // namespace

MidiLearn::MidiLearn (juce::AudioProcessorValueTreeState& state) : apvts (state), fifo (1)
{
    for (auto* p : apvts.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            targets.push_back ({ ranged, apvts.getRawParameterValue (ranged->paramID), ranged->paramID });

    for (auto& t : ccTarget)
        t.store (-1, std::memory_order_relaxed);

    const auto n = targets.size();
    latest.reset (new std::atomic<float>[n]);
    queued.reset (new std::atomic<bool>[n]);
    moves.reset (new std::atomic<juce::uint32>[n]);
    for (size_t i = 0; i < n; ++i)
    {
        latest[i].store (0.0f, std::memory_order_relaxed);
        queued[i].store (false, std::memory_order_relaxed);
        moves[i].store (0, std::memory_order_relaxed);
    }
    // One slot per parameter (the fifo keeps one slot free): a parameter is queued at most once.
    slots.assign (n + 1, -1);
    fifo.setTotalSize ((int) n + 1);

}

MidiLearn::~MidiLearn()
{
    cancelPendingUpdate();
    stopTimer();
}

bool MidiLearn::needsDispatching() const
{
    return learning.load (std::memory_order_relaxed) >= 0 || learned.load (std::memory_order_relaxed) >= 0
           || fifo.getNumReady() > 0 || ! isEmpty();
}

void MidiLearn::startDispatching()
{
    // Without a message loop (the renderer) nothing is dispatched but by hand.
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        triggerAsyncUpdate();
}

void MidiLearn::handleAsyncUpdate()
{
    if (needsDispatching() && ! isTimerRunning())
        startTimerHz (30);
}

void MidiLearn::timerCallback()
{
    dispatchPending();
    // A mapping made meanwhile on another thread starts it again through startDispatching.
    if (! needsDispatching())
        stopTimer();
}

int MidiLearn::indexOf (const juce::String& paramId) const
{
    for (size_t i = 0; i < targets.size(); ++i)
        if (targets[i].id == paramId)
            return (int) i;
    return -1;
}

void MidiLearn::clearTarget (int index) noexcept
{
    for (auto& t : ccTarget)
    {
        int expected = index;
        t.compare_exchange_strong (expected, -1, std::memory_order_relaxed);
    }
}

bool MidiLearn::map (int cc, const juce::String& paramId)
{
    const int index = indexOf (paramId);
    if (cc < 0 || cc >= numControllers || index < 0)
        return false;
    clearTarget (index);
    ccTarget[(size_t) cc].store (index, std::memory_order_relaxed);
    changed();
    startDispatching();
    return true;
}

void MidiLearn::forget (const juce::String& paramId)
{
    const int index = indexOf (paramId);
    if (index < 0 || controllerFor (paramId) < 0)
        return;
    clearTarget (index);
    changed();
    if (onUserEdit)
        onUserEdit();
}

void MidiLearn::clear()
{
    for (auto& t : ccTarget)
        t.store (-1, std::memory_order_relaxed);
    changed();
}

int MidiLearn::controllerFor (const juce::String& paramId) const
{
    const int index = indexOf (paramId);
    if (index < 0)
        return -1;
    for (int cc = 0; cc < numControllers; ++cc)
        if (ccTarget[(size_t) cc].load (std::memory_order_relaxed) == index)
            return cc;
    return -1;
}

juce::String MidiLearn::parameterFor (int cc) const
{
    if (cc < 0 || cc >= numControllers)
        return {};
    const int index = ccTarget[(size_t) cc].load (std::memory_order_relaxed);
    return index >= 0 ? targets[(size_t) index].id : juce::String();
}

bool MidiLearn::isEmpty() const
{
    for (auto& t : ccTarget)
        if (t.load (std::memory_order_relaxed) >= 0)
            return false;
    return true;
}

juce::String MidiLearn::toText() const
{
    juce::StringArray entries;
    for (int cc = 0; cc < numControllers; ++cc)
    {
        const int index = ccTarget[(size_t) cc].load (std::memory_order_relaxed);
        if (index >= 0)
            entries.add (juce::String (cc) + "=" + targets[(size_t) index].id);
    }
    return entries.joinIntoString (";");
}

void MidiLearn::setFromText (const juce::String& text)
{
    std::array<int, numControllers> parsed;
    parsed.fill (-1);

    if (text.length() <= maxMapTextChars)
    {
        for (const auto& entry : juce::StringArray::fromTokens (text, ";", ""))
        {
            const int eq = entry.indexOfChar ('=');
            int cc = -1;
            if (eq < 0 || ! readsAsController (entry.substring (0, eq), cc))
                continue;
            const int index = indexOf (entry.substring (eq + 1).trim());
            if (index < 0)
                continue;
            for (auto& p : parsed)
                if (p == index)
                    p = -1;
            parsed[(size_t) cc] = index;
        }
    }

    for (int cc = 0; cc < numControllers; ++cc)
        ccTarget[(size_t) cc].store (parsed[(size_t) cc], std::memory_order_relaxed);
    changed();
    startDispatching();
}

void MidiLearn::startLearning (const juce::String& paramId)
{
    learning.store (indexOf (paramId), std::memory_order_relaxed);
    changed();
    startDispatching();
}

void MidiLearn::cancelLearning()
{
    learning.store (-1, std::memory_order_relaxed);
    changed();
}

juce::String MidiLearn::learningParameter() const
{
    const int index = learning.load (std::memory_order_relaxed);
    return index >= 0 ? targets[(size_t) index].id : juce::String();
}

void MidiLearn::handleController (int cc, int value) noexcept
{
    if (cc < 0 || cc >= numControllers)
        return;

    if (isLearnable (cc))
    {
        const int waiting = learning.exchange (-1, std::memory_order_relaxed);
        if (waiting >= 0)
        {
            clearTarget (waiting);
            ccTarget[(size_t) cc].store (waiting, std::memory_order_relaxed);
            changed();
            learned.store (cc, std::memory_order_release);
        }
    }

    const int index = ccTarget[(size_t) cc].load (std::memory_order_relaxed);
    if (index < 0)
        return;

    const auto& target = targets[(size_t) index];
    const float normalised = (float) juce::jlimit (0, 127, value) / 127.0f;

    // The newest value and the count of moves come before the voices' value, in one order every
    // thread agrees on: a hand-over that wrote an older value over this one is then sure to see
    // the count moved (see dispatchPending).
    latest[(size_t) index].store (normalised, std::memory_order_seq_cst);
    moves[(size_t) index].fetch_add (1, std::memory_order_seq_cst);
    if (! queued[(size_t) index].exchange (true, std::memory_order_acq_rel))
    {
        const auto scope = fifo.write (1);
        if (scope.blockSize1 > 0)
            slots[(size_t) scope.startIndex1] = index;
        else
            queued[(size_t) index].store (false, std::memory_order_relaxed); // cannot happen: one slot per parameter
    }
    target.raw->store (target.parameter->convertFrom0to1 (normalised), std::memory_order_seq_cst);
}

void MidiLearn::dispatchPending()
{
    if (learned.exchange (-1, std::memory_order_acquire) >= 0)
    {
        if (onUserEdit)
            onUserEdit();
    }

    const juce::ScopedValueSetter<bool> moving (applying, true);
    for (int ready = fifo.getNumReady(); ready > 0; --ready)
    {
        int index = -1;
        {
            const auto scope = fifo.read (1);
            if (scope.blockSize1 > 0)
                index = slots[(size_t) scope.startIndex1];
        }
        if (index < 0 || index >= (int) targets.size())
            continue;

        // Cleared before the value is read: a newer value queues the parameter again.
        queued[(size_t) index].store (false, std::memory_order_seq_cst);
        auto& target = targets[(size_t) index];

        // Telling the host goes through the parameter store, which also writes the value it is
        // handed into the voices' value. When the controller moved meanwhile, that write may have
        // put an older value over the audio thread's newer one: the newest is then handed over
        // again at once, not a tick later. (The audio thread's moves come in bursts of one block's
        // events, so this settles in a round or two; the bound only keeps a runaway stream from
        // holding the message thread.)
        target.parameter->beginChangeGesture();
        for (int round = 0; round < 64; ++round)
        {
            const auto movesBefore = moves[(size_t) index].load (std::memory_order_seq_cst);
            // Snapped as the voices got it (a switch or a choice reaches the host as one of its steps).
            const float normalised = target.parameter->convertTo0to1 (
                target.parameter->convertFrom0to1 (latest[(size_t) index].load (std::memory_order_seq_cst)));
            target.parameter->setValueNotifyingHost (normalised);
            if (moves[(size_t) index].load (std::memory_order_seq_cst) == movesBefore)
                break;
        }
        target.parameter->endChangeGesture();

        // The voices' value already holds the controller's value, so the parameter store may have
        // seen no change and kept the old value in its tree; the saved state must not.
        auto node = apvts.state.getChildWithProperty ("id", target.id);
        const float raw = target.raw->load (std::memory_order_relaxed);
        if (node.isValid() && (float) node.getProperty ("value") != raw)
            node.setProperty ("value", raw, nullptr);
    }
}

juce::File MidiLearn::defaultFile()
{
    auto base = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});
    const juce::File data = juce::File::isAbsolutePath (base) ? juce::File (base)
                                                               : juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                                                                     .getChildFile (".local/share");
    return data.getChildFile ("Quillon Studios").getChildFile ("Tavrel Synth").getChildFile ("MIDI Learn.xml");
}

juce::String MidiLearn::readDefaults (const juce::File& file)
{
    juce::String text;
    if (utf8text::readFile (file, maxDefaultsBytes, text).failed())
        return {};
    return parseDefaults (text);
}

juce::String MidiLearn::parseDefaults (const juce::String& text)
{
    if (text.length() > maxDefaultsBytes)
        return {};
    int tags = 0;
    for (auto c : text)
        if (c == '<' && ++tags > maxDefaultsTags)
            return {};

    const auto xml = safexml::parse (text);
    if (xml == nullptr || ! xml->hasTagName (defaultsTag.toString()))
        return {};
    return xml->getStringAttribute (mapAttribute);
}

juce::Result MidiLearn::writeDefaults (const juce::File& file, const juce::String& text)
{
    const auto folder = file.getParentDirectory();
    if (const auto made = folder.createDirectory(); made.failed())
        return juce::Result::fail ("cannot create " + folder.getFullPathName() + ": " + made.getErrorMessage());

    juce::XmlElement xml (defaultsTag);
    xml.setAttribute (mapAttribute, text);

    return atomicwrite::replaceFile (file, xml.toString());
}
