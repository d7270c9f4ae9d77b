/*
 * Keeps reverse claps and reverse hats in step with the part their `parent` names. Editing calls
 * redraw rhythms, follow a changed sample, or drop hits and parts whose partner is gone. Arranging
 * then rewrites the hits of the arranged loop and derives the run-time lengths in ms from its
 * tempo. Reverse claps take their hits from the partner, while reverse hats keep their own steps
 * and may shorten the forward hat.
 */
#include "generator/reverse_parts.h"

#include <algorithm>
#include <vector>

#include "generator/fr_hat_mask.h"
#include "generator/reverse_clap.h"
#include "generator/reverse_hat.h"
#include "generator/bars34.h"
#include "generator/weighted_pick.h"
#include "generator/ctx.h"
#include "model/rng.h"
#include "rules/rules.h"
#include "rules/style.h"

namespace km {

namespace {

// Reverse claps take their partner's sound shaping from this rules version on.
constexpr int kShapingFromRulesVersion = 8;

// Run-time lengths, ms.
constexpr double kReverseHatShareOfTwoSteps = 0.27;
constexpr double kMinGapMs = 10.0;
constexpr double kGapShareOfTwoSteps = 0.1;
constexpr double kMinTailMs = 1.0;
constexpr double kMinCutMs = 1.0;
constexpr double kDefaultReverseClapSteps = 2.0;

constexpr float kMinPitch = -24.0f;
constexpr float kMaxPitch = 24.0f;

// New rhythms of a reverse hat try this many masks for one that changes its hits.
constexpr int kReverseHatRhythmTries = 8;

// Bars 3-4 of a two-bar loop of 16 steps.
constexpr int kBars34Offset = 32;
constexpr int kFourthBarFirstReverseStep = 49;

// `mark` is not compared, so notes that differ only in their mark count as the same.
bool sameNote(const Note& a, const Note& b) {
    return a.step == b.step && a.vel == b.vel && a.swing == b.swing && a.nudge_ms == b.nudge_ms && a.prob == b.prob &&
           a.ratchet == b.ratchet && a.pitch == b.pitch;
}

bool sameNotes(const std::vector<Note>& a, const std::vector<Note>& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), sameNote);
}

void makePlainStroke(Note& note) {
    note.prob = 100;
    note.ratchet = 1;
    note.pitch = 0;
}

// The partner's hit a reverse clap hit at `step` follows: the earliest (smallest nudge), an
// unswung one on a tie, else the first.
const Note* leadHitAt(const Track& partner, int step) {
    const Note* lead = nullptr;
    for (const Note& hit : partner.notes) {
        if (hit.step != step) continue;
        if (lead == nullptr || hit.nudge_ms < lead->nudge_ms || (hit.nudge_ms == lead->nudge_ms && lead->swing && !hit.swing))
            lead = &hit;
    }
    return lead;
}

// A step is a quarter of a beat: 125 ms at 120 bpm.
double stepMs(const Loop& loop) { return 60000.0 / static_cast<double>(loop.bpm) * 0.25; }

// Rebuilds the clap's hits from its partner's and sets its length. A clap that names a parent
// loses each hit the partner lacks, and all of them when the parent is not found; a clap without a
// parent keeps its hits as plain strokes.
void placeReverseClap(Track& clap, const Track* partner, const Loop& source, double step) {
    std::vector<Note> placed;
    for (const Note& note : clap.notes) {
        const Note* lead = partner != nullptr ? leadHitAt(*partner, note.step) : nullptr;
        if (lead != nullptr) {
            // Velocity, swing and nudge come from the partner's hit, so the reverse clap leads
            // into the moment that hit really sounds; the mark stays the clap's own.
            Note follow = *lead;
            follow.step = note.step;
            follow.mark = note.mark;
            makePlainStroke(follow);
            placed.push_back(follow);
        } else if (clap.parent.empty()) {
            Note kept = note;
            makePlainStroke(kept);
            placed.push_back(kept);
        }
    }
    clap.notes = std::move(placed);

    if (partner != nullptr && source.rules_version >= kShapingFromRulesVersion) {
        // Pitches add up within the bounds: 20 on the partner and 10 on the clap give 24.
        clap.pitch = std::clamp(partner->pitch + clap.pitch, kMinPitch, kMaxPitch);
        // Decays multiply as percentages: 50 on the clap and 80 on the partner give 40.
        clap.decay_pct = std::clamp(std::clamp(clap.decay_pct, kDecayPctMin, kDecayPctMax) * partner->decay_pct / 100.0f,
                                    kDecayPctMin, kDecayPctMax);
        // The higher highpass and the lower lowpass win, so the clap passes no wider band than
        // either part's setting.
        clap.highpass_hz = std::max(clap.highpass_hz, partner->highpass_hz);
        clap.lowpass_hz = std::min(clap.lowpass_hz, partner->lowpass_hz);
    }
    // `rev_beats` counts beats of four steps, so 1 gives 500 ms at 120 bpm; unset, the length is
    // two steps, or 250 ms.
    const double steps = clap.rev_beats > 0.0f ? clap.rev_beats * 4.0 : kDefaultReverseClapSteps;
    clap.rev_len_ms = static_cast<float>(steps * step);
    clap.rev_limit_ms = 0.0f;
    clap.rev_tail_ms = 0.0f;
}

