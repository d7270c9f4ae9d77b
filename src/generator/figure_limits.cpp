/*
 * Decides whether a part's hits suit a sound group under the wp2 limits. figureFitsGroup picks one
 * rule by group or role, and the first that matches decides alone. The closed heavy and open
 * shaker rules rest on figureStats, which condenses the hits into busiest bar, smallest gap and
 * presence of ratchets. The clap and kick tests read rhythm names and steps instead.
 */
#include "generator/figure_limits.h"

#include <algorithm>
#include <set>
#include <string_view>

#include "rules/sample_name.h"
#include "generator/group_names.h"
#include "generator/rhythm_tags.h"
#include "generator/sample_character.h"
#include "generator/ctx.h"
#include "rules/rules.h"

namespace km {

namespace {
constexpr int kFewestBarSteps = 4;
constexpr int kFewestBeatSteps = 2;
constexpr std::string_view kOnKick = "on_kick";
constexpr std::string_view kOnKickPrefix = "on_kick+";
constexpr std::string_view kEdited = "edited";

// Any hit at all, inside the loop or not.
bool anyRatchet(const std::vector<Note>& hits) {
    return std::any_of(hits.begin(), hits.end(), [](const Note& n) { return n.ratchet > 1; });
}

bool fitsOpenShaker(const Wp2Global& wp2, const Loop& loop, const std::vector<Note>& hits) {
    const FigureStats s = figureStats(loop, hits);
    if (s.min_gap < wp2.shakerOpenMinGapSteps || s.max_per_bar > wp2.shakerOpenMaxPerBar) return false;
    // Asks the whole list and not the stats, because figureStats skips ratchets that lie outside
    // the loop.
    return !anyRatchet(hits);
}
}  // namespace

FigureStats figureStats(const Loop& loop, const std::vector<Note>& hits) {
    const long long total = std::max(1LL, static_cast<long long>(loop.bars) * loop.steps_per_bar);
    const int barSize = std::max(loop.steps_per_bar, kFewestBarSteps);
    const int bars = std::max(loop.bars, 1);
    FigureStats stats;
    // One counter more than bars: a grid under four steps spills past the last bar.
    std::vector<int> perBar(static_cast<std::size_t>(bars) + 1, 0);
    std::vector<long long> steps;
    for (const Note& hit : hits) {
        if (hit.step < 0 || hit.step >= total) continue;
        ++perBar[static_cast<std::size_t>(std::min(bars, hit.step / barSize))];
        steps.push_back(hit.step);
        if (hit.ratchet > 1) stats.has_ratchet = true;
    }
    stats.max_per_bar = *std::max_element(perBar.begin(), perBar.end());
    if (steps.size() >= 2) {
        std::sort(steps.begin(), steps.end());
        // Starts with the gap across the loop's seam: in 32 steps, hits at 2 and 30 are 32 + 2 -
        // 30 = 4 apart, not 28. Two hits on one step give 0.
        long long gap = total + steps.front() - steps.back();
        for (std::size_t i = 1; i < steps.size(); ++i) gap = std::min(gap, steps[i] - steps[i - 1]);
        stats.min_gap = static_cast<int>(gap);
    }
    return stats;
}

bool fitsOpenShakerLimits(const Loop& loop, const std::vector<Note>& hits) {
    return fitsOpenShaker(wp2Block(), loop, hits);
}

bool isClapOnKick(const Track& part) {
    const std::string_view rhythm = part.rhythm;
    // The marker may be the whole name, its start before a plus, or a tag anywhere inside it.
    if (part.role == RoleClap &&
        (rhythm == kOnKick || rhythm.starts_with(kOnKickPrefix) || rhythm.find(kTagOnKick) != std::string_view::npos)) {
        return true;
    }
    // A name of "edited" says nothing about the kick, so the 4x4 clap group decides instead,
    // whatever the role.
    return part.group == kClap4x4Edm && rhythm == kEdited;
}

bool hasFourOnFloorKick(const Loop& loop) {
    const Track* kick = nullptr;
    // The first kick part settles the answer; further ones are not looked at.
    for (const Track& part : loop.tracks) {
        if (part.role == RoleKick) {
            kick = &part;
            break;
        }
    }
    if (kick == nullptr) return false;
    // Without bars there is no beat to miss, so having a kick part is enough.
    if (loop.bars <= 0) return true;
    std::set<int> steps;
    for (const Note& hit : kick->notes) steps.insert(hit.step);
    const int barSize = std::max(loop.steps_per_bar, kFewestBarSteps);
    const int beat = std::max(loop.beat_steps, kFewestBeatSteps);
    for (int bar = 0; bar < loop.bars; ++bar) {
        // Two 16-step bars with beats of 4 need hits on 0, 4, 8 and so on up to 28; one missing
        // gives false.
        for (int offset = 0; offset < barSize; offset += beat) {
            if (steps.count(bar * barSize + offset) == 0) return false;
        }
    }
    return true;
}

bool Ctx::figureFitsGroup(const Loop& loop, const Track& part, const std::string& group) const {
    if (rules == nullptr || !rules->wp2.present) return true;
    const Wp2Global& wp2 = rules->wp2;
    if (group == wp2.closedHeavyBank) {
        const FigureStats stats = figureStats(loop, part.notes);
        return stats.max_per_bar <= wp2.closedHeavyMaxPerBar && !stats.has_ratchet;
    }
    if (shakerKind(group) == kShakerKindOpen) return fitsOpenShaker(wp2, loop, part.notes);
    // Works both ways: a clap on the kick needs the 4x4 group, and other claps must stay out of
    // it.
    if (part.role == RoleClap) return (group == kClap4x4Edm) == isClapOnKick(part);
    if (group == kPercMidsSweet) {
        // Counts started pairs of bars: 3 bars make (3 + 1) / 2 = 2 pairs, so a limit of 3 allows
        // 6 hits. A loop without bars still gets one pair.
        const long long allowed = static_cast<long long>(std::max(1, (loop.bars + 1) / 2)) * wp2.midSweetMaxPer2Bars;
        return allowed >= static_cast<long long>(part.notes.size()) && !anyRatchet(part.notes);
    }
    return true;
}

}  // namespace km
