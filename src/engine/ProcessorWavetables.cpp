/*
 * Keeps each of the two oscillators' user wavetable in step with the parameter state. The table's
 * encoded text and name are properties on apvts.state, and the built table is installed into
 * userTables. A file can be loaded straight away (loadUserWavetable) or read on a one-thread pool
 * (importUserWavetable), whose result is applied later on the message thread. A per-oscillator
 * generation counter, bumped by every set, clear, import and sync, lets a late import see that it
 * has been overtaken and drop itself. syncUserTablesFromState rebuilds the installed tables from
 * the state after a load or A/B swap.
 */
#include "PluginProcessor.h"
#include "UserTableCache.h"
#include "WavetableEncoding.h"
#include "WavetableFile.h"

juce::Identifier TavrelSynthProcessor::userTableProperty (int osc)
{
    static const juce::Identifier ids[2] { "o1_userTable", "o2_userTable" };
    // osc & 1 keeps the index inside the two-entry array: 0 and 2 both give oscillator 0, 1 and 3
    // give oscillator 1.
    return ids[osc & 1];
}

juce::Identifier TavrelSynthProcessor::userTableNameProperty (int osc)
{
    static const juce::Identifier ids[2] { "o1_userTableName", "o2_userTableName" };
    return ids[osc & 1];
}

juce::String TavrelSynthProcessor::getUserWavetableName (int osc) const
{
    // A name counts only while a table is installed; a name property left with no table reads as
    // empty.
    if (userTables.get (osc) == nullptr)
        return {};
    return apvts.state.getProperty (userTableNameProperty (osc)).toString();
}

void TavrelSynthProcessor::setUserWavetable (int osc, std::shared_ptr<const wt::UserTable> table, const juce::String& name,
                                             const juce::String& encoded)
{
    osc &= 1;
    // Bumped before anything else, so an import still running for this oscillator throws its
    // result away.
    ++importGeneration[osc];
    if (table == nullptr)
    {
        clearUserWavetable (osc);
        return;
    }
    // Text passed in (an import encodes on its worker) saves a second encoding; otherwise the
    // table's source is encoded here.
    const auto text = encoded.isNotEmpty() ? encoded : wavetableencoding::encode (table->source());
    apvts.state.setProperty (userTableProperty (osc), text, nullptr);
    apvts.state.setProperty (userTableNameProperty (osc), name, nullptr);
    // Remembers which text the installed table came from, so syncUserTablesFromState can skip
    // decoding when the state still holds the same text.
    installedTableText[osc] = text;
    userTables.install (osc, std::move (table));
}

void TavrelSynthProcessor::clearUserWavetable (int osc)
{
    osc &= 1;
    ++importGeneration[osc];
    apvts.state.removeProperty (userTableProperty (osc), nullptr);
    apvts.state.removeProperty (userTableNameProperty (osc), nullptr);
    installedTableText[osc] = {};
    if (userTables.get (osc) != nullptr)
        userTables.install (osc, nullptr);
}

juce::Result TavrelSynthProcessor::loadUserWavetable (int osc, const juce::File& file)
{
    wavetablefile::Loaded loaded;
    const auto result = wavetablefile::read (file, loaded);
    if (result.failed())
        return result;
    // The file read fine, but obtain gives null when its frames cannot make a table.
    auto table = usertablecache::obtain (std::move (loaded.frames));
    if (table == nullptr)
        return juce::Result::fail ("Cannot use \"" + file.getFileName() + "\" as a wavetable: its frames cannot be built.");
    setUserWavetable (osc, std::move (table), loaded.name);
    return juce::Result::ok();
}

void TavrelSynthProcessor::importUserWavetable (int osc, const juce::File& file, std::function<void (const juce::Result&)> done,
                                                std::function<void (const std::function<void()>&)> install)
{
    osc &= 1;
    // The generation this job belongs to; any later set, clear, sync or import changes it.
    const int generation = ++importGeneration[osc];
    if (importPool == nullptr)
        importPool = std::make_unique<juce::ThreadPool> (1);

    importPool->addJob ([this, osc, file, generation, token = std::weak_ptr<bool> (alive), done = std::move (done),
                         install = std::move (install)]
    {
        struct Outcome
        {
            juce::Result result = juce::Result::ok();
            std::shared_ptr<const wt::UserTable> table;
            juce::String name, text;
        };
        // Shared so the message-thread callback, which is copied, carries the same result.
        auto outcome = std::make_shared<Outcome>();
        wavetablefile::Loaded loaded;
        outcome->result = wavetablefile::read (file, loaded);
        if (outcome->result.wasOk())
        {
            // Building and encoding happen on the worker, so the message thread only installs.
            outcome->table = usertablecache::obtain (std::move (loaded.frames));
            if (outcome->table == nullptr)
                outcome->result = juce::Result::fail ("Cannot use \"" + file.getFileName() + "\" as a wavetable: its frames cannot be built.");
            else
                outcome->text = wavetableencoding::encode (outcome->table->source());
            // Set even when the frames failed, but read only when the result is ok.
            outcome->name = loaded.name;
        }

        juce::MessageManager::callAsync ([this, osc, generation, token, done, install, outcome]
        {
            // Still the same processor (the token dies with it), and no later import, clear or
            // state load has taken the oscillator since.
            if (token.expired() || importGeneration[osc] != generation)
                return;
            if (outcome->result.wasOk())
            {
                // When install is given, it decides how and when put runs; otherwise the table is
                // set at once. done hears of success and failure alike, but not of an overtaken
                // import.
                const auto put = [&] { setUserWavetable (osc, outcome->table, outcome->name, outcome->text); };
                if (install)
                    install (put);
                else
                    put();
            }
            if (done)
                done (outcome->result);
        });
    });
}

void TavrelSynthProcessor::syncUserTablesFromState()
{
    for (int osc = 0; osc < 2; ++osc)
    {
        const auto text = apvts.state.getProperty (userTableProperty (osc)).toString();
        // No text means no user table, so any installed one is cleared.
        if (text.isEmpty())
        {
            clearUserWavetable (osc);
            continue;
        }
        // Bumped even when the table turns out unchanged, so an import started before this state
        // load is still dropped.
        ++importGeneration[osc];
        // The same text already installed needs no decoding.
        if (userTables.get (osc) != nullptr && text == installedTableText[osc])
            continue;

        std::vector<float> frames;
        std::shared_ptr<const wt::UserTable> table;
        // A failed decode leaves table null, which the next check treats as damage.
        if (wavetableencoding::decode (text, frames).wasOk())
            table = usertablecache::obtain (std::move (frames));
        if (table == nullptr)
        {
            // A damaged table: the factory table plays, and the state says so.
            clearUserWavetable (osc);
            continue;
        }
        installedTableText[osc] = text;
        userTables.install (osc, std::move (table));
    }
}
