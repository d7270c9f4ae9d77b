/*
 * Reshapes shaker parts according to how busy the hat parts of the same loop are. The catalog kind
 * of a part's sound picks the path: an open sound may be kept, exchanged for a fast one or given a
 * new sparse figure, while a fast sound can only lose level. Only shaker parts are changed and
 * only hat parts are measured, so the order of the visit does not affect the densities. Tags
 * record a rewritten figure or a lowered level, so that a later pass does not repeat the work.
 */
#include "generator/shaker_adjust.h"

#include <algorithm>

#include "catalog/catalog.h"
#include "rules/sample_name.h"
#include "generator/catalog_sound.h"
#include "generator/figure.h"
#include "generator/rhythm_tags.h"
#include "generator/ctx.h"
#include "model/loop.h"
#include "model/rng.h"
#include "rules/style.h"

namespace km {

namespace {
constexpr const char* kShakerCategory = "SHAKER";
// An open shaker is crowded only above this value, while the two hat limits below already count
// when exactly reached.
constexpr double kCrowdedOpenShakerPerBar = 4.5;
constexpr double kDenseOpenHatPerBar = 3.5;
constexpr double kDenseClosedHatPerBar = 12.0;
constexpr double kSwapSoundPct = 60.0;
constexpr double kFastShakerUnderDenseHats = 0.85;
constexpr int kStrongOffbeatVelocity = 100;  // the bar's last off-beat
constexpr int kOffbeatVelocity = 88;

// The sparse figures of a rewritten open shaker.
enum class OpenFigure { EveryOffbeat, AlternateOffbeats, RandomOffbeats, LastOffbeatOfPhrase };

// Taking at least one bar avoids a division by zero; 18 notes over 4 bars give 4.5.
double hitsPerBar(const Loop& loop, const Track& part) {
    return static_cast<double>(part.notes.size()) / std::max(loop.bars, 1);
}

// One part must reach the density by itself: two hats with 2 hits per bar each do not make 4.
bool anyPartAtDensity(const Loop& loop, Role role, double perBar) {
    return std::any_of(loop.tracks.begin(), loop.tracks.end(),
                       [&](const Track& t) { return t.role == role && hitsPerBar(loop, t) >= perBar; });
}

bool isFixedStylePart(const Ctx& ctx, const Track& part) {
    if (ctx.style == nullptr) return false;
    return std::any_of(ctx.style->parts.begin(), ctx.style->parts.end(),
                       [&](const StylePart& p) { return p.id == part.id && p.fixed; });
}

// Fast shaker sounds of the style's shaker families, sorted, each once.
std::vector<std::string> fastShakerChoices(const Ctx& ctx) {
    // The same sound can come from the style's own weights and from several of its parts.
    // Duplicates must go, or that sound would be drawn more often, and unique() drops only
    // neighbours, hence the sort before it. The sorted order also fixes which sound a drawn index
    // means.
    std::vector<std::string> ids;
    if (ctx.style == nullptr) return ids;
    const auto families = ctx.style->familyWeights.find(kShakerCategory);
    if (families != ctx.style->familyWeights.end()) collectFastShakers(ctx, families->second, ids);
    for (const StylePart& p : ctx.style->parts) {
        if (p.category == kShakerCategory) collectFastShakers(ctx, p.families, ids);
    }
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

OpenFigure drawOpenFigure(Rng& rng, bool denseHats) {
    // One draw decides the figure: r = 75 gives RandomOffbeats normally, but LastOffbeatOfPhrase
    // under dense hats, where the two busier choices are ruled out.
    const std::uint64_t r = rng.next() % 100;
    if (denseHats) return r < 60 ? OpenFigure::AlternateOffbeats : OpenFigure::LastOffbeatOfPhrase;
    if (r < 40) return OpenFigure::EveryOffbeat;
    if (r < 70) return OpenFigure::AlternateOffbeats;
    if (r < 90) return OpenFigure::RandomOffbeats;
    return OpenFigure::LastOffbeatOfPhrase;
}

// In-bar positions of one bar. An empty off-beat list (odd meters) gives none and draws nothing.
std::vector<int> openFigureBar(OpenFigure figure, const std::vector<int>& offbeats, int bar, int bars, Rng& rng) {
    std::vector<int> positions;
    if (offbeats.empty()) return positions;
    switch (figure) {
        case OpenFigure::EveryOffbeat: positions = offbeats; break;
        case OpenFigure::AlternateOffbeats: {
            // Drawn anew for each bar, so the starting side may change within the loop. With
            // off-beats 2, 6, 10, 14 a start of 0 gives 2 and 10, a start of 1 gives 6 and 14.
            const std::size_t start = rng.uniform() * 100.0 < 50.0 ? 0 : 1;
            for (std::size_t i = start; i < offbeats.size(); i += 2) positions.push_back(offbeats[i]);
            break;
        }
        case OpenFigure::RandomOffbeats: {
            // One to three picks that may repeat; repeats are merged below, so a bar can end with
            // fewer hits than the count.
            const std::uint64_t count = rng.next() % 3 + 1;
            for (std::uint64_t i = 0; i < count; ++i) positions.push_back(offbeats[rng.next() % offbeats.size()]);
            break;
        }
        case OpenFigure::LastOffbeatOfPhrase:
            // Bars count from 0, so the hit falls in the second bar of each pair; a loop of one
            // bar uses the only bar it has.
            if (bar % 2 == 1 || bars == 1) positions.push_back(offbeats.back());
            break;
    }
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    return positions;
}

// A sparse off-beat figure in place of the part's hits, drawn on from `rng`.
void rewriteOpenShaker(Loop& loop, Track& part, bool denseHats, Rng& rng) {
    // The lower bounds keep the step of the off-beat loop above zero, so it ends. With 16 steps
    // per bar and 4 per beat the off-beats are 2, 6, 10 and 14.
    const int barSteps = loop.steps_per_bar < 5 ? 4 : loop.steps_per_bar;
    const int beat = loop.beat_steps < 3 ? 2 : loop.beat_steps;
    std::vector<int> offbeats;
    for (int p = beat / 2; p < barSteps; p += beat) offbeats.push_back(p);
    const OpenFigure figure = drawOpenFigure(rng, denseHats);
    std::vector<Note> hits;
    for (int bar = 0; bar < loop.bars; ++bar) {
        for (const int p : openFigureBar(figure, offbeats, bar, loop.bars, rng)) {
            // back() is reached only when the figure gave a position, which needs a non-empty
            // off-beat list.
            const int vel = p == offbeats.back() ? kStrongOffbeatVelocity : kOffbeatVelocity;
            hits.push_back(makeHit(bar * barSteps + p, vel, true));
        }
    }
    // The old notes are dropped entirely, even when the figure gave no hits. The tag makes
    // adjustShakers pass over the part from now on.
    part.notes = std::move(hits);
    appendTag(part, kTagOpen);
}

// A fixed part never has its notes rewritten; at most its sound is exchanged. All draws come from
// one stream in the order swap chance, sound, figure, so a draw added in between changes the later
// results.
void adjustOpenShaker(const Ctx& ctx, Loop& loop, Track& part) {
    const bool denseHats = anyPartAtDensity(loop, RoleOpenHat, kDenseOpenHatPerBar);
    const bool fixed = isFixedStylePart(ctx, part);
    Rng rng = loopStream(loop, part.id + ":shaker-role");
    if (hitsPerBar(loop, part) <= kCrowdedOpenShakerPerBar) {
        if (denseHats && !fixed) rewriteOpenShaker(loop, part, denseHats, rng);
        return;
    }
    bool trySwap = false;
    // A locked sample rules out the swap, and a fixed part goes straight to it; neither uses up
    // the chance draw.
    if (!part.lock_sample) trySwap = fixed || rng.uniform() * 100.0 < kSwapSoundPct;
    if (trySwap) {
        const std::vector<std::string> fast = fastShakerChoices(ctx);
        if (!fast.empty()) {
            const std::string& id = fast[rng.next() % fast.size()];
            part.sample = id;
            // The group must follow the new sample. The notes stay as they were.
            part.group = catalogSound(ctx, id)->group;
            return;
        }
    }
    // Also reached when a swap was wanted but the style offers no fast sound.
    if (!fixed) rewriteOpenShaker(loop, part, denseHats, rng);
}
}  // namespace

void collectFastShakers(const Ctx& ctx, const WeightMap& groupWeights, std::vector<std::string>& ids) {
    if (ctx.catalog == nullptr) return;
    const std::string genre = ctx.style != nullptr ? ctx.style->id : std::string();
    for (const std::int32_t index : ctx.catalog->samplesOfCategory(kShakerCategory)) {
        const Sample& sound = ctx.catalog->entries[static_cast<std::size_t>(index)];
        if (sound.shaker_kind != kShakerKindFast) continue;
        const auto weight = groupWeights.find(sound.group);
        // Written as a negated comparison so that a NaN weight is refused along with zero and
        // negative ones.
        if (weight == groupWeights.end() || !(weight->second > 0.0)) continue;
        if (sound.allowsGenre(genre)) ids.push_back(sound.id);
    }
}

void adjustShakers(const Ctx& ctx, Loop& loop) {
    // The reference points into loop.tracks, so the helpers may alter parts but must not add or
    // remove them.
    for (Track& part : loop.tracks) {
        if (part.role != RoleShaker || part.lock_midi || hasTag(part, kTagOpen)) continue;
        const Sample* sound = catalogSound(ctx, part.sample);
        if (sound == nullptr) continue;
        if (sound->shaker_kind == kShakerKindOpen) {
            adjustOpenShaker(ctx, loop, part);
        } else if (sound->shaker_kind == kShakerKindFast) {
            if (anyPartAtDensity(loop, RoleClosedHat, kDenseClosedHatPerBar) && !hasTag(part, kTagFastQuiet)) {
                // A gain of 100 becomes 85. Without the tag check a second pass would lower it
                // again, to 72.25.
                part.gain_pct = static_cast<float>(part.gain_pct * kFastShakerUnderDenseHats);
                appendTag(part, kTagFastQuiet);
            }
        }
    }
}

}  // namespace km
