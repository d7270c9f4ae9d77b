/*
 * Writes the rows of a tap grid into the parts of a loop and makes a loop around them.
 * buildLoopFromTaps takes a copy of the current loop or generates a new one, then fitTapsToLoop
 * replaces the notes of the tapped parts and locks them. A reused loop is regenerated after that,
 * so the locks must already be set for the taps to survive. An empty list of changed parts means
 * failure, with the reason in the message.
 */
#include "edit/tap_build.h"

#include <map>

#include "edit/regenerate.h"
#include "generator/backbeat_queries.h"
#include "generator/ctx.h"
#include "generator/generate.h"
#include "generator/bars34.h"
#include "generator/humanize.h"
#include "rules/style.h"

namespace km {

namespace {

// A step tapped in 2 of 3 bars (0.67) or 1 of 2 (0.5) is kept; 1 of 3 (0.33) is dropped.
constexpr float kTapWeightNeeded = 0.5f;
constexpr int kTapKickVelocity = 110;
constexpr int kTapBackbeatVelocity = 104;
constexpr int kTapHatOnVelocity = 92;
constexpr int kTapHatOffVelocity = 76;

// The order of the roles outranks the order of the tracks: a later part with an earlier role wins.
// The pointer leads into loop.tracks.
Track* firstOfRoles(Loop& loop, std::initializer_list<Role> roles) {
    for (const Role role : roles)
        for (Track& part : loop.tracks)
            if (part.role == role) return &part;
    return nullptr;
}

bool roleTakesPad(Role role, int pad) {
    switch (pad) {
        case 0: return role == RoleKick;
        case 1: return role == RoleClap || role == RoleSnare || role == RoleRim || role == RoleSnap;
        default: return role == RoleClosedHat || role == RoleOpenHat || role == RoleShaker || role == RoleRide;
    }
}

// The part a pad's taps go to: the pad's own kind of part first, else a percussion part that took
// the free pad.
Track* tapTarget(Loop& loop, int pad, const std::vector<int>& pads) {
    bool byRole = false;
    for (const Track& part : loop.tracks) byRole = byRole || roleTakesPad(part.role, pad);
    if (byRole) {
        if (pad == 0) return firstOfRoles(loop, {RoleKick});
        if (pad == 2) return firstOfRoles(loop, {RoleClosedHat, RoleShaker, RoleRide, RoleOpenHat});
        // The loop's own backbeat part comes first; the fixed role order serves only when there is
        // none.
        if (Track* backbeat = backbeatTrackOf(loop)) return backbeat;
        return firstOfRoles(loop, {RoleClap, RoleSnare, RoleRim, RoleSnap});
    }
    // `pads` runs parallel to loop.tracks, so the tracks must keep the order they had when it was
    // computed. No part matches by role here, so a match is a percussion part.
    for (std::size_t i = 0; i < pads.size(); ++i)
        if (pads[i] == pad) return &loop.tracks[i];
    return nullptr;
}

int newTapVelocity(int pad, int stepInBar) {
    if (pad == 0) return kTapKickVelocity;
    if (pad == 1) return kTapBackbeatVelocity;
    return stepInBar % 2 == 0 ? kTapHatOnVelocity : kTapHatOffVelocity;
}

}  // namespace

std::vector<std::string> fitTapsToLoop(Loop& loop, const TapGrid& grid, std::string* missing, std::string* message) {
    std::vector<std::string> changed;
    if (grid.stepsPerBar != loop.steps_per_bar) {
        if (message)
            *message = "Your taps are in bars of " + std::to_string(grid.stepsPerBar) + " 16ths, the loop in bars of " +
                       std::to_string(loop.steps_per_bar) + ".";
        return changed;
    }
    const int n = grid.stepsPerBar;
    const int total = loop.steps_per_bar * loop.bars;
    const std::vector<int> pads = tapPadOfParts(loop);
    for (int pad = 0; pad < kTapPadCount; ++pad) {
        if (!grid.hasTaps[pad]) continue;
        Track* part = tapTarget(loop, pad, pads);
        if (!part) {
            if (missing) {
                if (!missing->empty()) *missing += ", ";
                *missing += tapPadName(pad);
            }
            continue;
        }
        std::map<int, int> oldVelocity;
        // emplace keeps the first velocity when several notes share a step.
        for (const Note& note : part->notes) oldVelocity.emplace(note.step, note.vel);
        std::vector<Note> notes;
        for (int i = 0; i < total; ++i) {
            // One tapped bar repeats over the pattern: with 16 steps, step 20 reads column 4. The
            // negated comparison also skips a NaN weight.
            if (!(grid.weight[pad][i % n] >= kTapWeightNeeded)) continue;
            const auto old = oldVelocity.find(i);
            // A step that already had a hit keeps its loudness; only new steps get the pad's
            // default.
            const int vel = old != oldVelocity.end() ? old->second : newTapVelocity(pad, i % n);
            notes.emplace_back(i, vel, part->role != RoleKick && i % 2 != 0, 0.0f);
        }
        // When no step reaches the needed share, the part keeps its old notes and is reported
        // neither as changed nor as missing.
        if (notes.empty()) continue;
        part->notes = std::move(notes);
        clearPartBars34(*part);
        part->rhythm = "tap";
        part->length_steps = 0;
        part->swing_pct = 0.0f;
        // The new hits get their small timing variation before the rhythm is locked.
        part->lock_midi = false;
        humanizeTracks(loop, part->id);
        part->lock_midi = true;
        changed.push_back(part->id);
    }
    return changed;
}

TapBuildResult buildLoopFromTaps(const Ctx& ctx, const Loop* current, const TapGrid& grid, std::uint64_t seed,
                                 float tempo) {
    TapBuildResult result;
    if (grid.tapCount < 1) {
        result.message = kTapFewHitsText;
        return result;
    }
    const Style& style = *ctx.style;
    if (grid.stepsPerBar != style.stepsPerBar) {
        result.message = "Your taps are in bars of " + std::to_string(grid.stepsPerBar) + " 16ths, " + style.name +
                         " in bars of " + std::to_string(style.stepsPerBar) + ".";
        return result;
    }
    // Reuse needs a loop with parts, of the same genre and meter; the copy leaves `current`
    // untouched.
    const bool reuse = current && !current->tracks.empty() && current->genre == style.id &&
                       current->steps_per_bar == grid.stepsPerBar;
    result.loop = reuse ? *current : generateLoop(ctx, seed, tempo);
    result.changedParts = fitTapsToLoop(result.loop, grid, &result.missingPads, &result.message);
    if (result.changedParts.empty()) {
        // A message from fitTapsToLoop takes precedence. The result may already hold a loop here,
        // but `ok` stays false.
        if (result.message.empty()) result.message = kTapHalfBarsText;
        return result;
    }
    if (reuse) {
        // The rest of the loop is made new around the tapped parts, which are rhythm-locked now.
        const float bpm = result.loop.bpm;
        result.loop = ops::regenerateKeepingLocks(ctx, result.loop, seed);
        result.loop.bpm = tempo > 0.0f ? tempo : bpm;
    }
    // Set again because the regeneration above may have replaced the parts; 0 lets them play the
    // whole loop.
    for (const std::string& id : result.changedParts)
        if (Track* part = findTrack(result.loop, id)) part->length_steps = 0;
    result.ok = true;
    return result;
}

}  // namespace km
