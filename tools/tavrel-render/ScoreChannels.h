#pragma once

#include "RenderScore.h"

// --channel: one part of a multi-channel arrangement, rendered alone.
namespace render
{
// MIDI channels 1..16 as bits, channel 1 the lowest; none set means every channel.
using ChannelSet = juce::uint32;
constexpr ChannelSet allChannels = 0;

inline ChannelSet withChannel (ChannelSet set, int channel) noexcept { return set | (1u << (channel - 1)); }
inline bool holdsChannel (ChannelSet set, int channel) noexcept { return ((set >> (channel - 1)) & 1u) != 0; }

// Keeps the score's events on the chosen channels and returns how many notes it kept.
//
// MPE plays one part over a zone's channels, each note on whichever member channel is free, so a
// channel inside an MPE zone (its master or any member) stands for the whole zone: choosing the
// master of a lower zone, or any one of its members, keeps the master and all its members. The
// zones are those the synth starts with (`lowerMembers`, `upperMembers`: from --mpe or a state),
// followed through the score as its own configuration messages change them. Those messages (the
// RPN and NRPN controllers 98-101, 6 and 38 on channels 1 and 16, where zones are configured) are
// kept whatever the choice, so the chosen part is played by the same zones as in the whole piece.
int keepChannels (Score& score, ChannelSet channels, int lowerMembers, int upperMembers);
} // namespace render
