/*
 * Tests the processor's saved state: round trips through getStateInformation and
 * setStateInformation, the A/B snapshot pair with its isB flag, bare and partial snapshots, and
 * malformed byte streams checked against statecheck::isWellFormedValueTree. StateFixture owns one
 * processor and offers static helpers that set and read raw parameter values, scramble them, write
 * editor properties onto apvts.state and turn trees into bytes. Most tests build a busy state,
 * take save() as a fingerprint, load something, then compare parameter maps or fingerprints. Bytes
 * and its builders write streams in the framework's binary tree format by hand, so bad counts,
 * names and nesting reach the loader.
 */
#include <gtest/gtest.h>

#include "engine/PluginProcessor.h"
#include "engine/StateValidation.h"

#include <cmath>
#include <algorithm>
#include <functional>
#include <map>

namespace
{
using Values = std::map<juce::String, float>;

// Each TEST_F gets a fresh processor, so state left by one test never reaches another.
struct StateFixture : ::testing::Test
{
    TavrelSynthProcessor proc;

    static void set (TavrelSynthProcessor& p, const juce::String& id, float raw)
    {
        // Looks the parameter up by ID; the ASSERT prints the ID, so a renamed or removed
        // parameter fails with its name instead of a null dereference.
        auto* param = p.apvts.getParameter (id);
        ASSERT_NE (param, nullptr) << id;
        // Converts the raw value into the parameter's normalised range first, so callers pass real
        // units; for example, 1234 for f_cut becomes whatever fraction of its range that is.
        param->setValueNotifyingHost (param->convertTo0to1 (raw));
    }

    // Reads the raw atomic value behind the parameter. Snapshot values are compared in raw units,
    // so clamping such as gain's 1e300 becoming 12 shows up directly.
    static float raw (TavrelSynthProcessor& p, const juce::String& id) { return p.apvts.getRawParameterValue (id)->load(); }

    static Values values (TavrelSynthProcessor& p)
    {
        // Maps each ranged parameter's ID to its raw value. std::map keeps the IDs in order, so
        // whole sounds compare with == and per-ID failures can be printed.
        Values v;
        for (auto* param : p.getParameters())
            if (auto* r = dynamic_cast<juce::RangedAudioParameter*> (param))
                v[r->paramID] = raw (p, r->paramID);
        return v;
    }

    // Moves every parameter to a distinct spot of its range, different for each seed.
    static void scramble (TavrelSynthProcessor& p, int seed)
    {
        // i counts every parameter, not just ranged ones, so each one gets its own offset.
        int i = 0;
        for (auto* param : p.getParameters())
            param->setValueNotifyingHost (std::fmod (0.11f * (float) seed + 0.073f * (float) i++, 1.0f));
    }

    static void setEditorProps (TavrelSynthProcessor& p, int idx, const juce::String& name, int w, int h, int mode)
    {
        // These properties sit on the APVTS root next to the parameter nodes, so they travel with
        // the active snapshot and change when A and B are toggled.
        auto& s = p.apvts.state;
        s.setProperty ("presetIdx", idx, nullptr);
        s.setProperty ("presetName", name, nullptr);
        s.setProperty ("uiW", w, nullptr);
        s.setProperty ("uiH", h, nullptr);
        s.setProperty ("scopeMode", mode, nullptr);
    }

    // Full host save: a TCRoot with the isB flag, the active sound as its first child and the
    // other snapshot as its second.
    static juce::MemoryBlock save (TavrelSynthProcessor& p)
    {
        juce::MemoryBlock mb;
        p.getStateInformation (mb);
        return mb;
    }

    // The false argument makes the stream overwrite the fresh block rather than append to it; the
    // flush puts every byte in place before the block is returned.
    static juce::MemoryBlock bytesOf (const juce::ValueTree& tree)
    {
        juce::MemoryBlock mb;
        juce::MemoryOutputStream out (mb, false);
        tree.writeToStream (out);
        out.flush();
        return mb;
    }

    // Takes the size as int, the same as the host call, so the tests pass through the same
    // narrowing that a host would.
    static void load (TavrelSynthProcessor& p, const juce::MemoryBlock& mb) { p.setStateInformation (mb.getData(), (int) mb.getSize()); }

