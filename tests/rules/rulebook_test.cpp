/*
 * Pins down how rulebook JSON becomes a Rules value. Most tests build a fixture tree, often change
 * one node of it by JSON pointer, read it with readRulebook and compare the fields or the error
 * string. A failed read gives default Rules, recognisable by their empty styles, and a message
 * that starts with "rules.json: ". Other tests pass raw text to parseRulebook or ask for the
 * process-wide rules(). The last ones drive RulesOnce, which takes a callable for the text, runs
 * it on the first get() and keeps the outcome, good or bad, for later calls.
 */
#include "rules/rulebook.h"

#include <cstring>

#include <barrier>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "rules/embedded_rules.h"
#include "support/fixture_rulebooks.h"

namespace km {
namespace {

using kmtest::Json;

using Strings = std::vector<std::string>;

TEST(Rulebook, BaseSectionsReadIntoTheirFields) {
    std::string error;
    const Rules rules = kmtest::readRulebook(kmtest::baseRulebookFixture(), &error);
    ASSERT_EQ(error, "");
    EXPECT_EQ(rules.schemaVersion, "0.7.0-test");
    EXPECT_EQ(rules.inventoryExpectedTotal, 271);
    EXPECT_EQ(rules.libraryVersion, 2);
    // A category without groups does not enter the inventory.
    EXPECT_EQ(rules.inventory.size(), 8u);
    EXPECT_EQ(rules.inventory.count("TOM"), 0u);
    EXPECT_EQ(rules.inventory.at("KICK").at("Kick_Techno_Modern"), 52);
    EXPECT_EQ(rules.groupFolders.at("Kick Big Room"), "Kick_BigRoom");
    EXPECT_EQ(rules.folderBanks.size(), 2u);
    EXPECT_EQ(rules.nameAliases.at("kick_acoustic_hydrid"), "Kick_Acoustic_Hybrid");
    EXPECT_EQ(rules.ignoredFolders, Strings{"zfx_textures"});
    EXPECT_EQ(rules.legacyIds.at("Clap_House_Heavy_6"), "Clap_Heavy_6_(28ms)");
    EXPECT_EQ(rules.styleOrder, (Strings{"classic_house", "techno", "afro_6_8"}));
    EXPECT_EQ(rules.styles.size(), 3u);
    EXPECT_EQ(rules.library3, nullptr);
    // Library-3 members and packs keep their defaults in rules without a variant.
    EXPECT_EQ(rules.libraryLabel, "2.0");
    EXPECT_EQ(rules.specialOnlyGroups, (std::set<std::string>{"Clap_Trap_Short", "Perc_High_Tamb_Reverb", "Snare_Short_Trap"}));
    EXPECT_FALSE(rules.wp2.present);
    EXPECT_FALSE(rules.p27.loaded);
}

// The expected steps 0 and 15 are the two ends of a sixteen-step bar, so an index shifted by one
// in either direction shows here.
TEST(Rulebook, RhythmFamiliesCountStepsFromZero) {
    const Rules rules = kmtest::readRulebook(kmtest::baseRulebookFixture());
    const RhythmFamily& edge = rules.rhythmFamilies.at("edge_steps");
    EXPECT_EQ(edge.steps, (std::vector<std::int32_t>{0, 15}));
    EXPECT_EQ(edge.velocities, (std::vector<std::int32_t>{70, 60}));
    // An empty role passes the reader without an error. The demand for a known role is made of the
    // shipped data, in its self-test.
    EXPECT_EQ(edge.role, "");
    EXPECT_EQ(rules.rhythmFamilies.at("tom_pickup").steps, (std::vector<std::int32_t>{11, 14, 15}));
    EXPECT_EQ(rules.rhythmFamilies.at("tom_pickup").role, "tom");
}

// The two styles go in as zouk, then acid, against the alphabet. styleOrder has to keep that
// order, while the styles map sorts by key and so begins with acid. The test needs a Json type
// that keeps insertion order: with sorted keys the text itself would already say acid first.
TEST(Rulebook, StyleOrderFollowsTheTextNotTheKeys) {
    Json root = kmtest::baseRulebookFixture();
    Json styles;
    styles["zouk"] = kmtest::gridStyleFixture();
    styles["acid"] = kmtest::patternsStyleFixture();
    root["styles"] = styles;
    const Rules rules = kmtest::readRulebook(root);
    EXPECT_EQ(rules.styleOrder, (Strings{"zouk", "acid"}));
    EXPECT_EQ(rules.styles.begin()->first, "acid");
}

TEST(Rulebook, OptionalSectionsMayBeMissing) {
    for (const char* key : {"/schema_version", "/library_version", "/scan_rules", "/legacy_ids", "/inventory",
                            "/pattern_engine"}) {
        std::string error;
        // A new fixture is built on each pass, so exactly one section is missing at a time and the
        // three styles must still be read.
        const Rules rules = kmtest::readRulebook(kmtest::mutated(kmtest::fullRulebookFixture(), key, kmtest::kErase), &error);
        EXPECT_EQ(error, "") << key;
        EXPECT_EQ(rules.styles.size(), 3u) << key;
    }
    // The fixture gives version 2, so the 1 seen here can only be the default.
    const Rules noVersion = kmtest::readRulebook(kmtest::mutated(kmtest::baseRulebookFixture(), "/library_version", kmtest::kErase));
    EXPECT_EQ(noVersion.libraryVersion, 1);
}

// A scan_rules value of the wrong type counts as absent. That leniency ends at the section itself:
// a wrong type inside it, such as a number in ignored_folders, fails the whole read, as the table
// further down shows.
TEST(Rulebook, ScanRulesThatAreNoObjectAreIgnored) {
    std::string error;
    const Rules rules = kmtest::readRulebook(kmtest::mutated(kmtest::baseRulebookFixture(), "/scan_rules", "[1, 2]"), &error);
    EXPECT_EQ(error, "");
    EXPECT_TRUE(rules.groupFolders.empty());
    EXPECT_EQ(rules.styles.size(), 3u);
}

// One row is one change to the full fixture: the JSON pointer of the node, its replacement as JSON
// text or kErase to remove it, and the text the error must contain.
struct Failure {
    const char* pointer;
    const char* value;
    const char* endOfMessage;
};

// Faults of the JSON library's own kind: the whole read fails with its text behind "rules.json: ".
TEST(Rulebook, LibraryErrorsFailTheWholeRead) {
    // An erased key can surface in two ways: as a null of the wrong type (tempo_bpm) or as "key
    // ... not found" (parts/0/id). The expected text therefore also pins how the reader looks a
    // value up, and changing that look-up changes the message. The short arrays stop one element
    // early: "[52]" for a pair fails at index 1, four values where five are read fail at index 4.
    const Failure cases[] = {
        {"/styles/classic_house/tempo_bpm", kmtest::kErase, "type must be number, but is null"},
        {"/styles/techno/tempo_bpm/max", kmtest::kErase, "type must be number, but is null"},
        {"/styles/classic_house/kick", "[1]", "cannot use operator[] with a string argument with array"},
        {"/styles/classic_house/special_events/backbeat_fill_any_pct_per_loop", "true", "type must be number, but is boolean"},
        {"/styles/techno/name", "7", "type must be string, but is number"},
        {"/scan_rules/ignored_folders", "[\"zfx\", 3]", "type must be string, but is number"},
        {"/styles/techno/parts/0/id", kmtest::kErase, "key 'id' not found"},
        {"/styles/techno/parts/0/presence", "true", "type must be number, but is boolean"},
        {"/styles/techno/swing/ratio_pct", "[52]", "array index 1 is out of range"},
        {"/legacy_ids/Clap_House_Classic_1", "16", "type must be string, but is number"},
        // Inside the library-3 section and the packs: required keys, value types, and arrays too
        // short for the elements read from them.
        {"/library3/legacy/Clap_Classic_18/category", kmtest::kErase, "key 'category' not found"},
        {"/library3/ids_2_to_3/Clap_Classic_20", "9", "type must be string, but is number"},
        {"/wp2/global", kmtest::kErase, "key 'global' not found"},
        {"/wp2/global/kick_exclusive", kmtest::kErase, "key 'kick_exclusive' not found"},
        {"/wp2/global/fractured/max_bpm_four_on_floor", "true", "type must be number, but is boolean"},
        {"/wp2/styles/techno/ear_candy/glass/gain", "[12]", "array index 1 is out of range"},
        {"/wp2/styles/techno/ear_candy/glass/gain", "12", "cannot use at() with number"},
        {"/wp2/styles/classic_house/backbeat/snare_layer_gain", "[30]", "array index 1 is out of range"},
        {"/wp2/styles/techno/backbeat_shared/clap/outside", kmtest::kErase, "key 'outside' not found"},
        {"/wp3/styles/techno/crash", kmtest::kErase, "key 'crash' not found"},
        {"/wp5/styles/techno/reverse_clap", "[12, 70, 15, 10]", "array index 4 is out of range"},
        {"/wp5/styles/techno/sidechain/roles/perc_low", "[60, 35]", "array index 2 is out of range"},
        {"/wp5/styles/techno/sidechain/release", "[0.2]", "array index 1 is out of range"},
        {"/wp5/global/reverse_clap_gain_pct", "[30]", "array index 1 is out of range"},
        {"/wp6/styles/classic_house/swing", "[55, 53]", "array index 2 is out of range"},
        {"/p27/orlo", kmtest::kErase, "key 'orlo' not found"},
        {"/p27/orlo/new_on", "1", "type must be boolean, but is number"},
        {"/p27/snare_roll/edm_groups/0", "3", "type must be string, but is number"},
        {"/p27/fr_hats/amount", "[50]", "array index 1 is out of range"},
        {"/p27/accent_velocity/groups/House", "[104]", "array index 1 is out of range"},
        {"/p27/kit_character/classic_house", "[0]", "array index 1 is out of range"},
        {"/p27/swing_override/classic_house", "[17, 51]", "array index 2 is out of range"},
    };
    for (const Failure& c : cases) {
        // The string starts out filled to show that a failure replaces old text instead of
        // appending to it.
        std::string error = "previous text";
        const Rules rules = kmtest::readRulebook(kmtest::mutated(kmtest::fullRulebookFixture(), c.pointer, c.value), &error);
        // A read is all or nothing. One bad value deep inside a pack also drops the styles that
        // were fine, so no caller sees half-filled rules.
        EXPECT_TRUE(rules.styles.empty()) << c.pointer;
        // rfind with position 0 can match at the very start only, which makes it a test for the
        // prefix.
        EXPECT_EQ(error.rfind("rules.json: ", 0), 0u) << error;
        EXPECT_NE(error.find(c.endOfMessage), std::string::npos) << c.pointer << ": " << error;
    }
}

TEST(Rulebook, TextThatIsNoRulebookGivesDefaultRules) {
    // The texts cover empty input, input that is cut off, valid JSON whose root is no object, and
    // a comment, which the reader refuses although the rest would parse.
    for (const char* text : {"", "{", "[1, 2]", "{\"styles\": {} /* comment */}", "null"}) {
        std::string error = "previous text";
        const Rules rules = parseRulebook(text, &error);
        EXPECT_TRUE(rules.styles.empty());
        EXPECT_EQ(rules.libraryVersion, 1);
        EXPECT_EQ(rules.library3, nullptr);
        EXPECT_EQ(error.rfind("rules.json: ", 0), 0u) << text << " -> " << error;
        EXPECT_EQ(parseRulebook(text).styles.size(), 0u);  // no error target: still no throw
    }
}

// The error string is written on failure only. A caller that reuses one string for several reads
// has to clear it first, or an old failure looks like a new one.
TEST(Rulebook, ASuccessfulReadLeavesTheCallersTextAlone) {
    std::string error = "kept";
    const Rules rules = kmtest::readRulebook(kmtest::fullRulebookFixture(), &error);
    EXPECT_EQ(error, "kept");
    EXPECT_NE(rules.library3, nullptr);
}

TEST(Rulebook, EmbeddedRulebookReadsWithoutError) {
    const Rules& process = rules();
    EXPECT_EQ(rulesError(), "");
    EXPECT_FALSE(process.styles.empty());
    // Addresses are compared, not contents: both calls must hand out the same object, so a
    // reference taken once agrees with later ones.
    EXPECT_EQ(&rules(), &process);
}

TEST(Rulebook, EmbeddedLengthIsTheTextsOwn) {
    // The array carries one guard byte beyond the text; the length counts the text alone.
    const char* text = reinterpret_cast<const char*>(embedded::rulesJson);
    // strlen stops at the first zero byte. It equals the stored size only if the guard byte is
    // zero and no zero stands inside the text.
    EXPECT_EQ(std::strlen(text), embedded::rulesJsonSize);
    std::string error;
    parseRulebook(std::string(text, embedded::rulesJsonSize), &error);
    EXPECT_EQ(error, "");
}

TEST(Rulebook, ReadOnceWhenManyThreadsAskTogether) {
    RulesOnce once([] { return kmtest::fullRulebookFixture().dump(); });
    constexpr int kThreads = 8;
    // The barrier holds the threads until all eight have arrived, so that their calls of get()
    // overlap. Without it the first thread could finish reading before the last one starts, and
    // the test would prove little.
    std::barrier start(kThreads);
    std::vector<const Rules*> seen(kThreads, nullptr);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            // Each thread writes its own element of a vector that is already at full size, so no
            // lock is needed. The joins below make these writes visible to the main thread.
            seen[i] = &once.get();
        });
    }
    for (std::thread& t : threads) t.join();
    for (const Rules* rules : seen) EXPECT_EQ(rules, seen[0]);
    EXPECT_EQ(once.reads(), 1);
    EXPECT_EQ(once.error(), "");
    EXPECT_EQ(seen[0]->styles.size(), 3u);
}

// The style lacks what the reader requires, so the read fails. That result is kept like a good
// one: later calls return the same empty rules and the count of reads stays at 1, with no second
// attempt.
TEST(Rulebook, AFaultyTextKeepsItsErrorAndEmptyRules) {
    RulesOnce once([] { return std::string("{\"styles\": {\"x\": {\"engine\": \"patterns\"}}}"); });
    EXPECT_TRUE(once.get().styles.empty());
    EXPECT_EQ(once.error().rfind("rules.json: ", 0), 0u);
    EXPECT_EQ(&once.get(), &once.get());
    EXPECT_EQ(once.reads(), 1);
}

TEST(Rulebook, AskingForTheRulesWhileReadingThemFailsInsteadOfHanging) {
    // The callable has to exist before the RulesOnce that owns it, so it reaches the object
    // through this pointer, which is set after construction. That works because the constructor
    // does not run the callable; the first get() does.
    RulesOnce* self = nullptr;
    RulesOnce once([&self] {
        self->get();
        return std::string("{}");
    });
    self = &once;
    EXPECT_THROW(once.get(), std::logic_error);
}

}  // namespace
}  // namespace km
