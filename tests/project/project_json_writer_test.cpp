/*
 * Pins down the text that writeStateJson produces for a Loop, both byte for byte and key by key.
 * The golden tests compare whole strings: a loop from kmtest::fullProjectLoop() against the long
 * literal, and a nearly default Loop against the short one. Most other tests change a few fields,
 * write the loop, parse the text back and check which keys appear and with what values. The tests
 * share no mutable state, so they can run in any order. The fixture and the long literal describe
 * the same loop, so a change to one needs the same change in the other.
 */
#include "project/project_json_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

#include "support/project_fixtures.h"

namespace km {
namespace {

// Written by hand from the format: every conditional key of the root, a part, a note, a note
// slot, a bar fill, a fill edit and a PUMP object is present.
const char* const kFullLoopIndented = R"({
  "version": 1,
  "rules_schema": "1.4.0",
  "lib": 3,
  "genre": "tech_house",
  "seed": "18446744073709551615",
  "bpm": 123.4000015258789,
  "bars": 4,
  "steps_per_bar": 16,
  "beat_steps": 4,
  "swing_ratio": 0.5625,
  "backbeat_mode": "clap",
  "ref_gain": 100.0,
  "fill": "none",
  "length_bars": 4,
  "energy": 70,
  "last_bar_fill": true,
  "feel": 30,
  "sidechain": 25,
  "room": 40,
  "song_mode": true,
  "key_root": 9,
  "own_share": 20,
  "detail": 15,
  "mutate": 5,
  "rules_version": 8,
  "hat_choke": true,
  "bpm_auto": false,
  "hat_choke_user": true,
  "bpm_lock": true,
  "bpm_host": true,
  "bpm_local": 97.5,
  "swing_lock": true,
  "orlo": 40,
  "orlo_algo": 2,
  "kit": "live",
  "page_edits": 1,
  "bars34": 1,
  "ml": 1,
  "processing": "per_part",
  "processing_scale": 80,
  "note_map": "compact",
  "note_slots": [
    {
      "id": "kick",
      "role": "kick",
      "note": 60
    },
    {
      "id": "tom",
      "role": "tom",
      "note": 61,
      "tier": 2
    }
  ],
  "bar_fills": [
    {
      "bar": 3,
      "type": "snare_roll",
      "seed": 7
    },
    {
      "bar": 1,
      "type": "none"
    }
  ],
  "fill_edits": [
    {
      "track": "kick",
      "step": 60,
      "off": true
    },
    {
      "track": "kick",
      "step": 62,
      "prob": 50,
      "ratchet": 3
    }
  ],
  "groove_ms": [
    0.0,
    2.5,
    -1.25,
    -2.0,
    0.0,
    2.5,
    -1.25,
    -2.0,
    0.0,
    2.5,
    -1.25,
    -2.0,
    0.0,
    2.5,
    -1.25,
    -2.0
  ],
  "groove_vel": [
    1.0,
    0.75,
    1.25,
    0.875,
    1.0,
    0.75,
    1.25,
    0.875,
    1.0,
    0.75,
    1.25,
    0.875,
    1.0,
    0.75,
    1.25,
    0.875
  ],
  "tracks": [
    {
      "id": "kick",
      "role": "kick",
      "category": "KICK",
      "group": "Kick_House_Classic",
      "sample": "Kick_House_Classic_7",
      "rhythm": "four_on_floor+onkick",
      "gain_pct": 87.5,
      "pan": -0.25,
      "pan_user": true,
      "lock_midi": true,
      "lock_sample": false,
      "mute": false,
      "solo": true,
      "midi_gen": 3,
      "sample_gen": 2,
      "pitch": 2.0,
      "decay_pct": 75.0,
      "lowpass_hz": 12000.0,
      "highpass_hz": 180.0,
      "drive": 12.5,
      "reverb": 20.0,
      "layer": "Kick_Sub_3",
      "layer_gain": 60.0,
      "length_steps": 0,
      "swing_pct": 62.5,
      "variation": 50,
      "swing_held": 0.5625,
      "notes": [
        {
          "step": 0,
          "vel": 110,
          "swing": false,
          "nudge_ms": 0.0
        },
        {
          "step": 4,
          "vel": 100,
          "swing": true,
          "nudge_ms": -3.5,
          "prob": 80,
          "ratchet": 2,
          "pitch": -3
        }
      ],
      "notes_b": [
        {
          "step": 2,
          "vel": 90,
          "swing": false,
          "nudge_ms": 1.5
        }
      ],
      "notes_a0": [
        {
          "step": 0,
          "vel": 110,
          "swing": false,
          "nudge_ms": 0.0
        }
      ],
      "gen_b": 3
    },
    {
      "id": "rev_hat",
      "role": "reverse_hat",
      "category": "HAT",
      "group": "Hat_Closed_Tight",
      "sample": "Hat_Closed_Tight_2",
      "rhythm": "rev",
      "gain_pct": 100.0,
      "pan": 0.5,
      "pan_user": false,
      "lock_midi": false,
      "lock_sample": false,
      "mute": false,
      "solo": false,
      "midi_gen": 0,
      "sample_gen": 0,
      "pitch": 0.0,
      "decay_pct": 100.0,
      "lowpass_hz": 20000.0,
      "highpass_hz": 20.0,
      "drive": 0.0,
      "reverb": 0.0,
      "layer": "",
      "layer_gain": 60.0,
      "length_steps": 8,
      "swing_pct": 0.0,
      "variation": 50,
      "notes": [],
      "phrase": 165,
      "processing": {
        "on": true,
        "mode": "kick",
        "amount": 62.5,
        "curve": "pump",
        "phase": 0.0,
        "release": 0.44999998807907104,
        "lock": true,
        "user": true,
        "shape": "duck_length",
        "pair": true
      },
      "pair_level": true,
      "parent": "hat",
      "rev_beats": 0.75,
      "rev_phase": 0.5,
      "rev_fwd_ms": 12.0
    }
  ],
  "warnings": [
    "kick: no eligible samples on disk, role disabled",
    "Café \"quoted\" back\\slash tab\t ctl\u0001"
  ]
})";