    // Everything a load may change: the sound with its editor properties, the other snapshot and
    // the flag, which is exactly what the saved state holds.
    static juce::MemoryBlock fingerprint (TavrelSynthProcessor& p) { return save (p); }

    // A non-trivial starting point: a changed sound, a pair of snapshots and B active.
    void makeBusyState()
    {
        // Seed 3 becomes A's sound together with the editor properties. The toggle stores it as
        // the other snapshot, and seed 4 then gives B a different sound, so a load that touches
        // any part shows up in the fingerprint.
        scramble (proc, 3);
        setEditorProps (proc, 12, "Warm Keys", 1300, 900, 2);
        proc.toggleAB();
        scramble (proc, 4);
    }
};
} // namespace

TEST_F (StateFixture, RoundTripRestoresSoundEditorPropsOtherSnapshotAndFlag)
{
    // Fixes the parameter count, so a parameter that is added or dropped fails here before the
    // per-ID comparisons.
    ASSERT_EQ (proc.getParameters().size(), 77);

    scramble (proc, 1);
    setEditorProps (proc, 7, juce::String::fromUTF8 ("Gl\xc3\xa4ss Pad"), 1400, 900, 3);
    const auto soundA = values (proc);
    proc.toggleAB(); // A is stored as the other snapshot, B becomes active
    scramble (proc, 2);
    setEditorProps (proc, 40, "Night Bass", 1500, 1000, 1);
    const auto soundB = values (proc);
    // Without two different sounds, the checks after the toggle below could pass even if only one
    // snapshot were restored.
    ASSERT_NE (soundA, soundB);

    const auto bytes = save (proc);
    const auto root = juce::ValueTree::readFromData (bytes.getData(), bytes.getSize());
    // The host-facing layout: the root type, exactly two children, and the isB flag as a root
    // property.
    ASSERT_TRUE (root.hasType ("TCRoot"));
    ASSERT_EQ (root.getNumChildren(), 2);
    EXPECT_EQ (root.getChild (0).getProperty ("presetName").toString(), "Night Bass"); // active sound first

    TavrelSynthProcessor fresh;
    load (fresh, bytes);
    EXPECT_EQ (values (fresh), soundB);
    EXPECT_TRUE (fresh.isB.load());
    const auto& props = fresh.apvts.state;
    EXPECT_EQ ((int) props["presetIdx"], 40);
    EXPECT_EQ (props["presetName"].toString(), "Night Bass");
    EXPECT_EQ ((int) props["uiW"], 1500);
    EXPECT_EQ ((int) props["uiH"], 1000);
    EXPECT_EQ ((int) props["scopeMode"], 1);
    // The loader keeps the stored half as given, so it matches the source processor's other slot
    // node for node.
    EXPECT_TRUE (fresh.getOtherSlot().isEquivalentTo (proc.getOtherSlot()));

    fresh.toggleAB(); // the other snapshot came along intact
    EXPECT_EQ (values (fresh), soundA);
    EXPECT_EQ (fresh.apvts.state["presetName"].toString(), juce::String::fromUTF8 ("Gl\xc3\xa4ss Pad"));
    EXPECT_EQ ((int) fresh.apvts.state["uiW"], 1400);
    EXPECT_FALSE (fresh.isB.load());
}

TEST_F (StateFixture, BareSnapshotSetsTheSoundAndKeepsThePair)
{
    TavrelSynthProcessor source;
    scramble (source, 5);
    // copyState gives the APVTS tree alone, with no TCRoot wrapper, like a preset file or an older
    // save.
    const auto bare = bytesOf (source.apvts.copyState());

    makeBusyState();
    // Deep copy taken before the load so the comparison cannot see later edits to the live tree.
    const auto other = proc.getOtherSlot().createCopy();
    load (proc, bare);

    EXPECT_EQ (values (proc), values (source));
    // A bare snapshot replaces only the active sound; B stays active and the stored A is kept.
    EXPECT_TRUE (proc.isB.load());
    EXPECT_TRUE (proc.getOtherSlot().isEquivalentTo (other));
}

