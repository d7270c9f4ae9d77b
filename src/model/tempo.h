// A loop's tempo state: its BPM and the flags that say what happens to it at the next new
// variation or genre (Auto Tempo, own tempo, locked) and whether it follows the host.
#pragma once

#include <cstdint>

#include "model/loop.h"

namespace km {

constexpr float kMinBpm = 20.0f;
constexpr float kMaxBpm = 400.0f;

// A host tempo within the loop tempo range, clamped in double first so any host value lands
// within the range before it narrows.
float hostTempo(double hostBpm);

// A tempo typed or given by the user: rounded to a tenth, clamped, and the loop's own tempo from
// then on (Auto Tempo and host following end).
void setLoopBpm(Loop& loop, float bpm);

void setTempoLock(Loop& loop, bool on);

void setHostTempoFollow(Loop& loop, bool on, double hostBpm);

// Adopts a new host tempo while following; true when the loop's tempo changed.
bool followHostTempo(Loop& loop, double hostBpm);

}  // namespace km