// The smallest loop, written by hand in the compact form kept in the host's project.
const char* const kEmptyLoopCompact = R"({
"version": 1,
"rules_schema": "",
"lib": 3,
"genre": "",
"seed": "0",
"bpm": 124.0,
"bars": 2,
"steps_per_bar": 16,
"beat_steps": 4,
"swing_ratio": 0.5,
"backbeat_mode": "none",
"ref_gain": 0.0,
"fill": "none",
"length_bars": 0,
"energy": 50,
"last_bar_fill": false,
"feel": 0,
"sidechain": 0,
"room": 35,
"song_mode": false,
"key_root": -1,
"own_share": -1,
"detail": 0,
"mutate": 0,
"rules_version": 1,
"hat_choke": true,
"bpm_auto": false,
"bpm_temp": true,
"tracks": [],
"warnings": []
})";

// With indent 0 every line starts at column 0; nothing else changes.
std::string withoutIndent(const std::string& text) {
    // Works line by line, which is enough because JSON escapes line breaks inside strings, so the
    // spaces at the start of a line are always indentation.
    std::istringstream in(text);
    std::string out, line;
    while (std::getline(in, line)) {
        // The break goes in front of each line but the first, so the result has no trailing
        // newline, just like the text it is compared with.
        if (!out.empty()) out += '\n';
        // Each line must hold something other than spaces: on a blank line the search returns npos
        // and substr throws std::out_of_range.
        out += line.substr(line.find_first_not_of(' '));
    }
    return out;
}

// Returns the keys in the order they were written. This relies on Json keeping insertion order
// through the parse; a sorted object would hide where a key stands in the text.
std::vector<std::string> rootKeys(const Loop& loop) {
    std::vector<std::string> keys;
    const Json root = Json::parse(writeStateJson(loop, 0));
    for (const auto& item : root.items()) keys.push_back(item.key());
    return keys;
}

// The parse is a check in itself: text that is not valid JSON throws here and fails the calling
// test.
Json writtenRoot(const Loop& loop) { return Json::parse(writeStateJson(loop, 0)); }

// Looks without inserting, whereas operator[] on a non-const object would add a null member for a
// missing key.
bool hasKey(const Json& object, const char* key) { return object.contains(key); }

TEST(ProjectJsonWriter, FullLoopMatchesTheIndentedGolden) {
    EXPECT_EQ(writeStateJson(kmtest::fullProjectLoop(), 2), kFullLoopIndented);
}

