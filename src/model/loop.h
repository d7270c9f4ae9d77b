// The loop record: a loop's header and settings, its parts and their hits.
// Plain value types: copying a loop copies everything it holds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/role.h"

namespace km {

// One hit of a part.
struct Note {
    int step = 0;           // grid step from the start of the pattern (of bar 3 in notes_b)
    int vel = 100;          // 1..127
    bool swing = false;     // takes the loop's swing on an odd step
    float nudge_ms = 0.0f;  // -50..50
    int prob = 100;         // chance in percent that the hit plays
    int ratchet = 1;        // strokes: 1 single, 2..4 a roll
    int pitch = 0;          // semitones; -3/-6/-9 on the tom part select tom variant notes
    std::uint8_t mark = 0;  // arrangement pass working mark, never saved

    Note() = default;
    Note(int step_, int vel_, bool swing_, float nudge_ms_) : step(step_), vel(vel_), swing(swing_), nudge_ms(nudge_ms_) {}

    bool operator==(const Note&) const = default;
};

// Sidechain ducking (PUMP) of one part.
struct PumpSettings {
    bool on = false;
    int mode = 0;            // 0 every beat, 1 the kick's hits
    float amount = 0.0f;     // 0..100 %
    int curve = 0;           // 0 tight, 1 smooth, 2 pump
    float phase = 0.0f;      // beats, -0.25..0.25
    float release = 0.45f;   // 0.1..1.0
    bool lock = false;
    bool user = false;
    int shape = 0;           // 1: the "duck_length" shape
    bool pair = false;       // shared with the other part of a forward/reverse hat pair

    bool operator==(const PumpSettings&) const = default;
};

// One part of a loop.
struct Track {
    std::string id;
    Role role = RoleKick;
    std::string category;
    std::string group;
    std::string sample;
    std::string rhythm;
    std::vector<Note> notes;
    float gain_pct = 100.0f;
    float pan = 0.0f;
    bool pan_user = false;
    bool lock_midi = false;
    bool lock_sample = false;
    bool mute = false;
    bool solo = false;
    int midi_gen = 0;
    int sample_gen = 0;
    float pitch = 0.0f;
    float decay_pct = 100.0f;
    float lowpass_hz = 20000.0f;
    float highpass_hz = 20.0f;
    float drive = 0.0f;
    float reverb = 0.0f;
    std::string layer;
    float layer_gain = 60.0f;
    int length_steps = 0;
    float swing_pct = 0.0f;
    float swing_held = 0.0f;
    int variation = 50;
    bool has_b = false;
    std::vector<Note> notes_b;
    std::vector<Note> notes_a0;
    int gen_b = 0;
    int phrase = -1;
    PumpSettings pump;
    std::string parent;
    float rev_beats = 0.0f;
    float rev_phase = 0.0f;
    float rev_fwd_ms = 0.0f;
    // Derived by the arrangement pass for the copy it renders; never saved.
    float rev_len_ms = 0.0f;
    float rev_limit_ms = 0.0f;
    float rev_tail_ms = 0.0f;
    float fwd_cut_ms = 0.0f;
    bool pair_level = false;

    bool operator==(const Track&) const = default;
};

// One saved note of the compact MIDI note map.
struct NoteSlot {
    std::string id;
    Role role = RoleKick;
    int tier = 0;  // 0 the part's own note; 2..4 the tom variant notes
    int note = 0;

    bool operator==(const NoteSlot&) const = default;
};

// The fill chosen for one bar.
struct BarFill {
    int bar = 0;
    std::string type = "none";
    std::uint32_t seed = 0;

    bool operator==(const BarFill&) const = default;
};

// The user's edit of one hit a fill plays.
struct FillEdit {
    std::string track;
    int step = 0;
    bool off = false;
    int prob = 100;
    int ratchet = 1;

    bool operator==(const FillEdit&) const = default;
};

struct Loop {
    int version = 1;
    int lib = 3;
    std::string rules_schema;
    std::string genre;
    std::uint64_t seed = 1;
    float bpm = 124.0f;
    int bars = 2;
    int steps_per_bar = 16;
    int beat_steps = 4;
    float swing_ratio = 0.5f;
    std::string backbeat_mode = "none";
    std::string fill = "none";
    float ref_gain = 0.0f;
    int length_bars = 0;
    int energy = 50;
    bool last_bar_fill = false;
    int feel = 0;
    int sidechain = 0;
    int room = 35;
    bool song_mode = false;
    int key_root = -1;
    int own_share = -1;
    int detail = 0;
    int mutate = 0;
    int rules_version = 1;
    bool hat_choke = true;
    bool hat_choke_user = false;
    bool bpm_auto = false;
    bool bpm_lock = false;
    bool bpm_host = false;
    float bpm_local = 0.0f;
    bool swing_lock = false;
    int orlo_amount = 0;
    int orlo_algo = 1;
    bool orlo_on = false;
    std::string kit;
    int bars34 = 0;
    int page_edits = 0;
    int ml = 0;
    int note_map_compact = 0;
    std::vector<NoteSlot> note_slots;
    int per_part_processing = 0;
    int processing_scale = 100;
    std::vector<BarFill> bar_fills;
    std::vector<FillEdit> fill_edits;
    std::vector<float> groove_ms;
    std::vector<float> groove_vel;
    std::vector<Track> tracks;
    std::vector<std::string> warnings;

    bool operator==(const Loop&) const = default;

    // Locked parts keep the swing they had in `previous`; every other part follows the loop swing
    // (generator/variation_feel.cpp).
    void inheritPartSwing(const Loop& previous);
};

// The first part whose id equals `id` byte for byte, or null.
Track* findTrack(Loop& loop, const std::string& id);
const Track* findTrack(const Loop& loop, const std::string& id);

bool hasRole(const Loop& loop, Role role);

// Onset of a hit in seconds from the start of the pattern (never below 0).
double noteTime(const Loop& loop, const Note& note);

// Stable sorts by step.
void sortNotesByStep(std::vector<Note>::iterator first, std::vector<Note>::iterator last);
void sortPartNotes(std::vector<Note>& notes);

}  // namespace km
