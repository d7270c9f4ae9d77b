// The rulebook compiled into the program reads with no error into the shape the rest of the
// system counts on.
#include <gtest/gtest.h>

#include <string>

#include "rules/embedded_rules.h"
#include "rules/rulebook.h"

namespace km {
namespace {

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
    ASSERT_EQ(base.styleOrder.size(), 101u);
    const char* first[] = {"classic_house", "deep_house", "slap_house", "afro_house", "tech_house"};
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(base.styleOrder[i], first[i]);
    EXPECT_EQ(base.inventory.size(), 11u);
    int sounds = 0;
    for (const auto& [category, groups] : base.inventory) {
        for (const auto& [group, count] : groups) sounds += count;
    }
    EXPECT_EQ(sounds, 1526);
    EXPECT_EQ(base.rhythmFamilies.size(), 12u);
    EXPECT_EQ(base.groupFolders.size(), 54u);
    EXPECT_EQ(base.legacyIds.size(), 136u);

    ASSERT_NE(base.library3, nullptr);
    const Rules& v3 = *base.library3;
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
    for (const auto& [id, style] : base.styles) {
        EXPECT_FALSE(style.wp2.present || style.wp3.present || style.wp5.present || style.wp6.present || style.p27.on)
            << id;
    }
}

}  // namespace
}  // namespace km
