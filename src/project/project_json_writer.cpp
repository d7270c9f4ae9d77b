/*
 * Builds the text of a loop by filling one JSON object key by key and dumping it at the end.
 * writeStateJson writes the plain keys itself and hands the root object to small helpers for
 * tempo, master, note map and fills, while trackJson makes one object per track and reaches the
 * notes through writeNotesJson. The loop is only read. Many keys are left out while their value is
 * at its default or switched off, so a missing key carries meaning too.
 */
#include "project/project_json_writer.h"

namespace km {

namespace {

// A float field is written as the double it widens to exactly; NaN and infinity dump as null.
Json floatValue(float value) { return static_cast<double>(value); }

// The writer trusts the loop's roles, but an out-of-table value must not read past the table.
const char* roleText(Role role) {
    // Both ends are tested, since a negative value would index before the table just as a large
    // one would index past it. An unknown role is stored as the kick's id and does not survive a
    // save.
    const bool known = static_cast<int>(role) >= 0 && static_cast<int>(role) < kRoleCount;
    return roleId(known ? role : RoleKick);
}

// Mode 1 is "kick"; every other number, in range or not, is stored as "beat".
const char* pumpModeWord(int mode) { return mode == 1 ? "kick" : "beat"; }

// Curve 0 and any number without a word of its own are both stored as "tight".
const char* pumpCurveWord(int curve) {
    if (curve == 1) return "smooth";
    if (curve == 2) return "pump";
    return "tight";
}

// Exact comparisons on purpose: a NaN counts as a change and keeps the object in the text.
bool pumpAtDefaults(const PumpSettings& p) {
    // A freshly built PumpSettings supplies the defaults, so the numeric fields follow the model
    // when it changes. The four flags are tested against false directly and do not follow it.
    const PumpSettings d;
    return !p.on && p.mode == d.mode && p.amount == d.amount && p.curve == d.curve && p.phase == d.phase &&
           p.release == d.release && !p.lock && !p.user && !p.pair && p.shape == d.shape;
}

// The first six keys are present whenever the object is; lock, user, shape and pair appear only
// when set. Of the shapes, 1 alone has a word.
Json pumpJson(const PumpSettings& p) {
    Json o = Json::object();
    o["on"] = p.on;
    o["mode"] = pumpModeWord(p.mode);
    o["amount"] = floatValue(p.amount);
    o["curve"] = pumpCurveWord(p.curve);
    o["phase"] = floatValue(p.phase);
    o["release"] = floatValue(p.release);
    if (p.lock) o["lock"] = true;
    if (p.user) o["user"] = true;
    if (p.shape == 1) o["shape"] = "duck_length";
    if (p.pair) o["pair"] = true;
    return o;
}

Json noteListJson(const std::vector<Note>& notes) {
    Json array = Json::array();
    writeNotesJson(array, notes.begin(), notes.end());
    return array;
}

// bars34 is the loop's own switch, passed in because a track does not know it.
Json trackJson(const Track& t, bool bars34) {
    Json o = Json::object();
    o["id"] = t.id;
    o["role"] = roleText(t.role);
    o["category"] = t.category;
    o["group"] = t.group;
    o["sample"] = t.sample;
    o["rhythm"] = t.rhythm;
    o["gain_pct"] = floatValue(t.gain_pct);
    o["pan"] = floatValue(t.pan);
    o["pan_user"] = t.pan_user;
    o["lock_midi"] = t.lock_midi;
    o["lock_sample"] = t.lock_sample;
    o["mute"] = t.mute;
    o["solo"] = t.solo;
    o["midi_gen"] = t.midi_gen;
    o["sample_gen"] = t.sample_gen;
    o["pitch"] = floatValue(t.pitch);
    o["decay_pct"] = floatValue(t.decay_pct);
    o["lowpass_hz"] = floatValue(t.lowpass_hz);
    o["highpass_hz"] = floatValue(t.highpass_hz);
    o["drive"] = floatValue(t.drive);
    o["reverb"] = floatValue(t.reverb);
    o["layer"] = t.layer;
    o["layer_gain"] = floatValue(t.layer_gain);
    o["length_steps"] = t.length_steps;
    o["swing_pct"] = floatValue(t.swing_pct);
    o["variation"] = t.variation;
    // The comparison is false for zero, negative numbers and NaN alike, so each of these leaves
    // the key out; the rev_ keys below work the same way.
    if (t.swing_held > 0.0f) o["swing_held"] = floatValue(t.swing_held);
    o["notes"] = noteListJson(t.notes);
    // Phrase 0 is a real value and is written; a negative one leaves the key out.
    if (t.phrase >= 0) o["phrase"] = t.phrase;
    // Here "processing" holds an object, while the key of the same name in the root holds the word
    // "per_part".
    if (!pumpAtDefaults(t.pump)) o["processing"] = pumpJson(t.pump);
    if (t.pair_level) o["pair_level"] = true;
    if (!t.parent.empty()) o["parent"] = t.parent;
    if (t.rev_beats > 0.0f) o["rev_beats"] = floatValue(t.rev_beats);
    if (t.rev_phase > 0.0f) o["rev_phase"] = floatValue(t.rev_phase);
    if (t.rev_fwd_ms > 0.0f) o["rev_fwd_ms"] = floatValue(t.rev_fwd_ms);
    // Both the loop's switch and the track's own flag must be set. The three keys then go out
    // together, and an empty list is written as [] instead of being dropped.
    if (bars34 && t.has_b) {
        o["notes_b"] = noteListJson(t.notes_b);
        o["notes_a0"] = noteListJson(t.notes_a0);
        o["gen_b"] = t.gen_b;
    }
    return o;
}

// bpm_auto itself is written by writeStateJson for every loop. With bpm_auto and bpm_lock both
// false, bpm_temp marks the third state.
void writeTempoKeys(Json& root, const Loop& loop) {
    if (loop.hat_choke_user) root["hat_choke_user"] = true;
    if (loop.bpm_lock) root["bpm_lock"] = true;
    // Own tempo has no field of its own; the mark keeps a reader from taking the text as locked.
    if (!loop.bpm_auto && !loop.bpm_lock) root["bpm_temp"] = true;
    if (loop.bpm_host) {
        root["bpm_host"] = true;
        root["bpm_local"] = floatValue(loop.bpm_local);
    }
    if (loop.swing_lock) root["swing_lock"] = true;
}

// An amount of 40 that is on gives "orlo": 40; switched off it gives "orlo": 0 with "orlo_amount":
// 40 and "orlo_on": false, so the setting outlives the switch. An amount of 0 or less writes none
// of these keys, orlo_algo included.
void writeMasterKeys(Json& root, const Loop& loop) {
    if (loop.orlo_amount <= 0) return;
    if (loop.orlo_on) {
        root["orlo"] = loop.orlo_amount;
    } else {
        root["orlo"] = 0;
        root["orlo_amount"] = loop.orlo_amount;
        root["orlo_on"] = false;
    }
    root["orlo_algo"] = loop.orlo_algo;
}

// Unless the compact map is on, slots held by the loop are not written. When it is on, note_slots
// is written even if empty.
void writeNoteMap(Json& root, const Loop& loop) {
    if (loop.note_map_compact != 1) return;
    root["note_map"] = "compact";
    Json slots = Json::array();
    for (const NoteSlot& s : loop.note_slots) {
        Json o = Json::object();
        o["id"] = s.id;
        o["role"] = roleText(s.role);
        o["note"] = s.note;
        if (s.tier != 0) o["tier"] = s.tier;
        slots.push_back(std::move(o));
    }
    root["note_slots"] = std::move(slots);
}

// Each list is left out when empty. Inside an entry, seed 0, prob 100, ratchet 1 and off false are
// implied by their absence.
void writeFills(Json& root, const Loop& loop) {
    if (!loop.bar_fills.empty()) {
        Json fills = Json::array();
        for (const BarFill& f : loop.bar_fills) {
            Json o = Json::object();
            o["bar"] = f.bar;
            o["type"] = f.type;
            if (f.seed != 0) o["seed"] = f.seed;
            fills.push_back(std::move(o));
        }
        root["bar_fills"] = std::move(fills);
    }
    if (!loop.fill_edits.empty()) {
        Json edits = Json::array();
        for (const FillEdit& e : loop.fill_edits) {
            Json o = Json::object();
            o["track"] = e.track;
            o["step"] = e.step;
            if (e.off) o["off"] = true;
            if (e.prob != 100) o["prob"] = e.prob;
            if (e.ratchet != 1) o["ratchet"] = e.ratchet;
            edits.push_back(std::move(o));
        }
        root["fill_edits"] = std::move(edits);
    }
}

Json floatList(const std::vector<float>& values) {
    Json array = Json::array();
    for (float v : values) array.push_back(floatValue(v));
    return array;
}

}  // namespace

void writeNotesJson(Json& array, std::vector<Note>::const_iterator first, std::vector<Note>::const_iterator last) {
    // Without this an empty range would leave null in the text instead of []. An array that
    // already holds elements is kept and added to.
    if (array.is_null()) array = Json::array();
    for (auto it = first; it != last; ++it) {
        Json o = Json::object();
        o["step"] = it->step;
        o["vel"] = it->vel;
        o["swing"] = it->swing;
        o["nudge_ms"] = floatValue(it->nudge_ms);
        if (it->prob != 100) o["prob"] = it->prob;
        if (it->ratchet != 1) o["ratchet"] = it->ratchet;
        if (it->pitch != 0) o["pitch"] = it->pitch;
        array.push_back(std::move(o));
    }
}

// The order of the assignments is the order of the keys in the text, so moving a line changes the
// bytes of an unchanged loop.
std::string writeStateJson(const Loop& loop, int indent) {
    constexpr std::size_t kGrooveSteps = 16;

    Json root = Json::object();
    root["version"] = loop.version;
    root["rules_schema"] = loop.rules_schema;
    root["lib"] = loop.lib;
    root["genre"] = loop.genre;
    root["seed"] = std::to_string(loop.seed);  // a JSON number could not hold every 64-bit seed
    root["bpm"] = floatValue(loop.bpm);
    root["bars"] = loop.bars;
    root["steps_per_bar"] = loop.steps_per_bar;
    root["beat_steps"] = loop.beat_steps;
    root["swing_ratio"] = floatValue(loop.swing_ratio);
    root["backbeat_mode"] = loop.backbeat_mode;
    root["ref_gain"] = floatValue(loop.ref_gain);
    root["fill"] = loop.fill;
    root["length_bars"] = loop.length_bars;
    root["energy"] = loop.energy;
    root["last_bar_fill"] = loop.last_bar_fill;
    root["feel"] = loop.feel;
    root["sidechain"] = loop.sidechain;
    root["room"] = loop.room;
    root["song_mode"] = loop.song_mode;
    root["key_root"] = loop.key_root;
    root["own_share"] = loop.own_share;
    root["detail"] = loop.detail;
    root["mutate"] = loop.mutate;
    root["rules_version"] = loop.rules_version;
    root["hat_choke"] = loop.hat_choke;
    root["bpm_auto"] = loop.bpm_auto;

    writeTempoKeys(root, loop);
    writeMasterKeys(root, loop);

    if (!loop.kit.empty()) root["kit"] = loop.kit;
    if (loop.page_edits == 1) root["page_edits"] = 1;
    if (loop.bars34 == 1) root["bars34"] = 1;
    if (loop.ml != 0) root["ml"] = loop.ml;
    if (loop.per_part_processing == 1) {
        root["processing"] = "per_part";
        if (loop.processing_scale != 100) root["processing_scale"] = loop.processing_scale;
    }
    writeNoteMap(root, loop);
    writeFills(root, loop);

    // The two lists go out as a pair: 16 offsets beside 15 velocities write neither key.
    if (loop.groove_ms.size() == kGrooveSteps && loop.groove_vel.size() == kGrooveSteps) {
        root["groove_ms"] = floatList(loop.groove_ms);
        root["groove_vel"] = floatList(loop.groove_vel);
    }

    Json tracks = Json::array();
    // The same test writes the "bars34" key above, so notes_b cannot appear in a text that lacks
    // that key.
    for (const Track& t : loop.tracks) tracks.push_back(trackJson(t, loop.bars34 == 1));
    // Moving hands the finished array over without copying every note again.
    root["tracks"] = std::move(tracks);
    root["warnings"] = loop.warnings;

    // Names from the disk can hold any bytes; a strict dump would throw into the host.
    return root.dump(indent < 0 ? -1 : indent, ' ', false, Json::error_handler_t::replace);
}

}  // namespace km
