/*
 * Queues note-offs unsorted, timed from the current block's start; advance has to follow each
 * block's sendDue.
 */
#include "engine/pending_note_offs.h"

namespace km {

bool PendingNoteOffs::add(std::uint8_t note, std::int32_t due, PendingNoteOff& early) {
    bool full = count_ == kCapacity;
    if (full) {
        int first = 0;
        for (int i = 1; i < count_; ++i)
            if (entries_[i].due < entries_[first].due) first = i;
        early = entries_[first];
        // The last entry fills the gap, freeing the slot the new one takes.
        entries_[first] = entries_[--count_];
    }
    entries_[count_++] = PendingNoteOff{note, due};
    return full;
}

void PendingNoteOffs::advance(std::int32_t frames) {
    for (int i = 0; i < count_; ++i) entries_[i].due -= frames;
}

}  // namespace km
