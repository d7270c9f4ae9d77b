// Loop to kit's groove into the current loop: each found sound kept for the groove writes its
// hits and velocities into one part (of its role, else of its role's family, else a new part),
// and the loop takes over the dropped loop's tempo and swing.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "analysis/loop_kit_records.h"
#include "model/loop.h"

namespace km {

struct Ctx;
class Rules;

// What one transfer did; the plug-in keeps the last one for the sound-adding run.
struct GrooveJob {
    int partsWritten = 0;
    std::vector<std::pair<int, std::string>> soundParts;  // found sound, id of the part it wrote
    std::vector<std::string> addedParts;   // parts added for sounds that found none
    std::vector<std::string> lockedParts;  // matching parts left alone: their MIDI is locked
    std::string text;                      // the one-line report or refusal
};

inline constexpr const char* kGrooveNothingToApply = "Nothing to apply";
inline constexpr const char* kGrooveNot16ths = "This genre is not counted in 16ths - pick a 4/4 genre to use the groove";
// The tempo and swing a transfer may set.
constexpr float kGrooveMinBpm = 40.0f;
constexpr float kGrooveMaxBpm = 240.0f;
constexpr float kGrooveMaxSwing = 0.75f;

// Where one found sound's hits go: a part of the loop, or a new part of the sound's role.
struct GrooveTarget {
    int sound = 0;          // index into the result's sounds
    Role role = RoleKick;   // the sound's role
    std::string partId;     // the part it writes; empty: a part of `role` is added for it
};

// The family a part role falls back on when no part of the role itself is free: 0 kick; 1 clap,
// snare, rim, snap; 2 closed hat, shaker, ride; 3 open hat; 4 crash; 5 percussion and toms;
// -1 for the derived roles, which no sound takes.
int grooveFamily(Role role);

// Where the kept sounds go, strongest first: each to the first free part of its role, else of its
// role's family, else to a new part. applyGroove follows this plan, so the panel can name the
// part a sound will write before anything is written. `alsoSound` (when not -1) is planned as
// though it were kept, so an unticked sound can show where ticking it would put it.
std::vector<GrooveTarget> planGroove(const Rules& rules, const Loop& loop, const LoopKitResult& result,
                                     int alsoSound = -1);

// Writes the result's groove into `loop` (in place, also when no part is written: tempo, swing,
// swing flags and added parts change; the caller keeps a copy to put back). A refusal changes
// nothing and only sets `text`. The rules of `ctx` are asked for the sounds' roles.
GrooveJob applyGroove(const Ctx& ctx, Loop& loop, const LoopKitResult& result);

}  // namespace km
