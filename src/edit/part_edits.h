// Edits of one part as the part commands make them: the ten sound-shaping rows and "Reset sound",
// stepping through the sounds of a group, and the part's sidechain (PUMP) rows with their reset.
#pragma once

#include <string>

#include "model/loop.h"

namespace km {

struct Ctx;

// Sound-shaping rows of the part view, by kind.
enum PartShapeKind : int {
    kShapePitch = 0,
    kShapeLength = 1,
    kShapeHighCut = 2,
    kShapeLowCut = 3,
    kShapeDrive = 4,
    kShapeReverb = 5,
    kShapeLayerLevel = 6,
    kShapeOwnLength = 7,
    kShapeOwnSwing = 8,
    kShapeVariation = 9,
};

// Sidechain rows of the processing tab, by kind.
enum SidechainKind : int {
    kSidechainOn = 0,
    kSidechainMode = 1,
    kSidechainAmount = 2,
    kSidechainCurve = 3,
    kSidechainPhase = 4,
    kSidechainRelease = 5,
    kSidechainLock = 6,
    kSidechainReversePhase = 7,
};

constexpr float kMaxPartLevel = 200.0f;

// Sets the shaping field of `kind` from `value` (finite), clamped or rounded as the row keeps it;
// an unknown kind changes nothing.
void applyPartShape(const Loop& loop, Track& part, int kind, double value);

// "Reset sound": every shaping field and the layer back to their defaults.
void resetPartShape(Track& part);

// The entry `delta` places from `position` in a list of `count`, wrapping at both ends.
int steppedIndex(int position, int delta, int count);

// True when no part has a sidechain setting other than the defaults.
bool allSidechainsDefault(const Loop& loop);

// The reverse hat's phase as its row keeps it: hundredths, 0.5..0.8.
float reversePhaseValue(double value);

// One sidechain row (not the kick's, not the reverse phase) set from a finite value: the
// duck-length form on a first change in newer rules, per-part processing on (but for the lock)
// and the settings copied to a paired partner.
void setPartSidechain(Loop& loop, const std::string& id, int kind, double value);

// The part's sidechain back to its role's defaults (with `ctx`), or a forward/reverse hat pair's
// shared defaults in newer rules; the part keeps its lock. False when there is no such part.
bool resetPartSidechain(const Ctx* ctx, Loop& loop, const std::string& id);

}  // namespace km
