// Contexts, loops and stream bookkeeping for the generator tests.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "model/ctx.h"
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

// A part with hits on the given steps (velocity 100).
km::Track partWithHits(const std::string& id, km::Role role, std::initializer_list<int> steps);

// The steps of a list of hits, in list order.
std::vector<int> stepsOf(const std::vector<km::Note>& hits);

}  // namespace kmtest
