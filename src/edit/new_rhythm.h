// A new rhythm for one part: the generator asked again on a fresh stream until the hits differ,
// for the whole part or, in a loop whose bars 3-4 have their own notes, for one page of it.
#pragma once

#include <string>
#include <vector>

#include "model/loop.h"

namespace km {

struct Ctx;

namespace ops {

// Tries before a part whose genre allows only one pattern is reported as such.
constexpr int kNewRhythmTries = 16;

// A hit list as the rhythm comparison sees it: step x 128 + velocity / 16 per hit, ascending.
std::vector<int> rhythmFingerprint(const std::vector<Note>& hits);

// Another rhythm for the part, its own bars 3-4 forgotten and the new hits humanized. Refused
// with a message for a missing or rhythm-locked part, the snare-roll part, a phrase crash, or
// when 16 tries give the old rhythm again; each try counts the part's `midi_gen` up, also on
// refusal.
bool newRhythm(const Ctx& ctx, Loop& loop, const std::string& id, std::string* message);

// Renews bars 1-2 (`barsThreeFour` false) or bars 3-4 of the part, giving it own bars 3-4 notes
// first; while bars 3-4 follow bars 1-2 (or the part has its own short length) the whole part is
// renewed. The loop changes only on success.
bool newRhythmInBars(const Ctx& ctx, Loop& loop, const std::string& id, bool barsThreeFour, std::string* message);

}  // namespace ops
}  // namespace km
