// The wp3 crash decision of a loop: which crashes the crash part plays, as bits.
#pragma once

#include <cstdint>
#include <string>

namespace km {

struct Ctx;

constexpr int kCrashEveryFourBars = 1;
constexpr int kCrashSecond = 2;
constexpr int kCrashEveryTwoBars = 4;
constexpr int kCrashTwoBarsAllowed = 8;

// Draws on the stream "wp3:crash:" + tag under the base seed: one draw, or two when the style's
// crash rule allows two-bar crashes (then the result is 8..15).
int decideCrash(const Ctx& ctx, std::uint64_t baseSeed, const std::string& tag);

}  // namespace km
