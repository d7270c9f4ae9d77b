// Genre figures over many loops of the shipped rulebook: drill's hats run eighth-note triplets
// and its snare slips late onto a triplet; parts that once played one figure in every loop now
// draw several.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "generator/generate.h"
#include "rules/rulebook.h"
#include "support/generation_libraries.h"

namespace km {
namespace {

constexpr int kFigureSeeds = 40;

std::vector<Loop> genreLoops(const std::string& id) {
    static const std::shared_ptr<Catalog> catalog = kmtest::inventoryCatalog(*rules().library3, 3, 2);
    Ctx ctx;
    ctx.rules = rules().library3.get();
    ctx.style = ctx.rules->findStyle(id);
    ctx.catalog = catalog.get();
    std::vector<Loop> loops;
    for (int seed = 1; seed <= kFigureSeeds; ++seed) loops.push_back(generateLoop(ctx, static_cast<std::uint64_t>(seed), 0.0f));
    return loops;
}

const Track* figurePart(const Loop& loop, const std::string& id) {
    for (const Track& part : loop.tracks) {
        if (part.id == id) return &part;
    }
    return nullptr;
}

// The figure's name without the marks the finishing passes append ("+acc", "+ghost" ...).
std::string figureName(const std::string& rhythm) {
    std::string name = rhythm;
    for (const char* mark : {"+acc", "+ghost", "+thinned", "+fastq"}) {
        const std::size_t at = name.find(mark);
        if (at != std::string::npos) name.erase(at, std::string(mark).size());
    }
    return name;
}

TEST(GenreFigures, DrillHatsRunEighthNoteTriplets) {
    for (const Loop& loop : genreLoops("drill")) {
        ASSERT_EQ(loop.steps_per_bar, 24);
        ASSERT_EQ(loop.beat_steps, 6);
        const Track* hat = figurePart(loop, "hat");
        ASSERT_NE(hat, nullptr) << loop.seed;
        for (int bar = 0; bar < loop.bars; ++bar) {
            // The eight triplets between the beats (two and four steps after each beat).
            int offTriplets = 0;
            int onTriplets = 0;
            int hits = 0;
            for (int inBar = 0; inBar < loop.steps_per_bar; ++inBar) {
                const int step = bar * loop.steps_per_bar + inBar;
                const bool hit = std::any_of(hat->notes.begin(), hat->notes.end(), [&](const Note& n) { return n.step == step; });
                if (!hit) continue;
                ++hits;
                if (inBar % 2 == 0) ++onTriplets;
                if (inBar % 6 == 2 || inBar % 6 == 4) ++offTriplets;
            }
            EXPECT_GE(offTriplets, 6) << "seed " << loop.seed << " bar " << bar;
            // Sixteenth-triplet rolls sit between them, never more than a third of the hits.
            EXPECT_GE(onTriplets * 3, hits * 2) << "seed " << loop.seed << " bar " << bar;
        }
    }
}

TEST(GenreFigures, DrillSnareLandsOnThreeAndSlipsLate) {
    int slipped = 0;
    const std::vector<Loop> loops = genreLoops("drill");
    for (const Loop& loop : loops) {
        const Track* snare = figurePart(loop, "snare");
        ASSERT_NE(snare, nullptr) << loop.seed;
        const auto has = [&](int step) {
            return std::any_of(snare->notes.begin(), snare->notes.end(), [&](const Note& n) { return n.step == step; });
        };
        EXPECT_TRUE(has(12)) << "seed " << loop.seed;
        bool late = false;
        for (const Note& n : snare->notes) {
            const int inBar = n.step % loop.steps_per_bar;
            late = late || (inBar > 12 && (inBar % 6 == 2 || inBar % 6 == 4) && n.vel >= 70);
        }
        if (late) ++slipped;
    }
    // Most loops answer the snare on three with a second one on a later triplet.
    EXPECT_GE(slipped * 10, static_cast<int>(loops.size()) * 7);
}

TEST(GenreFigures, PartsDrawSeveralFiguresOverTheSeeds) {
    const std::pair<const char*, const char*> parts[] = {
        {"techno_melodic", "hat"}, {"gqom", "clap"}, {"electro", "hat"}, {"hypertechno", "hat"},
        {"rnb", "hat"},            {"drill", "hat"}, {"kuduro", "hat"},
    };
    for (const auto& [id, partId] : parts) {
        std::map<std::string, int> names;
        int played = 0;
        for (const Loop& loop : genreLoops(id)) {
            const Track* part = figurePart(loop, partId);
            if (part == nullptr) continue;
            ++names[figureName(part->rhythm)];
            ++played;
        }
        int most = 0;
        for (const auto& [name, count] : names) most = std::max(most, count);
        EXPECT_GE(names.size(), 3u) << id << " " << partId;
        EXPECT_LE(most * 10, played * 7) << id << " " << partId;
    }
}

}  // namespace
}  // namespace km
