// The rulebook compiled into the program reads with no error into the shape the rest of the
// system counts on.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "rules/embedded_rules.h"
#include "rules/json_read.h"
#include "rules/rulebook.h"

namespace km {
namespace {

// Checks the compiled-in rulebook at two levels: as parsed Rules, and as raw JSON where a missing
// key would look like its default. embeddedText() gives two of the tests the bytes with their
// explicit size, so no terminator is needed. The remaining test reads the shared rules() object
// and the library3 variant hanging from it.
std::string embeddedText() {
    return std::string(reinterpret_cast<const char*>(embedded::rulesJson), embedded::rulesJsonSize);
}

TEST(ShippedRulebook, ReadsWithNoError) {
    std::string error;
    const Rules read = parseRulebook(embeddedText(), &error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(rulesError(), "");
    EXPECT_EQ(read.styles.size(), 101u);
}

TEST(ShippedRulebook, HasTheShapeTheSystemCountsOn) {
    const Rules& base = rules();
    EXPECT_EQ(base.styles.size(), 101u);
    // Fatal on purpose: the loop below indexes the first five entries, which would be undefined
    // behaviour on a shorter list.
    ASSERT_EQ(base.styleOrder.size(), 101u);
    const char* first[] = {"classic_house", "deep_house", "slap_house", "afro_house", "tech_house"};
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(base.styleOrder[i], first[i]);
    EXPECT_EQ(base.inventory.size(), 11u);
    int sounds = 0;
    for (const auto& [category, groups] : base.inventory) {
        // Adds up the counts of the groups inside each category, so 1526 is the total over all 11
        // categories.
        for (const auto& [group, count] : groups) sounds += count;
    }
    EXPECT_EQ(sounds, 1526);
    EXPECT_EQ(base.rhythmFamilies.size(), 12u);
    EXPECT_EQ(base.groupFolders.size(), 54u);
    EXPECT_EQ(base.legacyIds.size(), 136u);

    // Must stop the test on null, since the next line dereferences the pointer.
    ASSERT_NE(base.library3, nullptr);
    const Rules& v3 = *base.library3;
    // The variant carries no variant of its own, so following library3 ends after one step.
    EXPECT_EQ(v3.library3, nullptr);
    EXPECT_TRUE(v3.wp2.present);
    EXPECT_TRUE(v3.wp3.present);
    EXPECT_TRUE(v3.wp5.present);
    EXPECT_TRUE(v3.wp6.present);
    EXPECT_TRUE(v3.p27.loaded);
    // The packs live in the variant only.
    EXPECT_FALSE(base.wp2.present);
    EXPECT_FALSE(base.wp3.present);
    EXPECT_FALSE(base.wp5.present);
    EXPECT_FALSE(base.wp6.present);
    EXPECT_FALSE(base.p27.loaded);
    // The same rule one level down: no single style of the base may carry pack data either.
    for (const auto& [id, style] : base.styles) {
        EXPECT_FALSE(style.wp2.present || style.wp3.present || style.wp5.present || style.wp6.present || style.p27.on)
            << id;
    }
}

// Keys whose absence the reader cannot tell from their defaults, so they are checked on the text:
// every style writes its swing, every wp2 entry its settings, every wp3 entry its crash and hat
// choke, and 83 of the 99 wp6 entries a swing of new variations.
TEST(ShippedRulebook, TheTextWritesTheKeysItsEntriesCarry) {
    const Json root = Json::parse(embeddedText());
    for (const auto& [id, style] : root.at("styles").items()) EXPECT_TRUE(style.contains("swing")) << id;

    const char* const wp2Keys[] = {"profile",           "template",         "forbidden",          "part_special",
                                   "ear_candy",         "ear_candy_max",    "low_perc_african_pct", "rimshot_perc_pct",
                                   "rimshot_perc_banks", "tamb_reverb_pct", "heavy_snare_under_clap_pct",
                                   "snare_layers",      "shaker_mode",      "shaker_open_patterns", "ride_gain",
                                   "clap_on_kick_pct"};
    // Pins the number of entries first, because the loop below would pass without a single check
    // on an empty object.
    ASSERT_EQ(root.at("wp2").at("styles").size(), 99u);
    for (const auto& [id, entry] : root.at("wp2").at("styles").items()) {
        for (const char* key : wp2Keys) EXPECT_TRUE(entry.contains(key)) << id << " " << key;
    }

    int crashBanks = 0;
    for (const auto& [id, entry] : root.at("wp3").at("styles").items()) {
        EXPECT_TRUE(entry.contains("crash") && entry.contains("hat_choke")) << id;
        // at() throws when the key is absent, which ends the test there; the check above has by
        // then named the style.
        const Json& crash = entry.at("crash");
        // The two keys come as a pair: an entry has both or neither.
        EXPECT_EQ(crash.contains("banks"), crash.contains("gain")) << id;
        if (crash.contains("banks")) ++crashBanks;
    }
    EXPECT_EQ(crashBanks, 73);

    const std::set<std::string> straight = {"psytrance",     "afro_6_8",       "arabic_maqsum",   "arabic_baladi",
                                            "arabic_saidi",  "arabic_malfuf",  "turkish_9_8",     "arabic_wahda",
                                            "arabic_ayoub",  "arabic_dabke",   "arabic_chiftetelli", "arabic_samai",
                                            "shuffle_rock",  "ballad",         "jazz_swing"};
    int swinging = 0;
    for (const auto& [id, entry] : root.at("wp6").at("styles").items()) {
        // Works in both directions: a listed id must have no swing key, and an unlisted one must
        // have it.
        EXPECT_EQ(entry.contains("swing"), straight.count(id) == 0) << id;
        if (entry.contains("swing")) ++swinging;
    }
    EXPECT_EQ(swinging, 84);
}

}  // namespace
}  // namespace km
