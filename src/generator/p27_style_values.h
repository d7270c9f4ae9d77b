// What rule pack p27 gives a style in numbers: the velocities of drop and accent crashes, the
// crash velocity ranges, the dense-only snare roll and the swing override of new variations.
// Without p27 each query answers the value used without rule packs.
#pragma once

#include <cstdint>

#include "rules/rulebook.h"

namespace km {

struct Ctx;
struct Loop;

constexpr int kDropVelocityWithoutP27 = 120;
constexpr int kAccentVelocityWithoutP27 = 112;

constexpr int kCrashRangeSwell = 0;
constexpr int kCrashRangeDrop = 1;

// The loop queries read the style of the loop's genre in `book`'s library-3 variant when it has
// one, else in `book`; their p27 values apply from rules version 8 on.
int dropVelocity(const Loop& loop, int step, const Rules& book = km::rules());
int accentVelocity(const Loop& loop, int step, const Rules& book = km::rules());
// `which` kCrashRangeSwell or kCrashRangeDrop; false (lo and hi as they were) without p27 or
// for any other `which`.
bool crashVelocityRange(const Loop& loop, int which, int& lo, int& hi, const Rules& book = km::rules());
bool snareRollDenseOnly(const Loop& loop, const Rules& book = km::rules());

// The swing of a new variation under p27: the style's override, else its wp6 variation swing.
float swingOverride(const Ctx& ctx, std::uint64_t baseSeed);

}  // namespace km
