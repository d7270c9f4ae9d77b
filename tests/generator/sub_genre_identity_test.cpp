// Sub-genres of one family sound apart over many loops of the shipped rulebook: afro house plays
// a shaker groove over several hand drums, organic house its hand drums, tropical house the 3-3-2
// on its hats; each trance style carries parts or figures the others do not.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "generator/generate.h"
#include "rules/rulebook.h"
#include "support/generation_libraries.h"

namespace km {
namespace {

constexpr int kIdentitySeeds = 40;

struct PercussionShares {
    double voicesPerLoop = 0;     // low, mid and high percussion and toms
    double drumShare = 0;         // of those, low and mid drums and toms
    double shakerLoops = 0;       // loops with a shaker
    double fastShakerLoops = 0;   // loops whose shaker plays a short-shaker groove
    double tresilloHatLoops = 0;  // loops whose closed hat plays the 3-3-2
};

PercussionShares percussionOf(const std::string& id) {
    static const std::shared_ptr<Catalog> catalog = kmtest::inventoryCatalog(*rules().library3, 3, 2);
    Ctx ctx;
    ctx.rules = rules().library3.get();
    ctx.style = ctx.rules->findStyle(id);
    ctx.catalog = catalog.get();
    PercussionShares out;
    int voices = 0;
    int drums = 0;
    for (int seed = 1; seed <= kIdentitySeeds; ++seed) {
        const Loop loop = generateLoop(ctx, static_cast<std::uint64_t>(seed), 0.0f);
        for (const Track& part : loop.tracks) {
            if (part.notes.empty()) continue;
            if (part.role == RolePercLow || part.role == RolePercMid || part.role == RolePercHigh || part.role == RoleTom) {
                ++voices;
                if (part.role != RolePercHigh) ++drums;
            }
            if (part.role == RoleShaker) {
                out.shakerLoops += 1;
                if (part.group.ends_with("_Fast")) out.fastShakerLoops += 1;
            }
            if (part.role == RoleClosedHat && part.rhythm.starts_with("tresillo_332")) out.tresilloHatLoops += 1;
        }
    }
    out.voicesPerLoop = static_cast<double>(voices) / kIdentitySeeds;
    out.drumShare = voices > 0 ? static_cast<double>(drums) / voices : 0.0;
    out.shakerLoops /= kIdentitySeeds;
    out.fastShakerLoops /= kIdentitySeeds;
    out.tresilloHatLoops /= kIdentitySeeds;
    return out;
}

TEST(SubGenreIdentity, HouseSubGenresCarryThePercussionThatMarksThem) {
    const PercussionShares afro = percussionOf("afro_house");
    const PercussionShares organic = percussionOf("organic_house");
    const PercussionShares tropical = percussionOf("tropical_house");
    const PercussionShares deep = percussionOf("deep_house");
    const PercussionShares tech = percussionOf("tech_house");

    // Afro house: congas and other hand drums answer each other over a sixteenth shaker.
    EXPECT_GE(afro.voicesPerLoop, 2.5);
    EXPECT_GE(afro.drumShare, 0.7);
    EXPECT_GE(afro.shakerLoops, 0.9);
    EXPECT_GE(afro.fastShakerLoops, 0.6);
    // Organic house: hand drums in nearly every loop, fewer than afro house.
    EXPECT_GE(organic.voicesPerLoop, 1.8);
    EXPECT_LT(organic.voicesPerLoop, afro.voicesPerLoop);
    EXPECT_GE(organic.drumShare, 0.75);
    // Tropical house: the 3-3-2 of Caribbean pop on the hats.
    EXPECT_GE(tropical.tresilloHatLoops, 0.2);
    // The club styles keep their percussion lighter than the hand-drum styles.
    for (const PercussionShares* club : {&deep, &tech}) {
        EXPECT_LT(club->voicesPerLoop, organic.voicesPerLoop);
        EXPECT_LT(club->tresilloHatLoops, tropical.tresilloHatLoops);
    }
}

// A part's role and the steps of one of its figures, bar by bar.
using PartFigure = std::pair<std::string, std::vector<std::set<int>>>;

std::set<PartFigure> figuresOf(const Style& style) {
    std::set<PartFigure> out;
    for (const StylePart& part : style.parts) {
        for (const Pattern& pattern : part.patterns) {
            std::vector<std::set<int>> bars;
            for (const auto& bar : pattern.bars) {
                bars.emplace_back();
                for (const PatternHit& hit : bar) bars.back().insert(hit.step);
            }
            out.insert({part.role, bars});
        }
    }
    return out;
}

TEST(SubGenreIdentity, EachTranceStyleHasFiguresOfItsOwn) {
    std::map<std::string, std::set<PartFigure>> styles;
    for (const auto& [id, style] : rules().styles) {
        if (style.group == "Trance") styles[id] = figuresOf(style);
    }
    ASSERT_GE(styles.size(), 5u);
    for (const auto& [id, figures] : styles) {
        for (const auto& [otherId, others] : styles) {
            if (id == otherId) continue;
            int own = 0;
            for (const PartFigure& figure : figures) own += others.count(figure) == 0 ? 1 : 0;
            EXPECT_GE(own, 2) << id << " against " << otherId;
        }
    }
}

}  // namespace
}  // namespace km