// An indent of 0 still breaks lines; it only drops the leading spaces. Deriving the expected text
// from the indented golden means a new key has to be added there once.
TEST(ProjectJsonWriter, FullLoopMatchesTheCompactGolden) {
    EXPECT_EQ(writeStateJson(kmtest::fullProjectLoop(), 0), withoutIndent(kFullLoopIndented));
}

// Below 0: the same members in one line, for a save near the bound that lines would take past it.
TEST(ProjectJsonWriter, OneLineIsTheCompactFormWithoutItsLines) {
    // The expected text is the compact form parsed and dumped again with dump()'s default, which
    // is a single line without spaces. The comparison therefore also needs key order and float
    // digits to survive the round trip.
    const std::string text = writeStateJson(kmtest::fullProjectLoop(), -1);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_EQ(text, Json::parse(writeStateJson(kmtest::fullProjectLoop(), 0)).dump());
}

TEST(ProjectJsonWriter, EmptyLoopMatchesTheCompactGolden) {
    // Apart from the seed, each value in the golden comes from Loop's defaults, such as 124.0 for
    // bpm and 2 for bars, so changing a default breaks this test even if the writer is untouched.
    Loop loop;
    loop.seed = 0;
    EXPECT_EQ(writeStateJson(loop, 0), kEmptyLoopCompact);
}

TEST(ProjectJsonWriter, SameLoopSameBytes) {
    const Loop loop = kmtest::fullProjectLoop();
    EXPECT_EQ(writeStateJson(loop, 0), writeStateJson(loop, 0));
}

TEST(ProjectJsonWriter, SeedIsAlwaysDecimalText) {
    // The largest case is 2^64 - 1. A reader that holds numbers as doubles is exact only up to
    // 2^53, so it would round that seed if it were a bare number. Json(digits) is a string value,
    // so a numeric 42 would not compare equal to "42".
    for (const auto& [seed, digits] : std::vector<std::pair<std::uint64_t, std::string>>{
             {0, "0"}, {42, "42"}, {18446744073709551615ull, "18446744073709551615"}}) {
        Loop loop;
        loop.seed = seed;
        EXPECT_EQ(writtenRoot(loop)["seed"], Json(digits));
    }
}

TEST(ProjectJsonWriter, TempoKeysFollowTheMode) {
    struct Case {
        bool autoTempo, lock, host;
        std::vector<std::string> keys;  // the tempo keys after "bpm_auto"
    };
    // bpm_temp appears when the tempo is neither automatic nor locked. Following the host adds
    // bpm_host and bpm_local after it without suppressing it, as the fourth row shows; with
    // automatic tempo the fifth row has the host pair alone.
    const std::vector<Case> cases = {
        {false, false, false, {"bpm_temp"}},
        {true, false, false, {}},
        {false, true, false, {"bpm_lock"}},
        {false, false, true, {"bpm_temp", "bpm_host", "bpm_local"}},
        {true, false, true, {"bpm_host", "bpm_local"}},
    };
    for (const Case& c : cases) {
        Loop loop;
        loop.bpm_auto = c.autoTempo;
        loop.bpm_lock = c.lock;
        loop.bpm_host = c.host;
        loop.bpm_local = 90.0f;  // written only while following the host
        const std::vector<std::string> keys = rootKeys(loop);
        // Takes the slice strictly between "bpm_auto" and "tracks". Both keys have to be present
        // in that order for the range to be valid, and the loop must leave other optional keys in
        // between, such as swing_lock or kit, unset, or they would land in the slice.
        const auto first = std::find(keys.begin(), keys.end(), "bpm_auto") + 1;
        const auto last = std::find(keys.begin(), keys.end(), "tracks");
        EXPECT_EQ(std::vector<std::string>(first, last), c.keys) << c.autoTempo << c.lock << c.host;
    }
}

TEST(ProjectJsonWriter, MasterEffectForms) {
    struct Case {
        int amount;
        bool on;
        std::string expected;  // the master keys as one compact object
    };
    // An amount of zero or less writes no master key at all. When the effect is on, "orlo" carries
    // the amount; when it is off, "orlo" is 0 and the real 40 moves to "orlo_amount", so the
    // setting is kept while "orlo" alone still reads as silent.
    const std::vector<Case> cases = {
        {0, true, "{}"},
        {-5, false, "{}"},
        {40, true, R"({"orlo":40,"orlo_algo":3})"},
        {40, false, R"({"orlo":0,"orlo_amount":40,"orlo_on":false,"orlo_algo":3})"},
    };
    for (const Case& c : cases) {
        Loop loop;
        loop.orlo_amount = c.amount;
        loop.orlo_on = c.on;
        loop.orlo_algo = 3;
        // Starts as an object because a default Json is null and would dump as "null" rather than
        // "{}" when no key matches.
        Json master = Json::object();
        // Kept in a named variable because items() only refers to the object; iterating over a
        // temporary would leave the loop with a dangling reference.
        const Json root = writtenRoot(loop);
        for (const auto& item : root.items())
            if (item.key().rfind("orlo", 0) == 0) master[item.key()] = item.value();
        EXPECT_EQ(master.dump(), c.expected) << c.amount << c.on;
    }
}

