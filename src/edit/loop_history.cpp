/*
 * Moves through the loop history like browser navigation: a push cuts off the entries ahead, a
 * step only computes an index, and loading an entry copies it over the current loop. The caller
 * owns both the vector and the position, and must store the target as the new position itself.
 */
#include "edit/loop_history.h"

#include <cstdint>
#include <utility>

namespace km {

namespace {
bool validIndex(const std::vector<Loop>& history, std::int64_t index) {
    return index >= 0 && index < static_cast<std::int64_t>(history.size());
}
}  // namespace

void pushHistory(std::vector<Loop>& history, int& position, const Loop* previous, const Loop& current) {
    if (validIndex(history, position)) {
        if (previous) history[static_cast<std::size_t>(position)] = *previous;
        history.erase(history.begin() + position + 1, history.end());
    }
    history.push_back(current);
    if (history.size() > kMaxHistoryEntries)
        history.erase(history.begin(), history.begin() + static_cast<std::ptrdiff_t>(history.size() - kMaxHistoryEntries));
    position = static_cast<int>(history.size()) - 1;
}

int historyTarget(const std::vector<Loop>& history, int position, int delta) {
    // Summed in 64 bits so an extreme `delta` can't overflow before the range check.
    const std::int64_t target = static_cast<std::int64_t>(position) + delta;
    if (!validIndex(history, position) || !validIndex(history, target)) return -1;
    return static_cast<int>(target);
}

void takeHistoryEntry(Loop& current, const Loop& entry) {
    const int compact = current.note_map_compact;
    // Moved out first, since the assignment below overwrites every field.
    std::vector<NoteSlot> slots = std::move(current.note_slots);
    current = entry;
    current.note_map_compact = compact;
    current.note_slots = std::move(slots);
}

}  // namespace km
