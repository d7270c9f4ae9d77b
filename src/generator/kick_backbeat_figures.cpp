/*
 * Builds two-bar hit lists on steps 0 to 31 for the kick, the backbeat and the parts around it.
 * Most figures take fixed steps, jitter velocities around a centre and add optional hits by
 * chance. The draws share the caller's stream, so moving one changes the values after it. The
 * tambourine layer reads the clap's notes from the loop, so the clap must have its hits before
 * that figure is built.
 */
#include "generator/kick_backbeat_figures.h"

#include <algorithm>
#include <array>

#include "generator/backbeat_queries.h"
#include "generator/weighted_pick.h"

namespace km {

namespace {
constexpr int kBarTwo = kFigureBarSteps;
constexpr int kFigureBars = 2;
constexpr int kBeatSteps = 4;

constexpr double kDownbeatKick = 124.0;
constexpr double kBeatKick = 118.0;
constexpr double kKickSpread = 3.0;
// Offsets inside bar 2, paired by position with the weights below, so both tables must keep the
// same length.
constexpr std::array<int, 4> kEndKickSteps{14, 15, 11, 10};
const std::vector<double> kEndKickWeights{4.0, 3.0, 2.0, 1.0};
constexpr double kEndKick = 84.0;
constexpr double kEndKickSpread = 10.0;

const Motif kBackbeatMotif{{4, 112}, {12, 116}};
constexpr double kBackbeatSpread = 4.0;
constexpr const char* kRegularFill = "regular";
// Steps counted over both bars: 27 is step 11 of bar 2 and 31 is its last 16th.
constexpr std::array<int, 4> kFillSteps{27, 29, 30, 31};
constexpr double kFillVelocity = 68.0;
constexpr double kFillSpread = 12.0;
constexpr double kGhostPct = 18.0;
constexpr double kGhostVelocity = 42.0;
constexpr double kGhostSpread = 8.0;
// The ghost sits just after beat 3 of bar 2 (24 + 1) or just before its beat 4 (28 - 1).
constexpr int kGhostEarly = 25;
constexpr int kGhostLate = 27;

constexpr double kSnapLayerPct = 50.0;
const Motif kSnapLayerMotif{{4, 70}, {12, 74}};
constexpr double kSnapLayerPushMs = 6.0;
// The snap-ghost table: one motif of in-bar steps each.
const std::array<std::vector<int>, 3> kSnapGhostMotifs{{{7, 15}, {15}, {3, 11}}};
constexpr double kSnapGhostVelocity = 58.0;
constexpr double kSnapGhostSpread = 10.0;

constexpr double kCrashVelocity = 100.0;
constexpr double kCrashSpread = 6.0;

// The clap-fill table and its weights.
const std::array<std::vector<int>, 3> kClapFillSteps{{{30}, {31}, {30, 31}}};
const std::vector<double> kClapFillWeights{3.0, 3.0, 4.0};
constexpr double kClapFillVelocity = 96.0;
constexpr double kClapFillSpread = 10.0;

constexpr std::array<int, 3> kSnareFillPool{29, 30, 31};
constexpr double kSnareFillVelocity = 92.0;
constexpr double kSnareFillSpread = 12.0;

constexpr std::array<int, 4> kTambDefaultSteps{4, 12, 20, 28};
constexpr double kTambSkipBarOnePct = 35.0;
constexpr double kTambVelocity = 100.0;
constexpr double kTambSpread = 8.0;
constexpr double kTambPushMs = 10.0;

// A weighted index of a fixed table; a failed pick reads as the first entry.
std::size_t tableIndex(Rng& rng, const std::vector<double>& weights) {
    // The clamp must come before the cast: a negative index would become a huge unsigned value and
    // read past the table.
    return static_cast<std::size_t>(std::max(weightedIndex(rng, weights), 0));
}

// Matching by id lets just one of several backbeat parts play the fill, so a clap and a snare do
// not both add it. With no backbeat track found, the asking part may play it.
bool playsTheLoopBackbeat(const Loop& loop, const Track& part) {
    const Track* backbeat = backbeatTrackOf(loop);
    return backbeat == nullptr || backbeat->id == part.id;
}

// Keeps just the clap hits on beats 2 and 4, so the layer does not double its fills and ghosts:
// step 20 stays (20 % 16 = 4), step 27 goes (27 % 16 = 11). A missing clap, or one without such
// hits, gives the default steps.
std::vector<int> tambSourceSteps(const Loop& loop) {
    std::vector<int> steps;
    const auto clap = std::find_if(loop.tracks.begin(), loop.tracks.end(), [](const Track& t) { return t.role == RoleClap; });
    if (clap != loop.tracks.end()) {
        for (const Note& hit : clap->notes) {
            const int inBar = hit.step % kFigureBarSteps;
            if (inBar == 4 || inBar == 12) steps.push_back(hit.step);
        }
    }
    if (steps.empty()) steps.assign(kTambDefaultSteps.begin(), kTambDefaultSteps.end());
    return steps;
}
}  // namespace

Figure kickFigure(double endKickPct, Rng& rng) {
    Figure figure("four_on_floor", {});
    for (int bar = 0; bar < kFigureBars; ++bar) {
        for (int s = 0; s < kFigureBarSteps; s += kBeatSteps) {
            const int velocity = jitterVelocity(s == 0 ? kDownbeatKick : kBeatKick, rng, kKickSpread);
            figure.hits.push_back(makeHit(bar * kFigureBarSteps + s, velocity, false));
        }
    }
    if (rng.chance(endKickPct)) {
        // An offset of 14 lands on step 30. None of the offsets is a multiple of 4, so the late
        // kick cannot fall on a quarter already played.
        const int step = kBarTwo + kEndKickSteps[tableIndex(rng, kEndKickWeights)];
        figure.hits.push_back(makeHit(step, jitterVelocity(kEndKick, rng, kEndKickSpread), false));
        figure.name = "four_on_floor+end_kick";
    }
    // An end kick on 26 or 27 was appended after the quarter on 28, so the list needs sorting.
    sortUniqueHits(figure.hits);
    return figure;
}

Figure backbeatFigure(const Loop& loop, const Track& part, Rng& rng) {
    Figure figure("backbeat_2_4", expandTwoBars(kBackbeatMotif, false));
    // Each hit is jittered around its own motif velocity, which keeps beat 4 centred a little
    // above beat 2 (116 against 112).
    for (Note& hit : figure.hits) hit.vel = jitterVelocity(hit.vel, rng, kBackbeatSpread);
    if (loop.fill == kRegularFill && playsTheLoopBackbeat(loop, part)) {
        // One or two fill hits. Their steps are drawn independently, so both can land on the same
        // step before the list reaches sortUniqueHits.
        const int count = static_cast<int>(rng.index(2)) + 1;
        for (int i = 0; i < count; ++i) {
            // The velocity is drawn in its own statement because C++ leaves the evaluation order
            // of arguments open, and two draws inside the makeHit call could swap between
            // compilers.
            const int velocity = jitterVelocity(kFillVelocity, rng, kFillSpread);
            figure.hits.push_back(makeHit(kFillSteps[rng.index(kFillSteps.size())], velocity, true));
        }
        figure.name = "backbeat_2_4+fill";
    }
    if (rng.uniform() * 100.0 < kGhostPct) {
        const int velocity = jitterVelocity(kGhostVelocity, rng, kGhostSpread);
        figure.hits.push_back(makeHit(rng.index(2) == 0 ? kGhostLate : kGhostEarly, velocity, true));
    }
    sortUniqueHits(figure.hits);
    return figure;
}

Figure snapFigure(Rng& rng) {
    // The first draw chooses the figure. The layer keeps the motif's velocities and spends its
    // draws on delays of 0 to 6 ms, while the ghost figure stays on the grid and draws velocities.
    if (rng.uniform() * 100.0 < kSnapLayerPct) {
        Figure figure("snap_layer", expandTwoBars(kSnapLayerMotif, false));
        for (Note& hit : figure.hits) hit.nudge_ms = static_cast<float>(rng.uniform() * kSnapLayerPushMs);
        return figure;
    }
    // The motifs are equally likely: {7, 15} gives steps 7, 15, 23 and 31, while {15} gives step
    // 31 alone.
    const std::vector<int>& motif = kSnapGhostMotifs[rng.index(kSnapGhostMotifs.size())];
    Figure figure("snap_ghost", {});
    for (int bar = 0; bar < kFigureBars; ++bar) {
        if (bar == 0 && motif.size() == 1) continue;  // a lone ghost answers in bar 2 only
        for (const int s : motif) {
            figure.hits.push_back(makeHit(bar * kFigureBarSteps + s, jitterVelocity(kSnapGhostVelocity, rng, kSnapGhostSpread), true));
        }
    }
    sortUniqueHits(figure.hits);
    return figure;
}

Figure crashFigure(Rng& rng) {
    return Figure("downbeat_accent", {makeHit(0, jitterVelocity(kCrashVelocity, rng, kCrashSpread), false)});
}

Figure clapFillFigure(Rng& rng) {
    Figure figure("end_phrase_clap_trap", {});
    // The range expression is evaluated once, so the table pick is drawn before any velocity. The
    // table's entries are already ascending and need no sort.
    for (const int step : kClapFillSteps[tableIndex(rng, kClapFillWeights)]) {
        figure.hits.push_back(makeHit(step, jitterVelocity(kClapFillVelocity, rng, kClapFillSpread), true));
    }
    return figure;
}

Figure snareFillFigure(Rng& rng) {
    std::vector<int> pool(kSnareFillPool.begin(), kSnareFillPool.end());
    Figure figure("end_phrase_snare_trap", {});
    // One to three hits, which is no more than the pool holds, so the loop cannot draw from an
    // empty pool.
    const int count = static_cast<int>(rng.index(kSnareFillPool.size())) + 1;
    for (int i = 0; i < count; ++i) {
        const std::size_t at = rng.index(pool.size());
        const int velocity = jitterVelocity(kSnareFillVelocity, rng, kSnareFillSpread);
        figure.hits.push_back(makeHit(pool[at], velocity, true));
        // Taking the drawn step out keeps the hits on distinct steps: drawing 30 first leaves 29
        // and 31.
        pool.erase(pool.begin() + static_cast<std::ptrdiff_t>(at));
    }
    sortUniqueHits(figure.hits);
    return figure;
}

Figure tambLayerFigure(const Loop& loop, Rng& rng) {
    const std::vector<int> source = tambSourceSteps(loop);
    // Drawn once for the whole figure, before any hit. With the default steps a skip leaves 20 and
    // 28, and the skipped hits use no draws.
    const bool skipBarOne = rng.chance(kTambSkipBarOnePct);
    Figure figure("clap_layer", {});
    for (const int step : source) {
        if (skipBarOne && step < kBarTwo) continue;
        Note hit = makeHit(step, jitterVelocity(kTambVelocity, rng, kTambSpread), false);
        // The push runs from 0 to 10 ms and is not negative, so the layer does not play ahead of
        // its step.
        hit.nudge_ms = static_cast<float>(rng.uniform() * kTambPushMs);
        figure.hits.push_back(hit);
    }
    return figure;
}

Figure reverseFigure(const Track& part) { return Figure(part.rhythm, part.notes); }

}  // namespace km
