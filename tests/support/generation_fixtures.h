// Contexts, loops and stream bookkeeping for the generator tests.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "generator/ctx.h"
#include "model/loop.h"
#include "model/rng.h"
#include "rules/rules.h"

namespace kmtest {

// A context over `rules` and the style `styleId` (which must exist), with no catalog.
km::Ctx contextFor(const km::Rules& rules, const std::string& styleId);

// A stream whose next uniform draw is `u` (to 2^-53), for cases that need a given draw.
km::Rng streamWithNextUniform(double u);

// How many draws took `before` to `after` (each draw adds the same increment to the state).
std::uint64_t drawsBetween(const km::Rng& before, const km::Rng& after);

// An empty loop of this meter at 124 BPM.
km::Loop loopOfMeter(int bars, int stepsPerBar = 16, int beatSteps = 4);

// A part without hits whose sound is `group` + "_1" of `group`.
km::Track partInGroup(const std::string& id, km::Role role, const std::string& group);

// A part with hits on the given steps (velocity 100).
km::Track partWithHits(const std::string& id, km::Role role, std::initializer_list<int> steps);

// The steps of a list of hits, in list order.
std::vector<int> stepsOf(const std::vector<km::Note>& hits);

// The first stream Rng(1), Rng(2) ... whose draws satisfy `wanted` (given a copy to draw from),
// for cases that need several given draws in a row.
km::Rng streamWhere(const std::function<bool(km::Rng&)>& wanted);

}  // namespace kmtest
