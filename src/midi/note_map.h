// The MIDI note of every part of a loop: fixed by role, or compact (numbered from 60 in part
// order and remembered in the loop's note slots so a part keeps its note as others come and go).
// Computed on demand; only the mode and the slots are saved with the loop.
#pragma once

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "model/loop.h"

namespace km {

// The three tom-part hit pitches that are drums of their own, and their tiers and names.
constexpr int kTomVariantCount = 3;
constexpr int kTomVariantPitch[kTomVariantCount] = {-3, -6, -9};
constexpr int kTomVariantTier[kTomVariantCount] = {2, 3, 4};
constexpr int kTomVariantFixedNote[kTomVariantCount] = {77, 78, 79};
extern const char* const kTomVariantName[kTomVariantCount];  // "Tom Mid", "Tom Low", "Tom Floor"

struct NoteMap {
    std::vector<int> notes;  // one per part, -1: none
    int tomPart = -1;
    std::array<int, kTomVariantCount> tomNotes = {-1, -1, -1};
    std::vector<NoteSlot> slots;  // compact mode only, sorted by note

    // The note a hit of part `part` at `pitch` semitones plays, or -1.
    int noteFor(int part, int pitch) const;
};

bool isCompactNoteMap(const Loop& loop);

NoteMap buildNoteMap(const Loop& loop);

// Compact: the loop's slots become the map's; fixed: the slots are cleared.
void refreshNoteSlots(Loop& loop);
// Compact only: forgets the slots and numbers the parts afresh from 60.
void renumberNotes(Loop& loop);
// 1 selects compact, anything else fixed; the slots are forgotten either way.
void setNoteMapMode(Loop& loop, int mode);

// "Kick", or "Kick 2" for the second kick part; empty beyond the parts.
std::string partLabel(const Loop& loop, int part);

// The host's drum-map name of each of the 128 notes; empty: no name.
std::vector<std::string> midiNoteNames(const Loop& loop);

// The notes the DAW menu lists, sorted by note.
std::vector<std::pair<int, std::string>> noteMapRows(const Loop& loop);

}  // namespace km