TEST_F (StateFixture, ToggleAndCopySequences)
{
    const auto first = values (proc);

    proc.toggleAB(); // nothing stored yet: the sound stays, the label flips
    EXPECT_EQ (values (proc), first);
    EXPECT_TRUE (proc.isB.load());

    // The f_cut change is made while B is active, so the toggle has to save it into the other slot
    // before bringing A back.
    set (proc, "f_cut", 1234.0f);
    const auto changed = values (proc);
    proc.toggleAB();
    EXPECT_EQ (values (proc), first);
    EXPECT_FALSE (proc.isB.load());
    proc.toggleAB();
    EXPECT_EQ (values (proc), changed);
    EXPECT_TRUE (proc.isB.load());

    // Writes the active sound into the other slot; the flag is left as it is, so the next toggle
    // only flips the label.
    proc.copyToOtherSlot(); // both slots hold the same sound now
    EXPECT_TRUE (proc.isB.load());
    proc.toggleAB();
    EXPECT_EQ (values (proc), changed);
    EXPECT_FALSE (proc.isB.load());
}

TEST_F (StateFixture, RootWithFewerThanTwoChildrenForgetsTheOtherSnapshot)
{
    makeBusyState();
    const auto sound = values (proc);

    // "isB" true with only the active sound: B shows, and a toggle changes nothing audible.
    juce::ValueTree oneChild ("TCRoot");
    oneChild.setProperty ("isB", true, nullptr);
    oneChild.appendChild (proc.apvts.copyState(), nullptr);
    proc.toggleAB(); // move away first so the load is seen to act
    load (proc, bytesOf (oneChild));
    EXPECT_EQ (values (proc), sound);
    EXPECT_TRUE (proc.isB.load());
    EXPECT_FALSE (proc.getOtherSlot().isValid());
    proc.toggleAB();
    EXPECT_EQ (values (proc), sound);
    EXPECT_FALSE (proc.isB.load());

    // No children at all: the sound stays, the pair is cleared, the flag follows the root
    // (false when the property is missing).
    proc.toggleAB();
    ASSERT_TRUE (proc.getOtherSlot().isValid());
    load (proc, bytesOf (juce::ValueTree ("TCRoot")));
    EXPECT_EQ (values (proc), sound);
    EXPECT_FALSE (proc.getOtherSlot().isValid());
    EXPECT_FALSE (proc.isB.load());
}

TEST_F (StateFixture, SnapshotLoadsOnlyUsableParameterNodes)
{
    // An older parameter set lacks some IDs, carries one this build no longer knows, and a
    // damaged file may hold values that are not numbers.
    TavrelSynthProcessor source;
    scramble (source, 6);
    auto snapshot = source.apvts.copyState();
    // Parameter nodes are found by their id property, the way the APVTS stores them.
    auto node = [&] (const char* id) { return snapshot.getChildWithProperty ("id", id); };
    snapshot.removeChild (node ("grit"), nullptr);
    snapshot.removeChild (node ("mm5_amt"), nullptr);
    node ("f_cut").setProperty ("value", std::numeric_limits<double>::quiet_NaN(), nullptr);
    node ("f_res").setProperty ("value", std::numeric_limits<double>::infinity(), nullptr);
    // Finite but far outside gain's range: the loader takes it and clamps it instead of rejecting
    // it.
    node ("gain").setProperty ("value", 1e300, nullptr);
    juce::ValueTree oddType ("NOTE");
    oddType.setProperty ("id", "sub", nullptr).setProperty ("value", std::numeric_limits<double>::quiet_NaN(), nullptr);
    snapshot.removeChild (node ("sub"), nullptr);
    // The NaN node replaces the real sub node, so the only sub entry left is of an unexpected type
    // with a value that cannot be used.
    snapshot.appendChild (oddType, nullptr);
    juce::ValueTree unknown ("PARAM");
    unknown.setProperty ("id", "retired_knob", nullptr).setProperty ("value", 3.0, nullptr);
    snapshot.appendChild (unknown, nullptr);

    // Known values are set before the load, so the parameters the snapshot lacks or cannot supply
    // are seen to keep them.
    set (proc, "grit", 42.0f);
    set (proc, "mm5_amt", -17.0f);
    set (proc, "f_cut", 900.0f);
    set (proc, "f_res", 30.0f);
    set (proc, "sub", 55.0f);
    load (proc, bytesOf (snapshot));

    EXPECT_FLOAT_EQ (raw (proc, "grit"), 42.0f);
    EXPECT_FLOAT_EQ (raw (proc, "mm5_amt"), -17.0f);
    EXPECT_FLOAT_EQ (raw (proc, "f_cut"), 900.0f);
    EXPECT_FLOAT_EQ (raw (proc, "f_res"), 30.0f);
    EXPECT_FLOAT_EQ (raw (proc, "gain"), 12.0f); // clamped to the top of its range
    EXPECT_FLOAT_EQ (raw (proc, "sub"), 55.0f); // the store matches by id whatever the node type
    // A parameter that the snapshot does carry cleanly follows the source.
    EXPECT_FLOAT_EQ (raw (proc, "width"), raw (source, "width"));
}

