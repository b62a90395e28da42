#pragma once

#include "../dsp/UserWavetable.h"

#include <memory>
#include <vector>

// Built user tables shared across the process: two instances (or oscillators) that load the same
// frames play one table, built once, for as long as either plays it. Any thread but the audio thread.
namespace usertablecache
{
// The table of these frames (see wt::UserTable::build), built now or found alive; null when the
// frames cannot make a table.
std::shared_ptr<const wt::UserTable> obtain (std::vector<float> frames);
} // namespace usertablecache
