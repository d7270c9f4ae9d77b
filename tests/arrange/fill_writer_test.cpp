/*
 * Checks the runs that FillWriter writes by picking seeds whose first draws are known.
 * replayRunStart repeats those draws on its own generator, seedWhere searches for a seed that
 * gives the wanted length and figure, and the test then starts a fresh Rng from that seed for the
 * writer. The replay must keep the writer's draw order and weights, or the seeds would select
 * other figures. Two tests sweep many seeds instead, and the last one calls mergeHit directly.
 */
#include "arrange/fill_writer.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "generator/weighted_pick.h"

namespace km {
namespace {

// The tests rely on the track order: index 0 is the main part and index 1 the other part a run may
// go to. Both start empty. At 120 bpm a step lasts 125 ms, which the triplet offsets below are
// worked out from.
Loop writerLoop(int stepsPerBar, int beatSteps, int bars = 1) {
    Loop loop;
    loop.steps_per_bar = stepsPerBar;
    loop.beat_steps = beatSteps;
    loop.bars = bars;
    loop.bpm = 120.0f;
    Track main;
    main.id = "snare";
    main.role = RoleSnare;
    Track other;
    other.id = "snare_roll";
    other.role = RoleSnareFill;
    loop.tracks = {main, other};
    return loop;
}

// The run length and figure a seed gives, replayed from the draws the writer takes first.
struct RunStart {
    // An index into the writer's list of lengths, not a number of steps: at intensity 2 on a
    // 4-step beat, index 1 means 12 steps.
    int lengthIndex;
    // Position in the weight table. The tests below use 0 for scattered hits, 1 for a straight
    // run, 2 for the doubling run, 3 for ratchets, 4 for triplets and 5 for the run with a gap.
    int figure;
};

RunStart replayRunStart(std::uint64_t seed, int intensity, bool liveFeel, std::size_t lengths) {
    Rng rng(seed);
    RunStart start{};
    // The length must be drawn before the figure, since both come from the same stream.
    start.lengthIndex = static_cast<int>(rng.next() % lengths);
    // Without live feel the triplet figure has weight 0 and can't be picked; the weights then sum
    // to 88 instead of 100.
    std::vector<double> weights{18, 22, 22, 14, liveFeel ? 12.0 : 0.0, 12};
    // The lowest intensity favours scattered hits, 18 * 1.8 = 32.4, over the doubling run, 22 *
    // 0.4 = 8.8.
    if (intensity == 0) {
        weights[0] = 32.4;
        weights[2] = 8.8;
    }
    start.figure = weightedIndex(rng, weights);
    return start;
}

// Returns the lowest matching seed from 1 up, so a test gets the same seed on each run. When none
// matches, the failure is recorded but the caller still goes on with seed 0.
std::uint64_t seedWhere(int intensity, bool liveFeel, std::size_t lengths, const std::function<bool(RunStart)>& want) {
    for (std::uint64_t seed = 1; seed < 100000; ++seed)
        if (want(replayRunStart(seed, intensity, liveFeel, lengths))) return seed;
    ADD_FAILURE() << "no seed found";
    return 0;
}

TEST(RollRun, LengthsByIntensity) {
    struct Case {
        int stepsPerBar, beatSteps, intensity;
        std::set<int> lengths;
    } cases[] = {
        {16, 4, 0, {2, 4}},   {16, 4, 1, {4, 6, 8}},  {16, 4, 2, {8, 12, 16}},
        {12, 3, 0, {1, 3}},   {12, 3, 2, {6, 9, 12}}, {4, 4, 2, {4}},  // never longer than the bar
        {16, 1, 0, {1, 2}},   // a beat of at least two steps
    };
    for (const Case& c : cases) {
        std::set<int> seen;
        // The sweep has to reach each listed length at least once, because the sets are compared
        // for equality: a missing length fails just like an extra one.
        for (std::uint64_t seed = 1; seed < 200; ++seed) {
            Loop loop = writerLoop(c.stepsPerBar, c.beatSteps);
            Rng rng(seed);
            FillWriter w(loop, rng, 0, c.intensity, false);
            seen.insert(w.fillLength());
            // A draw moves the state by a fixed amount, so comparing states counts the draws made
            // by building the writer and asking for its length.
            EXPECT_EQ(rng.state, Rng(seed).state + 0x9E3779B97F4A7C15ull);  // one draw
        }
        EXPECT_EQ(seen, c.lengths) << c.stepsPerBar << "/" << c.beatSteps << " at " << c.intensity;
    }
}

TEST(RollRun, TripletsOnlyForLiveFeel) {
    bool offsets = false;
    for (std::uint64_t seed = 1; seed < 300; ++seed) {
        for (const bool live : {false, true}) {
            Loop loop = writerLoop(16, 4);
            Rng rng(seed);
            FillWriter(loop, rng, 0, 1, false).writeRun(loop.tracks[0], 56, 116, live, nullptr);
            for (const Note& hit : loop.tracks[0].notes) {
                if (hit.nudge_ms == 0.0f) continue;
                EXPECT_TRUE(live) << seed;
                offsets = true;
            }
        }
    }
    // Guards against an empty pass: without it the test would also succeed if no seed ever
    // produced an offset hit.
    EXPECT_TRUE(offsets);
}

TEST(RollRun, ScatteredHitsStayOnTheMainPart) {
    const std::uint64_t seed = seedWhere(2, false, 3, [](RunStart s) { return s.figure == 0; });
    Loop loop = writerLoop(16, 4);
    Rng rng(seed);
    // The other part is offered here on purpose, to show that this figure ignores it.
    FillWriter(loop, rng, 0, 2, false).writeRun(loop.tracks[0], 56, 116, false, &loop.tracks[1]);
    EXPECT_TRUE(loop.tracks[1].notes.empty());
    EXPECT_GE(loop.tracks[0].notes.size(), 2u);
    EXPECT_LE(loop.tracks[0].notes.size(), 4u);
    EXPECT_EQ(loop.tracks[0].notes.front().vel, 44);  // lo - 12 on the first kept step

    // Every other figure goes to the other part when there is one.
    const std::uint64_t straight = seedWhere(2, false, 3, [](RunStart s) { return s.figure == 1; });
    Loop other = writerLoop(16, 4);
    Rng rng2(straight);
    FillWriter(other, rng2, 0, 2, false).writeRun(other.tracks[0], 56, 116, false, &other.tracks[1]);
    EXPECT_TRUE(other.tracks[0].notes.empty());
    EXPECT_FALSE(other.tracks[1].notes.empty());
}

TEST(RollRun, DoublingRunOverThreeBeats) {
    // Intensity 2 on a 4-step beat: entry 1 is 12 steps. Its first beat plays every other step,
    // the next every step, the last beat rolls.
    const std::uint64_t seed = seedWhere(2, false, 3, [](RunStart s) { return s.figure == 2 && s.lengthIndex == 1; });
    Loop loop = writerLoop(16, 4);
    Rng rng(seed);
    FillWriter(loop, rng, 0, 2, false).writeRun(loop.tracks[0], 56, 116, false, nullptr);
    std::vector<int> steps;
    for (const Note& hit : loop.tracks[0].notes) {
        steps.push_back(hit.step);
        EXPECT_EQ(hit.ratchet, hit.step >= 12 ? 2 : 1) << hit.step;
        if (hit.ratchet == 2) {
            EXPECT_FALSE(hit.swing);
        }
    }
    // The 12 steps end with the bar, so the run starts at 16 - 12 = 4: steps 4 and 6, then 8 to
    // 11, then 12 to 15 as ratchets.
    EXPECT_EQ(steps, (std::vector<int>{4, 6, 8, 9, 10, 11, 12, 13, 14, 15}));
    EXPECT_EQ(loop.tracks[0].notes[0].vel, 50);  // max(56, 7) - 6
    EXPECT_EQ(loop.tracks[0].notes.back().vel, 116);
}

TEST(RollRun, SingleRatchetHitAtTheBarsEnd) {
    // Intensity 0 on a 2-step beat: entry 0 is a length of 1.
    const std::uint64_t seed = seedWhere(0, false, 3, [](RunStart s) { return s.figure == 3 && s.lengthIndex == 0; });
    Loop loop = writerLoop(16, 2);
    Rng rng(seed);
    FillWriter(loop, rng, 0, 0, false).writeRun(loop.tracks[0], 56, 116, false, nullptr);
    ASSERT_EQ(loop.tracks[0].notes.size(), 1u);
    const Note& hit = loop.tracks[0].notes[0];
    EXPECT_EQ(hit.step, 15);
    EXPECT_EQ(hit.vel, 116);
    // The replay covers just the length and the figure, so either ratchet count is accepted.
    EXPECT_TRUE(hit.ratchet == 2 || hit.ratchet == 3);
}

TEST(RollRun, GapEmptiesTheLastStepsUnlessLocked) {
    const std::uint64_t seed = seedWhere(2, false, 3, [](RunStart s) { return s.figure == 5; });
    for (const bool locked : {false, true}) {
        Loop loop = writerLoop(16, 4);
        loop.tracks[0].lock_midi = locked;
        // The hit placed on step 15 beforehand tells the cases apart: the gap must remove it from
        // an open part and leave it in a locked one.
        loop.tracks[0].notes = {Note(15, 100, true, 0.0f)};
        Rng rng(seed);
        FillWriter(loop, rng, 0, 2, false).writeRun(loop.tracks[0], 56, 116, false, nullptr);
        const bool lastPlays = std::any_of(loop.tracks[0].notes.begin(), loop.tracks[0].notes.end(),
                                           [](const Note& n) { return n.step == 15; });
        EXPECT_EQ(lastPlays, locked);
    }
}

TEST(RollRun, TripletFromTheLastStepReachesTheNextBar) {
    const std::uint64_t seed = seedWhere(0, true, 3, [](RunStart s) { return s.figure == 4 && s.lengthIndex == 0; });
    Loop loop = writerLoop(16, 2, 2);
    Rng rng(seed);
    FillWriter(loop, rng, 0, 0, false).writeRun(loop.tracks[0], 56, 116, true, nullptr);
    const std::vector<Note>& hits = loop.tracks[0].notes;
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_EQ(hits[0].step, 15);
    EXPECT_EQ(hits[1].step, 15);
    // Three hits share two steps, 250 ms, so they lie 83.3 ms apart. The third falls at 166.7 ms,
    // which is step 16 plus 41.7 ms, and needs the loop's second bar.
    EXPECT_FLOAT_EQ(hits[1].nudge_ms, 125.0f * 2.0f / 3.0f);
    EXPECT_EQ(hits[2].step, 16);
    EXPECT_FLOAT_EQ(hits[2].nudge_ms, 125.0f / 3.0f);
    EXPECT_TRUE(hits[0].swing);
    EXPECT_FALSE(hits[1].swing);
}

TEST(RollRun, MergeRules) {
    Track part;
    part.notes = {Note(3, 90, false, 0.0f)};
    part.notes[0].pitch = -3;
    mergeHit(part, 3, 60, 0.0f, 3, 0);   // softer: velocity kept, ratchet raised, pitch kept
    // Both merges hit the same note, so the checks see their sum: ratchet 1 here doesn't lower the
    // 3 set before, and 200 is cut to 127.
    mergeHit(part, 3, 200, 0.0f, 1, -6); // louder, clamped; pitch given
    mergeHit(part, 5, 0, 0.0f, 9, 0);    // new rolled hit: ratchet 4, no swing
    mergeHit(part, 7, 80);               // new single stroke on an odd step: swung
    ASSERT_EQ(part.notes.size(), 3u);
    EXPECT_EQ(part.notes[0].vel, 127);
    EXPECT_EQ(part.notes[0].ratchet, 3);
    EXPECT_EQ(part.notes[0].pitch, -6);
    EXPECT_EQ(part.notes[1].vel, 1);
    EXPECT_EQ(part.notes[1].ratchet, 4);
    EXPECT_FALSE(part.notes[1].swing);
    EXPECT_TRUE(part.notes[2].swing);
}

}  // namespace
}  // namespace km
