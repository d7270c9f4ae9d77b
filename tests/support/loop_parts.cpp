/*
 * Builds a fixed two-bar loop whose hits are laid out from the bar and beat sizes passed in, with
 * a few parts on fixed step numbers.
 */
#include "support/loop_parts.h"

namespace kmtest {

namespace {

// `to` itself is left out: from 0 to 32 by 4 gives 0, 4 and so on to 28. `n` must be above zero or
// the loop would not end.
std::vector<int> everyNth(int from, int to, int n) {
    std::vector<int> steps;
    for (int s = from; s < to; s += n) steps.push_back(s);
    return steps;
}

}  // namespace

km::Loop fillTestLoop(const std::string& genre, int stepsPerBar, int beatSteps, int rulesVersion) {
    using namespace km;
    Loop loop;
    loop.genre = genre;
    loop.seed = 11;
    loop.bars = 2;
    loop.steps_per_bar = stepsPerBar;
    loop.beat_steps = beatSteps;
    loop.rules_version = rulesVersion;
    const int n = stepsPerBar * 2;
    std::vector<int> backbeat;
    // Takes every second beat from the second on: with 16 steps per bar and 4 per beat that is 4,
    // 12, 20 and 28.
    for (int bar = 0; bar < 2; ++bar)
        for (int b = 1; b * beatSteps < stepsPerBar; b += 2) backbeat.push_back(bar * stepsPerBar + b * beatSteps);
    loop.tracks = {partOf(RoleKick, everyNth(0, n, beatSteps), 110),
                   partOf(RoleSnare, backbeat, 100),
                   partOf(RoleClap, backbeat, 95),
                   partOf(RoleRim, {3, 11}),
                   partOf(RoleClosedHat, everyNth(0, n, 1), 70),
                   partOf(RoleOpenHat, everyNth(beatSteps / 2, n, beatSteps), 80),
                   partOf(RoleShaker, everyNth(0, n, 2), 60),
                   partOf(RoleRide, everyNth(0, n, beatSteps), 85),
                   partOf(RoleCrash, {0}, 110),
                   partOf(RolePercLow, {5, 13}),
                   partOf(RolePercMid, {6, 22}),
                   partOf(RolePercHigh, {7}),
                   partOf(RoleTom, {}),
                   partOf(RoleSnareFill, {})};
    // These indexes follow the order of the list above: 8 is the crash and 13 the snare fill.
    // Adding or moving a part there means changing them too.
    loop.tracks[8].phrase = 1;
    loop.tracks[13].id = "snare_roll";
    return loop;
}

}  // namespace kmtest
