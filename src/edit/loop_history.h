// The loop history behind the header's previous and next buttons: up to ten loops, oldest first,
// and the position of the entry the current loop came from (-1 while empty).
#pragma once

#include <cstddef>
#include <vector>

#include "model/loop.h"

namespace km {

constexpr std::size_t kMaxHistoryEntries = 10;

// `current` becomes the newest entry and the position moves to it. The entry at the old position
// first takes `previous` (when given), so it holds its loop as last edited; entries after the old
// position are dropped; the oldest go past ten.
void pushHistory(std::vector<Loop>& history, int& position, const Loop* previous, const Loop& current);

// The index `delta` entries away from `position`, or -1 when either lies outside the history.
int historyTarget(const std::vector<Loop>& history, int position, int delta);

// `entry` becomes `current`, except the note-map mode and note slots: the host's notes for the
// parts stay as they are.
void takeHistoryEntry(Loop& current, const Loop& entry);

}  // namespace km
