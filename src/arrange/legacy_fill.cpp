/*
 * Writes one fixed drum figure into a single bar of the loop. legacyFill rejects a bar that does
 * not fit the loop, turns its start into a set of step positions and hands them to writeFigure,
 * which looks for a usable part and edits it through addOrRaiseHit and removeHitsInRange. A figure
 * without its part reports false and leaves the loop as it was. New hits are appended out of
 * order, so the parts are sorted once the figure is done.
 */
#include "arrange/legacy_fill.h"

#include <algorithm>

#include "model/fill_kind.h"
#include "arrange/fill_parts.h"

namespace km {

namespace {

constexpr int kHighEnergy = 65;
constexpr float kFlamGraceMs = -18.0f;


// Bar geometry shared by the figures.
struct Bar {
    // For a 16-step bar at 0 with 4-step beats: half is 2, last 12, prev 8, final 15 and end 16.
    // `end` is exclusive, so it is also the downbeat of the next bar.
    int start, end, beat, half, last, prev, final;
    bool finalSwing;
};

// False when the figure lacks its part (nothing written).
bool writeFigure(Loop& loop, int kind, const Bar& b, int energy, Rng& rng) {
    const bool high = energy >= kHighEnergy;
    switch (kind) {
    case FillSnareRoll: {
        Track* part = fillBackbeatPart(loop);
        if (part == nullptr) return false;
        const int s0 = high ? b.prev : b.last;
        const int n = b.end - s0;
        // Dividing by n - 1 makes the last stroke reach 58 + 56 = 114; four strokes get 58, 76,
        // 95, 114.
        const int d = n < 3 ? 1 : n - 1;
        for (int j = 0; s0 + j <= b.final; ++j) addOrRaiseHit(*part, s0 + j, 58 + j * 56 / d, true);
        return true;
    }
    case FillTomRun: {
        Track* part = firstUsablePart(loop, {RoleTom, RolePercLow, RolePercMid});
        if (part == nullptr) return false;
        // The run covers a beat and a half up to the bar's end, steps 10 to 15 in a 16-step bar.
        // It falls by 6 per step from 104, and the last stroke is lifted: 104, 98, 92, 86, 80, 92.
        const int from = b.last - b.half;
        removeHitsInRange(*part, from, b.end);
        for (int l = 0; l < b.beat + b.half; ++l) {
            const int step = from + l;
            addOrRaiseHit(*part, step, 104 - 6 * l + (step == b.final ? 18 : 0), true);
        }
        return true;
    }
    case FillCymbalSwell: {
        Track* part = firstUsablePart(loop, {RoleCrash, RoleRide, RoleOpenHat});
        if (part == nullptr) return false;
        removeHitsInRange(*part, b.prev, b.end);
        const int den = 2 * b.beat < 3 ? 1 : 2 * b.beat - 1;
        for (int i = b.prev; i <= b.final; ++i) {
            // The first of the two beats takes every second step, counted back from the bar's end,
            // and the last beat takes them all: 8, 10, then 12 to 15.
            if (i < b.last && (b.end - i) % 2 != 0) continue;
            addOrRaiseHit(*part, i, 54 + (i - b.prev) * 60 / den, true);
        }
        // Only a crash lands on the next downbeat, and only when that bar is still inside the
        // loop.
        if (part->role == RoleCrash && b.end < loop.steps_per_bar * loop.bars) addOrRaiseHit(*part, b.end, 118, false);
        return true;
    }
    case FillKickDrop: {
        Track* kick = firstUsablePart(loop, {RoleKick});
        if (kick == nullptr) return false;
        removeHitsInRange(*kick, high ? b.last : b.prev, b.end);
        if (Track* part = fillBackbeatPart(loop)) addOrRaiseHit(*part, b.final, 96, b.finalSwing);
        return true;
    }
    case FillHalfTime: {
        // A missing backbeat part does not end this figure: the hats and shakers are still thinned
        // to the even steps of the bar.
        if (Track* part = fillBackbeatPart(loop)) {
            removeHitsInRange(*part, b.start, b.end);
            addOrRaiseHit(*part, b.start + 2 * b.beat, 112, false);
        }
        for (Track& part : loop.tracks) {
            if ((part.role != RoleClosedHat && part.role != RoleShaker) || part.lock_midi) continue;
            std::erase_if(part.notes, [&](const Note& hit) {
                return hit.step >= b.start && hit.step < b.end && (hit.step - b.start) % 2 != 0;
            });
        }
        return true;
    }
    case FillStutter: {
        Track* part = fillBackbeatPart(loop);
        if (part == nullptr) return false;
        // Half a step in milliseconds, 62.5 at 120 bpm. As the offset differs from 0, the second
        // stroke stays a separate hit on the same step.
        const float h = static_cast<float>(60000.0 / loop.bpm * 0.25 * 0.5);
        for (int s = b.last, j = 0; s <= b.final; ++s, ++j) {
            addOrRaiseHit(*part, s, std::min(70 + 12 * j, 127), true);
            addOrRaiseHit(*part, s, 52 + 12 * j, true, h);
        }
        return true;
    }
    case FillOpenHatLift: {
        Track* open = firstUsablePart(loop, {RoleOpenHat});
        if (open == nullptr) return false;
        for (Track& part : loop.tracks)
            if (part.role == RoleClosedHat && !part.lock_midi) removeHitsInRange(part, b.prev, b.end);
        // With 4-step beats from 8 this gives steps 10 and 14. With 2-step beats the last one
        // falls on `final`, and the softer hit below then leaves its 100 in place.
        for (int s = b.prev + b.half; s < b.end; s += b.beat) addOrRaiseHit(*open, s, 100, false);
        const std::uint64_t z = rng.next();
        addOrRaiseHit(*open, b.final, 84 + static_cast<int>(z % 12), b.finalSwing);
        return true;
    }
    case FillClapFlam: {
        Track* part = fillBackbeatPart(loop);
        if (part == nullptr) return false;
        for (int s = b.prev; s < b.end; s += b.half) {
            addOrRaiseHit(*part, s, 100, true);
            // The grace stroke shares the step but sits 18 ms early, so it is stored beside the
            // main stroke, not merged into it.
            addOrRaiseHit(*part, s, 56, true, kFlamGraceMs);
        }
        addOrRaiseHit(*part, b.final, 110, b.finalSwing);
        return true;
    }
    default:
        return false;
    }
}

}  // namespace

void addOrRaiseHit(Track& part, int step, int vel, bool swingIfOdd, float nudgeMs) {
    const int v = std::clamp(vel, 1, 127);
    for (Note& hit : part.notes) {
        // The offset is part of a hit's identity. Matching on the step alone would swallow the
        // second strokes of the stutter and the flam.
        if (hit.step == step && hit.nudge_ms == nudgeMs) {
            hit.vel = std::max(hit.vel, v);
            return;
        }
    }
    part.notes.emplace_back(step, v, swingIfOdd && step % 2 != 0, nudgeMs);
}

void removeHitsInRange(Track& part, int from, int to) {
    std::erase_if(part.notes, [&](const Note& hit) { return hit.step >= from && hit.step < to; });
}

void legacyFill(Loop& loop, int kind, int start, int energy, Rng& rng) {
    Bar b{};
    b.start = start;
    const int length = std::max(loop.steps_per_bar, 4);
    b.end = start + length;
    if (start < 0 || b.end > loop.steps_per_bar * loop.bars) return;
    // At least 2, so `half` is at least 1; the flam loop advances by it and would never end on 0.
    b.beat = std::max(loop.beat_steps, 2);
    b.half = b.beat / 2;
    b.last = b.end - b.beat;
    b.prev = b.end - 2 * b.beat;
    b.final = b.end - 1;
    b.finalSwing = b.final % 2 != 0;
    if (!writeFigure(loop, kind, b, energy, rng)) return;
    for (Track& part : loop.tracks) sortPartNotes(part.notes);
}

}  // namespace km
