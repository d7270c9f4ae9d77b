/*
 * Checks what can be read from a sound's file or folder name: its tokens, its category and group,
 * its key and its tempo. The category is returned, while the group comes back through a reference
 * argument, and both depend on the rulebook passed in. The same names are therefore run against
 * the base rules, the library-3 rules and an altered fixture. An empty text, or 0 for a tempo,
 * means that the name tells nothing.
 */
#include "analysis/sound_name_parse.h"

#include <gtest/gtest.h>

#include "support/fixture_rulebooks.h"
#include "support/shipped_rules.h"

namespace {

using Texts = std::vector<std::string>;

TEST(SoundNameParse, StemsAndTokens) {
    EXPECT_EQ(km::nameStem("Kick_Deep_03.wav"), "Kick_Deep_03");
    // The cut is at the last dot whatever follows it, so a folder name loses its "2" as if that
    // were a file extension.
    EXPECT_EQ(km::nameStem("Kicks Vol.2"), "Kicks Vol");
    EXPECT_EQ(km::nameStem("no dot"), "no dot");
    // A change between letters and digits ends a token even without a separator, which lets
    // "120bpm" be read as a number and a unit.
    EXPECT_EQ(km::nameTokens("Kick_120bpm"), (Texts{"Kick", "120", "bpm"}));
    EXPECT_EQ(km::nameTokens("C#m Pad"), (Texts{"C#m", "Pad"}));
    EXPECT_EQ(km::nameTokens("Hat09b"), (Texts{"Hat", "09", "b"}));
    EXPECT_EQ(km::nameTokens("open_hat"), (Texts{"open", "hat"}));
    EXPECT_EQ(km::nameTokens("1#a"), (Texts{"1#a"}));  // "#" joins a digit and a letter
    EXPECT_EQ(km::nameTokens("C#5"), (Texts{"C#5"}));
    // A leading "#" stays with the digit after it, but the step from "1" to "a" has no "#" between
    // them and still splits.
    EXPECT_EQ(km::nameTokens("#1a"), (Texts{"#1", "a"}));
    // Bytes of multi-byte characters and punctuation only separate.
    EXPECT_EQ(km::nameTokens("caf\xC3\xA9-(x).y"), (Texts{"caf", "x", "y"}));
    EXPECT_TRUE(km::nameTokens("__ --").empty());
    EXPECT_TRUE(km::anyTokenIs({"a", "kick"}, {"snare", "kick"}));
    // Tokens must be equal as a whole, so "kicks" does not match "kick". containsAny below looks
    // for a substring instead and does find "kick" in "my_kicks".
    EXPECT_FALSE(km::anyTokenIs({"kicks"}, {"kick"}));
    EXPECT_TRUE(km::containsAny("my_kicks", {"kick"}));
    EXPECT_FALSE(km::containsAny("", {"kick"}));
}

// One name with the category and group expected from it; "" stands for none.
struct RoleCase {
    const char* name;
    const char* category;
    const char* group;
};

// The naming examples under the base rules (library 2).
TEST(SoundNameParse, RoleAndGroupFromNames) {
    // Rows with several matching words fix the order of the rules. "Kick Afro Deep" is first
    // offered the afro group and then the deep one, which replaces it. "Rim Trap" keeps the
    // rimshot group, because the trap rule does not replace a group already set.
    const RoleCase cases[] = {
        {"Kick_01.wav", "KICK", ""},
        {"BD 909.wav", "KICK", ""},
        {"Bassdrum.wav", "KICK", ""},
        {"Kick_Deep_03.wav", "KICK", "Kick_House_Deep"},
        {"Kick Afro Deep.wav", "KICK", "Kick_House_Deep"},  // the later accepted offer stands
        {"Kick Afro.wav", "KICK", "Kick_House_Afro"},
        {"Rim Snare.wav", "SNARE", "Snare_Rimshot"},
        {"Snare Rim.wav", "SNARE", "Snare_Rimshot"},
        {"Snare Trap 2.wav", "SNARE", "Snare_Short_Trap"},
        {"Rim Trap.wav", "SNARE", "Snare_Rimshot"},  // the trap rule needs an empty group
        {"Side Stick.wav", "SNARE", "Snare_Rimshot"},  // "stick" of the rim row before the wood row
        {"Clap_07.wav", "CLAP", ""},
        {"Finger Snap Verb.wav", "SNAP", "Snap_Reverb"},
        {"Snap Hall.wav", "SNAP", "Snap_Reverb"},
        {"Snap Dry.wav", "SNAP", ""},
        {"OH_01.wav", "OPEN_HAT", ""},
        {"OH 12.wav", "OPEN_HAT", ""},
        {"Open Hat 3.wav", "OPEN_HAT", ""},
        {"Hat 03.wav", "CLOSED_HAT", ""},
        {"Open Crash.wav", "CRASH", ""},  // the open flag alone makes no open hat
        {"HiHat Dusty.wav", "CLOSED_HAT", "Closed_Hat_LoFi"},
        {"Hat Lo Fi.wav", "CLOSED_HAT", "Closed_Hat_LoFi"},
        {"hat-lo-fi.wav", "CLOSED_HAT", "Closed_Hat_LoFi"},
        {"Open Hat Vinyl.wav", "OPEN_HAT", "Open_Hat_LoFi"},
        {"Ride LoFi.wav", "RIDE", "Ride_LoFi"},
        {"Crash Soft.wav", "CRASH", "Crash_Light"},
        {"Cymbal 2.wav", "CRASH", ""},
        {"Shaker Loop 120bpm.wav", "SHAKER", ""},
        {"Tom_Low.wav", "TOM", ""},
        {"Hi Tom.wav", "TOM", ""},
        {"Tomahawk.wav", "", ""},
        {"Tamb 4.wav", "PERC", "Perc_High_Tamb"},
        {"Tamb Wet.wav", "PERC", "Perc_High_Tamb_Reverb"},
        {"Woodblock.wav", "PERC", "Perc_Wood"},
        {"Conga Low.wav", "PERC", "Perc_Low"},
        {"Bongo Hi.wav", "PERC", "Perc_High"},
        {"Cowbell Low Phonk.wav", "PERC", "Perc_Low"},  // the phonk cowbell is not a base group
        {"Perc 5.wav", "PERC", ""},
        {"Kicks Vol.2", "KICK", ""},  // folder names are cut at their last "." too
        {"Vol.2 Kicks", "", ""},
        {"Pad C#m.wav", "", ""},
        {"", "", ""},
    };
    for (const RoleCase& c : cases) {
        // Filled beforehand so that the rows expecting "" also prove that the call clears whatever
        // the caller's text held.
        std::string group = "stale";
        EXPECT_EQ(km::roleFromName(c.name, kmtest::shippedBase(), group), c.category) << c.name;
        EXPECT_EQ(group, c.group) << c.name;
    }
}

// A group offer the rules do not know leaves the group as it was, so one name can give other
// groups under the library-3 rules.
TEST(SoundNameParse, GroupsFollowTheRulesInUse) {
    const RoleCase cases[] = {
        {"Cowbell Low Phonk.wav", "PERC", "Perc_Cowbell_Phonk"},
        {"Cowbell.wav", "PERC", "Perc_Cowbell_Main"},
        {"Glass Perc.wav", "PERC", "Perc_Glass"},
        {"Agogo.wav", "PERC", "Perc_High_Bell"},
        {"Kick Pounder.wav", "KICK", "Kick_Pounder"},
        {"Future Bass Kick.wav", "KICK", "Kick_Future_Bass"},
        {"Taiko Kick.wav", "KICK", "Kick_World_Asian"},
        {"Snare BassHeavy.wav", "SNARE", "Snare_BassHeavy"},
    };
    for (const RoleCase& c : cases) {
        std::string group;
        EXPECT_EQ(km::roleFromName(c.name, kmtest::shippedVariant(), group), c.category) << c.name;
        EXPECT_EQ(group, c.group) << c.name;
    }
    // The same name under the base rules keeps its category but gets no group, since Kick_Pounder
    // is not known there.
    std::string group;
    EXPECT_EQ(km::roleFromName("Kick Pounder.wav", kmtest::shippedBase(), group), "KICK");
    EXPECT_EQ(group, "");
}

// A category the rulebook's inventory lacks is dropped; an accepted group stays.
TEST(SoundNameParse, CategoriesOutsideTheInventory) {
    // Lists Snap_Reverb as a group of CLAP. The fixture has no SNAP category, so the first row can
    // show a group being accepted while its category is dropped.
    const km::Rules rules = kmtest::readRulebook(
        kmtest::mutated(kmtest::baseRulebookFixture(), "/inventory/CLAP/groups/Snap_Reverb", "3"));
    const RoleCase cases[] = {
        {"Finger Snap Verb.wav", "", "Snap_Reverb"},  // no SNAP category; the group is a clap group here
        {"Snap.wav", "", ""},
        {"Ride 2.wav", "", ""},
        {"Snare Trap.wav", "SNARE", ""},  // no such group in these rules
        {"Rim Trap.wav", "SNARE", "Snare_Rimshot"},
    };
    for (const RoleCase& c : cases) {
        std::string group;
        EXPECT_EQ(km::roleFromName(c.name, rules, group), c.category) << c.name;
        EXPECT_EQ(group, c.group) << c.name;
    }
}

TEST(SoundNameParse, KeyFromName) {
    // A bare natural letter counts only after the word "key": "Key D" gives D, "Kick A" gives
    // nothing. An accidental or a mode makes a token a key by itself, as in "Eb" or "Am". Major is
    // left out of the result and minor becomes "m", so "Gmajor" gives G and "Fmin" gives Fm.
    // Digits may follow, since they form a token of their own, but a further letter as in
    // "Cminorx" spoils the match.
    const std::pair<const char*, const char*> cases[] = {
        {"C#m Pad.wav", "C#m"}, {"Key Bb.wav", "Bb"},       {"Pad in A minor.wav", ""}, {"Amaj7 Stab.wav", "A"},
        {"Bass Am.wav", "Am"},  {"Kick A.wav", ""},          {"Key D.wav", "D"},         {"KEY e.wav", "E"},
        {"Eb.wav", "Eb"},       {"Bd Fmin.wav", "Fm"},       {"F#.wav", "F#"},           {"Gmajor.wav", "G"},
        {"Bb1.wav", "Bb"},      {"Hmm Cm.wav", "Cm"},        {"Abminor.wav", "Abm"},     {"Cminorx.wav", ""},
        {"Dmajor12.wav", "D"},  {"Bass.wav", ""},            {"key.wav", ""},            {"Ebmajorr.wav", ""},
    };
    for (const auto& [name, key] : cases) EXPECT_EQ(km::keyFromName(name), key) << name;
}

TEST(SoundNameParse, TempoFromName) {
    // The number may stand on either side of "bpm". 50 and 220 are accepted while 45 and 221 are
    // not. In "300 bpm 90" the number in front is out of range, so the one behind is taken. In
    // "bpm x 90 bpm" the first "bpm" has no number beside it and the second one decides. "0095" is
    // refused although its value would fit.
    const std::pair<const char*, float> cases[] = {
        {"Loop_128bpm.wav", 128.0f}, {"bpm 95.wav", 95.0f},   {"95 BPM.wav", 95.0f},  {"bpm 300.wav", 0.0f},
        {"bpm 1200.wav", 0.0f},      {"140bpm_Shaker", 140.0f}, {"Loop_bpm_45", 0.0f}, {"50 bpm", 50.0f},
        {"220bpm", 220.0f},          {"221bpm", 0.0f},        {"300 bpm 90", 90.0f},  {"bpm x 90 bpm", 90.0f},
        {"0095 bpm", 0.0f},          {"no tempo 120", 0.0f},
    };
    for (const auto& [name, bpm] : cases) EXPECT_EQ(km::tempoFromName(name), bpm) << name;
}

}  // namespace
