// Match a loop, the loop's side: the tempo range a match searches for a genre, and what a
// finished match changes in the loop (tempo, swing, energy, groove and the notes' swing flags).
// The caller wraps the change in one undo step and republishes; a refused match changes nothing.
#pragma once

#include <string>

#include "analysis/loop_analysis.h"
#include "model/loop.h"
#include "rules/rules.h"

namespace km {

// Tempo bounds a match applies and the range it searches for a genre the rules do not know.
constexpr float kMatchLowestBpm = 40.0f;
constexpr float kMatchHighestBpm = 240.0f;
constexpr float kMatchUnknownGenreLow = 60.0f;
constexpr float kMatchUnknownGenreHigh = 200.0f;
constexpr float kMatchHighestSwing = 0.75f;

struct TempoRange {
    float low = kMatchUnknownGenreLow;
    float high = kMatchUnknownGenreHigh;
};

// The genre's tempo range in `rules`, or 60..200 when the rules have no such genre.
TempoRange matchTempoRange(const Rules& rules, const std::string& genre);

// Applies a successful analysis: tempo clamped to 40..240 (rounded to 0.1, Auto Tempo and Host
// Sync off), swing clamped to 0.5..0.75, energy to 0..100, the groove tables when the result has
// 16 values of each, and swing flags only on odd steps of parts other than the kick (set on all of
// those when the loop now swings). False, with the loop untouched, for a result that is not ok.
bool applyLoopMatch(Loop& loop, const LoopAnalysis& result);

}  // namespace km
