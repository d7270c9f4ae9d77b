/*
 * Changes a loop's notes in place in separate steps for energy, feel, groove, detail and part
 * swing. variationValues gathers the clamped settings and the geometry once, and the random steps
 * then draw through PartDraws. Before rules version 5 a part's hits share one stream per step, so
 * the number and order of draws shape everything after them; from version 5 each hit or added step
 * has its own. All steps but the part swing leave locked parts alone.
 */
#include "arrange/variation_steps.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <vector>

namespace km {
namespace {

using rng_detail::kGolden;
using rng_detail::mix;

// Energy and feel pass over these roles; groove and detail do not ask.
bool isFixedPart(Role role) {
    switch (role) {
        case RoleKick: case RoleClap: case RoleSnare: case RoleRim: case RoleCrash:
        case RoleTambOverlay: case RoleReverseClap: case RoleReverseHat: return true;
        default: return false;
    }
}

bool isThinnablePart(Role role) {
    switch (role) {
        case RoleClosedHat: case RoleOpenHat: case RoleShaker: case RoleRide: case RolePercLow:
        case RolePercMid: case RolePercHigh: case RoleTom: return true;
        default: return false;
    }
}

// Step 0 and negative steps are not odd here.
bool isOddStep(int step) { return step > 0 && step % 2 == 1; }

bool hasHitAt(const std::vector<Note>& hits, int step) {
    return std::any_of(hits.begin(), hits.end(), [step](const Note& n) { return n.step == step; });
}

std::string partTag(const Track& part, const char* suffix) {
    // The generation number is part of the tag, so a regenerated part gets new draws.
    return part.id + suffix + std::to_string(part.midi_gen);
}

// Hands out the stream a hit or an added step draws from: the one part stream before rules
// version 5, a fresh stream per hit or step after.
class PartDraws {
public:
    // Keeps a reference to `values`, which must outlive this object. tag_ is declared before part_
    // because part_ is seeded from it.
    PartDraws(const VariationValues& values, const Track& part, const char* suffix)
        : values_(values), tag_(partTag(part, suffix)), part_(deriveStreamSeed(values.baseSeed, tag_)) {}

    // From version 5 the returned stream is own_, which the next call overwrites; finish drawing
    // for one hit before asking for another.
    Rng& forHit(const Note& hit) {
        if (values_.rulesVersion < 5) return part_;
        own_ = hitStream(values_.baseSeed, tag_, hit.step, hit.nudge_ms);
        return own_;
    }

