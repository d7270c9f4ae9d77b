/*
 * Builds an arranged loop from the loop as edited: it writes out repeated bars, settles chances
 * and ratchets into plain hits, adds fills, and runs the feel, groove, detail and swing steps.
 * arrangeLoop works on a copy and calls the passes in a fixed order, each taking the notes as the
 * earlier ones left them. Tracks keep their index between input and copy, which expandBars and
 * repeatOwnLengths rely on. rules_version picks which passes and fill methods run. Random draws
 * made here come from streams keyed on the base seed, so the same seed repeats them.
 */
#include "arrange/arrange_loop.h"

#include <algorithm>
#include <string>

#include "arrange/bar_fills.h"
#include "arrange/crash_placement.h"
#include "arrange/fill_choice.h"
#include "arrange/fill_generator.h"
#include "arrange/fill_variant_limits.h"
#include "arrange/variation_steps.h"
#include "generator/bars34.h"
#include "generator/reverse_parts.h"
#include "model/fill_kind.h"
#include "model/rng.h"
#include "rules/rulebook.h"

namespace km {
namespace {

// Longest arranged timeline the bar expansion writes.
constexpr int kMaxExpandedSteps = 128;
// Fixed stream keys of the automatic last-bar fill (rules version 3 on, and version 2).
constexpr std::uint64_t kAutoFillKey = 0x55e36f32f5f59ff8ull;
// A key of its own gives version 2 a different stream from the same base seed; changing it would
// change the fills those loops get.
constexpr std::uint64_t kAutoFillKeyV2 = 0xa7340c9ee23121f1ull;
// Used when the genre has no style. It is scaled to percent where compared, so 0.2 lets the fill
// in when the draw is below 20.
constexpr double kDefaultTwoBarFillChance = 0.2;

// Each call starts a fresh stream, so draws made elsewhere cannot shift the ones taken from it.
Rng keyedStream(std::uint64_t baseSeed, std::uint64_t key) {
    return Rng(rng_detail::mix((baseSeed ^ key) + rng_detail::kGolden));
}

void expandBars(Loop& result, const Loop& input, bool& secondHalf) {
    const int spb = std::max(1, input.steps_per_bar);
    const int target = (input.length_bars == 2 || input.length_bars == 4) ? input.length_bars : 0;
    // The target must be a larger whole multiple of the bars: 1 bar grows to 4, 3 bars do not.
    // With 32 steps per bar 4 bars just fit (128). Otherwise the result stays the plain copy of
    // the input.
    if (target == 0 || input.bars < 1 || input.bars >= target || target % input.bars != 0 || spb * target > kMaxExpandedSteps)
        return;
    const int split = bars34Start(input);
    result.bars = target;
    const int repeats = target / input.bars;
    secondHalf = secondHalf && split > 0;
    for (std::size_t i = 0; i < result.tracks.size(); ++i) {
        const Track& part = input.tracks[i];
        std::vector<Note> hits = expandPartBars(input, part, repeats);
        if (secondHalf && partHasOwnBars34(input, part)) {
            std::erase_if(hits, [split](const Note& n) { return n.step >= split; });
            for (const Note& own : part.notes_b) {
                // notes_b counts steps from the start of its own half, so with a split of 32 its
                // step 4 lands on 36; steps outside 0..31 are dropped.
                if (own.step < 0 || own.step >= split) continue;
                Note moved = own;
                moved.step += split;
                hits.push_back(moved);
            }
            sortPartNotes(hits);
        }
        result.tracks[i].notes = std::move(hits);
    }
}

void repeatOwnLengths(Loop& result, const Loop& input, int total) {
    for (std::size_t i = 0; i < result.tracks.size(); ++i) {
        const int length = result.tracks[i].length_steps;
        // Lengths of 0 or 1, or ones that reach the total, leave the track as expandBars wrote it.
        if (!(length > 1 && length < total)) continue;
        std::vector<Note> pattern;
        // Taken from the input, since the result's notes already hold the repeated bars.
        for (const Note& hit : input.tracks[i].notes)
            if (hit.step < length) pattern.push_back(hit);
        std::vector<Note> hits;
        for (int offset = 0; offset < total; offset += length) {
            for (const Note& hit : pattern) {
                Note copy = hit;
                copy.step = hit.step + offset;
                // The last repeat may be cut short: with length 12 and total 32, a hit on step 10
                // is copied to 10 and 22, and 34 is dropped.
                if (copy.step >= total) continue;
                // An odd length moves hits between odd and even steps, and swing is kept only on
                // odd ones: with length 5, a swung hit on step 1 loses it on step 6 and has it
                // again on 11.
                copy.swing = hit.swing && copy.step % 2 != 0;
                hits.push_back(copy);
            }
        }
        sortPartNotes(hits);
        result.tracks[i].notes = std::move(hits);
    }
}

void resolveChancesAndRatchets(Loop& result, std::uint64_t baseSeed, double stepMs) {
    for (Track& part : result.tracks) {
        const bool treated = std::any_of(part.notes.begin(), part.notes.end(),
                                         [](const Note& n) { return n.ratchet > 1 || n.prob < 100; });
        if (!treated) continue;
        std::vector<Note> hits;
        hits.reserve(part.notes.size());
        for (const Note& hit : part.notes) {
            if (hit.prob <= 99) {
                // Seeding by part and step keeps one hit's chance independent of edits to others.
                // Two hits on the same step share the draw: at 45, one with prob 60 stays and one
                // with prob 30 goes.
                Rng rng(deriveStreamSeed(baseSeed, part.id + ":prob:" + std::to_string(hit.step)));
                // The draw is 0..99, so prob 25 keeps the hit on 0..24, and 0 or less drops it for
                // certain.
                if (rng.next() % 100 >= static_cast<std::uint64_t>(std::max(0, hit.prob))) continue;
            }
            Note first = hit;
            // Resetting both marks the hit as settled, so a later reader of prob and ratchet does
            // not apply them again.
            first.prob = 100;
            first.ratchet = 1;
            hits.push_back(first);
            const int r = std::clamp(hit.ratchet, 1, 4);
            for (int i = 1; i < r; ++i) {
                Note stroke = first;
                // Strokes share the hit's step and differ only in time and velocity. With ratchet
                // 4, stepMs 120 and vel 100 they fall 0, 30, 60 and 90 ms after the hit's own
                // time, at 100, 87, 75 and 62.
                stroke.nudge_ms = static_cast<float>(hit.nudge_ms + i * stepMs / r);
                stroke.vel = std::max(1, (2 * r - i) * hit.vel / (2 * r));
                hits.push_back(stroke);
            }
        }
        sortPartNotes(hits);
        part.notes = std::move(hits);
    }
}

// Role order outranks track order: an unmuted snare is taken even when a clap stands earlier in
// the list.
Track* legacyBackbeatPart(Loop& loop) {
    for (const Role role : {RoleSnare, RoleClap, RoleRim})
        for (Track& part : loop.tracks)
            if (part.role == role && !part.mute) return &part;
    return nullptr;
}

void lastBarFill(Loop& result, const Loop& input, const VariationValues& values, const PartHits& snapshotB) {
    const int spb = std::max(1, input.steps_per_bar);
    const int total = values.total;
    const int barCount = total / spb;
    // First step of the last bar: with total 64 and 16 steps per bar, 48.
    const int start = total - spb;
    if (input.rules_version >= 3) {
        if (input.fill != "none" || findBarFill(input, barCount - 1) != nullptr || input.song_mode) return;
        const Style* style = rules().findStyle(input.genre);
        Rng rng = keyedStream(values.baseSeed, kAutoFillKey);
        // Loops of four bars or more skip the chance and get a fill even without last_bar_fill; in
        // shorter ones that flag replaces the draw. Chance, kind, intensity and notes share one
        // stream, so an added or removed draw changes everything after it.
        if (barCount < 4 && !input.last_bar_fill) {
            const double chance = style != nullptr ? style->fillP2Bar : kDefaultTwoBarFillChance;
            if (!(chance * 100.0 > rng.uniform() * 100.0)) return;
        }
        int kind = 0;
        if (!pickFillKind(result, style, 0, values.energy, rng, kind)) return;
        int intensity = barCount < 4 ? 0 : pickFillIntensity(style, rng);
        // The flag overrides the intensity chosen above: 1 for a draw below 60, else 2, never 0.
        if (input.last_bar_fill) intensity = rng.uniform() * 100.0 < 60.0 ? 1 : 2;
        generateFill(result, kind, start, intensity, rng, false);
        if (input.rules_version >= 5) markNewCrashHits(snapshotB, result, 2);
    } else if (input.rules_version == 2) {
        if (!input.last_bar_fill || input.fill != "none") return;
        Rng rng = keyedStream(values.baseSeed, kAutoFillKeyV2);
        int kind = 0;
        if (pickFillKind(result, rules().findStyle(input.genre), 0, values.energy, rng, kind))
            writeFill(result, kind, start, values.energy, rng);
    } else {
        if (!input.last_bar_fill || input.fill != "none") return;
        Track* part = legacyBackbeatPart(result);
        if (part == nullptr) return;
        // Makes the ramp end at full height and is at least 1, so the division holds. With a beat
        // of 4 steps d is 3 and the velocities are 62, 78, 94, 110.
        const int d = input.beat_steps >= 3 ? input.beat_steps - 1 : 1;
        for (int i = 0; i < values.beat; ++i) {
            const int step = total - values.beat + i;
            const int vel = 62 + (48 * i) / d;
            auto at = std::find_if(part->notes.begin(), part->notes.end(), [step](const Note& n) { return n.step == step; });
            // A hit already on the step is only raised to the ramp, never softened.
            if (at != part->notes.end()) at->vel = std::max(at->vel, vel);
            else part->notes.emplace_back(step, vel, step % 2 != 0, 0.0f);
        }
        sortPartNotes(part->notes);
    }
}

void chosenBarFills(Loop& result, const Loop& input, const VariationValues& values) {
    const int spb = std::max(1, input.steps_per_bar);
    const int lastBar = values.total / spb - 1;
    for (const BarFill& fill : input.bar_fills) {
        std::int32_t kind = 0;
        // Unknown names, negative bars and bars that do not fit whole in the arranged length are
        // skipped, not moved.
        if (!fillKindFromName(fill.type, kind) || fill.bar < 0 || (fill.bar + 1) * spb > values.total) continue;
        const int start = fill.bar * spb;
        const std::string bar = std::to_string(fill.bar);
        if (fill.seed == 0) {
            Rng rng(deriveStreamSeed(values.baseSeed, "arr:fill:bar:" + bar));
            writeFill(result, kind, start, values.energy, rng);
            continue;
        }
        // Widened before the shift, so the seed's high bits are not lost in a narrower type. Seed,
        // base seed and bar all enter the stream, so a new seed redraws this bar alone.
        const std::uint64_t take = static_cast<std::uint64_t>(fill.seed) << 20;
        Rng rng(rng_detail::mix((take ^ values.baseSeed ^ fnv1a64("arr:fill:take:" + bar)) + rng_detail::kGolden));
        const double c = rng.uniform() * 100.0;
        int intensity = 0;
        // In the last bar about 55 in 100 takes get intensity 1, and a second draw splits the rest
        // evenly between 2 and 0. Other bars get 0 or 1 only.
        if (fill.bar == lastBar) intensity = c < 55.0 ? 1 : (rng.uniform() * 100.0 < 50.0 ? 2 : 0);
        else intensity = c < 70.0 ? 0 : 1;
        generateFill(result, kind, start, intensity, rng, true);
    }
}

// Runs even when expandBars left bars 3-4 unused; placeReverseParts can still see them in `input`.
void clearBars34(Loop& result) {
    result.bars34 = 0;
    for (Track& part : result.tracks) clearPartBars34(part);
}

}  // namespace

Loop arrangeLoop(const Loop& input, bool secondHalf, std::vector<FillHit>* fillHits) {
    Loop result = input;
    expandBars(result, input, secondHalf);
    // Has to follow expandBars, because the later passes take the total from here and it must be
    // that of the written-out bars.
    VariationValues values = variationValues(input, result);
    repeatOwnLengths(result, input, values.total);

    ReferenceHits reference;
    // Copied before chances and ratchets are settled, so fillVariantHits gets the hits with both
    // still on them.
    if (input.rules_version >= 4)
        for (const Track& part : result.tracks) reference[part.id] = part.notes;

    resolveChancesAndRatchets(result, values.baseSeed, values.stepMs);

    const bool tracksEdits = fillHits != nullptr || !input.fill_edits.empty();
    // Three snapshots mark stages for comparison: A before the energy step, B after it but before
    // the fills, C before the detail step. B is taken in every case because lastBarFill needs it.
    const PartHits snapshotA = input.rules_version >= 5 && tracksEdits ? copyPartHits(result) : PartHits{};
    if (input.energy != 50) applyEnergyStep(result, values);
    const PartHits snapshotB = copyPartHits(result);

    // The automatic fill goes first and chosen bars are written over its result; from version 3 on
    // it stands back when the last bar has a chosen fill.
    lastBarFill(result, input, values, snapshotB);
    chosenBarFills(result, input, values);
    if (input.rules_version >= 5) placeCrashHits(result);

    std::vector<OffStep> offSteps;
    if (tracksEdits)
        applyFillEdits(result, snapshotB, input.rules_version >= 5 ? &snapshotA : nullptr, FillPass::Fill,
                       input.fill_edits, fillHits, &offSteps);

    if (input.feel >= 1) applyFeelStep(result, values);
    applyGrooveStep(result);
    if (input.detail > 0) {
        const bool recheck = tracksEdits && input.rules_version >= 5;
        const PartHits snapshotC = recheck ? copyPartHits(result) : PartHits{};
        applyDetailStep(result, values);
        if (recheck)
            applyFillEdits(result, snapshotC, nullptr, FillPass::Detail, input.fill_edits, fillHits, &offSteps);
    }
    applyPartSwingStep(result, values);
    clearBars34(result);
    if (input.rules_version >= 4) fillVariantHits(result, reference, 0);

    // Collected by the edit passes but applied this late, so hits that detail or fillVariantHits
    // put on a switched-off step go too. All hits on the step are erased, ratchet strokes
    // included. Reverse parts are placed afterwards and are not subject to it.
    for (const OffStep& off : offSteps) {
        if (off.part >= result.tracks.size()) continue;
        std::erase_if(result.tracks[off.part].notes, [&off](const Note& n) { return n.step == off.step; });
    }
    placeReverseParts(result, input);
    return result;
}

}  // namespace km
