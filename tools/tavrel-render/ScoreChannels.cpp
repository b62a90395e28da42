/*
 * Filters a score down to chosen MIDI channels, following the MPE zone layout through the score so
 * that a chosen channel inside a zone keeps the whole zone. Channel sets are bit masks, channel 3
 * being bit 2 with value 4. For each event, the zones overlapping the choice are unioned into it.
 */
#include "ScoreChannels.h"

namespace render
{
namespace
{
ChannelSet channelsOf (const juce::MPEZone& zone)
{
    ChannelSet set = 0;
    // An inactive zone contributes no channels.
    if (zone.isActive())
        for (int ch = 1; ch <= 16; ++ch)
            if (zone.isUsing (ch))
                set = withChannel (set, ch);
    return set;
}

// The chosen channels and every zone one of them belongs to.
ChannelSet withTheirZones (ChannelSet chosen, const juce::MPEZoneLayout& layout)
{
    auto set = chosen;
    for (const auto& zone : { layout.getLowerZone(), layout.getUpperZone() })
        if (const auto zoneChannels = channelsOf (zone); (zoneChannels & chosen) != 0)
            set |= zoneChannels;
    return set;
}

bool configuresZones (const juce::MidiMessage& m)
{
    if (! m.isController() || (m.getChannel() != 1 && m.getChannel() != 16))
        return false;
    const int cc = m.getControllerNumber();
    return cc == 6 || cc == 38 || (cc >= 98 && cc <= 101);
}
} // namespace

int keepChannels (Score& score, ChannelSet channels, int lowerMembers, int upperMembers)
{
    juce::MPEZoneLayout layout;
    // Member counts are clamped to 0..15 before the layout starts.
    layout.setLowerZone (juce::jlimit (0, 15, lowerMembers));
    layout.setUpperZone (juce::jlimit (0, 15, upperMembers));

    int notes = 0;
    juce::MidiMessageSequence kept;
    for (const auto* e : score.events)
    {
        const auto& m = e->message;
        const int ch = m.getChannel();
        // The decision uses the layout as it stood before this event. JUCE reports channel 0 for
        // messages without a channel, such as meta events, so those are always kept.
        const bool keep = channels == allChannels || ch == 0 || configuresZones (m)
                          || holdsChannel (withTheirZones (channels, layout), ch);
        // Every controller is passed to the layout, which picks out the ones that configure zones.
        if (m.isController())
            layout.processNextMidiEvent (m);
        if (! keep)
            continue;
        kept.addEvent (m);
        // isNoteOn is false for a note-on with velocity 0, so such events are kept but not
        // counted.
        notes += m.isNoteOn() ? 1 : 0;
    }
    score.events.swapWith (kept);
    return notes;
}
} // namespace render