namespace
{
// Byte-level builders for hand-made streams.
struct Bytes
{
    juce::MemoryBlock mb;
    Bytes& str (const char* s)
    {
        // strlen + 1 also copies the terminating zero, because the stream stores names as
        // zero-terminated strings.
        mb.append (s, std::strlen (s) + 1);
        return *this;
    }
    Bytes& raw (std::initializer_list<int> bytes)
    {
        // Each int is cut to one char, so 0xff becomes the byte 0xff and 'T' becomes the byte T.
        for (int b : bytes)
        {
            const auto c = (char) b;
            mb.append (&c, 1);
        }
        return *this;
    }
    Bytes& count (int n)
    {
        // true appends to the block's current contents instead of overwriting it, so a count
        // follows the bytes already written.
        juce::MemoryOutputStream out (mb, true);
        out.writeCompressedInt (n);
        return *this;
    }
};

// Each level is a TCRoot with no properties and one child, and the last has no children, so
// deepNesting(d) holds d + 1 nested nodes.
juce::MemoryBlock deepNesting (int depth)
{
    Bytes b;
    for (int i = 0; i < depth; ++i)
        b.str ("TCRoot").count (0).count (1);
    b.str ("TCRoot").count (0).count (0);
    return b.mb;
}

// A root with n empty children, each honestly counted.
juce::MemoryBlock manyChildren (int n)
{
    Bytes b;
    b.str ("TCRoot").count (0).count (n);
    std::string children;
    // Each child is a one-letter type name followed by two zero counts, the same bytes that
    // str("a").count(0).count(0) would append.
    for (int i = 0; i < n; ++i)
        children.append ("a\0\0\0", 4);
    b.mb.append (children.data(), children.size());
    return b.mb;
}

// A root with n properties, or n children, each of its own name. The framework's reader looks each
// name up in a list and a pool that grow with every new one: 120000 children took 90 s to read.
juce::MemoryBlock distinctNames (int n, bool children)
{
    juce::ValueTree root ("TCRoot");
    for (int i = 0; i < n; ++i)
    {
        const juce::Identifier name ("n" + juce::String (i));
        if (children)
            root.appendChild (juce::ValueTree (name), nullptr);
        else
            root.setProperty (name, 1, nullptr);
    }
    // The framework writes the tree, so each name is valid and only the number of distinct names
    // is under test.
    return StateFixture::bytesOf (root);
}
} // namespace

