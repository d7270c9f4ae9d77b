// The quality harness of Loop to kit, run by hand (it is disabled in the suite):
//   km_tests_analysis --gtest_also_run_disabled_tests --gtest_filter='LoopKitQuality*'
// For every family it generates loops and runs the whole pass (demo library as the reference) on
// two renderings of them: the demo library's own sounds (the offline render of the loop), and
// one-shots made by other recipes (their kick, snare, clap and hat parts only). It prints, per
// role, how many of the true parts were found with their role, how many hits of that role sit on
// a step where a true part of the role plays, and how many of those true steps were found with
// the role and with any hit at all; and, on steps where one role plays alone, what role the hit
// found there was given. A second test counts the kicks found in the loops of every genre and of
// Hardstyle, whose kick's own tail must never become a second kick.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <utility>

#include "analysis/loop_file_reading.h"
#include "analysis/loop_kit_reference.h"
#include "arrange/render_loop.h"
#include "generator/ctx.h"
#include "generator/generate.h"
#include "midi/offline_render.h"
#include "rules/rulebook.h"
#include "support/loop_kit_fixtures.h"
#include "support/other_drum_sounds.h"

namespace {

constexpr int kLoopsPerFamily = 4;
constexpr int kQualityRate = 44100;

struct RoleScore {
    int parts = 0, partsFound = 0;
    int hits = 0, hitsOnStep = 0;        // found hits of the role, and those on a true step of it
    int trueSteps = 0, trueStepsFound = 0;  // steps the role plays, and those found with the role
    int trueStepsHit = 0;                   // those holding a found hit of any role
};

struct Score {
    int loops = 0, analysed = 0, tempoRight = 0;
    std::map<std::string, RoleScore> roles;
    // On steps where one true role plays alone: the role of the hit found there ("-" for none).
    std::map<std::string, std::map<std::string, int>> heardAs;
};

// The loop's parts as the truth: role -> steps (within the loop) where it plays.
using TrueSteps = std::map<std::string, std::set<int>>;

TrueSteps trueSteps(const km::Loop& played, const std::set<std::string>& roles) {
    TrueSteps truth;
    const int steps = played.bars * 16;
    for (const km::Track& part : played.tracks) {
        if (part.mute || part.notes.empty() || (!roles.empty() && !roles.count(part.category))) continue;
        std::set<int>& at = truth[part.category];
        for (const km::Note& note : part.notes) at.insert(((note.step % steps) + steps) % steps);
    }
    return truth;
}

void scoreResult(const km::Loop& played, const TrueSteps& truth, const km::LoopKitResult& r, Score& score) {
    ++score.loops;
    for (const auto& [role, steps] : truth) {
        RoleScore& s = score.roles[role];
        ++s.parts;
        s.trueSteps += static_cast<int>(steps.size());
    }
    if (!r.ok) return;
    ++score.analysed;
    if (std::fabs(r.tempoBpm - played.bpm) < 1.0f) ++score.tempoRight;
    const int steps = played.bars * 16;
    std::map<std::string, std::set<int>> foundSteps;
    std::set<int> hitSteps;
    for (const km::LoopKitHit& hit : r.hits) {
        if (hit.step < 0) continue;
        const int step = hit.step % steps;
        const std::string& role = r.sounds[hit.sound].role;
        RoleScore& s = score.roles[role];
        ++s.hits;
        const auto played = truth.find(role);
        if (played != truth.end() && played->second.count(step)) ++s.hitsOnStep;
        foundSteps[role].insert(step);
        hitSteps.insert(step);
        for (std::int32_t layer : hit.layers) foundSteps[r.sounds[layer].role].insert(step);
    }
    std::map<int, int> players;
    for (const auto& [role, at] : truth)
        for (int step : at) ++players[step];
    std::map<int, std::string> heard;  // the first hit's role on each step
    for (const km::LoopKitHit& hit : r.hits)
        if (hit.step >= 0) heard.emplace(hit.step % steps, r.sounds[hit.sound].role);
    for (const auto& [role, at] : truth) {
        for (int step : at) {
            if (players[step] != 1) continue;
            const auto h = heard.find(step);
            ++score.heardAs[role][h == heard.end() ? "-" : h->second];
        }
    }
    for (const auto& [role, at] : truth) {
        RoleScore& s = score.roles[role];
        bool found = false;
        for (const km::LoopKitSound& sound : r.sounds) found = found || (sound.role == role && sound.hitCount > 0);
        s.partsFound += found;
        for (int step : at) {
            s.trueStepsFound += foundSteps[role].count(step) > 0;
            s.trueStepsHit += hitSteps.count(step) > 0;
        }
    }
}

void printScore(const char* title, const Score& score) {
    std::printf("\n%s: %d loops, %d analysed, tempo right in %d\n\n", title, score.loops, score.analysed,
                score.tempoRight);
    std::printf("| role | parts found with their role | its hits on a true step | true steps found with the role "
                "| true steps holding a hit |\n");
    std::printf("|---|---|---|---|---|\n");
    for (const auto& [role, s] : score.roles) {
        std::printf("| %s | %d / %d | %d / %d | %d / %d | %d / %d |\n", role.c_str(), s.partsFound, s.parts, s.hitsOnStep,
                    s.hits, s.trueStepsFound, s.trueSteps, s.trueStepsHit, s.trueSteps);
    }
    std::printf("\nSteps where one role plays alone, by the role of the hit found there (- none):\n\n");
    for (const auto& [role, as] : score.heardAs) {
        std::printf("- %s:", role.c_str());
        for (const auto& [found, n] : as) std::printf(" %s %d", found.c_str(), n);
        std::printf("\n");
    }
}

// The parts of the roles other recipes exist for, played by them on the loop's grid.
kmtest::LoopPattern otherSoundsPattern(const km::Loop& played, const std::set<std::string>& roles) {
    kmtest::LoopPattern p;
    p.bpm = played.bpm;
    p.bars = played.bars;
    p.swing = played.swing_ratio;
    p.rate = kQualityRate;
    for (const km::Track& part : played.tracks) {
        if (part.mute || part.notes.empty() || !roles.count(part.category)) continue;
        kmtest::PatternPart voice{kmtest::otherDrumSound(part.category), {}, {}};
        for (const km::Note& note : part.notes) {
            voice.steps.push_back(note.step);
            voice.gains.push_back(static_cast<float>(note.vel) / 127.0f);
        }
        p.parts.push_back(std::move(voice));
    }
    return p;
}

km::Loop generatedLoop(const km::Style& style, std::uint64_t seed, const km::Catalog& catalog) {
    km::Ctx ctx;
    ctx.rules = &km::rules();
    ctx.style = &style;
    ctx.catalog = &catalog;
    return km::renderLoop(km::generateLoop(ctx, seed, 0.0f));
}

// The loop's offline render as a sound; empty when it cannot be rendered.
km::Sample renderedMix(const km::Loop& played, const km::Catalog& catalog) {
    km::OfflineRender render;
    std::string error;
    km::Sample mix;
    if (!km::renderLoopOffline(played, catalog, kQualityRate, render, error)) return mix;
    mix.sample_rate = kQualityRate;
    mix.left = render.mix.left;
    mix.right = render.mix.right;
    return mix;
}

TEST(LoopKitQuality, DISABLED_EveryFamily) {
    const km::Rules& rules = km::rules();
    const std::shared_ptr<km::Catalog> catalog = kmtest::demoSoundCatalog(100000, 2);
    const std::shared_ptr<const km::LoopKitRef> ref = km::buildLoopKitRef(*catalog);
    const std::set<std::string> otherRoles = {"KICK", "SNARE", "CLAP", "CLOSED_HAT", "OPEN_HAT"};
    std::map<std::string, std::vector<const km::Style*>> families;
    for (const std::string& id : rules.styleOrder) {
        const km::Style& style = rules.styles.at(id);
        families[style.group].push_back(&style);
    }
    Score demo, other;
    for (const auto& [family, styles] : families) {
        for (int n = 0; n < kLoopsPerFamily; ++n) {
            const km::Style* style = styles[static_cast<std::size_t>(n) % styles.size()];
            const km::Loop played = generatedLoop(*style, 1000 + n, *catalog);
            if (played.steps_per_bar != 16) continue;
            const km::Sample mix = renderedMix(played, *catalog);
            if (mix.left.empty()) continue;
            scoreResult(played, trueSteps(played, {}), km::loopToKit(mix, *ref, "loop.wav", km::LoopKitOptions{}), demo);

            const kmtest::LoopPattern pattern = otherSoundsPattern(played, otherRoles);
            if (pattern.parts.empty()) continue;
            const km::Sample loop = kmtest::renderPattern(pattern);
            scoreResult(played, trueSteps(played, otherRoles), km::loopToKit(loop, *ref, "loop.wav", km::LoopKitOptions{}),
                        other);
        }
    }
    printScore("Loops of the demo library's sounds", demo);
    printScore("Loops of other sounds (kick, snare, clap and hat parts)", other);
}

// The kicks of the demo library's loops: every genre on a 16-step grid at seeds 1-3, and 40
// Hardstyle loops, whose kicks sweep into the lowest bands long after their attack. It prints how
// many true kick steps were found, how many kick hits (not layers) sit on a step without a true
// kick, and in how many loops a second kick sound was found.
TEST(LoopKitQuality, DISABLED_KickParts) {
    const km::Rules& rules = km::rules();
    const std::shared_ptr<km::Catalog> catalog = kmtest::demoSoundCatalog(100000, 2);
    const std::shared_ptr<const km::LoopKitRef> ref = km::buildLoopKitRef(*catalog);
    struct Kicks {
        int loops = 0, analysed = 0, tempoRight = 0, trueSteps = 0, found = 0, offTheKicks = 0, loopsOff = 0;
        int secondKick = 0;
    };
    const auto score = [&](const km::Style& style, std::uint64_t seed, Kicks& k) {
        const km::Loop played = generatedLoop(style, seed, *catalog);
        if (played.steps_per_bar != 16) return;
        const km::Sample mix = renderedMix(played, *catalog);
        if (mix.left.empty()) return;
        const km::LoopKitResult r = km::loopToKit(mix, *ref, "loop.wav", km::LoopKitOptions{});
        const std::set<int> truth = trueSteps(played, {"KICK"})["KICK"];
        ++k.loops;
        k.trueSteps += static_cast<int>(truth.size());
        if (!r.ok) return;
        ++k.analysed;
        k.tempoRight += std::fabs(r.tempoBpm - played.bpm) < 1.0f;
        const int steps = played.bars * 16;
        std::set<int> found, off;
        for (const km::LoopKitHit& hit : r.hits) {
            if (hit.step < 0) continue;
            const int step = hit.step % steps;
            bool kick = r.sounds[hit.sound].role == "KICK";
            if (kick && !truth.count(step)) off.insert(step);
            for (std::int32_t layer : hit.layers) kick = kick || r.sounds[layer].role == "KICK";
            if (kick && truth.count(step)) found.insert(step);
        }
        k.found += static_cast<int>(found.size());
        k.offTheKicks += static_cast<int>(off.size());
        k.loopsOff += !off.empty();
        k.secondKick += std::count_if(r.sounds.begin(), r.sounds.end(), [](const km::LoopKitSound& s) {
                            return s.role == "KICK" && s.hitCount > 0;
                        }) > 1;
    };
    Kicks genres, hardstyle;
    for (const std::string& id : rules.styleOrder)
        for (std::uint64_t seed = 1; seed <= 3; ++seed) score(rules.styles.at(id), seed, genres);
    for (std::uint64_t seed = 1; seed <= 40; ++seed) score(rules.styles.at("hardstyle"), seed, hardstyle);
    std::printf("\n| loops | n | analysed | tempo right | true kick steps found | kick hits off the true kicks (loops) | "
                "a second kick |\n|---|---|---|---|---|---|---|\n");
    for (const auto& [name, k] : {std::pair<const char*, const Kicks&>{"every 16-step genre, seeds 1-3", genres},
                                  std::pair<const char*, const Kicks&>{"hardstyle, seeds 1-40", hardstyle}}) {
        std::printf("| %s | %d | %d | %d | %d / %d | %d (%d) | %d |\n", name, k.loops, k.analysed, k.tempoRight, k.found,
                    k.trueSteps, k.offTheKicks, k.loopsOff, k.secondKick);
    }
}

}  // namespace
