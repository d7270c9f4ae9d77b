#include "loop_print/loop_survey.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "loop_print/rhythm_names.h"
#include "rules/rulebook.h"
#include "rules/style.h"
#include "support/generation_libraries.h"

namespace km::looptext {
namespace {

TEST(RhythmNames, MarksOfThePassesReadAsWords) {
    const struct {
        const char* rhythm;
        std::vector<std::string> written;
        const char* figure;
        const char* text;
    } cases[] = {
        {"8ths+acc", {"16ths", "8ths"}, "8ths", "8ths, accented"},
        // A written name that holds a mark's text keeps it; the mark after it is still read.
        {"2-4+ghost+acc", {"2-4", "2-4+ghost"}, "2-4+ghost", "2-4+ghost, accented"},
        {"2-4+ghost", {"2-4"}, "2-4", "2-4, ghost notes"},
        {"offbeat+tick", {"offbeat+tick"}, "offbeat+tick", "offbeat+tick"},
        {"2-4+bb+layer_Snare_Heavy+acc", {"2-4"}, "2-4", "2-4, the shared backbeat, layered, accented"},
        {"2-4+noroll", {"2-4"}, "2-4", "2-4, no rolls"},
        {"high_ear_candy_sparse:ear_candy+acc", {}, "high_ear_candy_sparse", "high_ear_candy_sparse, as ear candy, accented"},
        {"tom_pickup:last_bar_fill", {}, "tom_pickup", "tom_pickup, in the last bar only"},
        {"open_offbeat4+acc", {"16ths"}, "open_offbeat4", "open_offbeat4, accented"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(figureName(c.rhythm, c.written), c.figure) << c.rhythm;
        EXPECT_EQ(rhythmText(c.rhythm, c.written), c.text) << c.rhythm;
    }
    EXPECT_TRUE(playsSharedBackbeat("2-4+bb+acc"));
    EXPECT_FALSE(playsSharedBackbeat("2-4+acc"));
}

TEST(LoopSurvey, SharesOfPlayedAgainstWritten) {
    const struct {
        double written;
        int played;
        const char* verdict;
    } cases[] = {
        {20, 10, ""}, {20, 9, "low"}, {20, 40, ""}, {20, 41, "high"},
        // Below 15 % a share may play less than half of it, never more than twice.
        {10, 0, ""}, {10, 21, "high"},
        {-1, 50, ""},  // planned by the crash rule
    };
    for (const auto& c : cases) EXPECT_EQ(shareVerdict(c.written, c.played, 100), c.verdict) << c.written << " " << c.played;

    PartShare kept;
    kept.presencePct = 35;
    kept.writtenPct = 0;
    EXPECT_EQ(partVerdict(kept, 100), "never planned");
    PartShare rare;
    rare.presencePct = 8;
    rare.writtenPct = 8;
    EXPECT_EQ(partVerdict(rare, 100), "never plays");
    rare.played = 20;
    EXPECT_EQ(partVerdict(rare, 100), "");
}

TEST(LoopSurvey, TheHeaviestFigureIsHeardMost) {
    FigureSet set;
    set.figures = {{"8ths", 75, 40}, {"quarters", 25, 60}};
    set.loops = 100;
    EXPECT_TRUE(heaviestNotMost(set));
    set.figures = {{"8ths", 75, 60}, {"quarters", 25, 40}};
    EXPECT_FALSE(heaviestNotMost(set));
    // With two heaviest figures there is no heaviest to be beaten.
    set.figures = {{"8ths", 50, 40}, {"16ths", 50, 60}};
    EXPECT_FALSE(heaviestNotMost(set));
}

Ctx surveyContext(const std::string& id) {
    static const std::shared_ptr<Catalog> catalog = kmtest::inventoryCatalog(*rules().library3, 3, 2);
    return kmtest::shippedContext(*catalog, id);
}

// The share of each part: its presence, less the loops of a part it gives way to, and for the
// rule pack's backbeat parts the backbeat's chance times their mode's weight.
std::map<std::string, double> sharesById(const Ctx& ctx) {
    const std::vector<double> shares = plannedShares(ctx);
    std::map<std::string, double> out;
    for (std::size_t i = 0; i < ctx.style->parts.size(); ++i) out[ctx.style->parts[i].id] = shares.at(i);
    return out;
}

StylePart surveyPart(const std::string& id, double presence, const std::string& excludes = "") {
    StylePart part;
    part.id = id;
    part.role = "closed_hat";
    part.presence = presence;
    part.excludes = excludes;
    return part;
}

TEST(LoopSurvey, PlannedSharesCountExclusionsAndTheBackbeat) {
    // A part gives way only to a part written before it.
    Rules book;
    Style style;
    style.engine = kPatternsEngine;
    style.parts = {surveyPart("ride", 35), surveyPart("hat", 100, "ride"), surveyPart("shaker", 40, "tamb"),
                   surveyPart("tamb", 50, "shaker")};
    Ctx ctx;
    ctx.rules = &book;
    ctx.style = &style;
    std::map<std::string, double> shares = sharesById(ctx);
    EXPECT_DOUBLE_EQ(shares["ride"], 35.0);
    EXPECT_DOUBLE_EQ(shares["hat"], 65.0);
    EXPECT_DOUBLE_EQ(shares["shaker"], 40.0);
    EXPECT_DOUBLE_EQ(shares["tamb"], 30.0);

    // The rule pack's backbeat: a chance of 70 % shared by the modes clap 60, snare 30 and rim 10.
    std::map<std::string, double> industrial = sharesById(surveyContext("techno_industrial"));
    EXPECT_NEAR(industrial["clap"], 42.0, 1e-9);
    EXPECT_NEAR(industrial["snare"], 21.0, 1e-9);
    EXPECT_NEAR(industrial["rim"], 7.0, 1e-9);
}

TEST(LoopSurvey, CountsEachLoopsPartsAndFigures) {
    const GenreSurvey survey = surveyGenre(surveyContext("rock"), 20);
    EXPECT_EQ(survey.genre, "rock");
    EXPECT_EQ(survey.loops, 20);
    ASSERT_EQ(survey.tempos.size(), 20u);
    EXPECT_TRUE(std::is_sorted(survey.tempos.begin(), survey.tempos.end()));
    for (const PartShare& part : survey.parts) {
        EXPECT_LE(part.played, part.planned) << part.id;
        for (const FigureSet& set : part.sets) {
            int figures = 0;
            double written = 0;
            for (const FigureShare& f : set.figures) {
                figures += f.loops;
                written += f.writtenPct;
            }
            EXPECT_EQ(figures, set.loops) << part.id;
            EXPECT_NEAR(written, 100.0, 1e-9) << part.id;
            EXPECT_LE(set.loops, part.planned) << part.id;
        }
    }
}

}  // namespace
}  // namespace km::looptext
