// How well the sounds of a loop's parts fit together as one kit, and the refinement that tries a
// few other sounds of each part's group and keeps one only when the kit clearly fits better.
#pragma once

namespace km {

struct Ctx;
struct Loop;

// Higher is better, no fixed range: the backbeat darker than the hats and brighter than the kick,
// percussion sounds apart in brightness, sounds from the kick's source and folder. No draws;
// parts whose sound is not in the catalog take no part.
float kitCoherence(const Ctx& ctx, const Loop& loop);

// Greedy in part order: each part (not kicks, not sample-locked, with a group) tries three other
// sounds of its group on its stream (part id + ":kit") and keeps the best one that raises the
// score by more than 0.05. A sound another part plays is never taken. Only `sample` changes.
void refineKitSamples(const Ctx& ctx, Loop& loop);

}  // namespace km
