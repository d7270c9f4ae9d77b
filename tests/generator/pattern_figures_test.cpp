/*
 * Tests how the patterns of a style part become hits. buildPatternFigure picks a pattern by
 * weight, lays its bars over the loop, may vary the last bar and jitters each velocity;
 * choosePartFigure builds several such candidates, scores them and draws one of the best. The
 * tests build small parts with patternOfBars and patternPart, then check steps, velocities and the
 * number of draws. The order of draws is part of the contract, since rankedCandidatesOf repeats
 * the chooser's work on a second generator and must end in the same state.
 */
#include "generator/pattern_figures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "generator/candidate_scoring.h"
#include "generator/figure_grid.h"
#include "support/fixture_rulebooks.h"
#include "support/generation_fixtures.h"

namespace km {
namespace {

// Each inner vector is one bar of {step within the bar, velocity} events. A single bar repeats
// through the loop, while two bars alternate.
Pattern patternOfBars(const std::string& name, double weight, std::vector<std::vector<PatternHit>> bars) {
    Pattern pattern;
    pattern.name = name;
    pattern.weight = weight;
    pattern.bars = std::move(bars);
    return pattern;
}

// Here vary is a percentage: tests pass 100 to force a variation and 0 to rule it out.
StylePart patternPart(std::vector<Pattern> patterns, double vary = 30.0, bool fixed = false) {
    StylePart part;
    part.id = "perc";
    part.role = "perc_mid";
    part.patterns = std::move(patterns);
    part.vary = vary;
    part.fixed = fixed;
    return part;
}

// Beats 1 and 3 plus two loud off-beat events (a moved event keeps its velocity).
const std::vector<PatternHit> kMixedBar{{0, 100}, {3, 120}, {8, 100}, {10, 120}};

TEST(PatternFigures, TwoBarPatternsAlternateAndAreNeverVaried) {
    const StylePart part = patternPart({patternOfBars("call", 1, {{{0, 100}, {6, 90}}, {{4, 100}}})}, 100.0);
    for (std::uint64_t seed = 1; seed <= 50; ++seed) {
        Rng rng(seed);
        const Figure two = buildPatternFigure(part, kmtest::loopOfMeter(2), rng);
        EXPECT_EQ(two.name, "call");
        // Step 20 is the second bar's event, 16 + 4. Exact steps on every seed show that even vary
        // at 100 leaves a two-bar pattern alone.
        EXPECT_EQ(kmtest::stepsOf(two.hits), (std::vector<int>{0, 6, 20}));
        Rng again(seed);
        const Figure four = buildPatternFigure(part, kmtest::loopOfMeter(4), again);
        // The pair of bars starts again at step 32, so its events land on 32, 38 and 48 + 4 = 52.
        EXPECT_EQ(kmtest::stepsOf(four.hits), (std::vector<int>{0, 6, 20, 32, 38, 52}));
    }
}

TEST(PatternFigures, VariationStaysOffTheBeat) {
    const StylePart part = patternPart({patternOfBars("mix", 1, {kMixedBar})}, 100.0);
    std::set<int> added;
    for (std::uint64_t seed = 1; seed <= 400; ++seed) {
        Rng rng(seed);
        const Figure figure = buildPatternFigure(part, kmtest::loopOfMeter(2), rng);
        std::vector<int> lastBar;
        for (const Note& hit : figure.hits) {
            // Only the second and last bar may differ from the pattern, so its steps are collected
            // relative to the bar while the first bar is checked against the pattern itself.
            if (hit.step >= 16) lastBar.push_back(hit.step - 16);
            if (hit.step < 16) {
                ASSERT_TRUE(hit.step == 0 || hit.step == 3 || hit.step == 8 || hit.step == 10);
            }
        }
        // The beats stay; every other event is off the beat.
        ASSERT_TRUE(std::count(lastBar.begin(), lastBar.end(), 0) == 1 && std::count(lastBar.begin(), lastBar.end(), 8) == 1);
        for (const Note& hit : figure.hits) {
            const int inBar = hit.step % 16;
            if (hit.step >= 16 && inBar != 0 && inBar != 3 && inBar != 8 && inBar != 10) {
                ASSERT_NE(inBar % 4, 0);
                // Velocity tells the two kinds of new step apart. An added hit is quiet, between
                // 35 and 62, while a moved event keeps its 120 and, with a jitter of up to 5,
                // can't fall below 115.
                const bool addedHit = hit.vel >= 35 && hit.vel <= 62;
                ASSERT_TRUE(addedHit || hit.vel >= 115);
                if (addedHit) added.insert(inBar);
            }
        }
        ASSERT_GE(lastBar.size(), 3u);  // a removal needs two off-beat events and leaves one
        // The pattern has four events per bar and a variation adds at most one, hence five.
        ASSERT_LE(lastBar.size(), 5u);
    }
    // Ten off-beat steps are free, the twelve of the bar less 3 and 10. Reaching more than four of
    // them shows that additions aren't tied to a few places.
    EXPECT_GT(added.size(), 4u);
}

TEST(PatternFigures, ALoneOffBeatEventStaysAndAFullBarGainsNothing) {
    const StylePart lone = patternPart({patternOfBars("lone", 1, {{{0, 100}, {6, 90}}})}, 100.0);
    std::vector<PatternHit> full;
    for (int s = 0; s < 16; ++s) full.push_back({s, 90});
    const StylePart crowded = patternPart({patternOfBars("full", 1, {full})}, 100.0);
    for (std::uint64_t seed = 1; seed <= 200; ++seed) {
        Rng rng(seed);
        const Figure figure = buildPatternFigure(lone, kmtest::loopOfMeter(2), rng);
        // The event may move, so the test looks for some off-beat hit in the last bar instead of
        // step 22 itself.
        const bool keepsOffBeat = std::any_of(figure.hits.begin(), figure.hits.end(),
                                              [](const Note& n) { return n.step >= 16 && n.step % 4 != 0; });
        ASSERT_TRUE(keepsOffBeat);
        Rng other(seed);
        // Two bars of 16 occupied steps make 32 hits; a 33rd would mean that an addition doubled a
        // taken step.
        ASSERT_LE(buildPatternFigure(crowded, kmtest::loopOfMeter(2), other).hits.size(), 32u);
    }
}

TEST(PatternFigures, AddTriesAreSixDrawsWhenEveryOffBeatIsTaken) {
    std::vector<PatternHit> full;
    for (int s = 0; s < 16; ++s) full.push_back({s, 90});
    const StylePart crowded = patternPart({patternOfBars("full", 1, {full})}, 100.0);
    // A stream whose branch (after the pattern pick and the vary test, which passes) adds a hit.
    const Rng rng = kmtest::streamWhere([](Rng& r) {
        r.next();
        r.next();
        return r.uniform() < 0.45;
    });
    Rng used = rng;
    const Figure figure = buildPatternFigure(crowded, kmtest::loopOfMeter(2), used);
    EXPECT_EQ(figure.hits.size(), 32u);
    // pattern pick, vary test, branch, six tries, one jitter per event
    EXPECT_EQ(kmtest::drawsBetween(rng, used), 1u + 1u + 1u + 6u + 32u);
}

TEST(PatternFigures, VelocityJitterBoundsAndSwing) {
    // The velocities sit at both ends of the range and in the middle, so clamping shows: with a
    // spread of 5 they may become 122 to 127, 1 to 6 and 59 to 69.
    const std::vector<PatternHit> bar{{0, 127}, {1, 1}, {2, 64}};
    for (const bool fixed : {false, true}) {
        for (const bool swing : {false, true}) {
            StylePart part = patternPart({patternOfBars("v", 1, {bar})}, 0.0, fixed);
            part.swing = swing;
            const int spread = fixed ? 2 : 5;
            for (std::uint64_t seed = 1; seed <= 200; ++seed) {
                Rng rng(seed);
                for (const Note& hit : buildPatternFigure(part, kmtest::loopOfMeter(2), rng).hits) {
                    // The lookup works because each event's step equals its index in bar and vary
                    // is 0. A moved or added hit would index past the three entries.
                    const int base = bar[static_cast<std::size_t>(hit.step % 16)].velocity;
                    ASSERT_GE(hit.vel, std::max(1, base - spread));
                    ASSERT_LE(hit.vel, std::min(127, base + spread));
                    // Swing marks odd steps only, here 1 and 17, and only when the part asks for
                    // it.
                    ASSERT_EQ(hit.swing, swing && hit.step % 2 != 0);
                }
            }
        }
    }
}

TEST(PatternFigures, AFixedPartDrawsItsPatternOnceAndNoCandidates) {
    const StylePart part = patternPart({patternOfBars("a", 1, {{{0, 100}, {4, 100}}}), patternOfBars("b", 1, {{{2, 100}}})},
                                       30.0, true);
    const Ctx ctx = kmtest::contextFor(kmtest::fixtureVariant(), "techno");
    for (std::uint64_t seed = 1; seed <= 40; ++seed) {
        const Rng start(seed);
        Rng rng = start;
        const Figure figure = choosePartFigure(ctx, kmtest::loopOfMeter(2), part, rng);
        // Pattern a has two events per bar and b has one, so two bars give four or two jitters and
        // totals of five or three draws.
        const std::size_t events = figure.name == "a" ? 4u : 2u;
        // The pick and one jitter per event; a fixed part is never varied.
        ASSERT_EQ(kmtest::drawsBetween(start, rng), 1u + events);
    }
}

TEST(PatternFigures, WeightsPickThePatternAndZeroWeightsFallToTheFirst) {
    const StylePart never = patternPart({patternOfBars("first", 0, {{{0, 100}}}), patternOfBars("second", -1, {{{4, 100}}})}, 0.0);
    const Rng start(9);
    Rng rng = start;
    EXPECT_EQ(buildPatternFigure(never, kmtest::loopOfMeter(2), rng).name, "first");
    // With no positive weight there is nothing to pick from, so that draw is saved. The vary test
    // still costs one even at 0 percent.
    EXPECT_EQ(kmtest::drawsBetween(start, rng), 1u + 2u);  // vary test and two jitters, no pick draw
    const StylePart weighted = patternPart({patternOfBars("rare", 1, {{{0, 100}}}), patternOfBars("common", 3, {{{4, 100}}})}, 0.0);
    int common = 0;
    for (std::uint64_t seed = 1; seed <= 4000; ++seed) {
        Rng r(seed);
        common += buildPatternFigure(weighted, kmtest::loopOfMeter(2), r).name == "common" ? 1 : 0;
    }
    // Weights of 1 and 3 give the second pattern 3/4 of the picks. The seeds are fixed, so the
    // count is the same on every run.
    EXPECT_NEAR(common / 4000.0, 0.75, 0.03);
}

// The six candidates as the chooser makes them, best first.
std::vector<ScoredFigure> rankedCandidatesOf(const Ctx& ctx, const Loop& loop, const StylePart& part, Rng& rng) {
    // The probe carries just the id and the role of the part, as the candidate isn't a track of
    // the loop yet.
    Track probe;
    probe.id = part.id;
    roleFromId(part.role, probe.role);
    std::vector<ScoredFigure> ranked;
    for (int i = 0; i < 6; ++i) {
        Figure figure = buildPatternFigure(part, loop, rng);
        const double score = scorePatternCandidate(ctx, loop, probe, figure.hits, stepLengthMs(loop));
        // The tie-breaking jitter is drawn after each build, not after all six. Changing that
        // order would feed different numbers to the next build and break the match with the
        // chooser.
        ranked.push_back({score + rng.uniform() * 0.05, std::move(figure)});
    }
    // A stable sort keeps equal scores in build order, so the ranking is fully determined.
    std::stable_sort(ranked.begin(), ranked.end(), [](const ScoredFigure& a, const ScoredFigure& b) { return a.score > b.score; });
    return ranked;
}

TEST(PatternFigures, OneOfTheThreeBestCandidatesByWeights321) {
    const StylePart part = patternPart({patternOfBars("sparse", 1, {{{0, 100}, {6, 90}}}),
                                        patternOfBars("busy", 1, {kMixedBar}),
                                        patternOfBars("offs", 1, {{{2, 90}, {6, 90}, {10, 90}, {14, 90}}})},
                                       30.0);
    const Ctx ctx = kmtest::contextFor(kmtest::fixtureVariant(), "techno");
    Loop loop = kmtest::loopOfMeter(2);
    loop.tracks.push_back(kmtest::partWithHits("hat", RoleClosedHat, {2, 6, 10, 14, 18, 22, 26, 30}));
    std::array<int, 3> picked{};
    constexpr int kSeeds = 1500;
    for (std::uint64_t seed = 1; seed <= kSeeds; ++seed) {
        Rng replay(seed);
        const std::vector<ScoredFigure> ranked = rankedCandidatesOf(ctx, loop, part, replay);
        // This is the draw that picks among the ranked candidates, so it has to come after all
        // builds and jitters.
        const double u = replay.uniform();
        Rng rng(seed);
        const Figure figure = choosePartFigure(ctx, loop, part, rng);
        ASSERT_EQ(rng.state, replay.state);  // six builds, six jitters, one pick
        // Weights 3, 2 and 1 split the range at 3/6 and 5/6. For u = 0.7, u * 6 is 4.2, which lies
        // between 3 and 5 and takes the second candidate.
        const std::size_t index = u * 6 < 3 ? 0 : (u * 6 < 5 ? 1 : 2);
        ASSERT_EQ(figure.hits, ranked[index].figure.hits);
        ++picked[index];
    }
    EXPECT_NEAR(picked[0] / double(kSeeds), 1.0 / 2, 0.04);
    EXPECT_NEAR(picked[1] / double(kSeeds), 1.0 / 3, 0.04);
    EXPECT_NEAR(picked[2] / double(kSeeds), 1.0 / 6, 0.04);
}

// An empty pattern list ends the build before any draw, unlike weights of zero, which still cost
// the vary test and the jitters.
TEST(PatternFigures, APartWithoutPatternsGivesNothing) {
    const StylePart empty = patternPart({});
    const Rng start(4);
    Rng rng = start;
    const Figure figure = buildPatternFigure(empty, kmtest::loopOfMeter(2), rng);
    EXPECT_TRUE(figure.name.empty());
    EXPECT_TRUE(figure.hits.empty());
    EXPECT_EQ(rng.state, start.state);
}

}  // namespace
}  // namespace km