TEST_F (StateFixture, BadInputLeavesEverythingUnchanged)
{
    makeBusyState();
    const auto good = save (proc);
    // Both cuts keep a valid start, so only the reader's end-of-data handling can reject them.
    const auto half = juce::MemoryBlock (good.getData(), good.getSize() / 2);
    const auto lastByteCut = juce::MemoryBlock (good.getData(), good.getSize() - 1);

    // A fixed seed makes the noise the same on every run.
    juce::Random rng (1234);
    juce::MemoryBlock noise (4096);
    rng.fillBitsRandomly (noise.getData(), noise.getSize());

    juce::ValueTree wrongRoot ("SomeOtherPlugin");
    // The child is a real snapshot, so only the root's type can be the reason it is refused.
    wrongRoot.appendChild (proc.apvts.copyState(), nullptr);

    const struct
    {
        const char* what;
        juce::MemoryBlock bytes;
    } cases[] = {
        { "empty", {} },
        { "random bytes", noise },
        { "cut in half", half },
        { "last byte missing", lastByteCut },
        { "wrong root type", bytesOf (wrongRoot) },
        { "property count 2^31-1", Bytes().str ("TCRoot").raw ({ 4, 0xff, 0xff, 0xff, 0x7f }).mb },
        { "negative property count", Bytes().str ("TCRoot").raw ({ 0x81, 5 }).count (0).mb },
        { "child count 2^31-1", Bytes().str ("TCRoot").count (0).raw ({ 4, 0xff, 0xff, 0xff, 0x7f }).mb },
        { "binary value of 2 GB", Bytes().str ("TCRoot").count (1).str ("isB").raw ({ 4, 0xff, 0xff, 0xff, 0x7f, 8 }).count (0).mb },
        { "array of 2^31-1 items", Bytes().str ("TCRoot").count (1).str ("isB").count (6).raw ({ 7, 4, 0xff, 0xff, 0xff, 0x7f }).count (0).mb },
        { "int value with wrong size", Bytes().str ("TCRoot").count (1).str ("isB").count (3).raw ({ 1, 1, 0 }).count (0).mb },
        { "oversized count field", Bytes().str ("TCRoot").raw ({ 5, 1, 0, 0, 0, 0 }).count (0).mb },
        { "string without terminator", Bytes().raw ({ 'T', 'C', 'R', 'o', 'o', 't' }).mb },
        { "empty property name", Bytes().str ("TCRoot").count (1).str ("").count (1).raw ({ 2 }).count (0).mb },
        { "invalid UTF-8 name", Bytes().raw ({ 'T', 0xc3, 0 }).count (0).count (0).mb },
        { "nesting 10000 deep", deepNesting (10000) },
        { "nesting 40 deep", deepNesting (40) },
        { "200000 children", manyChildren (200000) },
        { "20000 properties of distinct names", distinctNames (20000, false) },
        { "20000 children of distinct types", distinctNames (20000, true) },
    };

    // A rejected load must leave the active sound, editor properties, other slot and flag exactly
    // as before; a fingerprint compares all of them in a single byte comparison.
    const auto before = fingerprint (proc);
    for (const auto& c : cases)
    {
        load (proc, c.bytes);
        EXPECT_TRUE (fingerprint (proc) == before) << c.what;
    }
    // A null pointer with a positive size and a valid pointer with a negative size both have to be
    // ignored.
    proc.setStateInformation (nullptr, 100);
    proc.setStateInformation (good.getData(), -5);
    EXPECT_TRUE (fingerprint (proc) == before);

    // The same walker accepts what the writer produces, including shallow nesting.
    EXPECT_TRUE (statecheck::isWellFormedValueTree (good.getData(), good.getSize()));
    // The tests expect the walker to accept 20 levels while a 40-level stream changes nothing, so
    // the depth limit lies somewhere between them.
    for (const auto& fine : { deepNesting (20), manyChildren (1000) })
        EXPECT_TRUE (statecheck::isWellFormedValueTree (fine.getData(), fine.getSize()));
}

TEST (StateValidation, AcceptsEveryValueKindTheWriterProduces)
{
    juce::MemoryBlock blob (300);
    blob.fillWith (0xab);
    juce::var nested;
    nested.append (1);
    nested.append (juce::var (juce::Array<juce::var> { "x", 2.5, juce::var() }));

    // One property of each value kind the writer can emit, including a nested array and a void
    // var, so the walker has to know every type tag.
    juce::ValueTree tree ("TCRoot");
    tree.setProperty ("int", -123456, nullptr)
        .setProperty ("int64", (juce::int64) 1 << 40, nullptr)
        .setProperty ("double", -1.5e-300, nullptr)
        .setProperty ("true", true, nullptr)
        .setProperty ("false", false, nullptr)
        .setProperty ("empty", "", nullptr)
        .setProperty ("text", juce::String::fromUTF8 ("\xe2\x99\xaa caf\xc3\xa9 \xf0\x9f\x8e\xb9"), nullptr)
        .setProperty ("blob", blob, nullptr)
        .setProperty ("array", nested, nullptr)
        .setProperty ("void", juce::var(), nullptr);
    tree.appendChild (juce::ValueTree ("child"), nullptr);

    juce::MemoryBlock mb;
    juce::MemoryOutputStream out (mb, false);
    tree.writeToStream (out);
    out.flush();
    EXPECT_TRUE (statecheck::isWellFormedValueTree (mb.getData(), mb.getSize()));

    // Trailing bytes are ignored by the reader, and so by the walker.
    mb.append ("junk", 4);
    // The walker stops at the end of the first tree and does not require the block to end there.
    EXPECT_TRUE (statecheck::isWellFormedValueTree (mb.getData(), mb.getSize()));
}

