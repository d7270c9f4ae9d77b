/*
 * Rewrites, thins, accents and decorates the hits of a nearly finished loop in place.
 * postProcessHits runs the steps in a fixed order because later ones read what earlier ones leave:
 * the added clap part exists before panning and humanizing, and the hat counts are taken after the
 * open hats have removed their overlaps. Random steps draw from streams of their own, so a change
 * in one step's draws does not shift another's. The steps that rewrite hits here skip parts with
 * locked MIDI, and a tag appended to the rhythm records what has been done to a part.
 */
#include "generator/finishing_pass.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <set>

#include "catalog/catalog.h"
#include "generator/family_choice.h"
#include "generator/figure.h"
#include "generator/figure_grid.h"
#include "generator/figure_limits.h"
#include "generator/group_names.h"
#include "generator/humanize.h"
#include "generator/part_panning.h"
#include "generator/rhythm_tags.h"
#include "generator/shaker_adjust.h"
#include "generator/ctx.h"
#include "model/loop.h"
#include "model/rng.h"
#include "model/utf8_text.h"
#include "rules/style.h"

namespace km {

namespace {
// A bar's first clap is 8 louder than the claps on its other beats, which marks the bar start in
// an otherwise even row.
constexpr int kOnKickDownbeatVelocity = 112;
constexpr int kOnKickBeatVelocity = 104;

constexpr const char* kClapGhostId = "clap_ghost";
constexpr const char* kClapGhostRhythm = "trap_short_ghost";
// Inclusive: a loop of 14 parts may still gain the ghost as its 15th, a loop of 15 may not.
constexpr std::size_t kMostPartsForClapGhost = 14;
// Low plus a draw modulo the span gives velocities 56 to 69.
constexpr int kClapGhostVelocityLow = 56;
constexpr int kClapGhostVelocitySpan = 14;

constexpr std::size_t kDenseHitCount = 24;  // hats and shakers
constexpr std::size_t kBusyTambHitCount = 8;
constexpr const char* kTambGroups[] = {"Perc_High_Tamb", "Closed_Hat_Tamb"};
constexpr int kThinnedVelocityCeiling = 54;
constexpr double kThinnedKeepPct = 15.0;

// Gives velocities 30 to 44, by the same low-plus-modulo rule as the clap ghost.
constexpr int kGhostVelocityLow = 30;
constexpr int kGhostVelocitySpan = 15;

constexpr const char* kDarkOpenHatGroup = "Open_Hat_Dark";
// In sixteenths. At 120 BPM a sixteenth lasts 125 ms, so two make 250 ms and the allowance moves
// the limit to 300 ms.
constexpr double kTailStepsToNextKick = 2.0;
constexpr double kTailAllowance = 1.2;
constexpr std::size_t kWarningBytes = 200;

// Rules versions from which a step applies, or up to which it applies.
constexpr int kOldShakerRulesUpTo = 3;
constexpr int kAccentRulesFrom = 2;
constexpr int kPackRulesFrom = 4;

// The lower bounds here and in beatSize keep the modulo operations defined and the beat loops
// advancing when a loop's meter fields are zero or negative.
int barSize(const Loop& loop) { return std::max(loop.steps_per_bar, 4); }
int beatSize(const Loop& loop) { return std::max(loop.beat_steps, 1); }

// Compared with 0 and not with 1, because a negative odd step leaves -1 in C++.
bool isOdd(int step) { return step % 2 != 0; }

// Formats in two passes, first measuring and then writing, so the text has no fixed length limit.
// The arguments are used twice and must match the format.
template <typename... Args>
std::string formatText(const char* format, Args... args) {
    const int length = std::snprintf(nullptr, 0, format, args...);
    // snprintf returns a negative number on an encoding error; that and an empty result both give
    // an empty string.
    if (length <= 0) return {};
    // The extra character holds the terminator snprintf writes; the resize below takes it off
    // again.
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::snprintf(text.data(), text.size(), format, args...);
    text.resize(static_cast<std::size_t>(length));
    return text;
}

// Parts of a patterns style whose rulebook part is fixed keep their figure.
bool playsFixedStylePart(const Ctx& ctx, const Track& part) {
    if (ctx.style == nullptr) return false;
    const StylePart* stylePart = stylePartFor(*ctx.style, part);
    return stylePart != nullptr && stylePart->fixed;
}

// Collects steps as stored, without wrapping them into the loop, and merges duplicates. Muted and
// locked parts count too.
std::set<int> stepsOfRoles(const Loop& loop, std::initializer_list<Role> roles) {
    std::set<int> steps;
    for (const Track& part : loop.tracks) {
        if (std::find(roles.begin(), roles.end(), part.role) == roles.end()) continue;
        for (const Note& hit : part.notes) steps.insert(hit.step);
    }
    return steps;
}

bool hasHitAt(const std::vector<Note>& hits, int step) {
    return std::any_of(hits.begin(), hits.end(), [step](const Note& n) { return n.step == step; });
}

// remove_if keeps the order of the surviving hits, so a sorted part stays sorted.
void dropHitsIf(Track& part, const std::function<bool(const Note&)>& drop) {
    part.notes.erase(std::remove_if(part.notes.begin(), part.notes.end(), drop), part.notes.end());
}

// One busy part is enough. A closed hat needs 24 hits, while a part in a tambourine group needs 8,
// whatever its role.
bool busyHats(const Loop& loop) {
    return std::any_of(loop.tracks.begin(), loop.tracks.end(), [](const Track& t) {
        if (t.role == RoleClosedHat && t.notes.size() >= kDenseHitCount) return true;
        const bool tamb = std::any_of(std::begin(kTambGroups), std::end(kTambGroups),
                                      [&](const char* group) { return t.group == group; });
        return tamb && t.notes.size() >= kBusyTambHitCount;
    });
}

bool takesAccentCurve(Role role) {
    return role == RoleClosedHat || role == RoleShaker || role == RoleRide || role == RolePercMid ||
           role == RolePercHigh;
}

// Accepts clap, snare and rim parts, and the part named "snap" only when the backbeat mode allows
// it and no rim exists to take the backbeat. Parts already tagged are refused, which keeps a
// second run from adding ghosts on top of ghosts.
bool isGhostTarget(const Ctx& ctx, const Loop& loop, const Track& part) {
    const bool backbeatRole = part.role == RoleClap || part.role == RoleSnare || part.role == RoleRim;
    const bool backbeatSnap = part.role == RoleSnap && part.id == "snap" && loop.backbeat_mode == "rim_or_snap" &&
                              !hasRole(loop, RoleRim);
    if (!backbeatRole && !backbeatSnap) return false;
    if (part.lock_midi || hasTag(part, kTagGhost)) return false;
    if (loop.rules_version >= kPackRulesFrom && isClapOnKick(part)) return false;
    return !playsFixedStylePart(ctx, part);
}

// Off-beat candidate steps of one bar that kick, clap and snare leave free.
std::vector<int> clapGhostCandidates(const Loop& loop, int bar, const std::set<int>& occupied) {
    // With 16 steps and a beat of 4, the offsets 1-3, 5-7, 9-11 and 13-15 qualify, less those in
    // the occupied set.
    const int size = barSize(loop);
    const int beat = beatSize(loop);
    std::vector<int> candidates;
    for (int k = 1; k < size; ++k) {
        const int step = bar * size + k;
        if (k % beat != 0 && occupied.count(step) == 0) candidates.push_back(step);
    }
    return candidates;
}
}  // namespace

void convertOnKickClaps(Loop& loop) {
    const int size = barSize(loop);
    const int beat = beatSize(loop);
    for (Track& clap : loop.tracks) {
        // The tag check also protects the snare: a later run skips the converted clap and with it
        // the snare loop below.
        if (clap.role != RoleClap || clap.lock_midi || clap.group != kClap4x4Edm || hasTag(clap, kTagOnKick)) continue;
        clap.notes.clear();
        for (int bar = 0; bar < loop.bars; ++bar) {
            clap.notes.push_back(makeHit(bar * size, kOnKickDownbeatVelocity, false));
            for (int k = beat; k < size; k += beat) clap.notes.push_back(makeHit(bar * size + k, kOnKickBeatVelocity, false));
        }
        appendTag(clap, kTagOnKick);
        // The snare gives its backbeat up to the four-on-the-floor clap.
        for (Track& snare : loop.tracks) {
            if (snare.role != RoleSnare || snare.lock_midi) continue;
            // With 16 steps and a beat of 4, offsets 4 and 12 leave a remainder of 4 and go; 0, 8
            // and the off-beats stay.
            dropHitsIf(snare, [&](const Note& n) { return (n.step % size) % (2 * beat) == beat; });
        }
    }
}

// Passes the cheap conditions first, then one chance draw, then builds the part and replaces its
// figure. An existing part of the clap fill role ends the step, so a second run cannot add another
// ghost.
void addClapGhostPart(const Ctx& ctx, Loop& loop, const ProfilePartBuilder& buildPart) {
    if (ctx.style == nullptr || !(ctx.style->clapGhostPct > 0.0)) return;
    if (ctx.catalog == nullptr || !ctx.catalog->hasSounds(kClapTrapShort)) return;
    if (!hasRole(loop, RoleClap) && !hasRole(loop, RoleSnare)) return;
    if (hasRole(loop, RoleClapFill) || loop.tracks.size() > kMostPartsForClapGhost) return;

    Rng rng = loopStream(loop, "clap-ghost");
    if (!(rng.uniform() * 100.0 < ctx.style->clapGhostPct)) return;
    Track ghost;
    bool percMidsSweetInUse = false;
    // The builder supplies the sound and the part's other settings; the notes it wrote are cleared
    // below. The flag is a local one, so what the builder does to it ends here.
    if (!buildPart(ctx, loop, kClapGhostId, RoleClapFill, percMidsSweetInUse, ghost, "")) return;

    const std::set<int> occupied = stepsOfRoles(loop, {RoleKick, RoleClap, RoleSnare});
    ghost.notes.clear();
    for (int bar = 0; bar < loop.bars; ++bar) {
        const std::vector<int> candidates = clapGhostCandidates(loop, bar, occupied);
        // The count is drawn for every bar, even one without room.
        const std::size_t count = std::min<std::size_t>(rng.next() % 2 + 1, candidates.size());
        for (std::size_t pick = 0; pick < count; ++pick) {
            const int step = candidates[rng.next() % candidates.size()];
            // A repeated pick is skipped and not drawn again, so a bar that drew two hits may end
            // with one. No velocity is drawn for it either.
            if (hasHitAt(ghost.notes, step)) continue;
            const int vel = kClapGhostVelocityLow + static_cast<int>(rng.next() % kClapGhostVelocitySpan);
            ghost.notes.push_back(makeHit(step, vel, true));
        }
    }
    sortPartNotes(ghost.notes);
    ghost.rhythm = kClapGhostRhythm;
    // A part left without hits, for example because no bar had room, is not added.
    if (!ghost.notes.empty()) loop.tracks.push_back(std::move(ghost));
}

// Steps must match exactly. A locked open hat still removes closed hits, because the lock is
// tested on the closed hat alone.
void dropClosedHatsUnderOpenHats(Loop& loop) {
    const std::set<int> open = stepsOfRoles(loop, {RoleOpenHat});
    for (Track& hat : loop.tracks) {
        if (hat.role != RoleClosedHat || hat.lock_midi) continue;
        dropHitsIf(hat, [&](const Note& n) { return open.count(n.step) != 0; });
    }
}

void thinBusyShaker(const Ctx& ctx, Loop& loop) {
    if (!busyHats(loop)) return;
    const bool patternsStyle = ctx.style != nullptr && ctx.style->engine == kPatternsEngine;
    for (Track& shaker : loop.tracks) {
        if (shaker.role != RoleShaker || shaker.lock_midi || shaker.notes.size() < kDenseHitCount ||
            hasTag(shaker, kTagThinned)) {
            continue;
        }
        if (loop.rules_version >= kPackRulesFrom && patternsStyle && playsFixedStylePart(ctx, shaker)) continue;
        Rng rng = loopStream(loop, "budget");
        std::vector<Note> kept;
        for (const Note& hit : shaker.notes) {
            // Even steps and hits above velocity 54 are kept without a draw. An odd step at 54 or
            // below stays when its draw falls under 15 percent.
            const bool quietOffStep = isOdd(hit.step) && hit.vel <= kThinnedVelocityCeiling;
            if (!quietOffStep || rng.uniform() * 100.0 < kThinnedKeepPct) kept.push_back(hit);
        }
        shaker.notes = std::move(kept);
        appendTag(shaker, kTagThinned);
        return;
    }
}

void applyAccentCurve(const Ctx& ctx, Loop& loop) {
    if (ctx.style == nullptr) return;
    const std::vector<double>& curve = ctx.style->accentCurvePct;
    const int n = std::max(loop.steps_per_bar, 1);
    // The curve needs one value per step of the bar; with another length the parts stay unaccented
    // and untagged.
    if (curve.size() != static_cast<std::size_t>(n)) return;
    for (Track& part : loop.tracks) {
        if (!takesAccentCurve(part.role) || part.lock_midi || hasTag(part, kTagAccent)) continue;
        for (Note& hit : part.notes) {
            // The double modulo brings a negative step into the bar: with 16 steps, -1 reads entry
            // 15.
            const double factor = curve[static_cast<std::size_t>((hit.step % n + n) % n)];
            // The factor is a percentage, so velocity 90 at 80 becomes 72. Clamping happens before
            // the conversion to int, which keeps the conversion in range.
            const double vel = std::round(hit.vel * factor / 100.0);
            hit.vel = static_cast<int>(std::clamp(vel, static_cast<double>(kMinVelocity), static_cast<double>(kMaxVelocity)));
        }
        // Scaling is not repeatable, since a second pass would multiply again; the tag prevents
        // that.
        appendTag(part, kTagAccent);
    }
}

void addBackbeatGhostNotes(const Ctx& ctx, Loop& loop) {
    if (ctx.style == nullptr || !(ctx.style->ghostDensityPct > 0.0)) return;
    const auto target = std::find_if(loop.tracks.begin(), loop.tracks.end(),
                                     [&](const Track& t) { return isGhostTarget(ctx, loop, t); });
    if (target == loop.tracks.end()) return;
    Track& part = *target;
    // The generation number is part of the stream name, so a part with a new number draws from
    // another stream.
    Rng rng = loopStream(loop, part.id + ":ghost:" + std::to_string(part.midi_gen));
    const long long total = static_cast<long long>(loop.steps_per_bar) * loop.bars;
    std::vector<Note> ghosts;
    for (long long j = 1; j < total; j += 2) {
        // An odd step is refused when a hit lies on it or directly beside it. With hits at 4 and
        // 12 in a 16-step loop, 1, 7, 9 and 15 remain. Ghosts are gathered apart from the part, so
        // this test sees the original hits alone.
        const bool crowded = std::any_of(part.notes.begin(), part.notes.end(),
                                         [j](const Note& n) { return std::llabs(n.step - j) < 2; });
        if (crowded) continue;
        if (!(ctx.style->ghostDensityPct > rng.uniform() * 100.0)) continue;
        const int vel = kGhostVelocityLow + static_cast<int>(rng.next() % kGhostVelocitySpan);
        ghosts.push_back(makeHit(static_cast<int>(j), vel, true));
    }
    part.notes.insert(part.notes.end(), ghosts.begin(), ghosts.end());
    sortPartNotes(part.notes);
    // Tagged even when no ghost was drawn, so a second run does not try this part again.
    appendTag(part, kTagGhost);
}

void warnDarkOpenHatTails(const Ctx& ctx, Loop& loop) {
    const double bpm = loop.bpm;
    // No tempo, no next kick to reach.
    if (!(bpm > 0.0)) return;
    const double limitMs = kTailStepsToNextKick * (60000.0 / bpm * 0.25) * kTailAllowance;
    for (const Track& part : loop.tracks) {
        if (part.group != kDarkOpenHatGroup) continue;
        const double tailMs = soundEndMs(ctx, part);
        if (!(tailMs > limitMs)) continue;
        loop.warnings.push_back(cutUtf8(formatText("%s: %s tail %.0f ms reaches the next kick at %.0f BPM",
                                                   roleLabel(part.role), part.sample.c_str(), tailMs, bpm),
                                        kWarningBytes - 1));
    }
}

// Open hats remove their overlaps before thinBusyShaker, which therefore counts the closed hits
// that remain. Thinning comes before the accent curve, so on a fresh loop its velocity ceiling is
// compared with unscaled velocities.
void postProcessHits(const Ctx& ctx, Loop& loop, const ProfilePartBuilder& buildPart) {
    convertOnKickClaps(loop);
    addClapGhostPart(ctx, loop, buildPart);
    if (loop.rules_version <= kOldShakerRulesUpTo) adjustShakers(ctx, loop);
    placePartPans(loop);
    dropClosedHatsUnderOpenHats(loop);
    thinBusyShaker(ctx, loop);
    if (loop.rules_version >= kAccentRulesFrom) {
        applyAccentCurve(ctx, loop);
        addBackbeatGhostNotes(ctx, loop);
    }
    humanizeTracks(loop, "");
    warnDarkOpenHatTails(ctx, loop);
}

}  // namespace km
