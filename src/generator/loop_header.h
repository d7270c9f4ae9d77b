// What both generation engines write first: the tempo of the new loop and its header.
#pragma once

#include <cstdint>

#include "model/loop.h"
#include "model/rng.h"

namespace km {

struct Ctx;
struct Style;

// The caller's tempo kept within 20..400 BPM when it is above 0; otherwise the style's own pick.
float newLoopTempo(const Style& style, std::uint64_t seed, float bpm);

// A default loop with the genre, seed, tempo, library edition, rules schema and version and two
// bars; the grid is the caller's. `ctx` already carries the tempo.
Loop newLoopHeader(const Ctx& ctx, std::uint64_t seed, float bpmArgument, float tempo);

// The style's swing by its chance per loop, else straight: one draw, two when the chance passes.
float drawLoopSwing(const Style& style, Rng& main);

}  // namespace km
