// Parts for loop tests: a part of a role, named after the role, with hits on the given steps,
// and a loop with a part of every role a fill writes on.
#pragma once

#include <bit>
#include <cstdint>
#include <string>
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

// The steps of a part's hits, in their order.
inline std::vector<int> hitSteps(const km::Track& part) {
    std::vector<int> steps;
    for (const km::Note& hit : part.notes) steps.push_back(hit.step);
    return steps;
}

// Every field of every hit, part by part, for digests of what a pass wrote.
inline void appendHitText(std::string& text, const km::Loop& loop) {
    for (const km::Track& part : loop.tracks) {
        text += part.id;
        for (const km::Note& hit : part.notes) {
            text += ' ' + std::to_string(hit.step) + ',' + std::to_string(hit.vel) + ',' + (hit.swing ? '1' : '0') + ',' +
                    std::to_string(std::bit_cast<std::uint32_t>(hit.nudge_ms)) + ',' + std::to_string(hit.prob) + ',' +
                    std::to_string(hit.ratchet) + ',' + std::to_string(hit.pitch);
        }
        text += '\n';
    }
}

inline km::Track mutedPartOf(km::Role role) {
    km::Track part = partOf(role);
    part.mute = true;
    return part;
}

// Two bars on a grid with a part of every role a fill writes on (the tom and the snare-roll part
// without hits); the kick
// on every beat, snare and clap on the off beats, a crash with decision bits at step 0.
km::Loop fillTestLoop(const std::string& genre, int stepsPerBar = 16, int beatSteps = 4, int rulesVersion = 8);

}  // namespace kmtest
