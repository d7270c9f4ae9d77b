/*
 * Decides, part by part, whether the wp2 pack takes over the rhythm, and builds the replacement.
 * The decision sits in Ctx::wp2Figure, which goes by role and group name: false sends the caller
 * on to its next source, true hands over `out`. The on-kick and accent figures are laid out here
 * on the grid from figureGrid, while the shaker and motif figures come from other generators.
 * Draws come from the caller's Rng, so their number and order are part of the result: one draw
 * added or moved changes what follows on that stream.
 */
#include "generator/pack_figures.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "generator/family_choice.h"
#include "generator/figure_grid.h"
#include "generator/figure_limits.h"
#include "generator/group_names.h"
#include "generator/open_fast_shaker_figures.h"
#include "generator/pattern_figures.h"
#include "generator/sample_character.h"
#include "generator/world_motifs.h"
#include "generator/ctx.h"
#include "rules/rules.h"

namespace km {

namespace {
constexpr int kOnKickDownbeat = 112;
constexpr int kOnKickBeat = 104;

// Accent counts 1..4 by u x 100 below 10, 45, 70, else 4.
constexpr double kOneAccentBelow = 10.0;
constexpr double kTwoAccentsBelow = 45.0;
constexpr double kThreeAccentsBelow = 70.0;
constexpr int kMostAccents = 4;
constexpr double kOffBeatAccentsPct = 75.0;
constexpr double kPickupAccentPct = 10.0;
constexpr double kDropAccentPct = 30.0;

bool isPatternsStyle(const Style& style) { return style.engine == kPatternsEngine; }

// With u = 0.3, x is 30, past 10 but under 45, so two accents. The odds for one to four accents
// come to 10, 35, 25 and 30 percent.
int accentCount(double u) {
    const double x = u * 100.0;
    if (x < kOneAccentBelow) return 1;
    if (x < kTwoAccentsBelow) return 2;
    if (x < kThreeAccentsBelow) return 3;
    return kMostAccents;
}

// The positions of `list` at the first `count` indices of a shuffle of its indices.
std::vector<int> shuffledPick(const std::vector<int>& list, std::size_t count, Rng& rng) {
    std::vector<std::size_t> order(list.size());
    std::iota(order.begin(), order.end(), 0);
    // Shuffles from the back and stops at 2, since the last element left could only swap with
    // itself. The whole list is shuffled whatever `count` is, so the number of draws depends on
    // the list's size alone.
    for (std::size_t j = order.size(); j >= 2; --j) std::swap(order[j - 1], order[rng.index(j)]);
    std::vector<int> chosen;
    // A count above the list's size takes the whole list, and an empty list gives an empty result
    // without a draw.
    for (std::size_t i = 0; i < std::min(count, order.size()); ++i) chosen.push_back(list[order[i]]);
    // heavyAccentFigure relies on this order: it reads back() as the last accent and compares each
    // position with the one before it.
    std::sort(chosen.begin(), chosen.end());
    return chosen;
}

// The pattern over the loop's bars at its own velocities: what the part would play unvaried.
std::vector<Note> patternHits(const Pattern& pattern, const Loop& loop) {
    std::vector<Note> hits;
    if (pattern.bars.empty()) return hits;
    for (int b = 0; b < loop.bars; ++b) {
        // A pattern shorter than the loop repeats: two bars in a four-bar loop play as 0, 1, 0, 1.
        const std::size_t bar = static_cast<std::size_t>(b) % pattern.bars.size();
        for (const PatternHit& event : pattern.bars[bar]) {
            hits.push_back(makeHit(b * loop.steps_per_bar + event.step, std::clamp(event.velocity, kMinVelocity, kMaxVelocity), false));
        }
    }
    sortUniqueHits(hits);
    return hits;
}

bool isShakerGroup(const std::string& group) { return group.starts_with("Shaker"); }
}  // namespace

Figure onKickFigure(const Loop& loop) {
    const FigureGrid grid = figureGrid(loop);
    Figure figure("on_kick", {});
    for (int bar = 0; bar < grid.bars; ++bar) {
        for (const int p : onBeatPositions(grid)) figure.hits.push_back(makeHit(grid.stepOf(bar, p), p == 0 ? kOnKickDownbeat : kOnKickBeat, false));
    }
    return figure;
}

Figure heavyAccentFigure(int maxPerBar, const Loop& loop, Rng& rng) {
    const FigureGrid grid = figureGrid(loop);
    // A cap of zero or less still allows one accent, and a negative number never reaches the
    // unsigned cast, where it would become huge.
    const std::size_t most = static_cast<std::size_t>(std::max(maxPerBar, 1));
    const std::size_t count = std::min(static_cast<std::size_t>(accentCount(rng.uniform())), most);
    const bool offBeat = rng.uniform() * 100.0 < kOffBeatAccentsPct;
    std::vector<int> chosen = shuffledPick(offBeat ? offBeatPositions(grid) : onBeatPositions(grid), count, rng);
    // A pickup right after the last accent; an odd meter with nothing chosen draws nothing here.
    if (!chosen.empty() && chosen.size() < most) {
        // The draw stands first in the condition, so it is spent even when the last accent is on
        // the bar's final step and no pickup can follow.
        if (rng.uniform() * 100.0 < kPickupAccentPct && chosen.back() + 1 < grid.barSteps) chosen.push_back(chosen.back() + 1);
    }

    Figure figure("heavy_accent", {});
    for (int bar = 0; bar < grid.bars; ++bar) {
        std::vector<int> positions = chosen;
        // The first bar keeps the full set, and a single accent is never dropped, so the figure's
        // later bars don't fall silent. The loss is made in this bar's copy and does not carry
        // over to the next bar.
        if (bar > 0 && positions.size() >= 2 && rng.uniform() * 100.0 < kDropAccentPct) {
            positions.erase(positions.begin() + static_cast<std::ptrdiff_t>(rng.index(positions.size())));
        }
        for (std::size_t i = 0; i < positions.size(); ++i) {
            const int p = positions[i];
            const double u = rng.uniform();
            // A pickup is known only by following its neighbour directly, so adjacent picks of the
            // shuffle count too. If the accent before it was dropped in this bar, it plays at full
            // accent strength.
            const bool pickup = i > 0 && p == positions[i - 1] + 1;
            // Truncation gives pickups 70 to 83 and other accents 92 to 109; u = 0.5 gives 77 and
            // 101.
            const int velocity = static_cast<int>(std::trunc(pickup ? 70.0 + 14.0 * u : 92.0 + 18.0 * u));
            figure.hits.push_back(makeHit(grid.stepOf(bar, p), std::clamp(velocity, kMinVelocity, kMaxVelocity), p % 2 != 0));
        }
    }
    sortUniqueHits(figure.hits);
    return figure;
}

// Tests patterns twice: first as written, to narrow the choice, then as the finished figure.
Figure openShakerChoice(const Ctx& ctx, const Loop& loop, const Track& track, Rng& rng) {
    const StylePart* part = ctx.style != nullptr && isPatternsStyle(*ctx.style) ? stylePartFor(*ctx.style, track) : nullptr;
    if (part != nullptr) {
        // Works on a copy because the style's part is const and its full pattern list must stay
        // intact for other uses.
        StylePart fitting = *part;
        fitting.patterns.clear();
        for (const Pattern& pattern : part->patterns) {
            if (fitsOpenShakerLimits(loop, patternHits(pattern, loop))) fitting.patterns.push_back(pattern);
        }
        if (!fitting.patterns.empty()) {
            Figure figure = choosePartFigure(ctx, loop, fitting, rng);
            // A pattern that fits as written can still break the limits here, since
            // choosePartFigure may vary its last bar and jitters its velocities. On a miss,
            // shakerFigure continues from a stream that has already moved on.
            if (fitsOpenShakerLimits(loop, figure.hits)) return figure;
        }
    }
    return shakerFigure(ctx, loop, track, rng);
}

bool Ctx::wp2Figure(const Loop& loop, const Track& track, Rng& rng, Figure& out) const {
    out = Figure();
    // `style` and `rules` are dereferenced below without a check of their own, so this question
    // has to come first.
    if (!wp2Active()) return false;
    const bool patterns = isPatternsStyle(*style);
    const std::string& group = track.group;
    // Fixed parts keep their pattern; only a four-on-the-floor clap goes on the kick regardless.
    if (patterns && !(track.role == RoleClap && group == kClap4x4Edm)) {
        const StylePart* part = stylePartFor(*style, track);
        // The id must match as well: a fixed part that stylePartFor found under another id does
        // not keep the pack's figure away.
        if (part != nullptr && part->fixed && part->id == track.id) return false;
    }
    switch (track.role) {
        case RoleClap:
            if (group != kClap4x4Edm) return false;
            out = onKickFigure(loop);
            return true;
        case RoleClosedHat:
            if (group != rules->wp2.closedHeavyBank) return false;
            out = heavyAccentFigure(rules->wp2.closedHeavyMaxPerBar, loop, rng);
            return true;
        case RoleShaker:
            if (!isShakerGroup(group)) return false;
            if (group.ends_with("_Fast")) {
                // In a patterns style a fast shaker is left to the part's own patterns; only open
                // shakers are handled here for both engines.
                if (patterns) return false;
                out = softFigure(*rules, loop, track, rng);
                return true;
            }
            if (!group.ends_with("_Open")) return false;
            out = openShakerChoice(*this, loop, track, rng);
            return true;
        case RolePercLow:
        case RolePercMid:
        case RolePercHigh: {
            if (!earCandyGroup(group)) return false;
            if (patterns) {
                // The patterns engine plays a part's own special bank with the part's patterns.
                const auto special = style->wp2.partSpecial.find(track.id);
                if (special != style->wp2.partSpecial.end() && special->second.bank == group) return false;
            }
            out = worldMotif(*this, loop, track, rng);
            // The name tells success, not the hits: a named motif without hits still counts as the
            // answer, a nameless one sends the caller on.
            return !out.name.empty();
        }
        default:
            return false;
    }
}

}  // namespace km
