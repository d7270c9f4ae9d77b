// The quality harness of Loop to kit, run by hand (it is disabled in the suite):
//   km_tests_analysis --gtest_also_run_disabled_tests --gtest_filter='LoopKitQuality*'
// For every family it generates loops with the demo library, renders them offline, runs the
// pass on the mix and prints how many of the true parts were found with their role and how many
// found hits sit on a step where a true part plays.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <set>

#include "analysis/loop_file_reading.h"
#include "analysis/loop_kit_reference.h"
#include "arrange/render_loop.h"
#include "generator/ctx.h"
#include "generator/generate.h"
#include "midi/offline_render.h"
#include "rules/rulebook.h"
#include "support/loop_kit_fixtures.h"

namespace {

constexpr int kLoopsPerFamily = 4;
constexpr int kQualityRate = 44100;

struct FamilyScore {
    int loops = 0, analysed = 0;
    int parts = 0, partsFound = 0;
    int hits = 0, hitsOnStep = 0;
    int tempoRight = 0;
};

TEST(LoopKitQuality, DISABLED_EveryFamily) {
    const km::Rules& rules = km::rules();
    const std::shared_ptr<km::Catalog> catalog = kmtest::demoSoundCatalog(100000, 2);
    const std::shared_ptr<const km::LoopKitRef> ref = km::buildLoopKitRef(*catalog);
    std::map<std::string, std::vector<const km::Style*>> families;
    for (const std::string& id : rules.styleOrder) {
        const km::Style& style = rules.styles.at(id);
        families[style.group].push_back(&style);
    }
    std::map<std::string, FamilyScore> scores;
    for (const auto& [family, styles] : families) {
        FamilyScore& score = scores[family];
        for (int n = 0; n < kLoopsPerFamily; ++n) {
            const km::Style* style = styles[static_cast<std::size_t>(n) % styles.size()];
            km::Ctx ctx;
            ctx.rules = &rules;
            ctx.style = style;
            ctx.catalog = catalog.get();
            const km::Loop played = km::renderLoop(km::generateLoop(ctx, 1000 + n, 0.0f));
            if (played.steps_per_bar != 16) continue;
            km::OfflineRender render;
            std::string error;
            if (!km::renderLoopOffline(played, *catalog, kQualityRate, render, error)) continue;
            km::Sample mix;
            mix.sample_rate = kQualityRate;
            mix.left = render.mix.left;
            mix.right = render.mix.right;
            ++score.loops;
            const km::LoopKitResult r = km::loopToKit(mix, *ref, "loop.wav", km::LoopKitOptions{});
            if (!r.ok) continue;
            ++score.analysed;
            if (std::fabs(r.tempoBpm - played.bpm) < 1.0f) ++score.tempoRight;
            const int steps = played.bars * 16;
            std::set<int> trueSteps;
            for (const km::Track& part : played.tracks) {
                if (part.mute || part.notes.empty()) continue;
                ++score.parts;
                bool found = false;
                for (const km::LoopKitSound& s : r.sounds) found = found || (s.role == part.category && s.hitCount > 0);
                if (found) ++score.partsFound;
                for (const km::Note& note : part.notes) trueSteps.insert(((note.step % steps) + steps) % steps);
            }
            for (const km::LoopKitHit& hit : r.hits) {
                ++score.hits;
                if (hit.step >= 0 && trueSteps.count(hit.step % steps)) ++score.hitsOnStep;
            }
        }
    }
    std::printf("| family | loops | analysed | tempo right | parts found with their role | hits on a true step |\n");
    std::printf("|---|---|---|---|---|---|\n");
    FamilyScore all;
    for (const auto& [family, s] : scores) {
        std::printf("| %s | %d | %d | %d | %d / %d | %d / %d |\n", family.c_str(), s.loops, s.analysed, s.tempoRight,
                    s.partsFound, s.parts, s.hitsOnStep, s.hits);
        all.loops += s.loops;
        all.analysed += s.analysed;
        all.tempoRight += s.tempoRight;
        all.parts += s.parts;
        all.partsFound += s.partsFound;
        all.hits += s.hits;
        all.hitsOnStep += s.hitsOnStep;
    }
    std::printf("| all | %d | %d | %d | %d / %d | %d / %d |\n", all.loops, all.analysed, all.tempoRight, all.partsFound,
                all.parts, all.hitsOnStep, all.hits);
}

}  // namespace
