// The undo and redo stacks of the editor: whole-loop snapshots, oldest first. Commands push a
// snapshot before they edit; Undo and Redo swap the current loop with the newest snapshot.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/loop.h"

namespace km {

constexpr std::size_t kMaxUndoSnapshots = 50;

// A copy of `current` onto `undo`, the oldest dropped past the cap; `redo` empties.
void pushUndoSnapshot(std::vector<Loop>& undo, std::vector<Loop>& redo, const Loop& current);

// One step: `current` goes onto `to` (no cap), the newest snapshot of `from` becomes `current`.
// False with nothing changed when `from` is empty. Undo is step(undo, redo), Redo step(redo, undo).
bool stepUndoStack(std::vector<Loop>& from, std::vector<Loop>& to, Loop& current);

// Takes the newest snapshot off again: a command whose edit failed drops the one it pushed.
void dropUndoSnapshot(std::vector<Loop>& undo);

// A seed for new loops and tempos: steady clock nanoseconds XOR two draws of the system's
// random device (first draw in the high half).
std::uint64_t timeAndRandomSeed();

}  // namespace km
