/*
 * Checks the figures that fills write into one bar of a loop. writeFill picks between legacyFill
 * and generateFill by the loop's rules version; generateFill takes the kind, the bar's first step,
 * an intensity from 0 to 2, a random generator and a take flag. The figures depend on the
 * generator's draws, so the tests either run many seeds and check bounds, or replay the first draw
 * with a second generator to know which variant to expect. They find parts by their index in the
 * test loop, for example the backbeat snare at 1, the clap at 2 and the tom at 12.
 */
#include "arrange/fill_generator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "model/fill_kind.h"
#include "arrange/legacy_fill.h"
#include "generator/p27_style_values.h"
#include "generator/weighted_pick.h"
#include "generator/ctx.h"
#include "rules/rule_pack_wp2.h"
#include "rules/style.h"
#include "support/loop_parts.h"
#include "support/shipped_rules.h"

namespace km {
namespace {

// Keeps the order of the hits, so two results can be compared directly and a reordering shows up
// as a difference.
std::vector<Note> hitsWhere(const Track& part, const std::function<bool(const Note&)>& keep) {
    std::vector<Note> out;
    for (const Note& hit : part.notes)
        if (keep(hit)) out.push_back(hit);
    return out;
}

TEST(FillGenerator, IntensityFromEnergy) {
    // Both sides of each threshold are tested: 34 and 35, 69 and 70.
    for (const auto& [energy, intensity] : {std::pair{0, 0}, std::pair{34, 0}, std::pair{35, 1}, std::pair{69, 1},
                                            std::pair{70, 2}, std::pair{100, 2}})
        EXPECT_EQ(fillIntensityOfEnergy(energy), intensity) << energy;
}

TEST(FillGenerator, WriteFillTakesTheLegacyFiguresUpToVersionTwo) {
    for (const int version : {1, 2, 3, 8}) {
        for (int kind = 0; kind < kFillKindCount; ++kind) {
            Loop written = kmtest::fillTestLoop("classic_house", 16, 4, version);
            Loop expected = written;
            Rng a(5);
            Rng b(5);
            // The 64 is an energy, not a step. It falls in the band from 35 to 69, so the expected
            // call to generateFill gets intensity 1, while legacyFill takes the energy itself.
            writeFill(written, kind, 16, 64, a);
            if (version <= 2) {
                legacyFill(expected, kind, 16, 64, b);
            } else {
                generateFill(expected, kind, 16, 1, b, false);
            }
            EXPECT_EQ(written, expected) << "version " << version << " kind " << kind;
            // Equal states mean that draws made after the fill stay the same too, not just the
            // fill's own hits.
            EXPECT_EQ(a.state, b.state);
        }
    }
}

// A style of every family of the shipped rulebook, on its own grid, and styles without weights.
TEST(FillGenerator, EveryKindStaysInItsBarAndRepeats) {
    const char* genres[] = {"classic_house", "techno", "trance", "hardstyle", "dnb", "trap", "reggaeton", "salsa",
                            "afrobeats", "afro_6_8", "arabic_maqsum", "turkish_9_8", "bhangra", "disco", "rock",
                            "shuffle_rock", "jazz_swing", "bossa", "no_such_genre"};
    for (const char* genre : genres) {
        const Style* style = kmtest::shippedBase().findStyle(genre);
        // The last genre has no style, so it runs on the plain grid of 16 steps with 4 to a beat.
        const int spb = style ? style->stepsPerBar : 16;
        const int beat = style ? style->beatSteps : 4;
        const Loop original = kmtest::fillTestLoop(genre, spb, beat);
        const int loopSteps = spb * 2;
        // Starting range for a crash after a swell, which crashVelocityRange may replace for the
        // genre. The check further down accepts the wider span of both ranges.
        int crashLo = 112;
        int crashHi = 123;
        crashVelocityRange(original, kCrashRangeSwell, crashLo, crashHi);
        for (int kind = 0; kind < kFillKindCount; ++kind) {
            for (int intensity = 0; intensity <= 2; ++intensity) {
                for (const int start : {0, spb}) {
                    {
                        const std::uint64_t seed = static_cast<std::uint64_t>(1 + intensity + start);
                        // Alternates so that every intensity runs once with a take and once
                        // without: intensity 1 takes in the first bar, intensities 0 and 2 in the
                        // second.
                        const bool take = (intensity + start / spb) % 2 == 1;
                        Loop loop = original;
                        Rng rng(seed);
                        generateFill(loop, kind, start, intensity, rng, take);
                        // The same seed on a fresh copy must give the same loop, or a saved song
                        // would not play back the same fills.
                        Loop again = original;
                        Rng rng2(seed);
                        generateFill(again, kind, start, intensity, rng2, take);
                        ASSERT_EQ(loop, again) << genre << " kind " << kind;

                        // First step of the next bar. Hits on it are left out of the outside
                        // comparison and checked on their own below. For the second bar it equals
                        // the loop's length, where no hit may lie at all.
                        const int end = start + spb;
                        const auto outside = [&](const Note& h) { return h.step < start || h.step > end; };
                        for (std::size_t p = 0; p < loop.tracks.size(); ++p) {
                            const Track& part = loop.tracks[p];
                            const std::string where = std::string(genre) + " kind " + fillKindId(kind) + " part " +
                                                      part.id + " bar at " + std::to_string(start);
                            // Six hits a step is the cap a part is cut to, 192 for a loop of 32
                            // steps.
                            EXPECT_LE(part.notes.size(), static_cast<std::size_t>(6 * loopSteps)) << where;
                            for (const Note& hit : part.notes) {
                                EXPECT_GE(hit.step, 0) << where;
                                EXPECT_LT(hit.step, loopSteps) << where;
                                EXPECT_GE(hit.vel, 1) << where;
                                EXPECT_LE(hit.vel, 127) << where;
                            }
                            // Compares whole notes in order, so a changed velocity, nudge or
                            // position outside the bar fails as well.
                            EXPECT_EQ(hitsWhere(part, outside), hitsWhere(original.tracks[p], outside)) << where;
                            // On the next bar's first step only a crash after a swell, or a triplet's last third.
                            const auto atEnd = [&](const Note& h) { return h.step == end; };
                            const std::vector<Note> before = hitsWhere(original.tracks[p], atEnd);
                            for (const Note& hit : hitsWhere(part, atEnd)) {
                                // A hit that stood there before the fill is not the fill's doing
                                // and needs no excuse.
                                if (std::find(before.begin(), before.end(), hit) != before.end()) continue;
                                const bool crash = part.role == RoleCrash && kind == FillCymbalSwell;
                                EXPECT_TRUE(crash || hit.nudge_ms != 0.0f) << where;
                                if (crash && hit.nudge_ms == 0.0f) {
                                    EXPECT_GE(hit.vel, std::min(crashLo, 112)) << where;
                                    EXPECT_LE(hit.vel, std::max(crashHi, 123)) << where;
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}

TEST(FillGenerator, EachKindWritesOnlyOnItsParts) {
    // Indexed by fill kind, so the rows must follow the order of the kinds. The first role of a
    // row must be written on by at least one seed; the others are allowed but not required.
    const std::vector<std::vector<Role>> allowed{
        {RoleSnare},                                     // snare roll on the backbeat
        {RoleTom, RoleKick, RoleSnare},                  // tom run, with kick or backbeat partners
        {RoleCrash, RoleRide, RoleOpenHat},              // cymbal swell
        {RoleKick, RoleSnare},                           // kick drop, and its backbeat hit
        {RoleSnare, RoleClosedHat, RoleShaker},          // half-time
        {RoleClap, RoleSnare, RoleClosedHat, RolePercHigh, RolePercMid, RoleRim, RoleKick},
        {RoleOpenHat, RoleClosedHat},                    // open-hat lift
        {RoleClap},                                      // clap flams
        {RoleClap},                                      // clap run
        {RolePercLow, RolePercMid, RolePercHigh},        // perc run
        {RoleClosedHat, RoleOpenHat},                    // hat roll
    };
    for (int kind = 0; kind < kFillKindCount; ++kind) {
        std::set<Role> changed;
        for (std::uint64_t seed = 1; seed <= 60; ++seed) {
            const Loop base = kmtest::fillTestLoop("rock");
            Loop loop = base;
            Rng rng(seed);
            // Seeds run through all three intensities with and without a take, because some
            // partners join in certain variants alone.
            generateFill(loop, kind, 16, static_cast<int>(seed % 3), rng, seed % 2 == 0);
            for (std::size_t p = 0; p < loop.tracks.size(); ++p)
                if (loop.tracks[p].notes != base.tracks[p].notes) changed.insert(loop.tracks[p].role);
        }
        const std::vector<Role>& roles = allowed[static_cast<std::size_t>(kind)];
        for (const Role role : changed)
            EXPECT_NE(std::find(roles.begin(), roles.end(), role), roles.end()) << fillKindId(kind) << " wrote on " << roleId(role);
        EXPECT_TRUE(changed.count(roles.front())) << fillKindId(kind) << " never wrote on " << roleId(roles.front());
    }
}

// A negative nudge puts a grace hit ahead of its step. The bounds allow 9 to 99 ms (1.8 x 55),
// with a velocity of 63 at most so that the grace hit stays below the main one.
TEST(FillGenerator, ClapFlamGraceHitsLeadTheBeat) {
    for (std::uint64_t seed = 1; seed <= 40; ++seed) {
        const Loop base = kmtest::fillTestLoop("rock");
        Loop loop = base;
        Rng rng(seed);
        generateFill(loop, FillClapFlam, 16, 1, rng, false);
        for (const Note& hit : loop.tracks[2].notes) {
            if (hit.step < 16) continue;
            if (hit.nudge_ms < 0.0f) {
                EXPECT_GE(hit.nudge_ms, -1.8f * 55.0f) << seed;
                EXPECT_LE(hit.nudge_ms, -9.0f) << seed;
                EXPECT_LE(hit.vel, 63) << seed;
                EXPECT_FALSE(hit.swing);
            } else if (hit.nudge_ms > 0.0f) {
                EXPECT_EQ(hit.vel, 44) << seed;  // the drag half a step late
            }
        }
    }
}

TEST(FillGenerator, OutsideTheLoopOrWithoutItsPartNothingChanges) {
    Loop loop = kmtest::fillTestLoop("classic_house");
    std::reverse(loop.tracks[0].notes.begin(), loop.tracks[0].notes.end());  // unsorted: a write would sort it
    // The loop has 32 steps. A start of 17 lies inside it, but its bar would end at 33, so it is
    // refused like -1 and 32.
    for (const int start : {-1, 17, 32}) {
        Loop copy = loop;
        Rng rng(3);
        generateFill(copy, FillSnareRoll, start, 1, rng, false);
        EXPECT_EQ(copy, loop) << start;
        // A refused fill must not draw either, or what follows on the same generator would change.
        EXPECT_EQ(rng.state, 3u);
    }
    Loop bare;
    bare.bars = 1;
    bare.rules_version = 8;
    // Muted and out of order: a muted part counts as absent, and even a plain sort of its hits
    // would show up in the comparison.
    Track kick = kmtest::partOf(RoleKick, {8, 0, 4});
    kick.mute = true;
    bare.tracks = {kick};
    for (int kind = 0; kind < kFillKindCount; ++kind) {
        Loop copy = bare;
        Rng rng(3);
        generateFill(copy, kind, 0, 2, rng, false);
        if (kind == FillHalfTime) continue;  // thins the hats whether or not a backbeat plays
        EXPECT_EQ(copy, bare) << kind;
    }
}

// For a House snare roll the strong setting is held at medium unless a take is asked for. Strong
// and medium must therefore match for every seed.
TEST(FillGenerator, HouseSnareRollWithoutATakeStaysMedium) {
    ASSERT_EQ(kmtest::shippedStyle("classic_house").group, "House");
    bool takeDiffers = false;
    for (std::uint64_t seed = 1; seed <= 30; ++seed) {
        Loop strong = kmtest::fillTestLoop("classic_house");
        Loop medium = strong;
        Loop taken = strong;
        Rng a(seed), b(seed), c(seed);
        generateFill(strong, FillSnareRoll, 16, 2, a, false);
        generateFill(medium, FillSnareRoll, 16, 1, b, false);
        generateFill(taken, FillSnareRoll, 16, 2, c, true);
        EXPECT_EQ(strong, medium) << seed;
        // A take may happen to equal the medium roll for some seeds, so one difference over the
        // whole run is enough.
        takeDiffers = takeDiffers || taken != medium;
    }
    EXPECT_TRUE(takeDiffers);
}

// In a style with dense-only rolls the figure goes either to the separate roll part at index 13 or
// to the backbeat snare, and the seed decides which.
TEST(FillGenerator, DenseOnlyRollsGoToTheSnareRollPart) {
    const Loop base = kmtest::fillTestLoop("phonk");
    ASSERT_TRUE(snareRollDenseOnly(base));
    ASSERT_EQ(base.tracks[13].id, "snare_roll");
    bool onRollPart = false;
    bool scattered = false;
    for (std::uint64_t seed = 1; seed <= 40; ++seed) {
        Loop loop = base;
        Rng rng(seed);
        generateFill(loop, FillSnareRoll, 16, 2, rng, false);
        const bool rolled = !loop.tracks[13].notes.empty();
        // Both sides are booleans, so this demands exactly one of them: a fill on both parts
        // fails, and so does a fill on neither.
        EXPECT_NE(rolled, loop.tracks[1] != base.tracks[1]) << seed;  // one part or the other
        (rolled ? onRollPart : scattered) = true;
        Loop older = base;
        // Version 7 and older loops leave the roll part empty, which keeps their sound as it was.
        older.rules_version = 7;
        Rng rng2(seed);
        generateFill(older, FillSnareRoll, 16, 2, rng2, false);
        EXPECT_TRUE(older.tracks[13].notes.empty());
    }
    EXPECT_TRUE(onRollPart);
    EXPECT_TRUE(scattered);
}

TEST(FillGenerator, TomRunOnPercussionHasNoPitch) {
    for (std::uint64_t seed = 1; seed <= 20; ++seed) {
        Loop loop = kmtest::fillTestLoop("rock");
        // With the tom muted the run moves to percussion. The pitch offsets belong to the tom
        // figures, so the hits on part 9 must keep pitch 0.
        loop.tracks[12].mute = true;  // the tom
        Rng rng(seed);
        generateFill(loop, FillTomRun, 16, 2, rng, false);
        EXPECT_TRUE(loop.tracks[12].notes.empty());
        const auto pitched = [](const Track& t) {
            return std::any_of(t.notes.begin(), t.notes.end(), [](const Note& n) { return n.pitch != 0; });
        };
        EXPECT_FALSE(pitched(loop.tracks[9])) << seed;
        EXPECT_GT(loop.tracks[9].notes.size(), 2u) << seed;
    }
}

TEST(FillGenerator, TomContourFromTheRulebook) {
    // The newer library's values are used when the rulebook carries one, otherwise the base's own.
    const Wp2Global& wp2 = kmtest::shippedBase().library3 ? kmtest::shippedBase().library3->wp2 : kmtest::shippedBase().wp2;
    ASSERT_FALSE(wp2.tomContour.empty());
    const char* names[] = {"HHMMLL", "HMLL", "HHMLL", "MHML"};
    std::vector<double> weights;
    // A contour missing from the rulebook weighs 0, which keeps the index in line with the names
    // above.
    for (const char* name : names) weights.push_back(wp2.tomContour.count(name) ? wp2.tomContour.at(name) : 0.0);
    // H stands for 0, M for -3 and L for -6, so HHMLL reads 0, 0, -3, -6, -6.
    const std::vector<std::vector<int>> pitches{{0, 0, -3, -3, -6, -6}, {0, -3, -6, -6}, {0, 0, -3, -6, -6}, {-3, 0, -3, -6}};
    for (int figure = 0; figure < 4; ++figure) {
        // A figure without weight can never be drawn, and the seed search below would not end.
        if (weights[static_cast<std::size_t>(figure)] <= 0.0) continue;
        std::uint64_t seed = 1;
        while (true) {
            Rng probe(seed);
            // Finds a seed whose first draw picks this figure. It works because generateFill draws
            // the contour before anything else; an extra draw ahead of it would break this test.
            if (weightedIndex(probe, weights) == figure) break;
            ++seed;
        }
        Loop loop = kmtest::fillTestLoop("rock");
        // The hit at 31 lies under every figure and must be replaced; the one at 20 comes before
        // even the longest, which starts at 32 - 6 = 26.
        loop.tracks[12].notes = {Note(31, 40, true, 0.0f), Note(20, 40, false, 0.0f)};
        Rng rng(seed);
        generateFill(loop, FillTomRun, 16, 1, rng, false);
        const std::vector<Note>& hits = loop.tracks[12].notes;
        const std::size_t n = pitches[static_cast<std::size_t>(figure)].size();
        ASSERT_EQ(hits.size(), n + 1) << names[figure];  // the hit at 20 lies before the figure
        for (std::size_t i = 0; i < n; ++i) {
            const Note& hit = hits[i + 1];
            EXPECT_EQ(hit.step, 32 - static_cast<int>(n) + static_cast<int>(i));
            EXPECT_EQ(hit.pitch, pitches[static_cast<std::size_t>(figure)][i]) << names[figure] << " " << i;
            // The second hit of HHMLL is a soft repeat of the first, at 52 to 56.
            if (figure == 2 && i == 1) {
                EXPECT_GE(hit.vel, 52);
                EXPECT_LE(hit.vel, 56);
            }
            // The rulebook gives a base velocity for each hit, and a draw adds 0 to 4. The size
            // check skips a table that does not fit the figure.
            if (figure == 0 && wp2.tomContourVelocity.size() == n) {
                EXPECT_GE(hit.vel, wp2.tomContourVelocity[i]);
                EXPECT_LE(hit.vel, wp2.tomContourVelocity[i] + 4);
            }
        }
    }
}

TEST(FillGenerator, SwellFromVersionFiveRisesOnTheRide) {
    int crashes = 0;
    for (std::uint64_t seed = 1; seed <= 30; ++seed) {
        Loop loop = kmtest::fillTestLoop("techno", 16, 4, 5);
        Rng rng(seed);
        generateFill(loop, FillCymbalSwell, 0, 1, rng, false);
        const Track& crash = loop.tracks[8];
        // The swell rises on the ride, so the crash part may gain just the landing hit on step 16,
        // the next bar's first.
        for (const Note& hit : crash.notes) EXPECT_TRUE(hit.step == 0 || hit.step == 16) << seed;
        // Subtracts the crash the loop already has on step 0, leaving the landings to count.
        crashes += static_cast<int>(crash.notes.size()) - 1;
        EXPECT_GT(loop.tracks[7].notes.size(), 0u);

        Loop last = kmtest::fillTestLoop("techno", 16, 4, 5);
        Rng rng2(seed);
        // In the last bar the landing would fall on step 32, past the loop's end, so no crash may
        // be written there.
        generateFill(last, FillCymbalSwell, 16, 1, rng2, true);  // the take swells on the crash itself
        EXPECT_EQ(last.tracks[8].notes.front().step, 0);
        EXPECT_TRUE(std::all_of(last.tracks[8].notes.begin(), last.tracks[8].notes.end(),
                                [](const Note& h) { return h.step < 32; }));
    }
    EXPECT_GT(crashes, 0);
}

// The kick drop may add hits or move accents, but a kick on every beat has to survive on 16, 20,
// 24 and 28 when no take is asked for.
TEST(FillGenerator, KickDropKeepsAFourOnTheFloorKickWithoutATake) {
    for (std::uint64_t seed = 1; seed <= 40; ++seed) {
        Loop loop = kmtest::fillTestLoop("classic_house");
        ASSERT_TRUE(kickOnEveryBeat(loop));
        Rng rng(seed);
        generateFill(loop, FillKickDrop, 16, 1, rng, false);
        for (int beat = 16; beat < 32; beat += 4)
            EXPECT_TRUE(std::any_of(loop.tracks[0].notes.begin(), loop.tracks[0].notes.end(),
                                    [&](const Note& h) { return h.step == beat; }))
                << seed << " beat " << beat;
    }
    Loop sparse = kmtest::fillTestLoop("classic_house");
    // One missing beat is enough to end the four-on-the-floor rule.
    sparse.tracks[0].notes.erase(sparse.tracks[0].notes.begin() + 1);
    EXPECT_FALSE(kickOnEveryBeat(sparse));
}

TEST(FillGenerator, HalfTimeKeepsEighthsOrQuartersOfUnlockedHats) {
    std::set<std::vector<int>> seen;
    for (std::uint64_t seed = 1; seed <= 30; ++seed) {
        Loop loop = kmtest::fillTestLoop("rock");
        // A locked part must come through untouched even though shakers are otherwise thinned; it
        // keeps its 16 hits.
        loop.tracks[6].lock_midi = true;  // the shaker
        Rng rng(seed);
        generateFill(loop, FillHalfTime, 16, 1, rng, false);
        std::vector<int> kept;
        for (const Note& hit : loop.tracks[4].notes)
            if (hit.step >= 16) kept.push_back(hit.step);
        seen.insert(kept);
        EXPECT_EQ(loop.tracks[6].notes.size(), 16u);
        const std::vector<Note> backbeat = hitsWhere(loop.tracks[1], [](const Note& h) { return h.step >= 16; });
        ASSERT_FALSE(backbeat.empty());
        // Half-time moves the backbeat to the bar's third beat: 16 + 2 x 4 = 24.
        EXPECT_TRUE(std::any_of(backbeat.begin(), backbeat.end(), [](const Note& h) { return h.step == 24 && h.vel == 112; }));
    }
    // Comparing whole sets demands both spacings, every second and every fourth step, and rejects
    // any third one.
    EXPECT_EQ(seen, (std::set<std::vector<int>>{{16, 18, 20, 22, 24, 26, 28, 30}, {16, 20, 24, 28}}));
}

TEST(FillGenerator, StutterOnTheKickIsThreeStraightHits) {
    Loop loop;
    loop.bars = 1;
    loop.rules_version = 8;
    loop.tracks = {kmtest::partOf(RoleKick, {0, 4, 8})};
    int written = 0;
    for (std::uint64_t seed = 1; seed <= 200; ++seed) {
        Loop copy = loop;
        Rng rng(seed);
        generateFill(copy, FillStutter, 0, 1, rng, false);
        // The kick is the one part here, so a seed whose draw leaves it out changes nothing and is
        // skipped.
        if (copy == loop) continue;
        ++written;
        const std::vector<Note> added = hitsWhere(copy.tracks[0], [](const Note& h) { return h.step > 8; });
        ASSERT_EQ(added.size(), 3u);
        for (const Note& hit : added) EXPECT_EQ(hit.nudge_ms, 0.0f);
        EXPECT_EQ(added.back().step, 15);
    }
    // One in ten of 200 seeds gives about 20 stutters; the limits leave room for chance.
    EXPECT_GT(written, 5);
    EXPECT_LT(written, 40);  // the kick joins the candidates one time in ten
}

// A loop of one bar at `bpm` with the given parts and no style: the swell's amplitude is 70.
Loop oneBarLoop(std::vector<Track> parts, float bpm = 120.0f) {
    Loop loop;
    loop.bars = 1;
    loop.bpm = bpm;
    loop.rules_version = 8;
    loop.tracks = std::move(parts);
    return loop;
}

TEST(FillGenerator, StutterHalfStepsLieHalfAStepLate) {
    // The second hit of each half-step pair sits on its partner's step, half a step (60000 / bpm x
    // 0.25 ms) late.
    for (const auto& [bpm, halfStepMs] : {std::pair{120.0f, 62.5f}, std::pair{100.0f, 75.0f}}) {
        int halves = 0;
        for (std::uint64_t seed = 1; seed <= 40; ++seed) {
            Loop loop = oneBarLoop({kmtest::partOf(RoleClap)}, bpm);
            Rng rng(seed);
            generateFill(loop, FillStutter, 0, 1, rng, false);
            const std::vector<Note>& hits = loop.tracks[0].notes;
            ASSERT_FALSE(hits.empty()) << seed;
            for (const Note& hit : hits) {
                if (hit.nudge_ms == 0.0f) continue;
                ++halves;
                EXPECT_EQ(hit.nudge_ms, halfStepMs) << bpm << " bpm, seed " << seed;
                EXPECT_FALSE(hit.swing);
                EXPECT_TRUE(std::any_of(hits.begin(), hits.end(),
                                        [&](const Note& h) { return h.step == hit.step && h.nudge_ms == 0.0f; }))
                    << "its partner on step " << hit.step;
            }
        }
        // Without this count the checks above would pass even if no half step were ever written.
        EXPECT_GT(halves, 10) << bpm;
    }
}

TEST(FillGenerator, SwellOnTheRideRisesFromFortyToAHundredAndTen) {
    // Velocity int(70 x t^2) + 40 with t from 0 to 1 over the swell; a ride writes every other
    // step and then every step of the last beat.
    struct Row {
        int length;
        std::vector<int> velocities;
    };
    // In the swell of 8 steps the ride plays steps 0, 2, 4, 5, 6 and 7. On step 4, t is 4/7 and 70
    // x 16/49 = 22.86 is cut to 22, which gives 62. A swell of 4 is all last beat, so every step
    // plays: t = 1/3 gives 7 + 40 = 47.
    const Row rows[] = {{4, {40, 47, 71, 110}}, {8, {40, 45, 62, 75, 91, 110}}};
    std::set<int> lengths;
    for (const int intensity : {0, 2}) {
        for (std::uint64_t seed = 1; seed <= 20; ++seed) {
            Loop loop = oneBarLoop({kmtest::partOf(RoleRide)});
            Rng rng(seed);
            generateFill(loop, FillCymbalSwell, 0, intensity, rng, false);
            const std::vector<Note>& hits = loop.tracks[0].notes;
            ASSERT_FALSE(hits.empty());
            // The swell runs up to the bar's last step, so its first hit gives its length. Lengths
            // without a row are checked at their ends only.
            const int length = 16 - hits.front().step;
            lengths.insert(length);
            EXPECT_EQ(hits.front().vel, 40) << "seed " << seed;
            EXPECT_EQ(hits.back().step, 15);
            EXPECT_EQ(hits.back().vel, 110) << "seed " << seed;
            for (const Row& row : rows) {
                if (row.length != length) continue;
                std::vector<int> velocities;
                for (const Note& hit : hits) velocities.push_back(hit.vel);
                EXPECT_EQ(velocities, row.velocities) << "a swell of " << length << " steps, seed " << seed;
            }
        }
    }
    EXPECT_TRUE(lengths.count(4) && lengths.count(8));
}

TEST(FillGenerator, KickPickupsAndTheLateKickKeepTheirVelocityRanges) {
    // Under a kick on every beat and without a take the kick drop picks pickups (weight 36) or
    // one late kick (30). Pickups land off the beat at next() % 25 + 70, the late kick at
    // next() % 20 + 96: over enough seeds every range is met at both ends.
    struct Range {
        // Starts inside out, so the first hit sets both ends.
        int lo = 1000, hi = -1;
    };
    Range ranges[2];
    const Loop base = oneBarLoop({kmtest::partOf(RoleKick, {0, 4, 8, 12}), kmtest::partOf(RoleSnare, {4, 12})});
    for (std::uint64_t seed = 1; seed <= 400; ++seed) {
        Rng probe(seed);
        // Replays the fill's first draw to learn the variant. The first weight is 0 because this
        // kick plays every beat, so the result is 1 for pickups or 2 for the late kick.
        const int variant = weightedIndex(probe, {0.0, 36.0, 30.0});
        ASSERT_GE(variant, 1);
        Loop loop = base;
        Rng rng(seed);
        generateFill(loop, FillKickDrop, 0, 1, rng, false);
        for (const Note& hit : loop.tracks[0].notes) {
            // Hits on the beat belong to the base loop and would blur the ranges.
            if (hit.step % 4 == 0) continue;
            Range& r = ranges[variant - 1];
            r.lo = std::min(r.lo, hit.vel);
            r.hi = std::max(r.hi, hit.vel);
        }
    }
    // The remainder of 25 runs from 0 to 24, so pickups end at 94; that of 20 runs to 19, so the
    // late kick ends at 115.
    EXPECT_EQ(ranges[0].lo, 70);
    EXPECT_EQ(ranges[0].hi, 94);
    EXPECT_EQ(ranges[1].lo, 96);
    EXPECT_EQ(ranges[1].hi, 115);
}

// The open shaker comes first and stops the roll. The plain shaker after it is not taken instead,
// so the loop stays as it was.
TEST(FillGenerator, HatRollSkipsAnOpenShaker) {
    Loop loop;
    loop.bars = 1;
    loop.rules_version = 8;
    Track open = kmtest::partOf(RoleShaker, {0});
    open.group = "Shaker_Sandy_Open";
    loop.tracks = {open, kmtest::partOf(RoleShaker, {2})};
    for (std::uint64_t seed = 1; seed <= 10; ++seed) {
        Loop copy = loop;
        Rng rng(seed);
        generateFill(copy, FillHatRoll, 0, 2, rng, false);
        EXPECT_EQ(copy, loop);
    }
}

TEST(FillGenerator, FinishingCutsAPartToSixHitsAStep) {
    Loop loop;
    loop.bars = 1;
    loop.rules_version = 8;
    loop.tracks = {kmtest::partOf(RoleClosedHat, {})};
    // Puts 12 or 13 hits on each of the 16 steps, each with its own nudge so that no two are
    // alike. The cap leaves 16 x 6 = 96.
    for (int i = 0; i < 200; ++i) loop.tracks[0].notes.emplace_back(i % 16, 50, false, static_cast<float>(i));
    Rng rng(1);
    generateFill(loop, FillHatRoll, 0, 1, rng, false);
    ASSERT_EQ(loop.tracks[0].notes.size(), 96u);
    EXPECT_TRUE(std::is_sorted(loop.tracks[0].notes.begin(), loop.tracks[0].notes.end(),
                               [](const Note& a, const Note& b) { return a.step < b.step; }));
}

TEST(FillGenerator, ClearClosedHatsLeavesLockedAndOtherParts) {
    Loop loop = kmtest::fillTestLoop("rock");
    loop.tracks.push_back(kmtest::partOf(RoleClosedHat, {4, 5}));
    loop.tracks.back().lock_midi = true;
    // The range runs from 4 up to but not including 8. The open part loses four of its 32 hits;
    // the locked one keeps its hits at 4 and 5 although both lie inside.
    clearClosedHats(loop.tracks, 4, 8);
    EXPECT_EQ(loop.tracks[4].notes.size(), 28u);
    EXPECT_EQ(loop.tracks.back().notes.size(), 2u);
    EXPECT_EQ(loop.tracks[6].notes.size(), 16u);
}

}  // namespace
}  // namespace km