// Works within the eighth note, two steps long, that holds each hit. At 120 bpm and timing 0.5 the
// peak lies 125 ms into those 250 ms, and the length is 67.5 ms.
void placeReverseHat(Loop& arranged, Track& hat, double step) {
    const double twoSteps = 2.0 * step;
    const double timing = hat.rev_phase > 0.0f ? hat.rev_phase : kReverseHatStraightTiming;
    for (Note& note : hat.notes) {
        // An odd step already starts one step into the eighth, so that part is taken off: timing
        // 0.8 gives a nudge of 75 ms on an odd step and 200 ms on an even one.
        note.nudge_ms = static_cast<float>(twoSteps * timing - (note.step % 2 != 0 ? step : 0.0));
        note.swing = false;
    }
    hat.rev_len_ms = static_cast<float>(std::max(kShortestReverseHatMs, kReverseHatShareOfTwoSteps * twoSteps));

    double lead = 0.0;
    if (hat.rev_fwd_ms > 0.0f) {
        // What the forward hat may use before the shortest reverse hat and its peak margin must
        // start: 125 - 6 - 25 = 94 ms in the case above.
        const double room = twoSteps * timing - kReverseHatPeakMarginMs - kShortestReverseHatMs;
        const double cut = std::max(kMinCutMs, room);
        lead = std::min(cut, static_cast<double>(hat.rev_fwd_ms));
        // The forward hat is cut only when its sound is longer than the room. At 150 ms it is cut
        // to 94 ms; at 60 ms it rings out whole.
        Track* forward = hat.parent.empty() ? nullptr : findTrack(arranged, hat.parent);
        if (forward != nullptr && forward->role == RoleClosedHat && room < hat.rev_fwd_ms)
            forward->fwd_cut_ms = static_cast<float>(cut);
    }
    const double gap = std::max(kMinGapMs, kGapShareOfTwoSteps * twoSteps);
    // With the forward hat cut to 94 ms this leaves 125 - 94 - 6 = 25 ms, just the shortest
    // reverse hat.
    hat.rev_limit_ms = static_cast<float>(twoSteps * timing - lead - kReverseHatPeakMarginMs);
    // The tail ends a gap before the next eighth: 125 ms remain after the peak, less a gap of 25,
    // so 100 ms.
    hat.rev_tail_ms = static_cast<float>(std::max(kMinTailMs, (1.0 - timing) * twoSteps - gap));
}

// The style's own weights need wp3 active and wp5 data in both rules and style; otherwise the
// defaults apply.
std::vector<double> reverseClapWeights(const Ctx& ctx) {
    if (ctx.rules != nullptr && ctx.style != nullptr && ctx.wp3Active() && ctx.rules->wp5.present &&
        ctx.style->wp5.present) {
        const auto& weights = ctx.style->wp5.reverseClapWeights;
        return {weights.begin(), weights.end()};
    }
    return {std::begin(kDefaultReverseClapWeights), std::end(kDefaultReverseClapWeights)};
}

bool newReverseClapRhythm(const Ctx& ctx, Loop& loop, Track& part, Rng& rng) {
    const Track* partner = part.parent.empty() ? nullptr : findTrack(loop, part.parent);
    if (partner == nullptr) return false;
    std::vector<double> weights = reverseClapWeights(ctx);
    const std::uint32_t current = backbeatMaskOf(part);
    // The variant playing now gets weight 0 so that the draw moves to another one.
    for (int i = 0; i < kBackbeatCount; ++i)
        if (kReverseClapVariants[i] == current) weights[i] = 0.0;
    const int picked = weightedIndex(rng, weights);
    if (picked < 0) return false;
    part.notes = clapHitsOfVariant(*partner, kReverseClapVariants[picked]);
    part.rhythm = "reverse_clap";
    clearPartBars34(part);
    return true;
}

// Only the reverse mask is used; the forward hat's notes stay as they are. If no try changes the
// hits, the last mask drawn stands.
void newReverseHatRhythm(const Ctx& ctx, Track& part, Rng& rng) {
    const std::vector<Note> before = part.notes;
    FrMask forward{}, reverse{};
    for (int attempt = 0; attempt < kReverseHatRhythmTries; ++attempt) {
        frHatMask(*ctx.rules, rng, forward, reverse);
        part.notes = reverseHatHits(reverse);
        if (!sameNotes(part.notes, before)) break;
    }
    part.rhythm = "fr_pair";
    clearPartBars34(part);
}

}  // namespace

bool isReversePart(const Track& part) { return part.role == RoleReverseClap || part.role == RoleReverseHat; }

