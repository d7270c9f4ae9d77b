// Reverse claps and reverse hats follow their partner part (named by `parent`): when the loop is
// edited, and when it is arranged for playback, where their run-time lengths are set.
#pragma once

#include <string>
#include <vector>

#include "model/loop.h"

namespace km {

struct Ctx;

// Reverse clap and reverse hat parts exist from this rules version on.
constexpr int kReversePartsFromRulesVersion = 6;

// Reverse hats have a timing of their own from this rules version on.
constexpr int kReverseHatTimingFromRulesVersion = 8;

bool isReversePart(const Track& part);

// Arrangement step: reverse clap hits take their partner's hits (and, from rules version 8, its
// sound shaping); reverse hat hits move to their timing; the run-time lengths are filled in.
void placeReverseParts(Loop& arranged, const Loop& source);

// After song sections changed the claps: a reverse clap keeps only the hits its partner still has.
void pruneReverseClap(Loop& loop);

// After the partner `partnerId` changed its sound from `previousSample`: unlocked reverse parts
// that played the same sound follow it; a paired reverse hat takes the new forward length.
void refreshReverseSample(const Ctx& ctx, Loop& loop, const std::string& partnerId, const std::string& previousSample);

// A new rhythm for a reverse part; true when the part then has at least one hit.
bool newReverseRhythm(const Ctx& ctx, Loop& loop, const std::string& id);

// Removes the reverse parts paired with the part `id` that was just removed.
void removePairedReverseParts(Loop& loop, const std::string& id);

// Bars 3-4 of a reverse part in a two-bar loop of 16 steps: the reverse clap plays its phrase
// variant, the reverse hat drops the fourth-bar hits its phrase names. The caller sorts.
void reverseBars34(const Loop& loop, const Track& part, std::vector<Note>& notes);

// Carries the per-part processing choice and its scale from `source` to a new loop.
void carryProcessingSettings(Loop& destination, const Loop& source);

}  // namespace km
