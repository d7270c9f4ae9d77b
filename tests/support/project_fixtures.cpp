/*
 * Builds loops with widely filled fields: a fixed one, a very large one and random ones. The large
 * loop starts as the fixed one, then swaps in long names, long lists and 64 parts made from its
 * two. The random loop takes its drawn values from the caller's Rng, so an added or moved draw
 * changes what follows it for the same seed. Its loop-wide fields come first because the part
 * builder reads the bar count, the steps per bar and bars34.
 */
#include "support/project_fixtures.h"

#include <algorithm>
#include <string>

#include "model/fill_kind.h"

namespace kmtest {

using namespace km;

Loop fullProjectLoop() {
    Loop loop;
    loop.version = 1;
    loop.rules_schema = "1.4.0";
    loop.lib = 3;
    loop.genre = "tech_house";
    // 2^64 - 1, the largest 64-bit value. A double cannot hold it and rounds it to 2^64, so a
    // detour through floating point changes the seed.
    loop.seed = 18446744073709551615ull;
    // 123.4 has no exact binary form, unlike 0.5625 (9/16) below, so printed with too few digits
    // it reads back as another float.
    loop.bpm = 123.4f;
    loop.bars = 4;
    loop.steps_per_bar = 16;
    loop.beat_steps = 4;
    loop.swing_ratio = 0.5625f;
    loop.backbeat_mode = "clap";
    loop.ref_gain = 100.0f;
    loop.fill = "none";
    loop.length_bars = 4;
    loop.energy = 70;
    loop.last_bar_fill = true;
    loop.feel = 30;
    loop.sidechain = 25;
    loop.room = 40;
    loop.song_mode = true;
    loop.key_root = 9;
    loop.own_share = 20;
    loop.detail = 15;
    loop.mutate = 5;
    loop.rules_version = 8;
    loop.hat_choke = true;
    loop.hat_choke_user = true;
    loop.bpm_auto = false;
    loop.bpm_lock = true;
    loop.bpm_host = true;
    loop.bpm_local = 97.5f;
    loop.swing_lock = true;
    loop.orlo_amount = 40;
    loop.orlo_on = true;
    loop.orlo_algo = 2;
    loop.kit = "live";
    loop.page_edits = 1;
    loop.bars34 = 1;
    loop.ml = 1;
    loop.per_part_processing = 1;
    loop.processing_scale = 80;
    loop.note_map_compact = 1;
    loop.note_slots = {{"kick", RoleKick, 0, 60}, {"tom", RoleTom, 2, 61}};
    // Bar 3 stands before bar 1, so code that sorts the list changes the loop.
    loop.bar_fills = {{3, "snare_roll", 7}, {1, "none", 0}};
    loop.fill_edits = {{"kick", 60, true, 100, 1}, {"kick", 62, false, 50, 3}};
    // Four rounds of four values give each list 16 entries, one for each step of a 16-step bar.
    for (int i = 0; i < 4; ++i) {
        loop.groove_ms.insert(loop.groove_ms.end(), {0.0f, 2.5f, -1.25f, -2.0f});
        loop.groove_vel.insert(loop.groove_vel.end(), {1.0f, 0.75f, 1.25f, 0.875f});
    }

    Track kick;
    kick.id = "kick";
    kick.role = RoleKick;
    kick.category = "KICK";
    kick.group = "Kick_House_Classic";
    kick.sample = "Kick_House_Classic_7";
    kick.rhythm = "four_on_floor+onkick";
    kick.gain_pct = 87.5f;
    kick.pan = -0.25f;
    kick.pan_user = true;
    kick.lock_midi = true;
    kick.solo = true;
    kick.midi_gen = 3;
    kick.sample_gen = 2;
    kick.pitch = 2.0f;
    kick.decay_pct = 75.0f;
    kick.lowpass_hz = 12000.0f;
    kick.highpass_hz = 180.0f;
    kick.drive = 12.5f;
    kick.reverb = 20.0f;
    kick.layer = "Kick_Sub_3";
    kick.layer_gain = 60.0f;
    kick.swing_pct = 62.5f;
    kick.swing_held = 0.5625f;
    kick.notes = {Note(0, 110, false, 0.0f), Note(4, 100, true, -3.5f)};
    // Only the second note gets these three fields, so the list holds one note with them and one
    // without.
    kick.notes[1].prob = 80;
    kick.notes[1].ratchet = 2;
    kick.notes[1].pitch = -3;
    kick.has_b = true;
    kick.notes_b = {Note(2, 90, false, 1.5f)};
    kick.notes_a0 = {Note(0, 110, false, 0.0f)};
    kick.gen_b = 3;

    Track hat;
    hat.id = "rev_hat";
    hat.role = RoleReverseHat;
    hat.category = "HAT";
    hat.group = "Hat_Closed_Tight";
    hat.sample = "Hat_Closed_Tight_2";
    hat.rhythm = "rev";
    hat.pan = 0.5f;
    hat.length_steps = 8;
    hat.phrase = 165;
    hat.pump = {true, 1, 62.5f, 2, 0.0f, 0.45f, true, true, 1, true};
    hat.pair_level = true;
    hat.parent = "hat";
    hat.rev_beats = 0.75f;
    hat.rev_phase = 0.5f;
    hat.rev_fwd_ms = 12.0f;

    loop.tracks = {kick, hat};
    // The second warning puts a two-byte UTF-8 character, quotes, a backslash, a tab and a control
    // byte into one string, the cases where escaping can go wrong.
    loop.warnings = {"kick: no eligible samples on disk, role disabled", "Caf\xc3\xa9 \"quoted\" back\\slash tab\t ctl\x01"};
    return loop;
}

namespace {

// A name of `bytes` bytes that says what it is.
std::string named(const std::string& what, std::size_t bytes) {
    // Repeats the name with "_" between the copies, then cuts it to size: "rhythm" at 48 bytes is
    // 6 + 6 * 7, an exact fit. The cut is at the end, so a number in the first copy survives and
    // keeps names such as part1 and part10 apart.
    std::string s = what;
    while (s.size() < bytes) s += "_" + what;
    return s.substr(0, bytes);
}

// A note on every step of [first, last), each optional field set, with a nudge that prints long.
std::vector<Note> everyStep(int first, int last) {
    std::vector<Note> notes;
    for (int step = first; step < last; ++step) {
        // The remainders keep the values in range for any step: the second argument in 1..127, the
        // nudge between about -49.12 and 46.88. Step 100 gets 101, a nudge near -46.12, prob 0,
        // ratchet 3 and pitch -22.
        Note n(step, 1 + step % 127, step % 2 == 1, -49.123456f + static_cast<float>(step % 97));
        n.prob = step % 100;
        n.ratchet = 2 + step % 3;
        n.pitch = -24 + step % 49;
        notes.push_back(n);
    }
    return notes;
}

}  // namespace

// Four bars of 32 steps make 128 steps, so each of the 64 parts carries 128 + 64 + 128 = 320
// notes, 20480 in all.
Loop largestProjectLoop() {
    constexpr int kParts = 64;
    constexpr int kStepsPerBar = 32;
    Loop loop = fullProjectLoop();
    loop.steps_per_bar = kStepsPerBar;
    const int steps = loop.bars * kStepsPerBar;
    loop.note_slots.clear();
    for (int i = 0; i < 128; ++i) loop.note_slots.push_back({named("slot" + std::to_string(i), 64), RoleTom, 2, i});
    loop.bar_fills.clear();
    // The seed is above 2147483647, so it fits an unsigned 32-bit field but not a signed one.
    for (int bar = 0; bar < 4; ++bar) loop.bar_fills.push_back({bar, "snare_roll", 4000000000u});
    loop.fill_edits.clear();
    // Four names times 128 steps: i / 128 picks the name and i % 128 the step, so no two edits
    // share both, and each step lies inside the loop.
    for (int i = 0; i < 512; ++i) loop.fill_edits.push_back({named("edit" + std::to_string(i / 128), 64), i % 128, true, 50, 3});

    // The full loop's two parts, a kick with bars 3 and 4 and a reverse hat with its own keys, by turns.
    const std::vector<Track> kinds = loop.tracks;
    // kinds is a copy, so the two model parts outlive this clear. Even p takes the kick, odd p the
    // hat.
    loop.tracks.clear();
    loop.warnings.clear();
    for (int p = 0; p < kParts; ++p) {
        Track t = kinds[static_cast<std::size_t>(p % 2)];
        const std::string number = std::to_string(p);
        t.id = named("part" + number, 64);
        t.group = named("lib_Percussion_Group" + number, 48);
        t.sample = named("lib_Percussion_Group" + number, 64);
        t.rhythm = named("rhythm", 48);
        t.layer = named("lib_Layer_Group" + number, 200);
        t.midi_gen = t.sample_gen = t.gen_b = 1000000000;
        t.notes = everyStep(0, steps);
        // Set on the hats too, though the hat they are copied from has no second note list.
        t.has_b = true;
        t.notes_b = everyStep(0, 2 * kStepsPerBar);
        t.notes_a0 = everyStep(0, steps);
        if (!t.parent.empty()) t.parent = named("parent", 64);
        loop.tracks.push_back(t);
        for (int w = 0; w < 2; ++w) loop.warnings.push_back(named("warning" + number, 199));
    }
    return loop;
}

namespace {

// Both ends can come up: between(rng, 1, 4) asks for an index below 4 and adds 1. hi must not be
// less than lo, or the width handed to index() is zero or wraps to a huge number.
int between(Rng& rng, int lo, int hi) { return lo + static_cast<int>(rng.index(static_cast<std::uint64_t>(hi - lo + 1))); }

bool coin(Rng& rng) { return rng.index(2) == 1; }

// A float in lo..hi, the bounds themselves now and then.
float floatIn(Rng& rng, float lo, float hi) {
    // Two of the eight cases return a bound exactly, which a plain uniform draw would hardly ever
    // hit.
    switch (rng.index(8)) {
        case 0: return lo;
        case 1: return hi;
        default: break;
    }
    const auto f = static_cast<float>(rng.uniform() * (static_cast<double>(hi) - lo) + lo);
    // Keeps the result in lo..hi even if the arithmetic above rounds past a bound.
    return std::clamp(f, lo, hi);
}

// Valid UTF-8 of one to four bytes per character, control characters and quotes included.
std::string text(Rng& rng, int maxChars) {
    static const char* const kPieces[] = {"a", "Z", "_", "0", " ", "\"", "\\", "/", "\t", "\n", "\x01", "\x7f",
                                          "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\xa5\x81", "\xed\x9f\xbf"};
    std::string s;
    // Counts characters, not bytes: at up to four bytes each, maxChars 6 can give 24 bytes. Zero
    // gives an empty string.
    const int n = between(rng, 0, maxChars);
    for (int i = 0; i < n; ++i) s += kPieces[rng.index(std::size(kPieces))];
    return s;
}

std::string partId(Rng& rng) {
    // There are only 41 numbers to draw from, so ids can repeat; the note map and the fill edits
    // check for that before they add an entry.
    std::string id = "p" + std::to_string(between(rng, 0, 40));
    if (coin(rng)) id += text(rng, 6);
    return id.size() > 64 ? id.substr(0, 1) : id;
}

Note randomNote(Rng& rng, int lastStep) {
    Note n(between(rng, 0, lastStep), between(rng, 1, 127), coin(rng), floatIn(rng, -50.0f, 50.0f));
    // Each of these three keeps its default about half the time, so notes with any mix of them
    // turn up.
    if (coin(rng)) n.prob = between(rng, 0, 100);
    if (coin(rng)) n.ratchet = between(rng, 1, 4);
    if (coin(rng)) n.pitch = between(rng, -24, 24);
    return n;
}

std::vector<Note> randomNotes(Rng& rng, int lastStep, int most) {
    std::vector<Note> notes;
    const int n = between(rng, 0, most);
    // Steps are drawn independently: the notes come in no order, and two can fall on the same
    // step.
    for (int i = 0; i < n; ++i) notes.push_back(randomNote(rng, lastStep));
    return notes;
}

PumpSettings randomPump(Rng& rng) {
    PumpSettings p;
    // About half the parts keep the default pump, with no further draws.
    if (coin(rng)) return p;
    p.on = coin(rng);
    p.mode = between(rng, 0, 1);
    p.amount = floatIn(rng, 0.0f, 100.0f);
    p.curve = between(rng, 0, 2);
    p.shape = between(rng, 0, 1);
    // The bounds of phase and release hang on shape, so it must be drawn first. Shape 1 has phase
    // 0 and a release of 1/6..0.7; shape 0 has a phase of -0.25..0.25 and a release of 0.1..1.
    p.phase = p.shape == 1 ? 0.0f : floatIn(rng, -0.25f, 0.25f);
    p.release = p.shape == 1 ? floatIn(rng, 1.0f / 6.0f, 0.7f) : floatIn(rng, 0.1f, 1.0f);
    p.lock = coin(rng);
    p.user = coin(rng);
    p.pair = coin(rng);
    return p;
}

Track randomTrack(Rng& rng, const Loop& loop) {
    // The last valid step of this loop: 127 for 4 bars of 32, 3 for 1 bar of 4.
    const int lastStep = loop.bars * loop.steps_per_bar - 1;
    Track t;
    t.id = partId(rng);
    t.role = static_cast<Role>(between(rng, 0, kRoleCount - 1));
    t.category = text(rng, 8);
    t.group = text(rng, 12);
    t.sample = text(rng, 16);
    t.rhythm = text(rng, 12);
    t.notes = randomNotes(rng, lastStep, 24);
    t.gain_pct = floatIn(rng, 0.0f, 200.0f);
    t.pan = floatIn(rng, -1.0f, 1.0f);
    t.pan_user = coin(rng);
    t.lock_midi = coin(rng);
    t.lock_sample = coin(rng);
    t.mute = coin(rng);
    t.solo = coin(rng);
    t.midi_gen = between(rng, -1000, 1000000);
    t.sample_gen = between(rng, 0, 1000);
    t.pitch = floatIn(rng, -24.0f, 24.0f);
    t.decay_pct = floatIn(rng, 5.0f, 100.0f);
    t.lowpass_hz = floatIn(rng, 200.0f, 20000.0f);
    t.highpass_hz = floatIn(rng, 20.0f, 8000.0f);
    t.drive = floatIn(rng, 0.0f, 100.0f);
    t.reverb = floatIn(rng, 0.0f, 100.0f);
    t.layer = text(rng, 30);
    t.layer_gain = floatIn(rng, 0.0f, 200.0f);
    // Either 0 or at least 2, never 1; the top, 128, is the longest loop drawn here, 4 bars of 32
    // steps. The two swing fields below likewise take 0 or a value from a range that excludes it.
    t.length_steps = coin(rng) ? 0 : between(rng, 2, 128);
    t.swing_pct = coin(rng) ? 0.0f : floatIn(rng, 50.0f, 75.0f);
    t.swing_held = coin(rng) ? 0.0f : floatIn(rng, 0.5f, 0.75f);
    t.variation = between(rng, 0, 100);
    if (t.role == RoleCrash) t.phrase = between(rng, -1, 15);
    // The parent and rev_ fields are filled for the two reverse roles only; a crash gets a phrase
    // from a smaller range, and other roles keep their defaults.
    if (t.role == RoleReverseClap || t.role == RoleReverseHat) {
        t.phrase = between(rng, -1, 255);
        t.parent = coin(rng) ? std::string() : partId(rng);
        t.rev_beats = coin(rng) ? 0.0f : floatIn(rng, 0.0f, 1.0f);
        t.rev_phase = coin(rng) ? 0.0f : floatIn(rng, 0.0f, 0.95f);
        t.rev_fwd_ms = coin(rng) ? 0.0f : floatIn(rng, 0.0f, 1000.0f);
    }
    t.pump = randomPump(rng);
    t.pair_level = coin(rng);
    // A second note list is made only in a loop with bars34 on. With it off the coin is not even
    // drawn.
    if (loop.bars34 == 1 && coin(rng)) {
        t.has_b = true;
        // 63 is the last step of two bars at the largest bar size, 32 steps; the loop's own bar
        // size does not narrow it.
        t.notes_b = randomNotes(rng, 63, 12);
        sortPartNotes(t.notes_b);
        t.notes_a0 = randomNotes(rng, lastStep, 12);
        t.gen_b = between(rng, 0, 1 << 30);
    }
    return t;
}

void randomNoteMap(Rng& rng, Loop& loop) {
    loop.note_map_compact = between(rng, 0, 1);
    // With the compact map off the loop gets no slots at all.
    if (loop.note_map_compact == 0) return;
    const int n = between(rng, 0, 20);
    for (int i = 0; i < n; ++i) {
        NoteSlot s{partId(rng), static_cast<Role>(between(rng, 0, kRoleCount - 1)), 0, between(rng, 0, 127)};
        if (s.role == RoleTom && coin(rng)) s.tier = between(rng, 2, 4);
        // Keeps two rules: no note number is used twice, and no id, role and tier come together
        // twice. With note 60 taken, a second slot on 60 is dropped even under another id. Nothing
        // is drawn in its place, so the list can end shorter than n.
        const bool taken = std::any_of(loop.note_slots.begin(), loop.note_slots.end(), [&](const NoteSlot& o) {
            return o.note == s.note || (o.id == s.id && o.role == s.role && o.tier == s.tier);
        });
        if (!taken) loop.note_slots.push_back(s);
    }
}

void randomFills(Rng& rng, Loop& loop) {
    for (int bar = 0; bar < 4; ++bar) {
        if (coin(rng)) continue;
        // -1 stands for "none", which is not in the table of names; 0 and up index that table.
        const int kind = between(rng, -1, kFillKindCount - 1);
        // The cast keeps the low 32 bits of the draw.
        loop.bar_fills.push_back({bar, kind < 0 ? "none" : kFillKindNames[kind], static_cast<std::uint32_t>(rng.next())});
    }
    std::reverse(loop.bar_fills.begin(), loop.bar_fills.end());  // the text's order is kept, not sorted
    const int edits = between(rng, 0, 10);
    for (int i = 0; i < edits; ++i) {
        FillEdit e{partId(rng), between(rng, 0, 127), coin(rng), between(rng, 0, 100), between(rng, 1, 4)};
        // One edit per part and step: a later one for the same pair is dropped, whatever its other
        // values.
        const bool taken = std::any_of(loop.fill_edits.begin(), loop.fill_edits.end(),
                                       [&](const FillEdit& o) { return o.track == e.track && o.step == e.step; });
        if (!taken) loop.fill_edits.push_back(e);
    }
}

}  // namespace

Loop randomProjectLoop(Rng& rng) {
    Loop loop;
    loop.version = between(rng, -3, 1000);
    loop.lib = between(rng, 2, 99);
    loop.rules_schema = text(rng, 6);
    loop.genre = text(rng, 12);
    loop.seed = rng.next();
    loop.bpm = floatIn(rng, 20.0f, 400.0f);
    loop.bars = between(rng, 1, 4);
    loop.steps_per_bar = between(rng, 4, 32);
    loop.beat_steps = between(rng, 2, 8);
    loop.swing_ratio = floatIn(rng, 0.5f, 0.8f);
    loop.backbeat_mode = text(rng, 10);
    loop.ref_gain = floatIn(rng, 0.0f, 400.0f);
    loop.fill = text(rng, 6);
    // Gives 0, 2 or 4, never an odd count.
    loop.length_bars = between(rng, 0, 2) * 2;
    loop.energy = between(rng, 0, 100);
    loop.last_bar_fill = coin(rng);
    loop.feel = between(rng, 0, 100);
    loop.sidechain = between(rng, 0, 100);
    loop.room = between(rng, 0, 100);
    loop.song_mode = coin(rng);
    loop.key_root = between(rng, -1, 11);
    loop.own_share = between(rng, -1, 100);
    loop.detail = between(rng, 0, 100);
    loop.mutate = between(rng, 0, 100);
    loop.rules_version = between(rng, 1, 8);
    loop.hat_choke = coin(rng);
    loop.hat_choke_user = coin(rng);
    // At most one of the two flags is set here, never both.
    switch (rng.index(3)) {  // Auto Tempo, locked or own tempo
        case 0: loop.bpm_auto = true; break;
        case 1: loop.bpm_lock = true; break;
        default: break;
    }
    loop.bpm_host = coin(rng);
    // A local tempo goes only with a host tempo; otherwise it is 0.
    loop.bpm_local = loop.bpm_host ? floatIn(rng, 20.0f, 400.0f) : 0.0f;
    loop.swing_lock = coin(rng);
    // The amount rules the next two fields: at 0 the switch stays off and the algorithm is 1.
    loop.orlo_amount = coin(rng) ? 0 : between(rng, 1, 100);
    loop.orlo_on = loop.orlo_amount > 0 && coin(rng);
    loop.orlo_algo = loop.orlo_amount > 0 ? between(rng, 1, 1000) : 1;
    static const char* const kKits[] = {"", "live", "synthetic"};
    loop.kit = kKits[rng.index(3)];
    loop.bars34 = between(rng, 0, 1);
    loop.page_edits = between(rng, 0, 1);
    loop.ml = between(rng, 0, 1);
    loop.per_part_processing = between(rng, 0, 1);
    // Without per-part processing the scale stays at 100.
    loop.processing_scale = loop.per_part_processing == 1 ? between(rng, 0, 100) : 100;
    randomNoteMap(rng, loop);
    randomFills(rng, loop);
    if (coin(rng)) {
        // Both lists get 16 entries together or stay empty together, whatever the steps per bar.
        for (int i = 0; i < 16; ++i) {
            loop.groove_ms.push_back(floatIn(rng, -40.0f, 40.0f));
            loop.groove_vel.push_back(floatIn(rng, 0.3f, 1.5f));
        }
    }
    const int parts = between(rng, 0, 6);
    // Must come after bars, steps_per_bar and bars34 are set, since randomTrack takes its step
    // range and the second note list from them.
    for (int i = 0; i < parts; ++i) loop.tracks.push_back(randomTrack(rng, loop));
    const int warnings = between(rng, 0, 3);
    for (int i = 0; i < warnings; ++i) loop.warnings.push_back(text(rng, 40));
    return loop;
}

}  // namespace kmtest