void placeReverseParts(Loop& arranged, const Loop& source) {
    // Cuts are cleared before the version check, so that none from an earlier arrangement
    // survives; the hat pass below sets them anew.
    for (Track& part : arranged.tracks) part.fwd_cut_ms = 0.0f;
    if (source.rules_version < kReversePartsFromRulesVersion || arranged.tracks.empty()) return;
    const double step = stepMs(arranged);
    for (Track& part : arranged.tracks) {
        if (part.role != RoleReverseClap) continue;
        const Track* partner = part.parent.empty() ? nullptr : findTrack(arranged, part.parent);
        placeReverseClap(part, partner, source, step);
    }
    for (Track& part : arranged.tracks)
        if (part.role == RoleReverseHat) placeReverseHat(arranged, part, step);
}

// A clap without a parent is left alone, while one whose parent is no longer in the loop loses all
// its hits.
void pruneReverseClap(Loop& loop) {
    for (Track& part : loop.tracks) {
        if (part.role != RoleReverseClap || part.parent.empty()) continue;
        const Track* partner = findTrack(loop, part.parent);
        std::vector<Note> kept;
        if (partner != nullptr)
            for (const Note& note : part.notes)
                if (firstHitAt(*partner, note.step) != nullptr) kept.push_back(note);
        part.notes = std::move(kept);
    }
}

void refreshReverseSample(const Ctx& ctx, Loop& loop, const std::string& partnerId,
                          const std::string& previousSample) {
    const Track* partner = findTrack(loop, partnerId);
    if (partner == nullptr) return;
    // A copy, so that the writes to the loop's parts below cannot alter what is read.
    const Track source = *partner;
    for (Track& part : loop.tracks) {
        if (!isReversePart(part) || part.parent != partnerId || part.lock_sample) continue;
        if (part.role == RoleReverseHat && part.rev_fwd_ms > 0.0f)
            part.rev_fwd_ms = static_cast<float>(roundToTenth(forwardLengthMs(ctx, source)));
        // A reverse part that was given a different sound keeps it, though a paired hat's forward
        // length was still updated above.
        if (part.sample == previousSample) {
            part.sample = source.sample;
            part.group = source.group;
            part.category = source.category;
        }
    }
}

bool newReverseRhythm(const Ctx& ctx, Loop& loop, const std::string& id) {
    Track* part = findTrack(loop, id);
    if (part == nullptr || !isReversePart(*part) || part->lock_midi) return false;
    // The counter is part of the stream name, so it must rise before the draw to give a new
    // rhythm. The failing paths below set it back, and the next try then uses the same stream.
    ++part->midi_gen;
    Rng rng = loopStream(loop, part->id + ":wp5:midi:" + std::to_string(part->midi_gen));
    if (part->role == RoleReverseClap) {
        if (!newReverseClapRhythm(ctx, loop, *part, rng)) {
            --part->midi_gen;
            return false;
        }
    } else {
        if (ctx.rules == nullptr) {
            --part->midi_gen;
            return false;
        }
        newReverseHatRhythm(ctx, *part, rng);
    }
    return !part->notes.empty();
}

void removePairedReverseParts(Loop& loop, const std::string& id) {
    std::erase_if(loop.tracks, [&](const Track& part) {
        return isReversePart(part) && !part.parent.empty() && part.parent == id;
    });
}

void reverseBars34(const Loop& loop, const Track& part, std::vector<Note>& notes) {
    // A negative `phrase` means no variation, and a part with locked notes keeps them.
    if (!isReversePart(part) || part.phrase < 0 || part.lock_midi || loop.bars != 2 || loop.steps_per_bar != 16) return;
    const std::uint32_t phrase = static_cast<std::uint32_t>(part.phrase);
    if (part.role == RoleReverseClap) {
        std::erase_if(notes, [](const Note& n) { return n.step >= kBars34Offset; });
        // Phrase 5 puts hits on steps 36 and 52; phrase 0 leaves bars 3-4 silent.
        for (int i = 0; i < kBackbeatCount; ++i)
            if (phrase & (1u << i)) notes.emplace_back(kBackbeatSteps[i] + kBars34Offset, 100, false, 0.0f);
        return;
    }
    std::erase_if(notes, [phrase](const Note& n) {
        // Bit k names step 49 + 2k, the odd steps of the fourth bar: phrase 4 drops the hit on
        // step 53. Testing the range first keeps a negative k out of the shift.
        const int k = (n.step - kFourthBarFirstReverseStep) / 2;
        const bool onReverseStep = n.step >= kFourthBarFirstReverseStep && (n.step - kFourthBarFirstReverseStep) % 2 == 0 &&
                                   k < kFrSlotsPerBar;
        return onReverseStep && (phrase & (1u << k));
    });
}

// The scale is always carried. The choice itself is carried when it is 1, when the source has a
// sidechain, or from the reverse parts' rules version on; otherwise the destination keeps its own.
void carryProcessingSettings(Loop& destination, const Loop& source) {
    if (source.per_part_processing == 1 ||
        source.sidechain > 0 || source.rules_version >= kReversePartsFromRulesVersion)
        destination.per_part_processing = source.per_part_processing;
    destination.processing_scale = source.processing_scale;
}

}  // namespace km