TEST_F (StateFixture, MutatedStatesNeverCrashAndRejectedOnesChangeNothing)
{
    makeBusyState();
    const auto good = save (proc);
    const auto* src = static_cast<const uint8_t*> (good.getData());
    const int size = (int) good.getSize();

    // A fixed seed makes any failing mutation number reproducible.
    juce::Random rng (20261212);
    int rejected = 0, accepted = 0;
    for (int iter = 0; iter < 3000; ++iter)
    {
        std::vector<uint8_t> m (src, src + size);
        // One to three edits per copy of the good state; each copy starts again from the saved
        // bytes.
        const int edits = 1 + rng.nextInt (3);
        // The empty check stops the loop once a truncation at 0 leaves nothing, because nextInt
        // needs a positive bound.
        for (int e = 0; e < edits && ! m.empty(); ++e)
        {
            const auto at = (size_t) rng.nextInt ((int) m.size());
            switch (rng.nextInt (5))
            {
                case 0: m[at] ^= (uint8_t) (1 << rng.nextInt (8)); break;                  // bit flip
                case 1: m.resize (at); break;                                               // truncation
                case 2: m.insert (m.begin() + (long) at, (uint8_t) rng.nextInt (256)); break; // inserted byte
                case 3: m.erase (m.begin() + (long) at); break;                             // deleted byte
                default:                                                                     // absurd count
                {
                    // Writes the same huge count bytes as the "count 2^31-1" cases, clipped at the
                    // end of the buffer.
                    const uint8_t huge[] = { 4, 0xff, 0xff, 0xff, 0x7f };
                    for (size_t k = 0; k < 5 && at + k < m.size(); ++k)
                        m[at + k] = huge[k];
                }
            }
        }

        // Taken inside the loop because accepted mutations change the processor, so each rejection
        // is measured against the state just before it.
        const auto before = fingerprint (proc);
        // The walker's verdict decides which check applies. Accepted streams only need finite
        // parameters, while rejected ones must change nothing at all.
        const bool wellFormed = statecheck::isWellFormedValueTree (m.data(), m.size());
        proc.setStateInformation (m.data(), (int) m.size());

        if (wellFormed)
        {
            ++accepted;
            for (const auto& [id, v] : values (proc))
                ASSERT_TRUE (std::isfinite (v)) << id << " after mutation " << iter;
        }
        else
        {
            ++rejected;
            ASSERT_TRUE (fingerprint (proc) == before) << "mutation " << iter;
        }
    }
    // Both thresholds make sure that each branch actually runs many times instead of passing with
    // no cases.
    EXPECT_GT (rejected, 1000);
    EXPECT_GT (accepted, 50); // flips inside values and names still parse
}

TEST_F (StateFixture, MissingParametersKeepTheirValuesWhateverTheRoot)
{
    // A snapshot from an older parameter set, loaded bare, as the only child of the A/B root,
    // and as the active half of a pair: the parameters it has follow it, the rest stay.
    TavrelSynthProcessor source;
    scramble (source, 5);
    auto old = source.apvts.copyState();
    // These four IDs stand in for parameters added after the snapshot was written.
    for (auto* id : { "grit", "mm5_amt", "o2_warp", "rev_mix" })
        old.removeChild (old.getChildWithProperty ("id", id), nullptr);

    // Builds an A/B root with B active and one or two copies of the snapshot, so a partial
    // snapshot is seen both alone and as the active half of a pair.
    auto pairOf = [] (const juce::ValueTree& active, int children)
    {
        juce::ValueTree root ("TCRoot");
        root.setProperty ("isB", true, nullptr);
        root.appendChild (active.createCopy(), nullptr);
        if (children > 1)
            root.appendChild (active.createCopy(), nullptr);
        return root;
    };
    const juce::ValueTree roots[] = { old, pairOf (old, 1), pairOf (old, 2) };
    for (const auto& root : roots)
    {
        TavrelSynthProcessor p;
        // Seed 9 differs from the source's seed 5, so a missing parameter that wrongly took a
        // default or the source's value would be caught.
        scramble (p, 9);
        const auto before = values (p);
        load (p, bytesOf (root));
        for (const auto& [id, v] : values (p))
        {
            const bool missing = id == "grit" || id == "mm5_amt" || id == "o2_warp" || id == "rev_mix";
            EXPECT_EQ (v, missing ? before.at (id) : raw (source, id)) << root.getType().toString() << " with "
                                                                        << root.getNumChildren() << " children: " << id;
        }
    }
}

