/*
 * Works out which MIDI note each part of a loop plays, and the names shown for those notes.
 * `buildNoteMap` picks the fixed or the compact build from the loop's mode and computes the map
 * afresh on each call without changing the loop. The compact build starts from the loop's saved
 * slots and returns an updated list, which lasts only once `refreshNoteSlots` writes it back.
 * Labels, host names and menu rows are all derived from the same map, so they follow the loop's
 * current parts and slots.
 */
#include "midi/note_map.h"

#include <algorithm>

namespace km {

// Runs parallel to the pitch, tier and fixed-note arrays in the header: index 1 is pitch -6, tier
// 3, fixed note 78, "Tom Low".
const char* const kTomVariantName[kTomVariantCount] = {"Tom Mid", "Tom Low", "Tom Floor"};

namespace {

constexpr int kMidiNotes = 128;
// Numbering from here to 127 leaves 68 notes to hand out; saved slots may still hold lower ones.
constexpr int kFirstCompactNote = 60;
constexpr int kTomFixedNote = 73;
constexpr int kCompactMode = 1;

// A slot taken over or made by the compact build, with whether a part holds it yet.
struct WorkSlot {
    NoteSlot slot;
    bool claimed = false;
};

// Working state of one compact build. It refers to the loop rather than copying it, so the loop
// must outlive it.
struct CompactBuild {
    const Loop& loop;
    NoteMap map;
    std::vector<WorkSlot> work;
    // True for every note in `work`, claimed or not, so a departed part's note stays reserved.
    bool used[kMidiNotes] = {};
};

// Id and role must both match: a part that changed role counts as departed from its old one.
bool partOfRoleHasId(const Loop& loop, Role role, const std::string& id) {
    return std::any_of(loop.tracks.begin(), loop.tracks.end(),
                       [&](const Track& t) { return t.role == role && t.id == id; });
}

// The first unclaimed slot saved for this very part (and tier) gives back its note.
int reuseNoteSlot(CompactBuild& b, const Track& part, int tier) {
    for (WorkSlot& w : b.work) {
        if (!w.claimed && w.slot.id == part.id && w.slot.role == part.role && w.slot.tier == tier) {
            w.claimed = true;
            return w.slot.note;
        }
    }
    return -1;
}

// A part new to the loop takes over the lowest note a departed part of its role left behind.
int adoptNoteSlot(CompactBuild& b, const Track& part, int tier) {
    WorkSlot* best = nullptr;
    for (WorkSlot& w : b.work) {
        if (w.claimed || w.slot.role != part.role || w.slot.tier != tier) continue;
        // When tom B moves ahead of tom A, A's variant slots go unclaimed, but A is still in the
        // loop, so B must not take them.
        if (partOfRoleHasId(b.loop, part.role, w.slot.id)) continue;
        if (best == nullptr || w.slot.note < best->slot.note) best = &w;
    }
    if (best == nullptr) return -1;
    best->claimed = true;
    // Re-labelling the slot lets the new part find it by reuse in the next build.
    best->slot.id = part.id;
    return best->slot.note;
}

// The lowest free note from 60 up, remembered as a new slot; -1 when all are taken.
int allocNoteSlot(CompactBuild& b, const Track& part, int tier) {
    for (int note = kFirstCompactNote; note < kMidiNotes; ++note) {
        if (b.used[note]) continue;
        b.used[note] = true;
        b.work.push_back({NoteSlot{part.id, part.role, tier, note}, true});
        return note;
    }
    return -1;
}

void takeOverSavedSlots(CompactBuild& b) {
    for (const NoteSlot& s : b.loop.note_slots) {
        // The range test must come first, since the note indexes `used`. Of two slots with one
        // note, the earlier wins.
        if (s.note < 0 || s.note >= kMidiNotes || b.used[s.note]) continue;
        const bool seen = std::any_of(b.work.begin(), b.work.end(), [&](const WorkSlot& w) {
            return w.slot.id == s.id && w.slot.role == s.role && w.slot.tier == s.tier;
        });
        if (seen) continue;
        b.work.push_back({s, false});
        b.used[s.note] = true;
    }
}

// Three passes: reuse, adopt, allocate. Tier 0 is a part's own note, and only the first tom part
// also gets the variant tiers. Slots nobody claims stay in the result, so a part that returns can
// get its old note back.
NoteMap buildCompact(const Loop& loop) {
    CompactBuild b{loop, {}, {}};
    const std::size_t parts = loop.tracks.size();
    b.map.notes.assign(parts, -1);
    for (std::size_t i = 0; i < parts; ++i) {
        if (loop.tracks[i].role == RoleTom) {
            b.map.tomPart = static_cast<int>(i);
            break;
        }
    }
    takeOverSavedSlots(b);
    const Track* tom = b.map.tomPart >= 0 ? &loop.tracks[static_cast<std::size_t>(b.map.tomPart)] : nullptr;

    for (std::size_t i = 0; i < parts; ++i) b.map.notes[i] = reuseNoteSlot(b, loop.tracks[i], 0);
    if (tom != nullptr) {
        for (int v = 0; v < kTomVariantCount; ++v) b.map.tomNotes[v] = reuseNoteSlot(b, *tom, kTomVariantTier[v]);
    }

    for (std::size_t i = 0; i < parts; ++i) {
        if (b.map.notes[i] < 0) b.map.notes[i] = adoptNoteSlot(b, loop.tracks[i], 0);
    }
    if (tom != nullptr) {
        for (int v = 0; v < kTomVariantCount; ++v) {
            if (b.map.tomNotes[v] < 0) b.map.tomNotes[v] = adoptNoteSlot(b, *tom, kTomVariantTier[v]);
        }
    }

    for (std::size_t i = 0; i < parts; ++i) {
        if (b.map.notes[i] < 0) b.map.notes[i] = allocNoteSlot(b, loop.tracks[i], 0);
        // Variants are numbered right after their tom: with no saved slots, kick, tom, snare give
        // 60, 61 with variants 62 to 64, then 65.
        if (static_cast<int>(i) != b.map.tomPart) continue;
        for (int v = 0; v < kTomVariantCount; ++v) {
            if (b.map.tomNotes[v] < 0) b.map.tomNotes[v] = allocNoteSlot(b, *tom, kTomVariantTier[v]);
        }
    }

    b.map.slots.reserve(b.work.size());
    for (WorkSlot& w : b.work) b.map.slots.push_back(std::move(w.slot));
    std::stable_sort(b.map.slots.begin(), b.map.slots.end(),
                     [](const NoteSlot& x, const NoteSlot& y) { return x.note < y.note; });
    // A member is not moved implicitly on return; without the move the map would be copied.
    return std::move(b.map);
}

NoteMap buildFixed(const Loop& loop) {
    NoteMap map;
    map.notes = fixedNoteMap(loop);
    for (std::size_t i = 0; i < loop.tracks.size(); ++i) {
        // Variants belong to the first tom whose fixed note is 73; a tom mapped elsewhere doesn't
        // get them.
        if (loop.tracks[i].role == RoleTom && map.notes[i] == kTomFixedNote) {
            map.tomPart = static_cast<int>(i);
            break;
        }
    }
    for (int v = 0; v < kTomVariantCount; ++v) map.tomNotes[v] = kTomVariantFixedNote[v];
    return map;
}

}  // namespace

// On the tom part, pitch -6 gives the second variant's note. Other pitches, such as -4, and
// variants without a note fall back to the part's own note.
int NoteMap::noteFor(int part, int pitch) const {
    if (part < 0 || static_cast<std::size_t>(part) >= notes.size()) return -1;
    if (pitch != 0 && part == tomPart) {
        for (int v = 0; v < kTomVariantCount; ++v) {
            if (pitch == kTomVariantPitch[v] && tomNotes[v] >= 0) return tomNotes[v];
        }
    }
    return notes[static_cast<std::size_t>(part)];
}

bool isCompactNoteMap(const Loop& loop) { return loop.note_map_compact == kCompactMode; }

NoteMap buildNoteMap(const Loop& loop) { return isCompactNoteMap(loop) ? buildCompact(loop) : buildFixed(loop); }

void refreshNoteSlots(Loop& loop) {
    if (!isCompactNoteMap(loop)) {
        loop.note_slots.clear();
        return;
    }
    // The map is built from the old slots before the assignment replaces them.
    loop.note_slots = buildNoteMap(loop).slots;
}

void renumberNotes(Loop& loop) {
    if (!isCompactNoteMap(loop)) return;
    // With the slots gone there is nothing to reuse or adopt, so every part is allocated afresh.
    loop.note_slots.clear();
    refreshNoteSlots(loop);
}

void setNoteMapMode(Loop& loop, int mode) {
    // Set before the refresh, which reads the mode. Choosing compact again also renumbers.
    loop.note_map_compact = mode == kCompactMode ? kCompactMode : 0;
    loop.note_slots.clear();
    refreshNoteSlots(loop);
}

// Ranks count parts of the same role in loop order, so removing the first kick turns "Kick 2" into
// "Kick".
std::string partLabel(const Loop& loop, int part) {
    if (part < 0 || static_cast<std::size_t>(part) >= loop.tracks.size()) return {};
    const Role role = loop.tracks[static_cast<std::size_t>(part)].role;
    int total = 0;
    int rank = 0;
    for (std::size_t i = 0; i < loop.tracks.size(); ++i) {
        if (loop.tracks[i].role != role) continue;
        ++total;
        if (static_cast<int>(i) <= part) ++rank;
    }
    std::string label = roleLabel(role);
    if (total >= 2 && rank >= 2) label += " " + std::to_string(rank);
    return label;
}

std::vector<std::string> midiNoteNames(const Loop& loop) {
    std::vector<std::string> names(kMidiNotes);
    const NoteMap map = buildNoteMap(loop);
    if (map.tomPart >= 0) {
        for (int v = 0; v < kTomVariantCount; ++v) {
            const int note = map.tomNotes[v];
            if (note >= 0 && note < kMidiNotes) names[static_cast<std::size_t>(note)] = kTomVariantName[v];
        }
    }
    // Walks backwards so that the earliest part names a shared note; parts also overwrite variant
    // names.
    for (std::size_t i = map.notes.size(); i-- > 0;) {
        const int note = map.notes[i];
        if (note >= 0 && note < kMidiNotes) names[static_cast<std::size_t>(note)] = partLabel(loop, static_cast<int>(i));
    }
    if (!isCompactNoteMap(loop)) {
        // Fixed notes no part uses still get their role's name, but names already set are kept.
        for (int role = 0; role <= RoleTambOverlay; ++role) {
            std::string& name = names[static_cast<std::size_t>(fixedNote(static_cast<Role>(role)))];
            if (name.empty()) name = roleLabel(static_cast<Role>(role));
        }
        for (int v = 0; v < kTomVariantCount; ++v) {
            std::string& name = names[static_cast<std::size_t>(kTomVariantFixedNote[v])];
            if (name.empty()) name = kTomVariantName[v];
        }
    }
    return names;
}

std::vector<std::pair<int, std::string>> noteMapRows(const Loop& loop) {
    const NoteMap map = buildNoteMap(loop);
    std::vector<std::pair<int, std::string>> rows;
    for (std::size_t i = 0; i < map.notes.size(); ++i) {
        if (map.notes[i] >= 0) rows.emplace_back(map.notes[i], partLabel(loop, static_cast<int>(i)));
    }
    if (map.tomPart >= 0) {
        for (int v = 0; v < kTomVariantCount; ++v) {
            if (map.tomNotes[v] >= 0) rows.emplace_back(map.tomNotes[v], kTomVariantName[v]);
        }
    }
    // Stable, so rows sharing a note keep part order, with variants after parts.
    std::stable_sort(rows.begin(), rows.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    return rows;
}

}  // namespace km