    Rng& forStep(int step, const char* suffix) {
        // Older versions go on with the part stream where the hits left it, so added steps depend
        // on how many hits were drawn for.
        if (values_.rulesVersion < 5) return part_;
        own_ = addedStepStream(values_.baseSeed, tag_ + suffix, step);
        return own_;
    }

private:
    const VariationValues& values_;
    std::string tag_;
    Rng part_;
    Rng own_{0};
};

Note addedHit(int step, int vel) {
    Note n(step, vel, true, 0.0f);
    return n;
}

}  // namespace

VariationValues variationValues(const Loop& input, const Loop& arranged) {
    VariationValues v;
    v.energy = std::clamp(input.energy, 0, 100);
    v.feel = std::clamp(input.feel, 0, 100);
    v.baseSeed = loopSeed(input);
    v.beat = std::max(1, input.beat_steps);
    v.total = arranged.steps_per_bar * arranged.bars;
    // A quarter of a beat, 125 ms at 120 bpm.
    v.stepMs = 60000.0 / static_cast<double>(arranged.bpm) * 0.25;
    v.rulesVersion = input.rules_version;
    return v;
}

int roundHalfAway(double value) {
    if (!std::isfinite(value)) return 0;
    // Halves move away from zero: 2.5 gives 3 and -2.5 gives -3.
    const double r = value < 0.0 ? -std::floor(-value + 0.5) : std::floor(value + 0.5);
    if (r < static_cast<double>(std::numeric_limits<std::int32_t>::min()) ||
        r > static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return 0;
    // The range check above is needed because converting a double that does not fit an int is
    // undefined.
    return static_cast<int>(r);
}

int roundVelocity(double value) { return std::clamp(roundHalfAway(value), 1, 127); }

Rng hitStream(std::uint64_t baseSeed, const std::string& partTag, int step, float nudgeMs) {
    // Going through 32 unsigned bits gives negative steps a defined value. The bits of the offset
    // are mixed in too, so a flam and its main stroke on one step draw differently.
    const std::uint64_t s = static_cast<std::uint32_t>(step);
    const std::uint64_t b = std::bit_cast<std::uint32_t>(nudgeMs);
    const std::uint64_t k = mix(((s * kFnvPrime) ^ (b << 21)) + kGolden);
    return Rng(mix((fnv1a64(partTag) ^ baseSeed ^ k) + kGolden));
}

Rng addedStepStream(std::uint64_t baseSeed, const std::string& partTagWithSuffix, int step) {
    const std::uint64_t i = static_cast<std::uint32_t>(step);
    const std::uint64_t k = mix((i * kFnvPrime) + kGolden);
    return Rng(mix((fnv1a64(partTagWithSuffix) ^ baseSeed ^ k) + kGolden));
}

void applyEnergyStep(Loop& loop, const VariationValues& values) {
    // Runs from -1 at energy 0 through 0 at 50 to 1 at 100. Velocities fall by up to 18 percent or
    // rise by up to 10: 100 becomes 82 or 110.
    const double a = (values.energy - 50) / 50.0;
    const double f = a < 0.0 ? 0.18 : 0.1;
    for (Track& part : loop.tracks) {
        if (isFixedPart(part.role) || part.lock_midi) continue;
        PartDraws draws(values, part, ":arr:energy:");
        std::vector<Note> kept;
        kept.reserve(part.notes.size());
        for (const Note& hit : part.notes) {
            // Drawn before the tests, for every hit, so in the shared stream the tests cannot
            // shift the draws of later hits.
            const double u = draws.forHit(hit).uniform();
            // Off-beat hits go with a chance of up to 0.6, and 0.3 at energy 25.
            if (a < 0.0 && hit.step % values.beat != 0 && isThinnablePart(part.role) && -0.6 * a > u) continue;
            Note scaled = hit;
            scaled.vel = roundVelocity((1.0 + f * a) * hit.vel);
            kept.push_back(scaled);
        }
        if (a > 0.0 && (part.role == RoleClosedHat || part.role == RoleShaker)) {
            for (int i = 1; i < values.total; i += 2) {
                Rng& rng = draws.forStep(i, ":add");
                const double u = rng.uniform();
                // Checked after the draw for the same reason. The second draw, for a velocity of
                // 48 to 61, happens only when a hit is added.
                if (hasHitAt(kept, i)) continue;
                if (0.35 * a > u) kept.push_back(addedHit(i, 48 + static_cast<int>(rng.next() % 14)));
            }
        }
        // If thinning would silence the part, it keeps its original notes, unscaled velocities
        // included.
        if (kept.empty() && !part.notes.empty()) continue;
        sortPartNotes(kept);
        part.notes = std::move(kept);
    }
}

void applyFeelStep(Loop& loop, const VariationValues& values) {
    const double f = values.feel / 100.0;
    for (Track& part : loop.tracks) {
        if (isFixedPart(part.role) || part.lock_midi) continue;
        PartDraws draws(values, part, ":arr:feel:");
        for (Note& hit : part.notes) {
            Rng& rng = draws.forHit(hit);
            // Two separate statements fix the order: the first draw moves the timing, by up to 9
            // ms at full feel, and the second the velocity, by up to 14.
            const double u1 = rng.uniform();
            const double u2 = rng.uniform();
            const float nudge = static_cast<float>(hit.nudge_ms + (2.0 * u1 - 1.0) * 9.0 * f);
            hit.nudge_ms = std::clamp(nudge, -25.0f, 25.0f);
            hit.vel = roundVelocity(hit.vel + (2.0 * u2 - 1.0) * 14.0 * f);
        }
    }
}

void applyGrooveStep(Loop& loop) {
    // The tables hold one value per step of a 16-step bar; with other sizes the groove is left
    // out.
    if (loop.groove_ms.size() != 16 || loop.groove_vel.size() != 16 || loop.steps_per_bar != 16) return;
    for (Track& part : loop.tracks) {
        if (part.lock_midi) continue;
        for (Note& hit : part.notes) {
            // Kicks on every fourth step stay put and anchor the groove.
            if (part.role == RoleKick && hit.step % 4 == 0) continue;
            // Wraps every bar onto the table, and negative steps as well: -1 reads entry 15.
            const std::size_t g = static_cast<std::uint32_t>(hit.step) & 15u;
            hit.nudge_ms = std::clamp(hit.nudge_ms + loop.groove_ms[g], -40.0f, 40.0f);
            hit.vel = roundVelocity(static_cast<float>(hit.vel) * loop.groove_vel[g]);
        }
    }
}

void applyDetailStep(Loop& loop, const VariationValues& values) {
    const double d = std::min(loop.detail, 100) / 100.0;
    const bool hasSnare = hasRole(loop, RoleSnare);
    for (Track& part : loop.tracks) {
        if (part.lock_midi) continue;
        PartDraws draws(values, part, ":arr:detail:");
        std::vector<Note> added;
        for (const Note& hit : part.notes) {
            const double u = draws.forHit(hit).uniform();
            if (part.role == RoleClosedHat || part.role == RoleShaker) {
                if (!isOddStep(hit.step) || !(0.3 * d > u)) continue;
                // One draw settles both questions: below 0.1 * d the hit gets two extra strokes,
                // from there up to 0.3 * d one.
                const int n = 0.1 * d > u ? 3 : 2;
                for (int i = 1; i < n; ++i) {
                    Note roll = hit;
                    // Strokes divide the step evenly and fade. With 125 ms steps, n of 3 and
                    // velocity 100, they come about 42 and 83 ms later at 60 and 40.
                    roll.nudge_ms = static_cast<float>(hit.nudge_ms + i * values.stepMs / n);
                    roll.vel = std::max(1, (n + 1 - i) * hit.vel / (n + 2));
                    added.push_back(roll);
                }
            } else if (part.role == RoleClap || part.role == RoleSnare || part.role == RoleRim) {
                if (hit.step % values.beat != 0 || !(0.4 * d > u)) continue;
                Note flam = hit;
                // The extra stroke comes 18 ms before the main one at 55 percent of its velocity.
                flam.nudge_ms = std::clamp(hit.nudge_ms - 18.0f, -40.0f, 40.0f);
                flam.vel = std::max(1, hit.vel * 11 / 20);
                // Collected apart, since growing part.notes inside the loop would invalidate the
                // hit being read.
                added.push_back(flam);
            }
        }
        // Ghost hits go to the snare; a clap gets them only in a loop without one.
        if (part.role == RoleSnare || (part.role == RoleClap && !hasSnare)) {
            for (int i = 1; i < values.total; i += 2) {
                Rng& rng = draws.forStep(i, ":ghost");
                const double u = rng.uniform();
                if (0.12 * d > u && !hasHitAt(part.notes, i))
                    added.push_back(addedHit(i, 34 + static_cast<int>(rng.next() % 12)));
            }
        }
        if (added.empty()) continue;
        part.notes.insert(part.notes.end(), added.begin(), added.end());
        sortPartNotes(part.notes);
    }
}

void applyPartSwingStep(Loop& loop, const VariationValues& values) {
    const double r = loop.swing_ratio;
    for (Track& part : loop.tracks) {
        if (part.swing_pct < 50.0f) {
            // Below 50 percent the part has no swing of its own and needs a held ratio of at least
            // 0.5 that differs from the loop's; otherwise nothing moves.
            if (!(part.swing_held >= 0.5f) || part.swing_held == loop.swing_ratio) continue;
            // Twice the ratio is the place of the odd step, in steps after the even one: 0.5 is
            // straight, and 0.75 gives the cap of 1.5. Held 0.6 against a loop at 0.5 moves swung
            // hits 25 ms later with 125 ms steps.
            const double c = part.swing_held > 0.75f ? 1.5 : 2.0 * part.swing_held;
            for (Note& hit : part.notes)
                if (hit.swing && isOddStep(hit.step))
                    hit.nudge_ms = static_cast<float>(hit.nudge_ms + (c - 2.0 * r) * values.stepMs);
        } else {
            const double c = std::min(75.0, static_cast<double>(part.swing_pct)) * 2.0 / 100.0;
            // The loop's own swing delay. Hits without the swing flag get it added, so that they
            // land with the flagged ones: at 60 percent, ratio 0.55 and 125 ms steps, flagged hits
            // move 12.5 ms and the others 25.
            const double e = (2.0 * r - 1.0) * values.stepMs;
            for (Note& hit : part.notes) {
                if (!isOddStep(hit.step)) continue;
                const double moved = hit.nudge_ms + (c - 2.0 * r) * values.stepMs + (hit.swing ? 0.0 : e);
                hit.nudge_ms = static_cast<float>(std::clamp(moved, -60.0, 60.0));
            }
        }
    }
}

}  // namespace km
