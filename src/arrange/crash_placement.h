// Crash hits around fills: the phrase crashes a crash part's decision bits ask for, the marks
// that tell the crashes a fill wrote from pattern hits, and the limit on those fill crashes.
#pragma once

#include <cstdint>

#include "arrange/fill_edits.h"
#include "model/loop.h"
#include "rules/rulebook.h"

namespace km {

// Marks of a crash hit, never saved.
constexpr std::uint8_t kMarkPattern = 0;
constexpr std::uint8_t kMarkPhraseAccent = 1;
constexpr std::uint8_t kMarkFillCrash = 2;

// Writes the crashes of the first crash part's decision bits: the first (and, asked for, the
// third) bar of every four-bar phrase, or bar 1 of a two- or three-bar loop.
void placeCrashHits(Loop& loop, const Rules& book = km::rules());

// Crash hits of `loop` with mark 0 that `before` does not hold (same step, equal nudge) get `mark`.
void markNewCrashHits(const PartHits& before, Loop& loop, std::uint8_t mark);

// Keeps at most one fill crash per four-bar block (two with the mid-phrase bit), only on the
// block's first (or third) bar line and never where another crash already plays.
void songFillHits(Loop& loop);

}  // namespace km
