// A loop's tempo state: its BPM and the flags that say what happens to it at the next new
// variation or genre (Auto Tempo, own tempo, locked) and whether it follows the host.
#pragma once

#include <cstdint>

#include "model/loop.h"

namespace km {

struct Style;

constexpr float kMinBpm = 20.0f;
constexpr float kMaxBpm = 400.0f;

// Gives a freshly generated loop the tempo state of the loop it replaces. Without a style the
// new loop keeps the tempo it was generated with.
void carryTempo(const Loop& oldLoop, Loop& newLoop, const Style* style, std::uint64_t seed, double hostBpm);

// A tempo typed or given by the user: rounded to a tenth, clamped, and the loop's own tempo from
// then on (Auto Tempo and host following end).
void setLoopBpm(Loop& loop, float bpm);

// Auto Tempo on picks a tempo for the style (unless following the host); off keeps the tempo.
void setAutoTempo(Loop& loop, bool on, const Style* style, std::uint64_t seed);

void setTempoLock(Loop& loop, bool on);

void setHostTempoFollow(Loop& loop, bool on, double hostBpm);

// Adopts a new host tempo while following; true when the loop's tempo changed.
bool followHostTempo(Loop& loop, double hostBpm);

}  // namespace km
