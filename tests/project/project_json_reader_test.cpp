/*
 * Feeds JSON texts to readStateJson and compares the Loop it fills. Small builders wrap the
 * members of interest in the smallest accepted text, so a row shows just what it is about. The
 * texts fall into three kinds: refused ones, which must leave the target loop untouched and give a
 * message; repaired ones, where values are limited, replaced or dropped; and texts from
 * writeStateJson, which must read back equal. Sound names from library 1 are renamed on reading,
 * with a rulebook passed in or with the embedded one.
 */
#include "project/project_json_reader.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "support/project_fixtures.h"
#include "project/project_json_writer.h"
#include "rules/rulebook.h"
#include "support/fixture_rulebooks.h"

namespace km {
namespace {

// The four root members without which a text is refused; the other builders repeat them.
const std::string kMinimal = R"({"genre":"x","seed":"1","bpm":120,"tracks":[]})";

// The smallest accepted text with more root members.
std::string withRoot(const std::string& members) {
    // The extra members come after the required ones, so naming one again makes a duplicate key,
    // and the later value counts: with "bpm":20 added the text holds 120 and then 20, and the loop
    // gets 20. The argument must not be empty, because the comma before it is written in any case.
    return R"({"genre":"x","seed":"1","bpm":120,"tracks":[],)" + members + "}";
}

// One part with more members.
std::string part(const std::string& members, const std::string& role = "kick", const std::string& notes = "[]") {
    // The notes argument is raw JSON, brackets included, so a test can pass a broken list. The
    // comma before the extra members is written only when there are some. The id is "k" for each
    // part, so repeated parts share it, which the reader accepts.
    return R"({"id":"k","role":")" + role + R"(","notes":)" + notes + (members.empty() ? "" : "," + members) + "}";
}

// The root members stand before the tracks and bring their comma only when given. The parts are
// put in as they are, so several must already be joined with commas.
std::string withParts(const std::string& parts, const std::string& root = "") {
    return R"({"genre":"x","seed":"1","bpm":120,)" + (root.empty() ? "" : root + ",") + R"("tracks":[)" + parts + "]}";
}

// The part is a kick with no notes; rows that need another role or notes go through withParts and
// part instead.
std::string withPart(const std::string& members, const std::string& root = "") { return withParts(part(members), root); }

// One note of one kick part with more members.
std::string withNote(const std::string& members) {
    // Step and velocity come first, so a row that gives its own makes a duplicate key, and the
    // later one counts: "step":500 replaces the 1.
    return withParts(part("", "kick", R"([{"step":1,"vel":100,)" + members + "}]"));
}

// Joins the copies with commas and adds no brackets: "1" three times gives 1,1,1, and a count of 0
// gives an empty text.
std::string repeated(const std::string& item, int count) {
    std::string s;
    for (int i = 0; i < count; ++i) s += (i ? "," : "") + item;
    return s;
}

// A function that returns a value can't use ASSERT_TRUE, which returns without one. After a failed
// read the test therefore goes on with a default loop, which is why the checks reach parts and
// notes through at(0) or assert the list sizes first.
Loop read(const std::string& text) {
    Loop loop;
    std::string error;
    EXPECT_TRUE(readStateJson(text, loop, &error)) << text << "\n" << error;
    return loop;
}

// These values decide how a text opens that lacks the member, so changing a default changes how
// such projects sound. Two bars of 16 steps also set the limit for note steps in the rows below: 2
// * 16 - 1 = 31.
TEST(ProjectJsonReader, SmallestTextGivesTheDefaults) {
    const Loop loop = read(kMinimal);
    EXPECT_EQ(loop.genre, "x");
    EXPECT_EQ(loop.seed, 1u);
    EXPECT_EQ(loop.bpm, 120.0f);
    EXPECT_EQ(loop.bars, 2);
    EXPECT_EQ(loop.steps_per_bar, 16);
    EXPECT_EQ(loop.beat_steps, 4);
    EXPECT_EQ(loop.swing_ratio, 0.5f);
    EXPECT_EQ(loop.energy, 50);
    EXPECT_EQ(loop.room, 35);
    EXPECT_EQ(loop.key_root, -1);
    EXPECT_EQ(loop.own_share, -1);
    EXPECT_EQ(loop.rules_version, 1);
    EXPECT_EQ(loop.processing_scale, 100);
    EXPECT_EQ(loop.orlo_amount, 0);
    EXPECT_FALSE(loop.orlo_on);
    EXPECT_EQ(loop.orlo_algo, 1);
    // A text without "lib" counts as library 1. Its sound names are converted during the read, so
    // the loop already says 2.
    EXPECT_EQ(loop.lib, 2);
    EXPECT_FALSE(loop.hat_choke);  // texts from before the hat choke open without it
    EXPECT_TRUE(loop.bpm_lock);    // and texts without tempo flags keep their tempo
    EXPECT_FALSE(loop.bpm_auto);
    EXPECT_EQ(loop.backbeat_mode, "none");
    EXPECT_EQ(loop.fill, "none");
    EXPECT_TRUE(loop.tracks.empty());
    EXPECT_TRUE(loop.warnings.empty());
}

// Texts the reader refuses, with the start of the message it gives.
TEST(ProjectJsonReader, RefusedTexts) {
    // A refused text and the start of its message. For errors thrown by the JSON library mostly
    // the kind is given, so the rest of its wording may change.
    struct Case {
        std::string text;
        std::string message;  // a prefix, or the library's error kind
    };
    // 65 parts are one more than the limit; PartAndNoteLimits reads 64.
    const std::string tooManyTracks = R"({"genre":"x","seed":"1","bpm":120,"tracks":[)" +
                                      repeated(R"({"id":"k","role":"kick","notes":[]})", 65) + "]}";
    // Repeated 513 times, one over the limit of 512, which applies to "notes", "notes_b" and
    // "notes_a0" separately. The rows for the last two set "bars34":1, since without it those
    // lists leave nothing in the loop.
    const std::string note = R"({"step":1,"vel":100})";
    // Tempo and seed are refused where many other numbers would be limited. A bpm of true converts
    // to 1 and so falls below 20, and 1e39 does not fit a float. The seed "18446744073709551616"
    // is 2^64, one more than 64 bits hold, and " -" has a sign but no digits. The row with "pad"
    // holds as many spaces as the whole text may have bytes, so the members around them push it
    // over the bound.
    const std::vector<Case> cases = {
        {"", "[json.exception.parse_error"},
        {"{", "[json.exception.parse_error"},
        {R"({"genre":"x","seed":"1","bpm":120,"tracks":[],})", "[json.exception.parse_error"},
        {R"({"genre":"x","seed":"1","bpm":120,"tracks":[] /* c */})", "[json.exception.parse_error"},
        {"[]", "[json.exception.type_error"},
        {"null", "[json.exception.type_error"},
        {"5", "[json.exception.type_error"},
        {R"({"seed":"1","bpm":120,"tracks":[]})", "[json.exception.out_of_range.403] key 'genre' not found"},
        {R"({"genre":"x","bpm":120,"tracks":[]})", "[json.exception.out_of_range.403] key 'seed' not found"},
        {R"({"genre":"x","seed":"1","tracks":[]})", "[json.exception.out_of_range.403] key 'bpm' not found"},
        {R"({"genre":"x","seed":"1","bpm":120})", "[json.exception.out_of_range.403] key 'tracks' not found"},
        {R"({"genre":5,"seed":"1","bpm":120,"tracks":[]})", "[json.exception.type_error"},
        {R"({"version":null,"genre":"x","seed":"1","bpm":120,"tracks":[]})", "[json.exception.type_error"},
        {R"({"genre":"x","seed":"1","bpm":19.9,"tracks":[]})", "bpm out of range"},
        {R"({"genre":"x","seed":"1","bpm":400.5,"tracks":[]})", "bpm out of range"},
        {R"({"genre":"x","seed":"1","bpm":true,"tracks":[]})", "bpm out of range"},
        {R"({"genre":"x","seed":"1","bpm":1e39,"tracks":[]})", "bpm out of range"},
        {R"({"genre":"x","seed":"1","bpm":-1e300,"tracks":[]})", "bpm out of range"},
        {R"({"genre":"x","seed":"1","bpm":"120","tracks":[]})", "[json.exception.type_error"},
        {R"({"genre":"x","seed":"18446744073709551616","bpm":120,"tracks":[]})", "seed"},
        {R"({"genre":"x","seed":"abc","bpm":120,"tracks":[]})", "seed"},
        {R"({"genre":"x","seed":"","bpm":120,"tracks":[]})", "seed"},
        {R"({"genre":"x","seed":" -","bpm":120,"tracks":[]})", "seed"},
        {R"({"genre":"x","seed":true,"bpm":120,"tracks":[]})", "[json.exception.type_error"},
        {R"({"genre":"x","seed":null,"bpm":120,"tracks":[]})", "[json.exception.type_error"},
        {R"({"genre":"x","seed":-1.5,"bpm":120,"tracks":[]})", "seed"},
        {R"({"genre":"x","seed":1e20,"bpm":120,"tracks":[]})", "seed"},
        {R"({"genre":"x","seed":1e400,"bpm":120,"tracks":[]})", "[json.exception.out_of_range.406]"},
        {withRoot(R"("bars":"2")"), "[json.exception.type_error"},
        {withRoot(R"("song_mode":1)"), "[json.exception.type_error"},
        {withRoot(R"("backbeat_mode":null)"), "[json.exception.type_error"},
        {withRoot(R"("warnings":"text")"), "[json.exception.type_error"},
        {withRoot(R"("warnings":["a",1])"), "[json.exception.type_error"},
        {withRoot(R"("warnings":{"a":"b"})"), "[json.exception.type_error"},
        {tooManyTracks, "too many tracks"},
        {R"({"genre":"x","seed":"1","bpm":120,"tracks":5})", "[json.exception.type_error"},
        {R"({"genre":"x","seed":"1","bpm":120,"tracks":[{"role":"kick","notes":[]}]})", "[json.exception.out_of_range.403] key 'id'"},
        {R"({"genre":"x","seed":"1","bpm":120,"tracks":[{"id":"k","notes":[]}]})", "[json.exception.out_of_range.403] key 'role'"},
        {R"({"genre":"x","seed":"1","bpm":120,"tracks":[{"id":"k","role":"kick"}]})", "[json.exception.out_of_range.403] key 'notes'"},
        {withParts(part("", "cowbell")), "unknown role"},
        {withPart(R"("gain_pct":"loud")"), "[json.exception.type_error"},
        {withPart(R"("mute":0)"), "[json.exception.type_error"},
        {withParts(part("", "kick", "[" + repeated(note, 513) + "]")), "too many notes"},
        {withPart(R"("notes_b":[)" + repeated(note, 513) + "]", R"("bars34":1)"), "too many notes"},
        {withPart(R"("notes_b":[],"notes_a0":[)" + repeated(note, 513) + "]", R"("bars34":1)"), "too many notes"},
        {withParts(part("", "kick", "[7]")), "[json.exception.type_error"},
        {withNote(R"("swing":1)"), "[json.exception.type_error"},
        {withNote(R"("nudge_ms":null)"), "[json.exception.type_error"},
        {withParts(part("", "kick", R"([{"vel":100}])")), "[json.exception.out_of_range.403] key 'step'"},
        {withRoot(R"("pad":")" + std::string(kMaxProjectTextBytes, ' ') + "\""), "the text is longer than 8 MB"},
    };
    for (const Case& c : cases) {
        // The target starts out filled, so a member that the reader reset or overwrote before it
        // gave up shows in the comparison. A default loop would hide a reset to the defaults.
        Loop loop = kmtest::fullProjectLoop();
        const Loop before = loop;
        std::string error;
        EXPECT_FALSE(readStateJson(c.text, loop, &error)) << c.text;
        // Searching backwards from position 0 can only match at the very start, so a result of 0
        // means that the error begins with the expected message.
        EXPECT_EQ(error.rfind(c.message, 0), 0u) << c.text << "\n" << error;
        EXPECT_EQ(loop, before) << "a failed read changed the target: " << c.text;
    }
}

// The error pointer may be null both when the text is refused and when it is accepted.
TEST(ProjectJsonReader, NoErrorTextIsNeeded) {
    Loop loop;
    EXPECT_FALSE(readStateJson("[]", loop, nullptr));
    EXPECT_TRUE(readStateJson(kMinimal, loop, nullptr));
}

// Texts the reader repairs, one row per rule.
TEST(ProjectJsonReader, RepairedValues) {
    // Each check gets the loop read from its own text, so rows don't depend on each other and can
    // be added or moved freely.
    struct Case {
        std::string text;
        std::function<void(const Loop&)> check;
    };
    // The return type is written out because a lambda would otherwise return a copy of the part.
    // The reference stays valid as long as the loop handed to the check.
    const auto firstPart = [](const Loop& l) -> const Track& { return l.tracks.at(0); };
    const auto firstNote = [](const Loop& l) -> const Note& { return l.tracks.at(0).notes.at(0); };
    // Whole numbers are mostly limited to the nearest end of their range and lose their fraction:
    // 9 bars become 4, and 3.7 become 3. Some members are stricter and take only a JSON integer:
    // "rules_version":5.0 falls back to 1, although 12 is limited to 8. Others are replaced rather
    // than limited: 3 for "length_bars" and 500 for "ref_gain" both give 0. A new member needs a
    // row for its own rule.
    const std::vector<Case> cases = {
        {withRoot(R"("bpm":20)"), [](const Loop& l) { EXPECT_EQ(l.bpm, 20.0f); }},
        {withRoot(R"("bpm":400)"), [](const Loop& l) { EXPECT_EQ(l.bpm, 400.0f); }},
        {withRoot(R"("bars":9)"), [](const Loop& l) { EXPECT_EQ(l.bars, 4); }},
        {withRoot(R"("bars":3.7)"), [](const Loop& l) { EXPECT_EQ(l.bars, 3); }},
        {withRoot(R"("bars":1e20)"), [](const Loop& l) { EXPECT_EQ(l.bars, 4); }},
        {withRoot(R"("bars":-1e300)"), [](const Loop& l) { EXPECT_EQ(l.bars, 1); }},
        {withRoot(R"("bars":18446744073709551615)"), [](const Loop& l) { EXPECT_EQ(l.bars, 4); }},
        {withRoot(R"("bars":-9223372036854775808)"), [](const Loop& l) { EXPECT_EQ(l.bars, 1); }},
        {withRoot(R"("bars":true)"), [](const Loop& l) { EXPECT_EQ(l.bars, 1); }},
        {withRoot(R"("steps_per_bar":2)"), [](const Loop& l) { EXPECT_EQ(l.steps_per_bar, 4); }},
        {withRoot(R"("steps_per_bar":64)"), [](const Loop& l) { EXPECT_EQ(l.steps_per_bar, 32); }},
        {withRoot(R"("beat_steps":1)"), [](const Loop& l) { EXPECT_EQ(l.beat_steps, 2); }},
        {withRoot(R"("swing_ratio":0.9)"), [](const Loop& l) { EXPECT_EQ(l.swing_ratio, 0.8f); }},
        {withRoot(R"("swing_ratio":1e39)"), [](const Loop& l) { EXPECT_EQ(l.swing_ratio, 0.5f); }},
        {withRoot(R"("ref_gain":500)"), [](const Loop& l) { EXPECT_EQ(l.ref_gain, 0.0f); }},
        {withRoot(R"("ref_gain":-1)"), [](const Loop& l) { EXPECT_EQ(l.ref_gain, 0.0f); }},
        {withRoot(R"("ref_gain":120.5)"), [](const Loop& l) { EXPECT_EQ(l.ref_gain, 120.5f); }},
        {withRoot(R"("length_bars":3)"), [](const Loop& l) { EXPECT_EQ(l.length_bars, 0); }},
        {withRoot(R"("length_bars":4)"), [](const Loop& l) { EXPECT_EQ(l.length_bars, 4); }},
        {withRoot(R"("energy":101,"feel":-4,"sidechain":1e9,"room":-1,"detail":200,"mutate":-0.5)"),
         [](const Loop& l) {
             // The six settings are limited to 0 to 100 one by one; a bad value in one does not
             // touch the others.
             EXPECT_EQ(l.energy, 100);
             EXPECT_EQ(l.feel, 0);
             EXPECT_EQ(l.sidechain, 100);
             EXPECT_EQ(l.room, 0);
             EXPECT_EQ(l.detail, 100);
             EXPECT_EQ(l.mutate, 0);
         }},
        {withRoot(R"("key_root":-5,"own_share":-7)"), [](const Loop& l) { EXPECT_EQ(l.key_root, -1); EXPECT_EQ(l.own_share, -1); }},
        {withRoot(R"("key_root":20,"own_share":250)"), [](const Loop& l) { EXPECT_EQ(l.key_root, 11); EXPECT_EQ(l.own_share, 100); }},
        {withRoot(R"("rules_version":12)"), [](const Loop& l) { EXPECT_EQ(l.rules_version, 8); }},
        {withRoot(R"("rules_version":5.0)"), [](const Loop& l) { EXPECT_EQ(l.rules_version, 1); }},
        {withRoot(R"("version":-1e20,"rules_schema":"2.1")"), [](const Loop& l) {
             // The version has no range of its own, so -1e20 ends at the smallest int. Converting
             // such a double to int directly would be undefined behaviour.
             EXPECT_EQ(l.version, std::numeric_limits<int>::min());
             EXPECT_EQ(l.rules_schema, "2.1");
         }},
        // The seed.
        {R"({"genre":"x","seed":"18446744073709551615","bpm":120,"tracks":[]})",
         [](const Loop& l) { EXPECT_EQ(l.seed, 18446744073709551615ull); }},
        {R"({"genre":"x","seed":42,"bpm":120,"tracks":[]})", [](const Loop& l) { EXPECT_EQ(l.seed, 42u); }},
        {R"({"genre":"x","seed":18446744073709551615,"bpm":120,"tracks":[]})",
         [](const Loop& l) { EXPECT_EQ(l.seed, 18446744073709551615ull); }},
        {R"({"genre":"x","seed":-1,"bpm":120,"tracks":[]})", [](const Loop& l) { EXPECT_EQ(l.seed, 18446744073709551615ull); }},
        {R"({"genre":"x","seed":3.9,"bpm":120,"tracks":[]})", [](const Loop& l) { EXPECT_EQ(l.seed, 3u); }},
        {R"({"genre":"x","seed":" \t+17xyz","bpm":120,"tracks":[]})", [](const Loop& l) { EXPECT_EQ(l.seed, 17u); }},
        {R"({"genre":"x","seed":"-2","bpm":120,"tracks":[]})", [](const Loop& l) { EXPECT_EQ(l.seed, 18446744073709551614ull); }},
        // Library version.
        {withRoot(R"("lib":3)"), [](const Loop& l) { EXPECT_EQ(l.lib, 3); }},
        {withRoot(R"("lib":500)"), [](const Loop& l) { EXPECT_EQ(l.lib, 99); }},
        {withRoot(R"("lib":2.0)"), [](const Loop& l) { EXPECT_EQ(l.lib, 2); }},
        {withRoot(R"("lib":"3")"), [](const Loop& l) { EXPECT_EQ(l.lib, 2); }},
        // Tempo mode.
        {withRoot(R"("bpm_temp":true)"), [](const Loop& l) { EXPECT_FALSE(l.bpm_lock); EXPECT_FALSE(l.bpm_auto); }},
        {withRoot(R"("bpm_temp":1)"), [](const Loop& l) { EXPECT_TRUE(l.bpm_lock); }},
        {withRoot(R"("bpm_auto":true)"), [](const Loop& l) { EXPECT_FALSE(l.bpm_lock); EXPECT_TRUE(l.bpm_auto); }},
        {withRoot(R"("bpm_host":true,"bpm_local":90)"), [](const Loop& l) {
             // The local tempo is kept only together with "bpm_host":true and when it is a usable
             // tempo. The next three rows give 0 because the flag is missing, because 10 is too
             // low and because 1e39 does not fit a float. The host flag also releases the tempo
             // lock, as the flags in the rows above do.
             EXPECT_FALSE(l.bpm_lock);
             EXPECT_TRUE(l.bpm_host);
             EXPECT_EQ(l.bpm_local, 90.0f);
         }},
        {withRoot(R"("bpm_local":90)"), [](const Loop& l) { EXPECT_EQ(l.bpm_local, 0.0f); }},
        {withRoot(R"("bpm_host":true,"bpm_local":10)"), [](const Loop& l) { EXPECT_EQ(l.bpm_local, 0.0f); }},
        {withRoot(R"("bpm_host":true,"bpm_local":1e39)"), [](const Loop& l) { EXPECT_EQ(l.bpm_local, 0.0f); }},
        // Master effect.
        {withRoot(R"("orlo":40,"orlo_algo":2)"), [](const Loop& l) {
             // "orlo" alone carries both amount and switch: 40 sets the amount and turns the
             // effect on.
             EXPECT_EQ(l.orlo_amount, 40);
             EXPECT_TRUE(l.orlo_on);
             EXPECT_EQ(l.orlo_algo, 2);
         }},
        {withRoot(R"("orlo":0,"orlo_amount":40,"orlo_on":false)"), [](const Loop& l) {
             // "orlo_amount" wins over "orlo" when both are given, and "orlo_on" decides the
             // switch. The rows below take this apart: 10 and 40 together give 40, and
             // "orlo_on":false keeps an amount of 40 switched off.
             EXPECT_EQ(l.orlo_amount, 40);
             EXPECT_FALSE(l.orlo_on);
         }},
        {withRoot(R"("orlo":40,"orlo_on":false)"), [](const Loop& l) { EXPECT_EQ(l.orlo_amount, 40); EXPECT_FALSE(l.orlo_on); }},
        {withRoot(R"("orlo":10,"orlo_amount":40)"), [](const Loop& l) { EXPECT_EQ(l.orlo_amount, 40); EXPECT_TRUE(l.orlo_on); }},
        {withRoot(R"("orlo_amount":1099511627776,"orlo_on":true)"), [](const Loop& l) {
             // 1099511627776 is 2^40, whose low 32 bits are all zero. Converting to int before
             // limiting would give 0, so a result of 100 shows that the limit is applied to the
             // wide value.
             EXPECT_EQ(l.orlo_amount, 100);
             EXPECT_TRUE(l.orlo_on);
         }},
        {withRoot(R"("orlo":150)"), [](const Loop& l) { EXPECT_EQ(l.orlo_amount, 100); EXPECT_TRUE(l.orlo_on); }},
        {withRoot(R"("orlo":40.0)"), [](const Loop& l) { EXPECT_EQ(l.orlo_amount, 0); EXPECT_FALSE(l.orlo_on); }},
        {withRoot(R"("orlo_algo":5000)"), [](const Loop& l) { EXPECT_EQ(l.orlo_algo, 1000); }},
        // Small settings.
        {withRoot(R"("kit":"live")"), [](const Loop& l) { EXPECT_EQ(l.kit, "live"); }},
        {withRoot(R"("kit":"synthetic")"), [](const Loop& l) { EXPECT_EQ(l.kit, "synthetic"); }},
        {withRoot(R"("kit":"acoustic")"), [](const Loop& l) { EXPECT_EQ(l.kit, ""); }},
        {withRoot(R"("hat_choke":1)"), [](const Loop& l) { EXPECT_FALSE(l.hat_choke); }},
        {withRoot(R"("hat_choke":true)"), [](const Loop& l) { EXPECT_TRUE(l.hat_choke); }},
        {withRoot(R"("page_edits":1,"bars34":true,"ml":1.0)"), [](const Loop& l) {
             // Only the integer 1 counts for these flags; true and 1.0 leave them at 0 without
             // refusing the text.
             EXPECT_EQ(l.page_edits, 1);
             EXPECT_EQ(l.bars34, 0);
             EXPECT_EQ(l.ml, 0);
         }},
        {withRoot(R"("processing_scale":1099511627776)"), [](const Loop& l) {
             // 2^40 again: limited while still wide it gives 100, cut to 32 bits first it would
             // give 0. Without "processing":"per_part" the flag stays 0, whatever the scale.
             EXPECT_EQ(l.per_part_processing, 0);
             EXPECT_EQ(l.processing_scale, 100);
         }},
        {withRoot(R"("processing":"per_part","processing_scale":-3)"), [](const Loop& l) {
             EXPECT_EQ(l.per_part_processing, 1);
             EXPECT_EQ(l.processing_scale, 0);
         }},
        // Note slots.
        {withRoot(R"("note_map":"compact","note_slots":[{"id":"a","role":"kick","note":60},{"id":"b","role":"snare","note":60},)"
                  R"({"id":"k","role":"kick","note":70,"tier":2},{"id":"t","role":"tom","note":71,"tier":2},)"
                  R"({"id":"c","role":"clap","note":128},{"id":"","role":"clap","note":72},{"id":"a","role":"kick","note":73},)"
                  R"({"id":"d","role":"cowbell","note":74},{"id":"e","role":"rim","note":75.0},7,)"
                  R"({"id":"t","role":"tom","note":76,"tier":3}])"),
         [](const Loop& l) {
             // Of eleven entries three stay. The others are dropped one by one without refusing
             // the text: note 60 is taken already, a kick has tier 2, note 128 is out of range, an
             // id is empty, "a" comes twice, the role is unknown, 75.0 is not an integer, and 7 is
             // not an object. The same id may return with another tier, as "t" does with 2 and 3.
             // In a part, by contrast, an unknown role refuses the whole text.
             ASSERT_EQ(l.note_map_compact, 1);
             ASSERT_EQ(l.note_slots.size(), 3u);
             EXPECT_EQ(l.note_slots[0], (NoteSlot{"a", RoleKick, 0, 60}));
             EXPECT_EQ(l.note_slots[1], (NoteSlot{"t", RoleTom, 2, 71}));
             EXPECT_EQ(l.note_slots[2], (NoteSlot{"t", RoleTom, 3, 76}));
         }},
        {withRoot(R"("note_map":"fixed","note_slots":[{"id":"a","role":"kick","note":60}])"),
         [](const Loop& l) { EXPECT_TRUE(l.note_slots.empty()); }},
        {withRoot(R"("note_map":"compact","note_slots":{"a":1})"), [](const Loop& l) { EXPECT_TRUE(l.note_slots.empty()); }},
        // Bar fills.
        {withRoot(R"("bar_fills":[{"bar":2,"type":"tom_run","seed":4294967301},{"bar":2,"type":"stutter"},)"
                  R"({"bar":4,"type":"stutter"},{"bar":0,"type":"unknown"},{"bar":0,"type":"none","seed":-1},)"
                  R"({"bar":1,"type":"hat_roll","seed":2.5},{"bar":3,"type":"clap_run"},{"bar":3,"type":"perc_run"}])"),
         [](const Loop& l) {
             // The first valid fill of a bar wins, and the order of the text is kept. Bar 4 is out
             // of range because bars count from 0 to 3. An unknown type does not use up its bar,
             // so the "none" after it still gets bar 0. Seeds keep their low 32 bits: 4294967301
             // is 2^32 + 5 and gives 5, while -1 and 2.5 give 0.
             ASSERT_EQ(l.bar_fills.size(), 4u);
             EXPECT_EQ(l.bar_fills[0], (BarFill{2, "tom_run", 5}));
             EXPECT_EQ(l.bar_fills[1], (BarFill{0, "none", 0}));
             EXPECT_EQ(l.bar_fills[2], (BarFill{1, "hat_roll", 0}));
             EXPECT_EQ(l.bar_fills[3], (BarFill{3, "clap_run", 0}));
         }},
        // Fill edits.
        {withRoot(R"("fill_edits":[{"track":"k","step":4,"off":true,"prob":150,"ratchet":0},{"track":"k","step":4},)"
                  R"({"track":"k","step":128},{"track":"","step":1},{"track":"k","step":"5"},{"track":"k","step":5,"off":1,"prob":50.0}])"),
         [](const Loop& l) {
             // A second edit of the same part and step is dropped, and so are step 128, an empty
             // part name and a step given as text. Inside a kept edit values are repaired instead:
             // prob 150 becomes 100, ratchet 0 becomes 1, and an "off" of 1 is not true. The prob
             // of 50.0 is not an integer and gives 100.
             ASSERT_EQ(l.fill_edits.size(), 2u);
             EXPECT_EQ(l.fill_edits[0], (FillEdit{"k", 4, true, 100, 1}));
             EXPECT_EQ(l.fill_edits[1], (FillEdit{"k", 5, false, 100, 1}));
         }},
        {withRoot(R"("fill_edits":[)" + [] {
             // Each of the 600 edits names another part, so none is dropped as a duplicate and
             // only the limit of 512 cuts the list. The first ones stay, so the last is p511.
             std::string s;
             for (int i = 0; i < 600; ++i) s += (i ? "," : "") + std::string(R"({"track":"p)") + std::to_string(i) + R"(","step":1})";
             return s;
         }() + "]"),
         [](const Loop& l) {
             ASSERT_EQ(l.fill_edits.size(), 512u);
             EXPECT_EQ(l.fill_edits.back().track, "p511");
         }},
        // Groove.
        {withRoot(R"("groove_ms":[)" + repeated("1", 16) + R"(],"groove_vel":[)" + repeated("1", 15) + "]"),
         [](const Loop& l) { EXPECT_TRUE(l.groove_ms.empty()); EXPECT_TRUE(l.groove_vel.empty()); }},
        {withRoot(R"("groove_ms":[100,"x",true,-1e39,)" + repeated("2.5", 12) + R"(],"groove_vel":[-1,null,9,1e39,)" +
                  repeated("0.5", 12) + "]"),
         [](const Loop& l) {
             // The two groove lists stand or fall together: in the row above, 15 values in
             // "groove_vel" also empty the complete "groove_ms".
             ASSERT_EQ(l.groove_ms.size(), 16u);
             // A bad entry becomes 0, no shift, and keeps its place, so the later entries stay on
             // their steps. 100 is limited to 40, but -1e39 does not fit a float and becomes 0
             // rather than the lower limit.
             EXPECT_EQ(std::vector<float>(l.groove_ms.begin(), l.groove_ms.begin() + 5),
                       (std::vector<float>{40.0f, 0.0f, 0.0f, 0.0f, 2.5f}));
             // The neutral value here is 1, used for null and for 1e39; -1 and 9 are limited to
             // 0.3 and 1.5.
             EXPECT_EQ(std::vector<float>(l.groove_vel.begin(), l.groove_vel.begin() + 5),
                       (std::vector<float>{0.3f, 1.0f, 1.5f, 1.0f, 0.5f}));
         }},
        // Parts.
        {withPart(R"("gain_pct":1e39,"pan":5,"decay_pct":0,"length_steps":1,"swing_pct":10,"swing_held":0.2)"),
         [firstPart](const Loop& l) {
             // A gain that does not fit a float is replaced by 100 and not raised to the upper
             // limit, while an ordinary value out of range, such as pan 5, goes to the nearest
             // end.
             EXPECT_EQ(firstPart(l).gain_pct, 100.0f);
             EXPECT_EQ(firstPart(l).pan, 1.0f);
             EXPECT_EQ(firstPart(l).decay_pct, 5.0f);
             EXPECT_EQ(firstPart(l).length_steps, 2);
             EXPECT_EQ(firstPart(l).swing_pct, 50.0f);
             EXPECT_EQ(firstPart(l).swing_held, 0.5f);
         }},
        {withPart(R"("pan":-1e39,"length_steps":0,"swing_pct":90,"lowpass_hz":50,"pitch":-1e39,"layer_gain":true)"),
         [firstPart](const Loop& l) {
             // The pan is limited even at -1e39, where the pitch falls back to 0. A length of 0 is
             // kept as it is, although 1 is raised to 2 in the row above.
             EXPECT_EQ(firstPart(l).pan, -1.0f);
             EXPECT_EQ(firstPart(l).length_steps, 0);
             EXPECT_EQ(firstPart(l).swing_pct, 75.0f);
             EXPECT_EQ(firstPart(l).lowpass_hz, 200.0f);
             EXPECT_EQ(firstPart(l).pitch, 0.0f);
             EXPECT_EQ(firstPart(l).layer_gain, 1.0f);
         }},
        {withPart(R"("highpass_hz":8000)"), [firstPart](const Loop& l) { EXPECT_EQ(firstPart(l).highpass_hz, 8000.0f); }},
        {withPart(R"("highpass_hz":5000)"), [firstPart](const Loop& l) { EXPECT_EQ(firstPart(l).highpass_hz, 5000.0f); }},
        {withPart(R"("highpass_hz":9000)"), [firstPart](const Loop& l) { EXPECT_EQ(firstPart(l).highpass_hz, 8000.0f); }},
        {withPart(R"("midi_gen":1e20,"sample_gen":-1e20,"length_steps":1e20)"), [firstPart](const Loop& l) {
             // The two counters have no range but that of int, so they stop at its ends; the
             // length stops at 128 steps.
             EXPECT_EQ(firstPart(l).midi_gen, std::numeric_limits<int>::max());
             EXPECT_EQ(firstPart(l).sample_gen, std::numeric_limits<int>::min());
             EXPECT_EQ(firstPart(l).length_steps, 128);
         }},
        {withPart(R"("layer":")" + std::string(201, 'a') + R"(")"), [firstPart](const Loop& l) { EXPECT_EQ(firstPart(l).layer, ""); }},
        {withPart(R"("layer":")" + std::string(200, 'a') + R"(")"), [firstPart](const Loop& l) { EXPECT_EQ(firstPart(l).layer.size(), 200u); }},
        {withPart(R"("variation":150,"pair_level":"yes")"), [firstPart](const Loop& l) {
             // A wrong type for "pair_level" just gives false, whereas "mute":0 refuses the whole
             // text. The name rows above show another rule: a layer of 201 characters is emptied
             // and not shortened, and one of 200 is kept.
             EXPECT_EQ(firstPart(l).variation, 100);
             EXPECT_FALSE(firstPart(l).pair_level);
         }},
        {withPart(R"("phrase":20)"), [firstPart](const Loop& l) { EXPECT_EQ(firstPart(l).phrase, -1); }},
        {withParts(part(R"("phrase":20)", "crash")),
         [firstPart](const Loop& l) { EXPECT_EQ(firstPart(l).phrase, 15); }},
        {withParts(part(R"("phrase":20,"parent":"hat","rev_beats":3,"rev_phase":1,"rev_fwd_ms":1e39)", "reverse_hat")),
         [firstPart](const Loop& l) {
             // How far "phrase" may go depends on the role: 20 gives -1 on a kick, is limited to
             // 15 on a crash and stays 20 on a reverse part.
             EXPECT_EQ(firstPart(l).phrase, 20);
             EXPECT_EQ(firstPart(l).parent, "hat");
             EXPECT_EQ(firstPart(l).rev_beats, 1.0f);
             EXPECT_EQ(firstPart(l).rev_phase, 0.95f);
             EXPECT_EQ(firstPart(l).rev_fwd_ms, 0.0f);
         }},
        {withParts(part(R"("phrase":-7,"parent":")" + std::string(65, 'p') + R"(")", "reverse_clap")),
         [firstPart](const Loop& l) {
             // A parent name of 65 characters is emptied, not cut, since a shortened name could
             // match another part.
             EXPECT_EQ(firstPart(l).phrase, -1);
             EXPECT_EQ(firstPart(l).parent, "");
         }},
        // Keys of reverse parts are not looked at on other parts, even with a wrong type.
        {withPart(R"("parent":"hat","rev_beats":"x")"), [firstPart](const Loop& l) {
             EXPECT_EQ(firstPart(l).parent, "");
             EXPECT_EQ(firstPart(l).rev_beats, 0.0f);
         }},
        {withPart(R"("processing":{"shape":"duck_length","phase":0.2,"release":0.9,"on":1,"mode":"kick","curve":"smooth","amount":1e39})"),
         [firstPart](const Loop& l) {
             // With this shape a phase of 0.2 ends at 0 and the release is limited to 0.7. Names
             // become numbers, the switch takes only a real true, and an amount too large for a
             // float gives 0.
             const PumpSettings& p = firstPart(l).pump;
             EXPECT_EQ(p.shape, 1);
             EXPECT_EQ(p.phase, 0.0f);
             EXPECT_EQ(p.release, 0.7f);
             EXPECT_FALSE(p.on);
             EXPECT_EQ(p.mode, 1);
             EXPECT_EQ(p.curve, 1);
             EXPECT_EQ(p.amount, 0.0f);
         }},
        {withPart(R"("processing":{"shape":"duck_length","release":0.1,"curve":"pump","phase":-3})"),
         [firstPart](const Loop& l) {
             // The release is raised to its lower limit of a sixth with this shape.
             EXPECT_EQ(firstPart(l).pump.release, 1.0f / 6.0f);
             EXPECT_EQ(firstPart(l).pump.curve, 2);
         }},
        {withPart(R"("processing":{"phase":-3,"release":true})"), [firstPart](const Loop& l) {
             // Without a shape the phase may go down to -0.25. A release of true is not read as 1
             // but replaced by 0.45.
             EXPECT_EQ(firstPart(l).pump.phase, -0.25f);
             EXPECT_EQ(firstPart(l).pump.release, 0.45f);
         }},
        {withPart(R"("processing":"per_part")"), [firstPart](const Loop& l) { EXPECT_EQ(firstPart(l).pump, PumpSettings{}); }},
        // Notes.
        {withNote(R"("prob":50.0,"ratchet":9,"pitch":-30)"), [firstNote](const Loop& l) {
             // The chance of 50.0 is not taken because only a JSON integer counts here, so the
             // note gets 100.
             EXPECT_EQ(firstNote(l).prob, 100);
             EXPECT_EQ(firstNote(l).ratchet, 4);
             EXPECT_EQ(firstNote(l).pitch, -24);
         }},
        {withNote(R"("step":500,"vel":0,"nudge_ms":1e39)"), [firstNote](const Loop& l) {
             // The default loop has 2 bars of 16 steps, so step 500 moves to the last one, 31. The
             // velocity never falls to 0, which MIDI reads as a note-off. The nudge is limited to
             // 50 even when it does not fit a float.
             EXPECT_EQ(firstNote(l).step, 31);
             EXPECT_EQ(firstNote(l).vel, 1);
             EXPECT_EQ(firstNote(l).nudge_ms, 50.0f);
         }},
        {withNote(R"("step":-3,"vel":300,"swing":true,"nudge_ms":-4.5)"), [firstNote](const Loop& l) {
             EXPECT_EQ(firstNote(l).step, 0);
             EXPECT_EQ(firstNote(l).vel, 127);
             EXPECT_TRUE(firstNote(l).swing);
             EXPECT_EQ(firstNote(l).nudge_ms, -4.5f);
         }},
        {withNote(R"("step":true,"vel":99.9)"), [firstNote](const Loop& l) {
             // Step and velocity are less strict than the chance: true counts as 1, and 99.9 loses
             // its fraction without rounding.
             EXPECT_EQ(firstNote(l).step, 1);
             EXPECT_EQ(firstNote(l).vel, 99);
         }},
        // Lists given as objects or null.
        {R"({"genre":"x","seed":"1","bpm":120,"tracks":null})", [](const Loop& l) { EXPECT_TRUE(l.tracks.empty()); }},
        {R"({"genre":"x","seed":"1","bpm":120,"tracks":{"a":{"id":"k","role":"kick","notes":{"n":{"step":2,"vel":9}}}}})",
         [](const Loop& l) {
             // An object given as a list is read by its values, and the names "a" and "n" are
             // ignored. A null list is empty, while a plain number such as "tracks":5 is refused.
             ASSERT_EQ(l.tracks.size(), 1u);
             ASSERT_EQ(l.tracks[0].notes.size(), 1u);
             EXPECT_EQ(l.tracks[0].notes[0].step, 2);
         }},
        {withRoot(R"("warnings":["a","b"],"unknown":{"x":[1,2]})"), [](const Loop& l) {
             // Unknown members, nested ones too, are skipped, so a text with additional members
             // still opens.
             EXPECT_EQ(l.warnings, (std::vector<std::string>{"a", "b"}));
         }},
    };
    for (const Case& c : cases) {
        // The checks know nothing of their row, so the trace adds its text to a failure message.
        SCOPED_TRACE(c.text);
        c.check(read(c.text));
    }
}

TEST(ProjectJsonReader, PartAndNoteLimits) {
    // The exact limits are accepted, the other side of the 65 parts and 513 notes refused above.
    // Equal parts and equal notes are not merged.
    const Loop parts = read(withParts(repeated(part(""), 64)));
    EXPECT_EQ(parts.tracks.size(), 64u);
    const std::string notes = withParts(part("", "kick", "[" + repeated(R"({"step":1,"vel":100})", 512) + "]"));
    EXPECT_EQ(read(notes).tracks.at(0).notes.size(), 512u);
}

TEST(ProjectJsonReader, BarsThreeAndFour) {
    const std::string kick = part(R"("midi_gen":6,"notes_b":[{"step":9,"vel":1},{"step":70,"vel":2},{"step":3,"vel":3},{"step":9,"vel":4}])",
                                  "kick", R"([{"step":1,"vel":100},{"step":0,"vel":90}])");
    // With "bars34":1 the notes of "notes_b" may reach step 63, the last of 4 bars of 16, although
    // the text gives a single bar.
    const Loop loop = read(withParts(kick, R"("bars":1,"bars34":1)"));
    const Track& t = loop.tracks.at(0);
    EXPECT_TRUE(t.has_b);
    std::vector<std::pair<int, int>> stepsAndVels;
    for (const Note& n : t.notes_b) stepsAndVels.emplace_back(n.step, n.vel);
    // The steps are limited first and then sorted: 70 becomes 63 and goes last. Notes on the same
    // step keep the text's order, so velocity 1 stays before 4 on step 9.
    EXPECT_EQ(stepsAndVels, (std::vector<std::pair<int, int>>{{3, 3}, {9, 1}, {9, 4}, {63, 2}}));
    EXPECT_EQ(t.notes[0].step, 1);  // "notes" keep the text's order
    // Without "notes_a0" the part's own notes are copied, and without "gen_b" its midi_gen of 6 is
    // used.
    EXPECT_EQ(t.notes_a0, t.notes);
    EXPECT_EQ(t.gen_b, 6);

    const Loop explicitA0 =
        read(withPart(R"("midi_gen":2,"notes_b":[],"notes_a0":[{"step":40,"vel":5}],"gen_b":1e3)", R"("bars34":1)"));
    // These notes are held to the loop's own length, here the default 2 bars: step 40 becomes 31.
    EXPECT_EQ(explicitA0.tracks[0].notes_a0.at(0).step, 31);
    EXPECT_EQ(explicitA0.tracks[0].gen_b, 2);  // 1e3 is not an integer: the part's midi_gen
    // An integer that is too large is limited to 2^30 and not replaced by midi_gen; cut to 32
    // bits, 2^40 would give 0.
    EXPECT_EQ(read(withPart(R"("notes_b":[],"gen_b":1099511627776)", R"("bars34":1)")).tracks[0].gen_b, 1 << 30);

    // The same part without "bars34": its "notes_b" is ignored, and gen_b stays 0 instead of
    // taking the midi_gen of 6.
    const Loop without = read(withParts(kick));
    EXPECT_FALSE(without.tracks[0].has_b);
    EXPECT_TRUE(without.tracks[0].notes_b.empty());
    EXPECT_TRUE(without.tracks[0].notes_a0.empty());
    EXPECT_EQ(without.tracks[0].gen_b, 0);
}

TEST(ProjectJsonReader, DamagedTextsNeverHalfRead) {
    // Each shorter piece lacks at least the closing brace of the root and must be refused. This
    // holds only while the writer puts nothing after that brace; with a newline at the end, the
    // longest piece would be a complete text.
    const std::string text = writeStateJson(kmtest::fullProjectLoop(), 0);
    const Loop before;
    for (std::size_t cut = 0; cut < text.size(); ++cut) {
        Loop loop;
        EXPECT_FALSE(readStateJson(text.substr(0, cut), loop, nullptr)) << cut;
        EXPECT_EQ(loop, before) << cut;
    }
    // Stray bytes anywhere: the read either succeeds or leaves the target as it was.
    Rng rng(77);
    // The generator starts from a fixed number, so a failing text comes up again on the next run.
    // Many damaged texts are still valid JSON, for example with one letter of a name changed, so
    // success is no failure here.
    for (int i = 0; i < 3000; ++i) {
        std::string damaged = text;
        for (int n = 0; n < 3; ++n) damaged[rng.index(damaged.size())] = static_cast<char>(rng.index(256));
        Loop loop;
        if (!readStateJson(damaged, loop, nullptr)) {
            EXPECT_EQ(loop, before);
        }
    }
}

TEST(ProjectJsonReader, LibraryOneSoundsAreRenamed) {
    const Rules legacy = kmtest::readRulebook(kmtest::baseRulebookFixture());
    // The first part has names the conversion knows in full. In the second the sample is renamed
    // but the group has no counterpart, and the layer is not in the list at all. The third has
    // empty names, which must stay empty.
    const std::string parts =
        part(R"("group":"Clap_House","sample":"Clap_House_Classic_1","layer":"Kick_House_Classic_15")", "clap") + "," +
        part(R"("group":"Clap_House","sample":"Clap_House_Heavy_6","layer":"Unlisted_3")", "clap") + "," +
        part(R"("group":"","sample":"","layer":"")");
    struct Case {
        std::string root;
        bool renamed;
        int lib;
    };
    // Names are converted when "lib" is missing, below 2 or not an integer, so 2.0 counts as
    // missing. The loop then says 2, which keeps a saved project from being converted again. The
    // names alone could not tell: Kick_House_Classic_15 becomes Kick_House_Classic_7, a name of
    // the same form.
    for (const Case& c : {Case{"", true, 2}, Case{R"("lib":1)", true, 2}, Case{R"("lib":2.0)", true, 2},
                          Case{R"("lib":-4)", true, 2}, Case{R"("lib":2)", false, 2}, Case{R"("lib":3)", false, 3}}) {
        Loop loop;
        std::string error;
        ASSERT_TRUE(readStateJson(withParts(parts, c.root), loop, &error, legacy)) << error;
        EXPECT_EQ(loop.lib, c.lib) << c.root;
        const Track& known = loop.tracks.at(0);
        const Track& unknownBase = loop.tracks.at(1);
        if (c.renamed) {
            EXPECT_EQ(known.sample, "Clap_Classic_16") << c.root;
            EXPECT_EQ(known.group, "Clap_Classic") << c.root;
            EXPECT_EQ(known.layer, "Kick_House_Classic_7") << c.root;
            EXPECT_EQ(unknownBase.sample, "Clap_Heavy_6_(28ms)") << c.root;
            EXPECT_EQ(unknownBase.group, "Clap_House") << c.root;  // "Clap_Heavy" is no group of the rulebook
        } else {
            EXPECT_EQ(known.sample, "Clap_House_Classic_1") << c.root;
            EXPECT_EQ(known.group, "Clap_House") << c.root;
            EXPECT_EQ(known.layer, "Kick_House_Classic_15") << c.root;
            EXPECT_EQ(unknownBase.sample, "Clap_House_Heavy_6") << c.root;
        }
        EXPECT_EQ(unknownBase.layer, "Unlisted_3") << c.root;
        EXPECT_EQ(loop.tracks.at(2).sample, "") << c.root;
    }
}

// The state restore reads with the embedded rulebook, not one it is handed.
TEST(ProjectJsonReader, LibraryOneSoundsAreRenamedByTheEmbeddedRulebook) {
    // The text has no "lib", so the conversion runs, and this call passes no rulebook.
    const Loop loop = read(withParts(part(R"("group":"Clap_House","sample":"Clap_House_Classic_1")", "clap")));
    ASSERT_EQ(loop.tracks.size(), 1u);
    EXPECT_EQ(loop.tracks[0].sample, "Clap_Classic_16");
    EXPECT_EQ(loop.tracks[0].group, "Clap_Classic");
    EXPECT_EQ(loop.lib, 2);
}

// The bound on a project text's length stands well above the largest project the program writes,
// and a text of exactly the bound is still read.
TEST(ProjectJsonReader, TheLargestProjectIsReadWellWithinTheBound) {
    const Loop largest = kmtest::largestProjectLoop();
    const std::string text = writeStateJson(largest, 0);
    // Half the bound is left free, so larger limits for parts, notes or names make this fail well
    // before real projects are refused.
    EXPECT_LE(text.size(), kMaxProjectTextBytes / 2);
    EXPECT_EQ(read(text), largest);

    // Blanks go in before the closing brace to fill the text up: size - 1 characters, bound - size
    // blanks and the brace again make exactly the bound. This needs a text that ends with that
    // brace.
    const std::string atTheBound =
        text.substr(0, text.size() - 1) + std::string(kMaxProjectTextBytes - text.size(), ' ') + "}";
    ASSERT_EQ(atTheBound.size(), kMaxProjectTextBytes);
    EXPECT_EQ(read(atTheBound), largest);
    std::string error;
    Loop loop;
    // JSON allows a blank after the root, so only the length can be the reason for the refusal.
    EXPECT_FALSE(readStateJson(atTheBound + " ", loop, &error));
    EXPECT_EQ(error, "the text is longer than 8 MB, more than a project holds");
}

TEST(ProjectJsonReader, MemberOrderDoesNotMatter) {
    const Loop a = read(R"({"genre":"x","seed":"7","bpm":99,"energy":10,"tracks":[{"id":"k","role":"kick","notes":[],"pan":0.5}]})");
    // The tracks come before the root settings, and the pan before the role of its part, so the
    // reader can't rely on having seen one when it meets the other.
    const Loop b = read(R"({"tracks":[{"pan":0.5,"notes":[],"role":"kick","id":"k"}],"energy":10,"bpm":99,"seed":"7","genre":"x"})");
    EXPECT_EQ(a, b);
}

TEST(ProjectJsonReader, WrittenLoopsReadBackEqual) {
    const Loop full = kmtest::fullProjectLoop();
    // Both forms the writer is asked for must give the same loop.
    EXPECT_EQ(read(writeStateJson(full, 0)), full);
    EXPECT_EQ(read(writeStateJson(full, 2)), full);

    Rng rng(0x5EED);
    for (int i = 0; i < 400; ++i) {
        // Equality can hold only for loops whose values the reader leaves alone. A new limit or
        // repair rule in the reader needs randomProjectLoop to stay within it, or the comparison
        // below fails.
        const Loop loop = kmtest::randomProjectLoop(rng);
        const std::string text = writeStateJson(loop, i % 3 == 0 ? 2 : 0);
        Loop back;
        std::string error;
        ASSERT_TRUE(readStateJson(text, back, &error)) << error << "\n" << text;
        // Stops at the first difference and prints both texts, so the member that changed can be
        // found by comparing them.
        ASSERT_EQ(back, loop) << "loop " << i << "\n" << text << "\n" << writeStateJson(back, 2);
    }
}

}  // namespace
}  // namespace km
