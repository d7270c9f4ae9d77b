#include "edit/groove_transfer.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "analysis/pad_classes.h"
#include "edit/part_ops.h"
#include "generator/bars34.h"
#include "generator/ctx.h"

namespace km {

namespace {

constexpr int kGrooveStepsPerBar = 16;
constexpr int kGrooveMaxBars = 8;
constexpr int kMissingVelocity = 100;

// The found sounds kept for the groove (and `alsoSound`), the strongest (own hits plus layered
// hits) first.
std::vector<int> groovingSounds(const LoopKitResult& result, int alsoSound) {
    std::vector<int> order;
    for (std::size_t i = 0; i < result.sounds.size(); ++i)
        if ((result.sounds[i].apply && !result.sounds[i].steps.empty()) || static_cast<int>(i) == alsoSound)
            order.push_back(static_cast<int>(i));
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const LoopKitSound& x = result.sounds[a];
        const LoopKitSound& y = result.sounds[b];
        return x.hitCount + x.layerCount > y.hitCount + y.layerCount;
    });
    return order;
}

// The part of the loop a sound of `role` writes into: of the role, else of its family; empty
// when neither is free.
std::string freePart(const Loop& loop, Role role, const std::set<std::string>& used) {
    for (const Track& part : loop.tracks)
        if (part.role == role && !used.count(part.id)) return part.id;
    const int family = grooveFamily(role);
    for (const Track& part : loop.tracks)
        if (part.role < kRulebookRoleCount && grooveFamily(part.role) == family && !used.count(part.id)) return part.id;
    return {};
}

// The sound's pattern of `patternSteps` steps repeated (or cut) over `loopSteps` steps.
std::vector<Note> grooveNotes(const LoopKitSound& sound, Role role, int loopSteps, int patternSteps) {
    std::vector<Note> notes;
    for (int i = 0; i < loopSteps; ++i) {
        const auto at = std::find(sound.steps.begin(), sound.steps.end(), i % patternSteps);
        if (at == sound.steps.end()) continue;
        const auto j = static_cast<std::size_t>(at - sound.steps.begin());
        Note note;
        note.step = i;
        note.vel = j < sound.velocities.size() ? std::clamp(sound.velocities[j], 1, 127) : kMissingVelocity;
        note.swing = (i % 2) == 1 && role != RoleKick;
        notes.push_back(note);
    }
    return notes;
}

std::string grooveReport(const GrooveJob& job) {
    char text[96];
    std::snprintf(text, sizeof text, "Groove written into %d %s", job.partsWritten, job.partsWritten == 1 ? "part" : "parts");
    std::string report = text;
    if (!job.lockedParts.empty()) report += ", " + std::to_string(job.lockedParts.size()) + " locked left as they were";
    return report;
}

}  // namespace

int grooveFamily(Role role) {
    switch (role) {
        case RoleKick: return 0;
        case RoleClap:
        case RoleSnare:
        case RoleRim:
        case RoleSnap: return 1;
        case RoleClosedHat:
        case RoleShaker:
        case RoleRide: return 2;
        case RoleOpenHat: return 3;
        case RoleCrash: return 4;
        case RolePercLow:
        case RolePercMid:
        case RolePercHigh:
        case RoleTom: return 5;
        default: return -1;
    }
}

std::vector<GrooveTarget> planGroove(const Rules& rules, const Loop& loop, const LoopKitResult& result, int alsoSound) {
    std::vector<GrooveTarget> plan;
    // A part added for one sound is never offered to the next, so it need not be in the plan's loop.
    std::set<std::string> used;
    for (const int index : groovingSounds(result, alsoSound)) {
        GrooveTarget target;
        target.sound = index;
        target.role = roleOfGroup(rules, result.sounds[static_cast<std::size_t>(index)].group);
        target.partId = freePart(loop, target.role, used);
        if (!target.partId.empty()) used.insert(target.partId);
        plan.push_back(std::move(target));
    }
    return plan;
}

GrooveJob applyGroove(const Ctx& ctx, Loop& loop, const LoopKitResult& result) {
    GrooveJob job;
    if (!result.ok || result.bars <= 0) {
        job.text = kGrooveNothingToApply;
        return job;
    }
    if (loop.steps_per_bar != kGrooveStepsPerBar) {
        job.text = kGrooveNot16ths;
        return job;
    }
    if (loop.bars < 1 || loop.bars > kGrooveMaxBars) {
        job.text = kGrooveNothingToApply;
        return job;
    }
    const int loopSteps = loop.bars * kGrooveStepsPerBar;
    const int patternSteps = result.bars * kGrooveStepsPerBar;

    const std::vector<GrooveTarget> plan = planGroove(*ctx.rules, loop, result);
    loop.bpm = std::clamp(result.tempoBpm, kGrooveMinBpm, kGrooveMaxBpm);
    loop.swing_ratio = std::clamp(result.swing, 0.5f, kGrooveMaxSwing);

    for (const GrooveTarget& target : plan) {
        std::string id = target.partId;
        if (id.empty()) {
            // A sound whose new part cannot be had (no sound fits, no room) is skipped.
            if (!ops::addPart(ctx, loop, target.role, &id) || !findTrack(loop, id)) continue;
            job.addedParts.push_back(id);
        }
        Track& part = *findTrack(loop, id);
        if (part.lock_midi) {
            job.lockedParts.push_back(id);
            continue;
        }
        part.notes = grooveNotes(result.sounds[static_cast<std::size_t>(target.sound)], target.role, loopSteps, patternSteps);
        clearPartBars34(part);
        part.rhythm = "loop";
        part.length_steps = 0;
        part.swing_pct = 0.0f;
        job.soundParts.emplace_back(target.sound, id);
        ++job.partsWritten;
    }

    // Kicks and even steps never swing; odd steps keep or take the loop's swing.
    for (Track& part : loop.tracks)
        for (Note& note : part.notes)
            note.swing = part.role != RoleKick && (note.step % 2) == 1 && (note.swing || loop.swing_ratio > 0.5f);

    job.text = grooveReport(job);
    return job;
}

}  // namespace km
