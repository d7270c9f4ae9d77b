/*
 * Maps parts and MIDI notes onto three pads and boils recorded taps down to a hit share per step.
 * analyseTaps drops unusable taps, puts the rest on one beat timeline, trims it to the end of the
 * take and moves it to bar 0. buildTapGrid then rounds those beats to sixteenths and counts in how
 * many bars each step was hit. Both need the same steps per bar, or the bars will not line up.
 */
#include "edit/tap_grid.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

namespace km {

namespace {

constexpr double kMaxTapTime = 1e9;
// Keeps a beat times four within 4e7, so the conversion to a 64-bit step index cannot overflow.
constexpr double kMaxTapBeat = 1e7;
// A first tap this close before a bar line counts as on it.
constexpr double kBarLineSlack = 0.125;

bool usablePad(std::int32_t pad) { return pad >= 0 && pad < kTapPadCount; }

int roleTapPad(Role role) {
    switch (role) {
        case RoleKick: return 0;
        case RoleClap:
        case RoleSnare:
        case RoleRim:
        case RoleSnap: return 1;
        case RoleClosedHat:
        case RoleOpenHat:
        case RoleShaker:
        case RoleRide: return 2;
        default: return -1;
    }
}

int percussionTapPad(Role role) {
    switch (role) {
        case RolePercLow: return 0;
        case RolePercMid: return 1;
        case RolePercHigh: return 2;
        default: return -1;
    }
}

// Floor division that sends negative indexes into negative bars.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    // C++ division rounds toward zero: -1 / 16 is 0, corrected here to -1, so step -1 becomes step
    // 15 of bar -1.
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

}  // namespace

const char* tapPadName(int pad) {
    static const char* const names[kTapPadCount] = {"Kick", "Clap / snare", "Hats"};
    return usablePad(pad) ? names[pad] : "";
}

int tapPadOfNote(unsigned note) {
    if (note >= 128) return -1;
    if (note < 37) return 0;
    return note <= 41 ? 1 : 2;
}

std::vector<int> tapPadOfParts(const Loop& loop) {
    std::vector<int> pads;
    pads.reserve(loop.tracks.size());
    bool taken[kTapPadCount] = {};
    for (const Track& part : loop.tracks) {
        const int pad = roleTapPad(part.role);
        pads.push_back(pad);
        if (pad >= 0) taken[pad] = true;
    }
    // A second pass, because a part later in the list may claim the pad by role. `taken` is not
    // updated here, so several percussion parts of one band share a pad.
    for (std::size_t i = 0; i < loop.tracks.size(); ++i) {
        const int pad = percussionTapPad(loop.tracks[i].role);
        if (pad >= 0 && !taken[pad]) pads[i] = pad;
    }
    return pads;
}

std::vector<Tap> analyseTaps(const std::vector<Tap>& taps, double tempo, int stepsPerBar) {
    std::vector<Tap> kept;
    if (stepsPerBar < 2 || stepsPerBar > kTapGridMaxSteps) return kept;
    for (const Tap& tap : taps) {
        if (!usablePad(tap.pad) || !std::isfinite(tap.time) || std::fabs(tap.time) >= kMaxTapTime) continue;
        // A NaN beat is allowed, as it marks a tap without a transport; infinite or huge beats are
        // dropped.
        if (!std::isnan(tap.beat) && !(std::isfinite(tap.beat) && std::fabs(tap.beat) < kMaxTapBeat)) continue;
        kept.push_back(tap);
    }
    if (kept.empty()) return kept;
    // The earliest tap must come first, since its beat decides between the clock and the
    // transport.
    sortTapsByTime(kept.data(), kept.data() + kept.size());

    if (!std::isfinite(kept.front().beat)) {
        // Timed by the clock: beats that later taps carried are overwritten.
        if (!std::isfinite(tempo) || tempo < 20.0 || tempo > 400.0) return {};
        const double start = kept.front().time;
        // At tempo 120, a tap 1.5 seconds after the first lands on beat 3.
        for (Tap& tap : kept) tap.beat = (tap.time - start) * tempo / 60.0;
    } else {
        // NaN has to go before the sort, whose comparison gives no valid order with it.
        std::erase_if(kept, [](const Tap& tap) { return !std::isfinite(tap.beat); });
        sortTapsByBeat(kept.data(), kept.data() + kept.size());
    }

    const double barBeats = stepsPerBar * 0.25;
    // The window reaches back from the last tap: with 16 steps and a last beat of 40, taps from
    // beat 8 on stay.
    const double from = kept.back().beat - kTapTakeBars * barBeats;
    std::erase_if(kept, [from](const Tap& tap) { return tap.beat < from; });
    if (kept.size() > kTapTakeMaxTaps) kept.erase(kept.begin(), kept.end() - kTapTakeMaxTaps);

    // With bars of 4 beats, a first tap at 7.9 gives a shift of 8 and ends at -0.1, which
    // buildTapGrid rounds to step 0. The slack is half a sixteenth, the most that still rounds up
    // to the bar line.
    const double shift = barBeats * std::floor((kept.front().beat + kBarLineSlack) / barBeats);
    for (Tap& tap : kept) tap.beat -= shift;
    return kept;
}

TapGrid buildTapGrid(const std::vector<Tap>& analysed, int stepsPerBar) {
    TapGrid grid;
    grid.stepsPerBar = stepsPerBar < 3 ? 2 : std::min(stepsPerBar, kTapGridMaxSteps);
    if (stepsPerBar < 2 || stepsPerBar > kTapGridMaxSteps) return grid;
    const std::int64_t n = grid.stepsPerBar;

    // A set of bar and step pairs, so a step tapped twice in one bar counts once towards its
    // share.
    std::set<std::pair<std::int64_t, std::int64_t>> hits[kTapPadCount];
    for (const Tap& tap : analysed) {
        if (!usablePad(tap.pad) || !std::isfinite(tap.beat) || std::fabs(tap.beat) > kMaxTapBeat) continue;
        const auto index = static_cast<std::int64_t>(std::floor(tap.beat * 4.0 + 0.5));
        const std::int64_t bar = floorDiv(index, n);
        hits[tap.pad].insert({bar, index - bar * n});
        ++grid.tapCount;
    }
    for (int pad = 0; pad < kTapPadCount; ++pad) {
        const auto& set = hits[pad];
        if (set.empty()) continue;
        // The set is ordered by bar, so its ends give the first and last tapped bar. Bars 1 and 4
        // make 4, untapped bars between them included.
        const auto bars = static_cast<float>(set.rbegin()->first - set.begin()->first + 1);
        int counts[kTapGridMaxSteps] = {};
        for (const auto& [bar, step] : set) ++counts[step];
        for (std::int64_t s = 0; s < n; ++s)
            grid.weight[pad][s] = std::min(static_cast<float>(counts[s]) / bars, 1.0f);
        grid.hasTaps[pad] = true;
    }
    return grid;
}

void sortTapsByTime(Tap* first, Tap* last) {
    std::stable_sort(first, last, [](const Tap& a, const Tap& b) { return a.time < b.time; });
}

void sortTapsByBeat(Tap* first, Tap* last) {
    std::stable_sort(first, last, [](const Tap& a, const Tap& b) { return a.beat < b.beat; });
}

}  // namespace km
