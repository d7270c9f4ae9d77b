// Parts for loop tests: a part of a role, named after the role, with hits on the given steps.
#pragma once

#include <vector>

#include "model/loop.h"

namespace kmtest {

// Hits of velocity `vel`, swung on odd steps.
inline km::Track partOf(km::Role role, const std::vector<int>& steps = {}, int vel = 90) {
    km::Track part;
    part.id = km::roleId(role);
    part.role = role;
    for (const int step : steps) part.notes.emplace_back(step, vel, step % 2 != 0, 0.0f);
    return part;
}

inline km::Track mutedPartOf(km::Role role) {
    km::Track part = partOf(role);
    part.mute = true;
    return part;
}

}  // namespace kmtest