TEST(ProjectJsonWriter, ConditionalRootKeys) {
    Loop loop;
    // The two groove tables are written together or not at all: 15 velocities beside 16 timings
    // suppress both keys, and the empty velocity table further down does the same.
    loop.groove_ms.assign(16, 1.0f);
    loop.groove_vel.assign(15, 1.0f);
    loop.note_slots = {{"kick", RoleKick, 0, 60}};  // not written while the map is fixed
    loop.processing_scale = 80;                      // not written without per-part processing
    loop.page_edits = 2;                             // only 1 is written
    Json root = writtenRoot(loop);
    for (const char* key : {"groove_ms", "groove_vel", "note_map", "note_slots", "processing", "processing_scale",
                            "page_edits", "bars34", "ml", "kit", "bar_fills", "fill_edits", "hat_choke_user", "swing_lock"})
        EXPECT_FALSE(hasKey(root, key)) << key;

    loop.groove_vel.clear();
    loop.groove_ms.assign(16, 1.0f);
    EXPECT_FALSE(hasKey(writtenRoot(loop), "groove_ms"));

    // With the compact map on, an empty slot list is still written as []. The scale is left out at
    // 100 even with per-part processing on, while the full golden shows 80 being written.
    loop.note_map_compact = 1;
    loop.note_slots.clear();
    loop.per_part_processing = 1;
    loop.processing_scale = 100;
    root = writtenRoot(loop);
    EXPECT_EQ(root["note_map"], "compact");
    EXPECT_EQ(root["note_slots"], Json::array());
    EXPECT_EQ(root["processing"], "per_part");
    EXPECT_FALSE(hasKey(root, "processing_scale"));
}

// Untouched settings write no object, but a single changed field writes the whole base set of six
// keys. The lock, user, shape and pair keys stay out here and appear only in the full golden.
TEST(ProjectJsonWriter, PumpObjectOnlyWhenChanged) {
    Loop loop;
    loop.tracks.emplace_back();
    EXPECT_FALSE(hasKey(writtenRoot(loop)["tracks"][0], "processing"));

    loop.tracks[0].pump.release = 0.5f;
    EXPECT_EQ(writtenRoot(loop)["tracks"][0]["processing"].dump(),
              R"({"on":false,"mode":"beat","amount":0.0,"curve":"tight","phase":0.0,"release":0.5})");

    // Each case starts again from default settings so that only its own change can trigger the
    // object. NaN compares unequal to everything, the default included, and JSON has no form for
    // it, so the amount comes out as null.
    loop.tracks[0].pump = PumpSettings{};
    loop.tracks[0].pump.amount = std::numeric_limits<float>::quiet_NaN();  // a NaN counts as a change
    EXPECT_TRUE(writtenRoot(loop)["tracks"][0]["processing"]["amount"].is_null());

    loop.tracks[0].pump = PumpSettings{};
    // Numbers without a name still count as changes, so the object is written, but mode 9 falls
    // back to "beat", curve 7 to "tight", and shape 5 gives no key.
    loop.tracks[0].pump.shape = 5;
    loop.tracks[0].pump.mode = 9;
    loop.tracks[0].pump.curve = 7;
    EXPECT_EQ(writtenRoot(loop)["tracks"][0]["processing"].dump(),
              R"({"on":false,"mode":"beat","amount":0.0,"curve":"tight","phase":0.0,"release":0.44999998807907104})");
}

TEST(ProjectJsonWriter, BarsBKeysNeedBars34) {
    // The fixture has data for all three keys, as the golden shows, so their absence here can only
    // come from the cleared flag and not from empty lists.
    Loop loop = kmtest::fullProjectLoop();
    loop.bars34 = 0;
    const Json kick = writtenRoot(loop)["tracks"][0];
    for (const char* key : {"notes_b", "notes_a0", "gen_b"}) EXPECT_FALSE(hasKey(kick, key)) << key;
}

