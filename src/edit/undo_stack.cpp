/*
 * Moves whole loops between two vectors whose last elements are the newest snapshots, and supplies
 * seeds that differ from call to call.
 */
#include "edit/undo_stack.h"

#include <chrono>
#include <random>

namespace km {

void pushUndoSnapshot(std::vector<Loop>& undo, std::vector<Loop>& redo, const Loop& current) {
    undo.push_back(current);
    // Drops from the front, where the oldest are: 51 snapshots become 50.
    if (undo.size() > kMaxUndoSnapshots)
        undo.erase(undo.begin(), undo.begin() + static_cast<std::ptrdiff_t>(undo.size() - kMaxUndoSnapshots));
    redo.clear();
}

bool stepUndoStack(std::vector<Loop>& from, std::vector<Loop>& to, Loop& current) {
    if (from.empty()) return false;
    // The current loop must be saved before the next line overwrites it.
    to.push_back(current);
    current = from.back();
    from.pop_back();
    return true;
}

void dropUndoSnapshot(std::vector<Loop>& undo) {
    if (!undo.empty()) undo.pop_back();
}

std::uint64_t timeAndRandomSeed() {
    std::random_device device;
    const std::uint64_t r1 = device();
    const std::uint64_t r2 = device();
    const auto t = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
    return t ^ (((r1 & 0xFFFFFFFFull) << 32) | (r2 & 0xFFFFFFFFull));
}

}  // namespace km
