/*
 * Builds two-bar hit patterns for closed hat, open hat, shaker and ride from a figure name or a
 * sound group. Most start as a one-bar motif of steps and jittered velocities, which is expanded
 * to two bars. Closed hat and shaker then vary bar two, and all but the ride end with
 * sortUniqueHits, since their hits may be out of order. Every random choice draws from the
 * caller's generator in sequence, so moving, adding or skipping a draw changes all that follows
 * for the same seed.
 */
#include "generator/hat_shaker_ride_figures.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "generator/weighted_pick.h"
#include "rules/style.h"

namespace km {

namespace {
constexpr int kBarSteps = kFigureBarSteps;
constexpr int kFigureQuarterSteps = 4;
constexpr int kBeatsPerBar = 4;
constexpr double kHatSpread = 6.0;

// Closed hat: the bar-two variation.
constexpr double kClosedHatVaryPct = 35.0;
const std::vector<int> kClosedHatVarySteps{1, 3, 5, 9, 13, 15};
constexpr int kClosedHatVaryVelocity = 40;

constexpr double kShuffleDropPct = 25.0;
constexpr std::array<double, 4> kShuffleVelocity{62.0, 38.0, 92.0, 44.0};  // by step mod 4
constexpr std::array<int, 4> kOffBeatEighths{2, 6, 10, 14};
constexpr double kPickupPct = 70.0;
constexpr double kSparseBeatPct = 70.0;
constexpr std::array<int, 8> kGhostSteps{1, 3, 5, 7, 9, 11, 13, 15};
constexpr std::array<int, 6> kTresilloSteps{0, 3, 6, 8, 11, 14};

// Open hat.
const Motif kOpenOffbeats{{2, 96}, {6, 98}, {10, 96}, {14, 100}};
const Motif kOpenLate{{7, 92}, {15, 96}};
const Motif kOpenHalfLate{{6, 98}, {14, 100}};
const Motif kOpenHalfEarly{{2, 98}, {10, 100}};
constexpr double kOpenSpread = 5.0;
// Step 31, the last sixteenth of bar two, counted from 0.
constexpr int kLastStep = 2 * kBarSteps - 1;
// Bar two's first three off-beats: 18, 22 and 26 are steps 2, 6 and 10 plus 16. The one at 30 is
// not a candidate.
constexpr std::array<int, 3> kVariationDropSteps{18, 22, 26};
constexpr double kVariationPct = 60.0;

// Shaker.
constexpr double kSoftShakerScale = 0.85;
constexpr std::array<double, 4> kAccentOffbeatVelocity{48.0, 34.0, 92.0, 40.0};
constexpr std::array<double, 4> kShuffledVelocity{72.0, 34.0, 60.0, 46.0};
constexpr int kTexturalFewest = 4;
constexpr double kTexturalVelocity = 52.0;
constexpr double kTexturalSpread = 8.0;
constexpr double kShakerVaryPct = 25.0;
const std::vector<int> kShakerVarySteps{1, 5, 9, 13};
constexpr int kShakerVaryVelocity = 36;

// Ride.
const std::vector<double> kSmoothRideWeights{40.0, 40.0, 20.0};
const std::vector<double> kRideWeights{15.0, 35.0, 50.0};

MotifHit jittered(int step, double base, Rng& rng, double spread) { return {step, jitterVelocity(base, rng, spread)}; }

// Every step of the bar, velocity by its place in the beat.
Motif sixteenths(const std::array<double, 4>& bases, double scale, Rng& rng) {
    // Step 6 takes entry 2, since 6 mod 4 is 2. For accent_offbeat with a soft group that is 92 *
    // 0.85 = 78.2 before jitter.
    Motif motif;
    for (int s = 0; s < kBarSteps; ++s) motif.push_back(jittered(s, bases[s % kFigureQuarterSteps] * scale, rng, kHatSpread));
    return motif;
}

Motif closedHatMotif(const std::string& name, Rng& rng) {
    Motif motif;
    if (name == "sixteenth_shuffled") {
        for (int s = 0; s < kBarSteps; ++s) {
            // The draw happens only on steps 1, 5, 9 and 13, because the step test comes first.
            if (s % kFigureQuarterSteps == 1 && rng.uniform() * 100.0 < kShuffleDropPct) continue;
            motif.push_back(jittered(s, kShuffleVelocity[s % kFigureQuarterSteps], rng, kHatSpread));
        }
    } else if (name == "offbeat_eighths") {
        for (const int s : kOffBeatEighths) motif.push_back(jittered(s, 92, rng, kHatSpread));
    } else if (name == "gallop") {
        // Three hits to a beat, the middle one loudest: beat k = 1 gives steps 4, 6 and 7.
        for (int k = 0; k < kBeatsPerBar; ++k) {
            motif.push_back(jittered(kFigureQuarterSteps * k, 60, rng, kHatSpread));
            motif.push_back(jittered(kFigureQuarterSteps * k + 2, 92, rng, kHatSpread));
            motif.push_back(jittered(kFigureQuarterSteps * k + 3, 56, rng, 8));
        }
    } else if (name == "offbeat_pickup") {
        for (const int s : kOffBeatEighths) {
            motif.push_back(jittered(s, 94, rng, kHatSpread));
            // The pickup lands one step before its off-beat but is added after it, so the motif is
            // out of order until closedHatFigure sorts it.
            if (rng.uniform() * 100.0 < kPickupPct) motif.push_back(jittered(s - 1, 50, rng, 8));
        }
    } else if (name == "tresillo_332") {
        // Steps 0 and 8 get the softer base of 70, the other four get 90.
        for (const int s : kTresilloSteps) motif.push_back(jittered(s, s % 8 == 0 ? 70 : 90, rng, kHatSpread));
    } else if (name == "sparse_ghost") {
        for (const int s : kOffBeatEighths) {
            if (rng.chance(kSparseBeatPct)) motif.push_back(jittered(s, 86, rng, 8));
        }
        // Two to four ghosts. Steps are drawn with replacement, so one may come up twice;
        // closedHatFigure's last step deals with repeats.
        const int ghosts = static_cast<int>(rng.index(3)) + 2;
        for (int i = 0; i < ghosts; ++i) {
            const int s = kGhostSteps[rng.index(kGhostSteps.size())];
            motif.push_back(jittered(s, 44, rng, 10));
        }
    } else {  // "eighth_all"
        for (int k = 0; k < 2 * kBeatsPerBar; ++k) motif.push_back(jittered(2 * k, k % 2 == 0 ? 66 : 94, rng, kHatSpread));
    }
    return motif;
}

std::vector<Note> openHatHits(const std::string& name, Rng& rng) {
    // One even draw decides which pair of off-beats plays, 6 and 14 or 2 and 10.
    if (name == "offbeat2") return expandTwoBars(rng.chance(50.0) ? kOpenHalfLate : kOpenHalfEarly, false);
    if (name == "late_offbeat") return expandTwoBars(kOpenLate, true);
    // Shared by the remaining names. The changes special to offbeat_variation come later, in
    // openHatFigure.
    std::vector<Note> hits = expandTwoBars(kOpenOffbeats, false);
    if (name == "offbeat_pickup") hits.push_back(makeHit(kLastStep, jitterVelocity(80, rng, 8), true));
    return hits;
}

Motif shakerMotif(const Ctx& ctx, const std::string& name, double scale, Rng& rng) {
    if (name == "straight_eighth") return familyMotif(ctx, scale, rng, "shaker_8th");
    if (name == "dynamic_sixteenth") return familyMotif(ctx, scale, rng, "shaker_16th_soft");
    if (name == "accent_offbeat") return sixteenths(kAccentOffbeatVelocity, scale, rng);
    if (name == "sparse_textural") {
        // Each chosen step leaves the pool, so the four to six hits fall on different steps.
        std::vector<int> pool;
        for (int s = 0; s < kBarSteps; ++s) pool.push_back(s);
        Motif motif;
        const int count = static_cast<int>(rng.index(3)) + kTexturalFewest;
        for (int i = 0; i < count; ++i) {
            const std::size_t at = rng.index(pool.size());
            motif.push_back(jittered(pool[at], kTexturalVelocity * scale, rng, kTexturalSpread));
            pool.erase(pool.begin() + static_cast<std::ptrdiff_t>(at));
        }
        return motif;
    }
    return sixteenths(kShuffledVelocity, scale, rng);  // "shuffled_sixteenth"
}

bool isSoftGroup(const std::string& group) { return std::string_view(group).ends_with("_Soft"); }
}  // namespace

// Makes no draw when the style has no weights for the role. The fallback also covers a draw that
// yields no name.
std::string profileFigureName(const Style& style, const std::string& roleName, const char* fallback, Rng& rng) {
    const auto weights = style.rhythmFamilyWeights.find(roleName);
    std::string name;
    if (weights != style.rhythmFamilyWeights.end()) name = weightedPick(rng, weights->second);
    return name.empty() ? std::string(fallback) : name;
}

Figure closedHatFigure(const std::string& name, Rng& rng) {
    Figure figure(name, expandTwoBars(closedHatMotif(name, rng), true));
    // Must follow the expansion, as it alters bar two alone and the motif has just one bar.
    varyBarTwo(figure.hits, rng, kClosedHatVaryPct, kClosedHatVarySteps, kClosedHatVaryVelocity);
    sortUniqueHits(figure.hits);
    return figure;
}

Figure openHatFigure(const std::string& name, Rng& rng) {
    Figure figure(name, openHatHits(name, rng));
    // A second jitter on top of what openHatHits did, so the pickup of offbeat_pickup is varied
    // twice. The late hit added below comes after this loop and is varied once.
    for (Note& hit : figure.hits) hit.vel = jitterVelocity(hit.vel, rng, kOpenSpread);
    if (name == "offbeat_variation") {
        // Two independent chances, so the figure may lose an off-beat, gain a last-step hit, do
        // both or stay plain.
        if (rng.chance(kVariationPct)) {
            const int drop = kVariationDropSteps[rng.index(kVariationDropSteps.size())];
            std::erase_if(figure.hits, [drop](const Note& hit) { return hit.step == drop; });
        }
        if (rng.chance(kVariationPct)) figure.hits.push_back(makeHit(kLastStep, jitterVelocity(78, rng, 8), true));
    }
    sortUniqueHits(figure.hits);
    return figure;
}

Figure profileShakerFigure(const Ctx& ctx, const std::string& name, const std::string& group, Rng& rng) {
    // The softer level is applied to the base velocities before jitter: the textural 52 becomes
    // 44.2 for a group ending in _Soft, while the spread stays the same.
    const double scale = isSoftGroup(group) ? kSoftShakerScale : 1.0;
    Figure figure(name, expandTwoBars(shakerMotif(ctx, name, scale, rng), true));
    varyBarTwo(figure.hits, rng, kShakerVaryPct, kShakerVarySteps, kShakerVaryVelocity);
    sortUniqueHits(figure.hits);
    return figure;
}

Figure rideFigure(const std::string& group, Rng& rng) {
    // A negative index, meaning no pick, is raised to 0 and plays quarters.
    const int index = std::max(weightedIndex(rng, group == "Ride_Smooth" ? kSmoothRideWeights : kRideWeights), 0);
    Motif motif;
    const char* name = "quarters";
    if (index == 0) {
        for (int s = 0; s < kBarSteps; s += kFigureQuarterSteps) motif.push_back(jittered(s, 84, rng, kHatSpread));
    } else if (index == 1) {
        name = "eighths";
        // Eighths on the beat (0, 4, 8, 12) start from 70 and those between from 90, so the
        // off-beats lead.
        for (int s = 0; s < kBarSteps; s += 2) motif.push_back(jittered(s, s % kFigureQuarterSteps == 0 ? 70 : 90, rng, 5));
    } else {
        name = "offbeats";
        for (const int s : kOffBeatEighths) motif.push_back(jittered(s, 90, rng, kHatSpread));
    }
    // The loops above add steps in rising order without repeats, so the motif needs no sorting.
    return Figure(name, expandTwoBars(motif, false));
}

}  // namespace km
