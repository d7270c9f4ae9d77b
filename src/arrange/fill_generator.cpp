/*
 * Writes one fill of a chosen kind into one bar of a loop. writeFill sends old loops to the legacy
 * writer and turns energy into an intensity for the rest; generateFill checks that the bar fits,
 * gathers the shared context and calls the function of that kind. The kinds change the loop's
 * parts directly and take their variations from one random stream, so adding, removing or
 * reordering a draw changes everything drawn after it. When a kind reports that it wrote, finish
 * sorts and trims all the parts.
 */
#include "arrange/fill_generator.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "model/fill_kind.h"
#include "arrange/fill_parts.h"
#include "arrange/fill_writer.h"
#include "arrange/legacy_fill.h"
#include "generator/p27_style_values.h"
#include "generator/snare_roll.h"
#include "generator/weighted_pick.h"
#include "rules/rules.h"
#include "rules/style.h"

namespace km {

namespace {

constexpr int kContourRulesVersion = 4;
constexpr int kSwellOnRideRulesVersion = 5;
constexpr int kRollPartRulesVersion = 8;
constexpr int kMaxHitsPerLoopStep = 6;

// Compared with the style's group as exact text, so renaming a group there without changing this
// list switches its fills out of live feel.
constexpr std::string_view kLiveFeelFamilies[] = {"Pop & Rock",       "Disco & Funk", "Breaks & Bass",
                                                  "Hip-hop & Trap",   "Downtempo & Jazz", "Africa",
                                                  "Latin & Caribbean"};

// Semitones of the tom levels 0..3 (high, mid, low, floor).
int tomPitch(int level) {
    if (level <= 0) return 0;
    if (level == 1) return -3;
    if (level == 2) return -6;
    return -9;
}

// Number of tom levels for each of the eight run figures. The index is the figure drawn from
// kTomRunWeights, so both lists must stay the same length and order.
constexpr std::array<int, 8> kTomRunLevels{4, 3, 2, 1, 3, 3, 2, 2};
const std::vector<double> kTomRunWeights{26, 27, 15, 18, 6, 3, 3, 2};

struct TomContour {
    // The key under which the rule tables hold this contour's weight.
    const char* name;
    std::vector<int> levels;
};

// The order matters to tomRunContour: index 0 may use listed velocities and index 2 has a soft
// second hit.
const std::vector<TomContour>& tomContours() {
    static const std::vector<TomContour> kContours{
        {"HHMMLL", {0, 0, 1, 1, 2, 2}},
        {"HMLL", {0, 1, 2, 2}},
        {"HHMLL", {0, 0, 1, 2, 2}},
        {"MHML", {1, 0, 1, 2}},
    };
    return kContours;
}


bool isLiveFeel(const Style* style) {
    if (style == nullptr) return false;
    return std::find(std::begin(kLiveFeelFamilies), std::end(kLiveFeelFamilies), style->group) !=
           std::end(kLiveFeelFamilies);
}

// The fill being written and what every kind looks up first.
struct Fill {
    FillWriter w;
    const Rules& book;
    const Style* style;
    bool liveFeel;
    // May be null, and points into the loop's part list, so no kind may add or remove parts while
    // a fill is being written.
    Track* backbeat;
};

// Each kind answers false when it found no part to write (no finishing step then).
bool snareRoll(Fill& f) {
    if (f.backbeat == nullptr) return false;
    // House and Techno rolls are held to medium unless this is a take. The change reaches only
    // this fill's copy of the writer.
    if (f.style != nullptr && (f.style->group == "House" || f.style->group == "Techno") && !f.w.take &&
        f.w.intensity == 2)
        f.w.intensity = 1;
    Track* rollPart = nullptr;
    if (f.w.loop.rules_version >= kRollPartRulesVersion) {
        // With several matching parts the last one is used.
        for (Track& part : f.w.loop.tracks)
            if (part.id == kSnareRollId && part.role == RoleSnareFill && !part.mute) rollPart = &part;
        // The separate roll part is given up unless the loop passes the dense-only test; the run
        // then gets the backbeat part alone.
        if (rollPart != nullptr && !snareRollDenseOnly(f.w.loop, f.book)) rollPart = nullptr;
    }
    f.w.writeRun(*f.backbeat, 56, 116, f.liveFeel, rollPart);
    return true;
}

// Tries a fixed tom figure on the last steps of the bar. A false answer leaves the tom part
// unchanged, and tomRun goes on with its free figures.
bool tomRunContour(Fill& f, Track& tom) {
    // Values of the third library, when loaded, take the place of the book's own.
    const Wp2Global& wp2 = f.book.library3 ? f.book.library3->wp2 : f.book.wp2;
    if (wp2.tomContour.empty()) return false;
    std::vector<double> weights;
    for (const TomContour& contour : tomContours()) {
        const auto it = wp2.tomContour.find(contour.name);
        const double w = it == wp2.tomContour.end() ? 0.0 : it->second;
        // A contour longer than the bar would start before it, so it gets no weight.
        weights.push_back(static_cast<int>(contour.levels.size()) > f.w.stepsPerBar ? 0.0 : w);
    }
    const int figure = weightedIndex(f.w.rng, weights);
    if (figure < 0) return false;
    const std::vector<int>& levels = tomContours()[static_cast<std::size_t>(figure)].levels;
    const int n = static_cast<int>(levels.size());
    // A locked part keeps its hits and the figure is merged among them.
    if (!tom.lock_midi) removeHitsInRange(tom, f.w.end - n, f.w.end);
    // The size test keeps the index into the listed velocities within range.
    const bool listed = figure == 0 && static_cast<int>(wp2.tomContourVelocity.size()) == n;
    for (int i = 0; i < n; ++i) {
        // Without a list the velocity climbs from 74 to 104: four hits get 74, 84, 94 and 104,
        // each plus a random 0..4.
        int base = listed ? wp2.tomContourVelocity[static_cast<std::size_t>(i)] : 74 + (i * 30) / (std::max(n, 2) - 1);
        // The repeated high tom of HHMLL is played as a ghost note, 52 instead of 81.
        if (figure == 2 && i == 1) base = 52;
        const int vel = base + static_cast<int>(f.w.rng.next() % 5);
        const int level = levels[static_cast<std::size_t>(i)];
        mergeHit(tom, f.w.end - n + i, vel, 0.0f, 1, tomPitch(level));
    }
    return true;
}

bool tomRun(Fill& f) {
    Loop& loop = f.w.loop;
    Track* tom = firstUsablePart(loop, {RoleTom});
    const bool isTom = tom != nullptr;
    // Percussion stands in for missing toms, but it gets neither the contours nor the pitch steps.
    if (!isTom) tom = firstUsablePart(loop, {RolePercLow, RolePercMid});
    if (tom == nullptr) return false;
    if (isTom && loop.rules_version >= kContourRulesVersion && tomRunContour(f, *tom)) return true;

    const int figure = std::max(weightedIndex(f.w.rng, kTomRunWeights), 0);
    const int length = f.w.fillLength();
    // The two most likely figures are stretched to a full beat when the fill is shorter.
    const int runLength = (figure <= 1 && f.w.beatSteps >= length) ? f.w.beatSteps : length;
    const int x = f.w.end - runLength;
    if (!tom->lock_midi) removeHitsInRange(*tom, x, f.w.end);
    const int density = static_cast<int>(f.w.rng.next() % 3);
    std::vector<int> steps;
    for (int s = x; s < f.w.end; ++s) {
        // Density 0 fills every step, 1 every other step plus the whole last beat, and 2 every
        // third step plus the last one. Eight steps at density 2 play offsets 0, 3, 6 and 7.
        const bool taken = density == 0   ? true
                           : density == 1 ? ((s - x) % 2 == 0 || s >= f.w.end - f.w.beatSteps)
                                          : ((s - x) % 3 == 0 || s == f.w.end - 1);
        if (taken) steps.push_back(s);
    }
    const int n = static_cast<int>(steps.size());
    const int z = kTomRunLevels[static_cast<std::size_t>(figure)];
    Track* partner = figure == 6 ? firstUsablePart(loop, {RoleKick}) : figure == 7 ? f.backbeat : nullptr;
    for (int k = 0; k < n; ++k) {
        // Spreads the levels evenly over the hits: 4 levels over 8 hits give 0, 0, 1, 1, 2, 2, 3,
        // 3.
        int level = n < 2 ? 0 : (z * k) / n;
        // Figure 5 climbs from low to high by mirroring the level.
        if (figure == 5) level = z - 1 - level;
        // Figure 4 turns back up in its last quarter, from level 2 to level 1.
        if (figure == 4 && k >= (3 * n) / 4) level = std::max(z, 2) - 2;
        const int r = static_cast<int>(f.w.rng.next() & 7);
        const int ramp = static_cast<int>(k * 30.0 / (std::max(n, 2) - 1));
        const int step = steps[static_cast<std::size_t>(k)];
        // Figures 6 and 7 alternate with the kick or backbeat. Without a usable partner the tom
        // plays the odd hits too.
        if (k % 2 == 1 && partner != nullptr) {
            mergeHit(*partner, step, std::min(r + ramp + 68, 127));
        } else {
            mergeHit(*tom, step, r + ramp + 74, 0.0f, 1, isTom ? tomPitch(level) : 0);
        }
    }
    return true;
}

bool cymbalSwell(Fill& f) {
    Loop& loop = f.w.loop;
    // From version 5 the swell stays off the crash, except in a take, so a loop with only a crash
    // writes nothing here.
    Track* target = (loop.rules_version < kSwellOnRideRulesVersion || f.w.take)
                        ? firstUsablePart(loop, {RoleCrash, RoleRide, RoleOpenHat})
                        : firstUsablePart(loop, {RoleRide, RoleOpenHat});
    if (target == nullptr) return false;
    const int len = std::max(f.w.beatSteps, f.w.fillLength());
    const int x = f.w.end - len;
    if (!target->lock_midi) removeHitsInRange(*target, x, f.w.end);
    // A ride gets the denser pattern without a draw; values 0 and 1 both lead to it for the other
    // cymbals.
    const int mode = target->role == RoleRide ? 1 : static_cast<int>(f.w.rng.next() % 3);
    int lo = 112;
    int hi = 123;
    const bool found = crashVelocityRange(loop, kCrashRangeSwell, lo, hi, f.book);
    // Puts the peak 2 below the crash range's low end, at most 110: a low end of 100 gives 58 + 40
    // = 98. Without a range the peak is 110.
    const int amplitude = found ? std::min(lo, 112) - 42 : 70;
    for (int s = x; s < f.w.end; ++s) {
        const int i = s - x;
        // Sparse at first, then every step at the end: over the last half beat in mode 2, over the
        // last full beat otherwise.
        const bool write = mode == 2 ? (i % 4 == 0 || s >= f.w.end - f.w.beatSteps / 2)
                                     : (i % 2 == 0 || s >= f.w.end - f.w.beatSteps);
        if (!write) continue;
        // Squaring keeps the first half quiet. Halfway through 16 steps with amplitude 70, offset
        // 8 has velocity 59 of a final 110.
        const double t = static_cast<double>(i) / (std::max(len, 2) - 1);
        f.w.merge(*target, s, static_cast<int>(amplitude * t * t) + 40);
    }
    if (Track* crash = firstUsablePart(loop, {RoleCrash})) {
        // The closing crash falls on the first step after the bar, so it needs a following bar
        // inside the loop. At the loop's end neither the hit nor its draw happens.
        if (f.w.end < f.w.loopSteps && f.w.rng.chance(60)) {
            const std::int64_t span = static_cast<std::int64_t>(hi) - lo + 1;
            // An empty or reversed range answers its low end without a draw.
            const int vel = span <= 0 ? lo : lo + static_cast<int>(f.w.rng.next() % static_cast<std::uint64_t>(span));
            mergeHit(*crash, f.w.end, vel);
        }
    }
    return true;
}

bool kickDrop(Fill& f) {
    Loop& loop = f.w.loop;
    Track* kick = firstUsablePart(loop, {RoleKick});
    if (kick == nullptr) return false;
    // A kick that plays every beat is not dropped unless this is a take; its weight of 0 leaves
    // only the two variants that add hits.
    const double dropOut = (!f.w.take && kickOnEveryBeat(loop)) ? 0.0 : 34.0;
    const int variant = weightedIndex(f.w.rng, {dropOut, 36, 30});
    if (variant == 0) {
        const int length = f.w.fillLength();
        // Clears at least a whole beat, even for a shorter fill.
        if (!kick->lock_midi) removeHitsInRange(*kick, f.w.end - std::max(f.w.beatSteps, length), f.w.end);
        if (f.backbeat != nullptr && f.w.rng.chance(70)) mergeHit(*f.backbeat, f.w.end - 1, 96);
    } else if (variant == 1) {
        const int c = static_cast<int>(f.w.rng.next() % 3);
        // Tries one to three extra kicks counted back from the bar's end. With end 64, the second
        // goes to step 62 or 61.
        for (int k = 0; k <= c; ++k) {
            const double u = f.w.rng.uniform();
            const int s = 100.0 * u < 50.0 ? f.w.end - 1 - k : f.w.end - 1 - 2 * k;
            // Steps on a beat are left out, so the additions stay between the main beats.
            if (s > f.w.start && (s - f.w.start) % f.w.beatSteps != 0)
                f.w.merge(*kick, s, static_cast<int>(f.w.rng.next() % 25) + 70);
        }
    } else {
        const int d = f.w.rng.chance(50) ? 1 : 0;
        // Half a beat before the end, or one step earlier: with 4-step beats and end 64, step 62
        // or 61.
        const int s = f.w.end - f.w.beatSteps / 2 - d;
        if (s > f.w.start) mergeHit(*kick, s, static_cast<int>(f.w.rng.next() % 20) + 96);
    }
    return true;
}

bool halfTime(Fill& f) {
    Loop& loop = f.w.loop;
    Track* b = f.backbeat;
    // A missing or locked backbeat only skips this block; the hats below are still thinned.
    if (b != nullptr && !b->lock_midi) {
        removeHitsInRange(*b, f.w.start, f.w.end);
        mergeHit(*b, f.w.start + f.w.stepsPerBar / 2, 112);
        if (f.w.rng.chance(45)) {
            const int vel = static_cast<int>(f.w.rng.next() % 14) + 56;
            // A ghost hit one or two steps before the new mid-bar backbeat: step 7 or 6 of a
            // 16-step bar.
            const int s = f.w.start + f.w.stepsPerBar / 2 - 1 - static_cast<int>(f.w.rng.next() & 1);
            mergeHit(*b, s, vel);
        }
        if (f.w.rng.chance(30)) mergeHit(*b, f.w.end - 1, 70);
    }
    // The mask keeps every second step (1) or every fourth step (3), counted from the bar's start.
    const int mask = 100.0 * f.w.rng.uniform() < 60.0 ? 1 : 3;
    for (Track& part : loop.tracks) {
        if ((part.role != RoleClosedHat && part.role != RoleShaker) || part.lock_midi) continue;
        std::erase_if(part.notes, [&](const Note& hit) {
            return hit.step >= f.w.start && hit.step < f.w.end && ((hit.step - f.w.start) & mask) != 0;
        });
    }
    return true;
}

bool stutter(Fill& f) {
    Loop& loop = f.w.loop;
    std::vector<Track*> candidates;
    for (const Role role : {RoleClap, RoleSnare, RoleClosedHat, RolePercHigh, RolePercMid, RoleRim})
        if (Track* part = firstUsablePart(loop, {role})) candidates.push_back(part);
    // The kick joins the choice only one time in ten, and a loop without a usable kick makes no
    // draw for it.
    if (Track* kick = firstUsablePart(loop, {RoleKick}))
        if (f.w.rng.chance(10)) candidates.push_back(kick);
    if (candidates.empty()) return false;
    Track& p = *candidates[static_cast<std::size_t>(f.w.rng.next() % candidates.size())];
    const std::uint64_t v = f.w.rng.next();
    const bool onKick = p.role == RoleKick;
    // Other parts get 2 to 8 hits, the kick exactly 3; the next line keeps the run within one bar.
    int n = onKick ? 3 : static_cast<int>(v % 7) + 2;
    n = std::min(n, std::max(f.w.stepsPerBar, 2));
    // The kick stays on whole steps and skips this draw.
    const bool half = onKick ? false : f.w.rng.chance(55);
    const bool down = f.w.rng.chance(60);
    // At double speed two hits share a step, and rounding up makes room for an odd count: 5 hits
    // take the last 3 steps, with the fifth on the final one.
    const int first = half ? f.w.end - (n + 1) / 2 : f.w.end - n;
    for (int w = 0; w < n; ++w) {
        // Four hits fall as 112, 97, 82, 67 or rise as 64, 76, 88, 100.
        const int vel = down ? 112 - (w * 60) / n : (w * 48) / n + 64;
        if (half) {
            f.w.merge(p, first + w / 2, vel, w % 2 == 1 ? static_cast<float>(f.w.stepMs * 0.5) : 0.0f);
        } else {
            f.w.merge(p, first + w, vel);
        }
    }
    return true;
}

bool openHatLift(Fill& f) {
    Loop& loop = f.w.loop;
    Track* open = firstUsablePart(loop, {RoleOpenHat});
    if (open == nullptr) return false;
    const int length = f.w.fillLength();
    const int mode = static_cast<int>(f.w.rng.next() & 3);
    const int beat = f.w.beatSteps;
    const int end = f.w.end;
    // Open hats on the offbeats, with the closed hats cleared over the same stretch so the two do
    // not overlap.
    if (mode == 0) {
        const int x = end - std::max(beat, length);
        clearClosedHats(loop.tracks, x, end);
        for (int s = x + beat / 2; s < end; s += beat) f.w.merge(*open, s, static_cast<int>(f.w.rng.next() % 14) + 96);
    } else if (mode == 1) {
        Track* hat = firstUsablePart(loop, {RoleClosedHat, RoleShaker});
        clearClosedHats(loop.tracks, end - beat, end);
        for (int s = end - beat, j = 0; s < end; ++s, ++j) {
            if (j % 2 == 0) {
                f.w.merge(*open, s, 98);
            } else {
                // Without a usable closed hat or shaker, the open hat plays the soft steps itself.
                f.w.merge(hat != nullptr ? *hat : *open, s, 72);
            }
        }
    } else if (mode == 2) {
        clearClosedHats(loop.tracks, end - beat / 2, end);
        mergeHit(*open, end - beat / 2, 108);
    } else {
        clearClosedHats(loop.tracks, end - 2, end);
        mergeHit(*open, end - 1, static_cast<int>(f.w.rng.next() % 20) + 90);
    }
    return true;
}

bool clapFlam(Fill& f) {
    Track* c = firstUsablePart(f.w.loop, {RoleClap, RoleSnare, RoleRim});
    if (c == nullptr) return false;
    const int length = f.w.fillLength();
    const int x = f.w.end - std::max(length, f.w.beatSteps);
    // Flams sit on a half-beat grid counted from the bar's start, not from the fill's.
    const int h = f.w.beatSteps < 2 ? 1 : f.w.beatSteps / 2;
    std::vector<int> positions;
    for (int s = x; s < f.w.end; ++s) {
        if ((s - f.w.start) % h != 0) continue;
        if (100.0 * f.w.rng.uniform() < 70.0) positions.push_back(s);
    }
    // Each grid step is kept with 70% chance, so all of them can drop out; this leaves the fill at
    // least one flam.
    if (positions.empty()) positions.push_back(f.w.end - f.w.beatSteps / 2);
    // The extra grace note and the drag are decided once, so all flams of a fill share the same
    // shape.
    const bool flam2 = f.w.rng.chance(30);
    const bool drag = f.w.rng.chance(25);
    for (const int p : positions) {
        f.w.merge(*c, p, static_cast<int>(f.w.rng.next() % 18) + 98);
        // The grace note comes 9 to 55 ms before the main hit, at velocity 48 to 63.
        const int o = static_cast<int>(f.w.rng.next() % 47) + 9;
        const int g = static_cast<int>(f.w.rng.next() & 15) + 48;
        f.w.merge(*c, p, g, static_cast<float>(-o));
        // A still softer grace note 1.8 times as far ahead: 36 ms when the first is 20 ms early.
        if (flam2) f.w.merge(*c, p, static_cast<int>(f.w.rng.next() % 12) + 40, -1.8f * static_cast<float>(o));
        // The drag falls half a step late; the final step is left without one.
        if (drag && p + 1 < f.w.end) f.w.merge(*c, p, 44, static_cast<float>(f.w.stepMs * 0.5));
    }
    return true;
}

bool clapRun(Fill& f) {
    Track* r = firstUsablePart(f.w.loop, {RoleClap, RoleSnare, RoleRim, RoleSnap});
    if (r == nullptr) return false;
    const int length = f.w.fillLength();
    const int variant = weightedIndex(f.w.rng, {24, 22, 20, 18, 16});
    const int x = f.w.end - length;
    const int end = f.w.end;
    const int beat = f.w.beatSteps;
    switch (variant) {
    // A strong hit on each beat of the fill, answered by a softer one on the next step.
    case 0:
        for (int s = x; s < end; s += beat) {
            f.w.merge(*r, s, 104);
            if (s + 1 < end) f.w.merge(*r, s + 1, static_cast<int>(f.w.rng.next() & 15) + 72);
        }
        break;
    // Pickups on the last step of each beat at 75% chance. The fixed hit on the bar's last step
    // closes the figure even when every pickup drops out.
    case 1:
        for (int s = x; s < end; ++s) {
            if ((s - f.w.start) % beat != beat - 1) continue;
            if (100.0 * f.w.rng.uniform() < 75.0) f.w.merge(*r, s, static_cast<int>(f.w.rng.next() % 20) + 58);
        }
        mergeHit(*r, end - 1, 96);
        break;
    case 2:
        // Limited to the last two beats, on odd steps only, each at 65% chance.
        for (int s = std::max(end - 2 * beat, x); s < end; ++s) {
            if ((s - f.w.start) % 2 == 0) continue;
            if (100.0 * f.w.rng.uniform() < 65.0) f.w.merge(*r, s, static_cast<int>(f.w.rng.next() % 30) + 70);
        }
        break;
    case 3:
        f.w.writeRun(*r, 60, 110, f.liveFeel, nullptr);
        break;
    default:
        mergeHit(*r, x, 100);
        // The middle hit is two or three steps after the first, held inside the bar for short
        // fills.
        if (x + 2 < end) mergeHit(*r, std::min(x + 2 + static_cast<int>(f.w.rng.next() & 1), end - 1), 80);
        mergeHit(*r, end - 1, static_cast<int>(f.w.rng.next() % 20) + 92);
        break;
    }
    return true;
}

bool percRun(Fill& f) {
    std::vector<Track*> candidates;
    for (const Role role : {RolePercLow, RolePercMid, RolePercHigh})
        if (Track* part = firstUsablePart(f.w.loop, {role})) candidates.push_back(part);
    if (candidates.empty()) return false;
    const int n = static_cast<int>(candidates.size());
    const int length = f.w.fillLength();
    const bool up = f.w.rng.chance(50);
    int c = 0;
    for (int s = f.w.end - std::max(length, f.w.beatSteps); s < f.w.end; ++s) {
        const double u = f.w.rng.uniform();
        // Skips about three steps in ten, but the last step always plays. The draw is made for
        // that step too.
        if (100.0 * u < 30.0 && s != f.w.end - 1) continue;
        int idx = n == 1 ? 0 : c % n;
        if (!up) idx = n - 1 - idx;
        f.w.merge(*candidates[static_cast<std::size_t>(idx)], s, static_cast<int>(f.w.rng.next() % 40) + 70);
        // Advances only on written hits, so gaps do not break the cycle through the parts. Three
        // parts played downwards go high, mid, low, then high again.
        ++c;
    }
    return true;
}

bool hatRoll(Fill& f) {
    Loop& loop = f.w.loop;
    Track* hat = firstUsablePart(loop, {RoleClosedHat});
    if (hat == nullptr) {
        hat = firstUsablePart(loop, {RoleShaker});
        // A shaker whose group name contains "Open" is turned down, and the loop stays as it was.
        if (hat != nullptr && hat->group.find("Open") != std::string::npos) return false;
    }
    if (hat == nullptr) return false;
    const int length = f.w.fillLength();
    const int h = f.w.beatSteps > 3 ? f.w.beatSteps / 2 : 1;
    const int len = std::max(length, h);
    // The triplet variant has no weight outside live-feel styles.
    const int variant = weightedIndex(f.w.rng, {30, 30, f.liveFeel ? 20.0 : 0.0, 20});
    const int x = f.w.end - len;
    const int d = std::max(len, 2) - 1;
    const int end = f.w.end;
    // Rises from 50 to 110 over the roll: over 8 steps the second hit has 58. The divisor above is
    // at least 1, even for a one-step roll.
    auto vel = [&](int s) { return (s - x) * 60 / d + 50; };
    switch (variant) {
    case 0:
        for (int s = x; s < end; ++s) f.w.merge(*hat, s, vel(s));
        break;
    case 1:
        for (int s = x; s < end; ++s) {
            if (s >= end - f.w.beatSteps) {
                // The last beat doubles each hit through its ratchet, not through extra notes.
                mergeHit(*hat, s, vel(s), 0.0f, 2);
            } else {
                f.w.merge(*hat, s, vel(s));
            }
        }
        break;
    case 2:
        // Three hits over every two steps, 2/3 of a step apart: at 0, at 2/3, and at 4/3, which is
        // written as the next step plus 1/3.
        for (int s = x; s < end; ++s) {
            if ((s - x) % 2 != 0) continue;
            f.w.merge(*hat, s, vel(s));
            f.w.merge(*hat, s, vel(s), static_cast<float>(f.w.stepMs * 2.0 / 3.0));
            f.w.merge(*hat, s + 1, vel(s), static_cast<float>(f.w.stepMs / 3.0));
        }
        break;
    default:
        // Stops two steps early, so the open hat on the last step follows a gap.
        for (int s = x; s < end - 2; ++s) f.w.merge(*hat, s, vel(s));
        if (Track* open = firstUsablePart(loop, {RoleOpenHat})) mergeHit(*open, end - 1, 100);
        break;
    }
    return true;
}

// Covers the whole loop, not only the filled bar, and drops hits outside the loop's steps.
void finish(Loop& loop, int loopSteps) {
    const std::size_t cap = static_cast<std::size_t>(std::max(loopSteps, 0)) * kMaxHitsPerLoopStep;
    for (Track& part : loop.tracks) {
        sortPartNotes(part.notes);
        std::erase_if(part.notes, [&](const Note& hit) { return hit.step < 0 || hit.step >= loopSteps; });
        // Sorting and range trimming come first, so the cap cuts the latest hits. A 64-step loop
        // allows 384 hits per part.
        if (part.notes.size() > cap) part.notes.resize(cap);
    }
}

}  // namespace

// The lower bounds are inclusive: 34 is subtle, 35 to 69 medium, 70 and up strong.
int fillIntensityOfEnergy(int energy) {
    if (energy < 35) return 0;
    if (energy < 70) return 1;
    return 2;
}

void writeFill(Loop& loop, int kind, int start, int energy, Rng& rng, const Rules& book) {
    // The legacy path returns without going through finish here.
    if (loop.rules_version <= kLegacyFillRulesVersion) {
        legacyFill(loop, kind, start, energy, rng);
        return;
    }
    generateFill(loop, kind, start, fillIntensityOfEnergy(energy), rng, false, book);
}

void generateFill(Loop& loop, int kind, int start, int intensity, Rng& rng, bool take, const Rules& book) {
    FillWriter writer(loop, rng, start, intensity, take);
    // The bar must lie completely inside the loop; otherwise the call changes nothing and draws
    // nothing here.
    if (start < 0 || start + writer.stepsPerBar > writer.loopSteps) return;
    const Style* style = book.findStyle(loop.genre);
    // The context holds a copy of the writer, so a kind that lowers the intensity does not change
    // the one above.
    Fill f{writer, book, style, isLiveFeel(style), fillBackbeatPart(loop)};
    bool wrote = false;
    switch (kind) {
    case FillSnareRoll: wrote = snareRoll(f); break;
    case FillTomRun: wrote = tomRun(f); break;
    case FillCymbalSwell: wrote = cymbalSwell(f); break;
    case FillKickDrop: wrote = kickDrop(f); break;
    case FillHalfTime: wrote = halfTime(f); break;
    case FillStutter: wrote = stutter(f); break;
    case FillOpenHatLift: wrote = openHatLift(f); break;
    case FillClapFlam: wrote = clapFlam(f); break;
    case FillClapRun: wrote = clapRun(f); break;
    case FillPercRun: wrote = percRun(f); break;
    case FillHatRoll: wrote = hatRoll(f); break;
    default: break;
    }
    // A kind that found no part leaves the lists unsorted and untrimmed, exactly as they came.
    if (wrote) finish(loop, writer.loopSteps);
}

// Looks at the first bar only, and at the first kick part. A 14-step bar with 4-step beats checks
// steps 0, 4, 8 and 12.
bool kickOnEveryBeat(const Loop& loop) {
    const Track* kick = firstPartOfRole(loop, RoleKick);
    if (kick == nullptr) return false;
    const int beat = std::max(loop.beat_steps, 1);
    const int last = std::max(loop.steps_per_bar - 1, 0);
    for (int s = 0; s <= (last / beat) * beat; s += beat) {
        const bool hit = std::any_of(kick->notes.begin(), kick->notes.end(), [&](const Note& n) { return n.step == s; });
        if (!hit) return false;
    }
    return true;
}

// Shakers and locked parts keep their hits; only unlocked closed hats make room for the open hat.
void clearClosedHats(std::vector<Track>& parts, int from, int to) {
    for (Track& part : parts)
        if (part.role == RoleClosedHat && !part.lock_midi) removeHitsInRange(part, from, to);
}

}  // namespace km