TEST_F (StateFixture, ToggleToAnOldOrDamagedOtherSnapshot)
{
    // The other half of a loaded pair may come from an older build or a damaged file. Toggling to
    // it takes what it has that is usable, keeps every other parameter where it was, leaves
    // every value finite, and toggling back returns the first sound exactly.
    TavrelSynthProcessor source;
    scramble (source, 7);
    // kept lists the parameters that should stay where they were after the toggle because the
    // spoiled snapshot cannot supply them.
    struct Case { const char* what; std::function<void (juce::ValueTree&)> spoil; std::vector<const char*> kept; };
    auto drop = [] (juce::ValueTree& t, const char* id) { t.removeChild (t.getChildWithProperty ("id", id), nullptr); };
    const Case cases[] = {
        { "old", [&] (juce::ValueTree& t) { drop (t, "grit"); drop (t, "uni_w"); }, { "grit", "uni_w" } },
        { "damaged values",
          [] (juce::ValueTree& t)
          {
              t.getChildWithProperty ("id", "f_cut").setProperty ("value", std::numeric_limits<double>::quiet_NaN(), nullptr);
              t.getChildWithProperty ("id", "f_res").setProperty ("value", "loud", nullptr);
              t.getChildWithProperty ("id", "sub").removeProperty ("value", nullptr);
          },
          { "f_cut", "f_res", "sub" } },
        { "damaged nodes",
          [&] (juce::ValueTree& t)
          {
              drop (t, "noise");
              t.appendChild (juce::ValueTree ("PARAM").setProperty ("id", "retired", nullptr).setProperty ("value", 1.0, nullptr), nullptr);
              // A node with no id matches no parameter and has to be skipped.
              t.appendChild (juce::ValueTree ("PARAM").setProperty ("value", 1.0, nullptr), nullptr);
          },
          { "noise" } },
        { "not a snapshot", [] (juce::ValueTree& t) { t = juce::ValueTree ("Garbage"); }, {} },
    };
    for (const auto& c : cases)
    {
        TavrelSynthProcessor p;
        scramble (p, 8);
        const auto first = values (p);

        // The damage is applied to this copy only, and the source stays intact as the reference
        // for the parameters that are usable.
        auto other = source.apvts.copyState().createCopy();
        c.spoil (other);
        juce::ValueTree root ("TCRoot");
        // The active half is p's own sound, so the load itself changes no parameter and the
        // damaged half is only met at the toggle.
        root.appendChild (p.apvts.copyState(), nullptr);
        root.appendChild (other, nullptr);
        load (p, bytesOf (root));
        ASSERT_EQ (values (p), first) << c.what;

        p.toggleAB();
        // A root with no children carries no parameters at all, so every value stays as it was.
        const bool empty = other.getNumChildren() == 0;
        for (const auto& [id, v] : values (p))
        {
            const bool kept = empty || std::any_of (c.kept.begin(), c.kept.end(), [&id] (const char* k) { return id == k; });
            EXPECT_TRUE (std::isfinite (v)) << c.what << ": " << id;
            EXPECT_EQ (v, kept ? first.at (id) : raw (source, id)) << c.what << ": " << id;
        }
        // What the host saves now loads back as the same sound.
        TavrelSynthProcessor reloaded;
        // A save made after toggling onto a damaged half has to reload as the same sound, so the
        // damage does not spread into the saved state.
        load (reloaded, save (p));
        EXPECT_EQ (values (reloaded), values (p)) << c.what;

        p.toggleAB();
        EXPECT_EQ (values (p), first) << c.what;
    }
}
