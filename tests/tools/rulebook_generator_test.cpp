// The rulebook compiled into the program is exactly what tools/rulebook writes, and the levels it
// gives parts the user adds.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "rulebook_text.h"
#include "sections.h"
#include "rules/embedded_rules.h"

namespace km {
namespace {

std::string embeddedRulebookText() {
    return std::string(reinterpret_cast<const char*>(embedded::rulesJson), embedded::rulesJsonSize);
}

TEST(ShippedRulebook, EmbeddedTextIsWhatTheGeneratorWrites) {
    const std::string generated = rulebook::rulebookText();
    const std::string shipped = embeddedRulebookText();
    if (generated == shipped) return;
    std::size_t at = 0;
    while (at < generated.size() && at < shipped.size() && generated[at] == shipped[at]) ++at;
    ADD_FAILURE() << "resources/rules.json is not what tools/rulebook writes (first difference at byte " << at
                  << " of " << shipped.size() << "; the generator writes " << generated.size()
                  << " bytes). Rebuild the target km_rulebook_regen and commit the file.";
}

TEST(ShippedRulebook, GeneratorIsDeterministic) {
    EXPECT_EQ(rulebook::rulebookText(), rulebook::rulebookText());
}

// A patterns style of `family` playing each (role, level) with a group of its own.
rulebook::StyleDef levelStyle(std::string id, std::string family, std::vector<std::pair<std::string, double>> parts) {
    rulebook::StyleDef style;
    style.id = std::move(id);
    style.family = std::move(family);
    for (const auto& [role, level] : parts)
        style.parts.push_back(rulebook::part(role, role, "CAT").fam("Group_" + role + " 1").gainPct(level));
    return style;
}

double addedLevel(const rulebook::StyleDef& style, const std::string& role) {
    for (const auto& [name, level] : style.addedLevels)
        if (name == role) return level;
    return -1;
}

// An added part's level: what the style itself gives the role elsewhere (a part rule pack wp2
// adds, its wp3 crash), else the median of its family's levels for the role (profile styles by
// their level table), else the style's own level of the role the part stands in for, else the
// median over every style.
TEST(AddedPartLevels, OwnThenFamilyMedianThenStandInThenEveryStyle) {
    std::vector<std::pair<std::string, double>> everyRole;
    for (const char* role : {"kick", "clap", "snare", "rim", "snap", "closed_hat", "open_hat", "shaker", "ride", "crash",
                             "perc_low", "perc_mid", "perc_high", "tom"})
        everyRole.emplace_back(role, 28);
    std::vector<rulebook::StyleDef> styles = {
        levelStyle("every", "Elsewhere", everyRole),
        levelStyle("plain", "F", {{"kick", 100}, {"snare", 40}}),
        levelStyle("quiet", "F", {{"kick", 100}, {"rim", 20}, {"shaker", 16}}),
        levelStyle("mid", "F", {{"kick", 100}, {"rim", 30}}),
        levelStyle("loud", "F", {{"kick", 100}, {"rim", 90}}),
        levelStyle("own", "F", {{"kick", 100}}),
        levelStyle("solo", "Alone", {{"kick", 100}, {"snare", 44}}),
    };
    styles[5].wp2.addParts.push_back(rulebook::part("rim", "rim", "CAT").fam("Group_rim 1").gainPct(34));
    styles[1].wp3.banks = rulebook::weights("Crash_Bank 1");
    styles[1].wp3.gain = 26;
    rulebook::StyleDef profile;
    profile.id = "profile";
    profile.family = "F";
    profile.profile = true;
    profile.tables.gains = rulebook::weights("kick 100, low_perc 39");
    styles.push_back(profile);

    rulebook::giveAddedPartGroups(styles);
    const auto& plain = styles[1];
    EXPECT_EQ(addedLevel(plain, "rim"), 32) << "the family's 20, 30, 34 and 90: the middle two's mean";
    EXPECT_EQ(addedLevel(plain, "shaker"), 16);
    EXPECT_EQ(addedLevel(plain, "perc_low"), 39) << "a profile style by its level table";
    EXPECT_EQ(addedLevel(plain, "crash"), 26) << "its own wp3 crash";
    EXPECT_EQ(addedLevel(plain, "snap"), 40) << "as its own snare";
    EXPECT_EQ(addedLevel(plain, "tom"), 28) << "nothing near: every style's";
    EXPECT_EQ(addedLevel(plain, "snare"), -1) << "a role it plays";
    EXPECT_EQ(addedLevel(styles[5], "rim"), 34) << "its own part of rule pack wp2";
    EXPECT_EQ(addedLevel(styles[2], "rim"), -1);
    EXPECT_EQ(addedLevel(styles[6], "rim"), 44) << "alone in its family: as its snare";
    EXPECT_EQ(addedLevel(styles[6], "clap"), 44);
    EXPECT_TRUE(styles[0].addedLevels.empty());
    EXPECT_TRUE(styles[7].addedLevels.empty()) << "profile styles level every role themselves";
}

}  // namespace
}  // namespace km