TEST(ProjectJsonWriter, PlainNoteHasFourKeysAndNoMark) {
    Loop loop;
    loop.tracks.emplace_back();
    loop.tracks[0].notes = {Note(3, 90, true, 0.5f)};
    // The mark is set to a non-default value so that its absence from the output proves it is
    // never saved. Prob, ratchet and pitch are missing because they were left at their defaults.
    loop.tracks[0].notes[0].mark = 2;
    EXPECT_EQ(writtenRoot(loop)["tracks"][0]["notes"].dump(), R"([{"step":3,"vel":90,"swing":true,"nudge_ms":0.5}])");
}

TEST(ProjectJsonWriter, NonFiniteFloatsAreNull) {
    Loop loop;
    // One value is NaN and the other infinite, since JSON can express neither; a bare nan in the
    // text would make the parse fail.
    loop.bpm = std::numeric_limits<float>::quiet_NaN();
    loop.swing_ratio = std::numeric_limits<float>::infinity();
    const Json root = writtenRoot(loop);
    EXPECT_TRUE(root["bpm"].is_null());
    EXPECT_TRUE(root["swing_ratio"].is_null());
}

TEST(ProjectJsonWriter, InvalidUtf8AnywhereNeverThrows) {
    // Each broken piece becomes one U+FFFD, which is EF BF BD in UTF-8. The bytes FF and FE give
    // two, the underscore survives, and the lone C3, which lacks its second byte, gives a third.
    const std::string bad = "Kick\xff\xfe_\xc3";  // stray bytes and a cut sequence
    // The bad text goes into strings at each level, from the root down to slots, fills, edits,
    // tracks and warnings, because a single string dumped with strict UTF-8 handling would throw
    // and lose the whole save.
    Loop loop = kmtest::fullProjectLoop();
    loop.genre = bad;
    loop.rules_schema = bad;
    loop.kit = bad;
    loop.note_slots[0].id = bad;
    loop.bar_fills[0].type = bad;
    loop.fill_edits[0].track = bad;
    loop.tracks[0].id = bad;
    loop.tracks[0].sample = bad;
    loop.tracks[1].parent = bad;
    loop.warnings.push_back(bad);
    std::string text;
    // A fatal assertion, because the parse below would have only an empty text to work on if the
    // write had thrown.
    ASSERT_NO_THROW(text = writeStateJson(loop, 0));
    const Json root = Json::parse(text);  // the text itself is valid UTF-8
    EXPECT_EQ(root["genre"], "Kick\xef\xbf\xbd\xef\xbf\xbd_\xef\xbf\xbd");
    EXPECT_EQ(root["warnings"].back(), root["genre"]);
}

TEST(ProjectJsonWriter, RoleOutsideTheTableIsNotLookedUpPastIt) {
    Loop loop;
    loop.tracks.emplace_back();
    // Covers both ends: 40 lies above the table and -2 below it, so a check of the upper bound
    // alone would not be enough. The compact map is switched on because slots are not written
    // without it.
    loop.tracks[0].role = static_cast<Role>(40);
    loop.note_map_compact = 1;
    loop.note_slots = {{"x", static_cast<Role>(-2), 0, 60}};
    const Json root = writtenRoot(loop);
    EXPECT_EQ(root["tracks"][0]["role"], "kick");
    EXPECT_EQ(root["note_slots"][0]["role"], "kick");
}

TEST(ProjectJsonWriter, NotesAppendToAnArray) {
    const std::vector<Note> notes = {Note(0, 100, false, 0.0f), Note(1, 90, false, 0.0f)};
    Json array;  // null becomes an empty array first
    // The range is half open, so equal iterators mean no notes, yet null still turns into [].
    writeNotesJson(array, notes.begin(), notes.begin());
    EXPECT_EQ(array, Json::array());
    writeNotesJson(array, notes.begin(), notes.end());
    // Adds to what is there instead of replacing it: 0 notes, then 2, then 1 make 3, and the last
    // element is the note at step 1 again.
    writeNotesJson(array, notes.begin() + 1, notes.end());
    ASSERT_EQ(array.size(), 3u);
    EXPECT_EQ(array[2]["step"], 1);
}

}  // namespace
}  // namespace km
