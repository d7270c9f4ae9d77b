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
// Any of these bits puts a crash in the loop.
constexpr int kCrashPlayed = kCrashEveryFourBars | kCrashSecond | kCrashEveryTwoBars;
// Loops of this rules version and above take their crash from the decision: a crash part of
// that figure, no hits of its own and the decision in its phrase.
constexpr int kCrashDecisionRulesVersion = 5;
inline constexpr const char* kCrashPhraseFigure = "phrase_accent";

// Draws on the stream "wp3:crash:" + tag under the base seed: one draw, or two when the style's
// crash rule allows two-bar crashes (then the result is 8..15).
int decideCrash(const Ctx& ctx, std::uint64_t baseSeed, const std::string& tag);

}  // namespace km
