/*
 * Adds reversed companions to a loop, a reverse clap leading into the backbeat and a reverse hat
 * paired with a closed hat, and then sets the pump settings of the parts. forwardReverseHats is
 * the way in: it clears or carries over reverse parts, draws the kit character that the hat pair
 * reads, adds the two companions and finishes with the pump, which must see the complete part
 * list. A reverse part names its forward part in parent and takes its pan and level from it.
 * Random choices start from one loop seed but use separate streams, so one step's draws do not
 * disturb another's.
 */
#include "generator/forward_reverse_hats.h"

#include <algorithm>
#include <string>
#include <vector>

#include "catalog/energy_envelope.h"
#include "generator/fr_hat_mask.h"
#include "generator/part_pump.h"
#include "generator/reverse_clap.h"
#include "generator/reverse_hat.h"
#include "generator/reverse_parts.h"
#include "catalog/catalog.h"
#include "generator/bars34.h"
#include "generator/backbeat_queries.h"
#include "generator/figure_limits.h"
#include "generator/sample_choice.h"
#include "generator/streams.h"
#include "generator/ctx.h"
#include "model/det_math.h"
#include "model/rng.h"
#include "rules/rules.h"
#include "rules/style.h"

namespace km {

namespace {

constexpr int kKitModeFromRulesVersion = 8;
// The reverse sounds are laid out for two bars of 16 steps with a beat of 4.
constexpr int kPassStepsPerBar = 16;
constexpr int kPassBeatSteps = 4;
constexpr int kPassBars = 2;

constexpr const char* kBasicHatGroup = "Hat_Closed_Basic";
constexpr const char* kClosedHatCategory = "CLOSED_HAT";
constexpr const char* kEdmClapGroup = "Clap_4x4_EDM";

// Streams without a tag text: a fixed value stands in for the tag's hash.
constexpr std::uint64_t kPairStreamKey = 0x2ad2f693ff91a95full;
constexpr std::uint64_t kPhraseDropStreamKey = 0xb0e85257889fd71cull;

// Reverse clap: lead-in length range (beats), the room kept before a backbeat, the shortest
// lead-in worth making.
constexpr double kLeadInMinBeats = 0.25;
constexpr double kLeadInMaxBeats = 0.75;
constexpr double kLeadInMarginBeats = 0.125;
constexpr double kLeadInCapBeats = 1.0;
constexpr double kShortestLeadInSeconds = 0.025;
// Lies so far before the loop that a backbeat without an earlier hit gets a gap of over 250 beats,
// which leaves the lead-in as drawn.
constexpr int kNoEarlierHit = -1000;

// Reverse hat: the room its sound needs before its peak.
constexpr double kShortestRoomMs = 18.0;
// A reverse hat of another file must last within this share of the forward hat's length.
constexpr double kSimilarLengthLow = 0.7;
constexpr double kSimilarLengthHigh = 1.3;
// Reverse hat level below the forward hat: 3..6 dB, and 3 dB more when soft.
constexpr double kReverseLevelMinDb = 3.0;
constexpr double kReverseLevelSpanDb = 3.0;
constexpr double kSoftReverseExtraDb = 3.0;
// Bar-4 drops of the reverse hat: one drop below this chance, else up to two.
constexpr double kSingleDropPct = 70.0;
// Applies to both drops: after the first one is taken out, three must still remain before a second
// is drawn, so two drops need at least four hits.
constexpr std::size_t kMinDropCandidates = 3;

// The pointers are tested first because the later terms read through them.
bool passApplies(const Ctx& ctx, const Loop& loop) {
    return ctx.rules != nullptr && ctx.style != nullptr && ctx.wp3Active() && ctx.rules->wp5.present &&
           ctx.style->wp5.present && loop.rules_version >= kReversePartsFromRulesVersion;
}

// Reads ctx.rules without a check, so it may be called only once passApplies has succeeded.
bool kitMode(const Ctx& ctx, const Loop& loop) {
    return loop.rules_version >= kKitModeFromRulesVersion && ctx.rules->p27.loaded && ctx.p27Active();
}

// Both companions need this meter, which makes a loop of 32 steps. Loops of another meter skip
// them but still get pump settings.
bool hasPassMeter(const Loop& loop) {
    return loop.steps_per_bar == kPassStepsPerBar && loop.beat_steps == kPassBeatSteps && loop.bars == kPassBars;
}

// The first of "closed_hat", "closed_hat2", "closed_hat3", ... that no part of the loop uses.
std::string freeClosedHatId(const Loop& loop) {
    // The first id has no number, so with "closed_hat" and "closed_hat2" taken the result is
    // "closed_hat3".
    std::string id = "closed_hat";
    for (int n = 2; findTrack(loop, id) != nullptr; ++n) id = "closed_hat" + std::to_string(n);
    return id;
}

// Removes unlocked reverse parts, so a repeated pass replaces its earlier output and does not
// stack a second set. Locked ones missing from the loop are copied from the previous loop. A
// reverse part that stays makes hasRole true later, and addReverseClap or addHatPair then leaves
// that role alone.
void keepLockedReverseParts(Loop& loop, const Loop* previous) {
    std::vector<Track> carried;
    if (previous != nullptr)
        for (const Track& part : previous->tracks)
            if (isReversePart(part) && (part.lock_midi || part.lock_sample) && findTrack(loop, part.id) == nullptr)
                carried.push_back(part);
    std::erase_if(loop.tracks, [](const Track& part) { return isReversePart(part) && !part.lock_midi && !part.lock_sample; });
    for (Track& part : carried) loop.tracks.push_back(std::move(part));
}

// The old character is cleared before the checks, so none survives when kit mode is off. A
// negative chance leaves it empty, which pairFlags treats as a case of its own, whereas a chance
// of 0 gives "synthetic".
void drawKitCharacter(const Ctx& ctx, Loop& loop, std::uint64_t base) {
    loop.kit.clear();
    const std::int32_t livePct = ctx.style->p27.kitLivePct;
    if (!kitMode(ctx, loop) || livePct < 0) return;
    Rng rng(deriveStreamSeed(base, "p1129:kit"));
    loop.kit = rng.uniform() * 100.0 < livePct ? "live" : "synthetic";
}

// ---------------------------------------------------------------------------------------------
// Reverse clap

const Track* reverseClapPartner(const Loop& loop) {
    // The returned pointer refers into loop.tracks and is valid until a part is added or removed,
    // which is why addReverseClap appends its part last.
    for (const Track& part : loop.tracks)
        if (part.role == RoleClap && isBackbeatTrack(loop, part) && !isClapOnKick(part) && part.group != kEdmClapGroup &&
            !part.mute)
            return &part;
    return nullptr;
}

bool isTimingPart(const Track& part) {
    return part.role == RoleKick || part.role == RoleClap || part.role == RoleSnare || part.role == RoleRim;
}

// The lead-in shortened so that it starts after the last kick, clap, snare or rim hit before
// each listed backbeat.
double fitLeadIn(const Loop& loop, double leadIn, const std::vector<int>& steps) {
    const int loopSteps = loop.steps_per_bar * loop.bars;
    for (int s : steps) {
        int latest = kNoEarlierHit;
        for (const Track& part : loop.tracks) {
            if (!isTimingPart(part)) continue;
            for (const Note& hit : part.notes) {
                int d = s - hit.step;
                // A hit at or after the backbeat counts as one from the previous time round the
                // loop. In 32 steps, a hit at 28 lies 8 steps before step 4, and a hit on step 4
                // itself lies 32 before it.
                if (d <= 0) d += loopSteps;
                if (d > 0) latest = std::max(latest, s - d);
            }
        }
        // A step is a quarter beat in the required meter. For the backbeat at step 4 and a last
        // hit at step 2, the gap is 0.5 beats and the lead-in may last 0.375. The tightest
        // backbeat decides for the whole part, since one length serves both variants.
        leadIn = std::min(leadIn, (s - latest) * 0.25 - kLeadInMarginBeats);
    }
    return std::min(leadIn, kLeadInCapBeats);
}

// Bit i of the mask stands for entry i of kBackbeatSteps. A step listed by both variants appears
// twice, which does not change the minimum taken in fitLeadIn.
void addBackbeatSteps(std::uint32_t mask, std::vector<int>& steps) {
    for (int i = 0; i < kBackbeatCount; ++i)
        if (mask & (1u << i)) steps.push_back(kBackbeatSteps[i]);
}

void addReverseClap(const Ctx& ctx, Loop& loop, std::uint64_t base) {
    const Style& style = *ctx.style;
    if (!(style.wp5.reverseClapChancePct > 0.0) || !hasPassMeter(loop) || hasRole(loop, RoleReverseClap)) return;
    const Track* clap = reverseClapPartner(loop);
    // The clap must play both of the first two backbeats, or no reverse part is made.
    if (clap == nullptr || !firstHitAt(*clap, kBackbeatSteps[0]) || !firstHitAt(*clap, kBackbeatSteps[1])) return;
    const std::uint32_t variantA = reverseClapVariant(style, base, "A");
    const std::uint32_t variantB = reverseClapVariant(style, base, "B");
    if (variantA == 0 && variantB == 0) return;

    Rng rng(deriveStreamSeed(base, "wp5:revclap:sound"));
    const Wp5Global& wp5 = ctx.rules->wp5;
    // Gain is drawn before the lead-in. Swapping the two would change the result for the same
    // seed.
    const double gainPct =
        wp5.reverseClapGainMinPct + rng.uniform() * (wp5.reverseClapGainMaxPct - wp5.reverseClapGainMinPct);
    double leadIn = triangular(rng, kLeadInMinBeats, kLeadInMaxBeats);
    std::vector<int> steps;
    addBackbeatSteps(variantA, steps);
    addBackbeatSteps(variantB, steps);
    leadIn = fitLeadIn(loop, leadIn, steps);
    // Checked after fitting, because a close hit or a fast tempo can make the lead-in too short.
    // At 120 BPM the limit of 25 ms equals 0.05 beats.
    if (60.0 / static_cast<double>(loop.bpm) * leadIn < kShortestLeadInSeconds) return;

    Track reverse;
    reverse.id = "reverse_clap";
    reverse.role = RoleReverseClap;
    reverse.category = clap->category;
    reverse.group = clap->group;
    reverse.sample = clap->sample;
    reverse.rhythm = "reverse_clap";
    // Variant A becomes the notes, while variant B travels as a bit mask in phrase. The notes may
    // be empty when only B has hits.
    reverse.notes = clapHitsOfVariant(*clap, variantA);
    // The drawn gain is a percentage of the clap's own, kept to two decimals: 62.5 percent of a
    // clap at 90 gives 56.25.
    reverse.gain_pct = static_cast<float>(std::round(gainPct * clap->gain_pct) / 100.0);
    reverse.pan = clap->pan;
    reverse.parent = clap->id;
    reverse.phrase = static_cast<int>(variantB);
    reverse.rev_beats = static_cast<float>(std::round(leadIn * 1000.0) / 1000.0);
    loop.tracks.push_back(std::move(reverse));
}

// ---------------------------------------------------------------------------------------------
// Forward/reverse hat pair

// The pair stream's first five draws, by position.
struct PairDraws {
    double chance;
    double timing;
    double sameFile;
    double level;
    double drops;
};

// Taken together at the start, so the later draws from this stream begin at the sixth whichever of
// these values are used. The order of the lines fixes which draw serves which purpose.
PairDraws takePairDraws(Rng& rng) {
    PairDraws d{};
    d.chance = rng.uniform();
    d.timing = rng.uniform();
    d.sameFile = rng.uniform();
    d.level = rng.uniform();
    d.drops = rng.uniform();
    return d;
}

// D: a new forward hat joins the loop's hat; A: the reverse hat is softer (and, outside kit
// mode, the loop's hat is left as it was); W: the forward hat's hits are rewritten.
struct PairFlags {
    bool kit = false;
    bool disco = false;
    bool soft = false;
    bool rewrite = false;
};

// Outside kit mode, funk and disco get a soft reverse hat and keep the forward hits, while other
// styles have them rewritten. In kit mode the hits are rewritten in each case, and the kit
// character decides whether a new forward hat joins.
PairFlags pairFlags(const Ctx& ctx, const Loop& loop, const Track& hat, std::uint64_t base) {
    PairFlags flags;
    flags.kit = kitMode(ctx, loop);
    const std::string& styleId = ctx.style->id;
    const bool funkOrDisco = styleId == "funk" || styleId == "disco";
    // Uses a stream of its own, so asking for this draw in some cases and not in others leaves the
    // pair stream where it was.
    auto discoDraw = [&] { return Rng(deriveStreamSeed(base, "p27:frhats:disco")).uniform(); };
    if (!flags.kit) {
        flags.soft = funkOrDisco;
    } else if (loop.kit.empty()) {
        // In a disco style without a kit character, a hat whose group does not mention "Acoustic"
        // gets the second hat half the time. An acoustic one gets it for certain, as does funk.
        if (styleId == "disco" && hat.group.find("Acoustic") == std::string::npos)
            flags.disco = discoDraw() < 0.5;
        else
            flags.disco = funkOrDisco;
        flags.soft = flags.disco;
    } else if (loop.kit == "live") {
        flags.disco = true;
        flags.soft = true;
    } else {
        const std::int32_t pairingPct = ctx.style->p27.kitDiscoPct;
        // The draw is compared as a percentage: at a chance of 40, 0.39 adds the hat and 0.41 does
        // not. Chances below 1 skip the draw.
        flags.disco = pairingPct >= 1 && discoDraw() * 100.0 < pairingPct;
        flags.soft = flags.disco;
    }
    flags.rewrite = !flags.soft || flags.kit;
    return flags;
}

// A copy of the loop's hat that starts afresh as a part of its own.
Track freshCopy(const Track& hat, const std::string& id) {
    // Locks, generation counts and pump settings belong to the old part and are reset; hits,
    // sound, pan, gain and mute state come along.
    Track copy = hat;
    copy.id = id;
    copy.lock_midi = false;
    copy.lock_sample = false;
    copy.midi_gen = 0;
    copy.sample_gen = 0;
    copy.pump = PumpSettings{};
    copy.pair_level = false;
    return copy;
}

// The independent hat (kit mode): whether the loop's own hat stays beside the pair.
bool keepIndependentHat(const Ctx& ctx, const Loop& loop, const PairFlags& flags, const Track& original,
                        Track& forward, std::uint64_t base) {
    if (!flags.kit) return false;
    if (!flags.disco) {
        const double draw = Rng(deriveStreamSeed(base, "p27:frhats:free")).uniform();
        // Without a new forward hat, the loop's hat stays only if its chance comes up and it had
        // hits before the rewrite.
        if (ctx.rules->p27.independentHatPct <= draw * 100.0 || original.notes.empty()) return false;
    }
    if (forward.sample != original.sample) return true;
    if (forward.lock_sample) return true;
    Rng rng = loopStream(loop, "p27:frhats:fwd");
    const std::string other = pickSample(ctx, rng, kBasicHatGroup, original.sample);
    if (!other.empty() && other != original.sample) {
        forward.sample = other;
        return true;
    }
    // No second file was found. A new forward hat may still share the sound, but otherwise the
    // separate hat is given up.
    return flags.disco;
}

// The reverse hat's file: the forward hat's own, or now and then another basic hat of similar
// length.
std::string reverseHatSample(const Ctx& ctx, const Track& forward, const PairDraws& draws, Rng& pair) {
    if (draws.sameFile * 100.0 < ctx.rules->wp5.sameFilePct) return forward.sample;
    const Catalog& catalog = *ctx.catalog;
    // The forward sample must be in the catalog, since its index is used unchecked; addHatPair
    // tests that before calling.
    const double reference = sampleActiveMs(catalog.entries[static_cast<std::size_t>(catalog.indexOf(forward.sample))]);
    std::vector<std::string> candidates;
    for (std::int32_t index : catalog.samplesInGroup(kBasicHatGroup)) {
        const Sample& entry = catalog.entries[static_cast<std::size_t>(index)];
        // Skips the forward file itself and entries that have neither sample data nor a frame
        // count.
        if (entry.id == forward.sample || (entry.left.empty() && entry.frames == 0)) continue;
        const double length = sampleActiveMs(entry);
        // For a forward hat of 100 ms, files of about 70 to 130 ms qualify.
        if (length >= kSimilarLengthLow * reference && length <= kSimilarLengthHigh * reference)
            candidates.push_back(entry.id);
    }
    if (candidates.empty()) return forward.sample;
    // Sorting makes the pick depend on the ids and not on the order in which the catalog lists
    // them.
    std::sort(candidates.begin(), candidates.end());
    return candidates[pair.next() % candidates.size()];
}

// Which fourth-bar reverse hits the arrangement drops (bit k: slot 8 + k).
int barFourDrops(const FrMask& reverse, const PairDraws& draws, std::uint64_t base) {
    std::vector<int> list;
    // Reads the second half of the mask. Hits in slots 9, 11 and 14 give the list 1, 3, 6, and
    // picking the middle one returns 1 << 3, which is 8.
    for (int k = 0; k < kFrSlotsPerBar; ++k)
        if (reverse[kFrSlotsPerBar + k]) list.push_back(k);
    if (list.size() < kMinDropCandidates) return 0;
    Rng rng = streamFrom(base ^ kPhraseDropStreamKey);
    const std::size_t first = rng.next() % list.size();
    int mask = 1 << list[first];
    if (draws.drops * 100.0 < kSingleDropPct) return mask;
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(first));
    if (list.size() >= kMinDropCandidates) mask |= 1 << list[rng.next() % list.size()];
    return mask;
}

void setReverseHatLevel(const Ctx& ctx, const PairFlags& flags, const PairDraws& draws, Track& forward,
                        Track& reverse) {
    // A level draw of 0.5 gives 4.5 dB, which turns a forward gain of 100 into 59.6 when nothing
    // else applies.
    const double attenuationDb = kReverseLevelMinDb + kReverseLevelSpanDb * draws.level;
    if (!flags.kit) {
        const double db = attenuationDb + (flags.soft ? kSoftReverseExtraDb : 0.0);
        reverse.gain_pct = static_cast<float>(roundToTenth(forward.gain_pct * detPow10(-db / 20.0)));
        return;
    }
    const double level = ctx.rules->p27.frLevel;
    // A gain marked pair_level already contains the pair level, so it is divided out first. With a
    // level of 0.8, a marked gain of 80 counts as 100, and at 4.5 dB below that the reverse hat
    // gets 47.7.
    const double base = forward.pair_level ? forward.gain_pct / level : forward.gain_pct;
    reverse.gain_pct = static_cast<float>(roundToTenth(base * detPow10(-attenuationDb / 20.0) * level));
    reverse.pair_level = true;
    // The mark keeps the forward hat from being scaled twice. This comes after the reverse gain is
    // set, because that calculation needs the unscaled value.
    if (flags.rewrite && !forward.pair_level) {
        forward.gain_pct = static_cast<float>(roundToTenth(level * forward.gain_pct));
        forward.pair_level = true;
    }
}

void addHatPair(const Ctx& ctx, Loop& loop, std::uint64_t base) {
    if (!(ctx.style->wp5.frHatsPct > 0.0) || !hasPassMeter(loop) || hasRole(loop, RoleReverseHat) ||
        ctx.catalog == nullptr || !ctx.catalog->hasSounds(kBasicHatGroup))
        return;
    const auto hatAt = std::find_if(loop.tracks.begin(), loop.tracks.end(),
                                    [](const Track& part) { return part.role == RoleClosedHat; });
    if (hatAt == loop.tracks.end() || hatAt->lock_midi) return;
    // Kept as an index so the hat can be looked up by position. The forward reference below may
    // point into the same vector, so nothing is appended until the end.
    const std::size_t hatIndex = static_cast<std::size_t>(hatAt - loop.tracks.begin());

    Rng pair = streamFrom(base ^ kPairStreamKey);
    const PairDraws draws = takePairDraws(pair);
    if (ctx.style->wp5.frHatsPct <= draws.chance * 100.0) return;

    const PairFlags flags = pairFlags(ctx, loop, loop.tracks[hatIndex], base);
    // A full copy, because forward may be the same part and lose its sound and hits below. The
    // independent hat is later rebuilt from it.
    const Track original = loop.tracks[hatIndex];
    Track added;
    if (flags.disco) {
        added = freshCopy(original, freeClosedHatId(loop));
        added.mute = false;
        added.solo = false;
        added.layer.clear();
        added.length_steps = 0;
        added.swing_held = 0.0f;
        // The new hat is set relative to the loop's hat by the layer level in decibels; a value of
        // -6 would take 100 to 50.1.
        added.gain_pct = static_cast<float>(roundToTenth(original.gain_pct * detPow10(ctx.rules->p27.layerDb / 20.0)));
    }
    Track& forward = flags.disco ? added : loop.tracks[hatIndex];

    FrMask forwardMask{}, reverseMask{};
    // Fills both masks from the pair stream, after the five fixed draws and before the sound
    // picks. The returned kind selects the name used in the rhythm.
    const int kind = frHatMask(*ctx.rules, pair, forwardMask, reverseMask);
    const double timing = draws.timing < 0.5 ? kReverseHatLateTiming : kReverseHatStraightTiming;

    // A rewritten hat moves to the basic group, which the reverse hat also uses, unless its sample
    // is locked. An empty pick leaves its sound as it was.
    if (flags.rewrite && !forward.lock_sample && forward.group != kBasicHatGroup) {
        const std::string regrouped = pickSample(ctx, pair, kBasicHatGroup, "");
        if (!regrouped.empty()) {
            forward.sample = regrouped;
            forward.group = kBasicHatGroup;
            forward.category = kClosedHatCategory;
        }
    }
    bool independent = keepIndependentHat(ctx, loop, flags, original, forward, base);

    const double stepMs = 60000.0 / static_cast<double>(loop.bpm) * 0.25;
    // Ends the step when the forward file is unknown, which the sound choice below relies on, or
    // when the reverse sound has no room. The room shrinks with tempo: two steps last 250 ms at
    // 120 BPM and 200 ms at 150, before timing and margins are taken off.
    if (ctx.catalog->indexOf(forward.sample) < 0 ||
        2.0 * stepMs * timing - kReverseHatPeakMarginMs - kShortestReverseHatMs < kShortestRoomMs)
        return;
    const std::string reverseSample = reverseHatSample(ctx, forward, draws, pair);

    if (flags.rewrite) {
        forward.notes = forwardHatHits(forwardMask);
        // The name ends in the accent tag, so a later finishing pass does not apply the style's
        // accent curve to these velocities.
        forward.rhythm = std::string("fr_pair_") + kFrMaskKindNames[kind] + "+acc";
        clearPartBars34(forward);
    }

    Track reverse;
    reverse.id = "reverse_hat";
    reverse.role = RoleReverseHat;
    reverse.category = kClosedHatCategory;
    reverse.group = kBasicHatGroup;
    reverse.sample = reverseSample;
    reverse.rhythm = forward.rhythm.empty() ? "fr_pair" : forward.rhythm;
    setReverseHatLevel(ctx, flags, draws, forward, reverse);
    reverse.pan = forward.pan;
    reverse.parent = forward.id;
    reverse.rev_phase = static_cast<float>(timing);
    // Measured now that the forward sound and hits are settled. Zero says the forward hits were
    // not rewritten, and setPairPump then does not treat the two as a pair.
    reverse.rev_fwd_ms = flags.rewrite ? static_cast<float>(roundToTenth(forwardLengthMs(ctx, forward))) : 0.0f;
    reverse.notes = reverseHatHits(reverseMask);
    reverse.phrase = barFourDrops(reverseMask, draws, base);

    if (reverse.notes.empty()) return;
    // With a locked sample, keepIndependentHat agrees even though both hats use the same file. The
    // second hat is withdrawn here, so that file is not played by two forward parts.
    if (independent && !flags.disco && forward.sample == original.sample) independent = false;
    // The loop's own hat was left untouched in this case, so it already serves as the independent
    // one and needs no copy.
    if (flags.disco) {
        loop.tracks.push_back(std::move(added));
        loop.tracks.push_back(std::move(reverse));
        return;
    }
    loop.tracks.push_back(std::move(reverse));
    // Built from the saved copy, since the append above may have moved the parts and left the
    // forward reference dangling.
    if (independent) loop.tracks.push_back(freshCopy(original, freeClosedHatId(loop)));
}

// ---------------------------------------------------------------------------------------------
// PUMP

void setPumpDefaults(const Ctx& ctx, Loop& loop, const Loop* previous, std::uint64_t base) {
    // A locked setting from the previous loop wins if id and role still match, then a lock already
    // on the part. The rest are computed anew.
    for (Track& part : loop.tracks) {
        const Track* before = previous != nullptr ? findTrack(*previous, part.id) : nullptr;
        if (before != nullptr && before->role == part.role && before->pump.lock)
            part.pump = before->pump;
        else if (!part.pump.lock)
            part.pump = partPump(ctx, loop, part, base);
    }
}

// The lock stays with the part it was set on; the partner receives the values unlocked and marked
// as shared.
PumpSettings sharedWith(PumpSettings settings) {
    settings.lock = false;
    settings.pair = true;
    return settings;
}

// Brings the two hats of a pair to the same pump setting. A lock on one side decides for the
// other, two locks leave both as they are, and without locks one computed amount goes to both. No
// part is added here, so the references into the list stay valid.
void setPairPump(const Ctx& ctx, Loop& loop) {
    for (std::size_t i = 0; i < loop.tracks.size(); ++i) {
        if (loop.tracks[i].role != RoleReverseHat) continue;
        Track& reverse = loop.tracks[i];
        Track* forward = reverse.parent.empty() ? nullptr : findTrack(loop, reverse.parent);
        const bool paired = forward != nullptr && forward->role == RoleClosedHat && reverse.rev_fwd_ms > 0.0f;
        if (reverse.pump.lock) {
            if (paired && !forward->pump.lock) forward->pump = sharedWith(reverse.pump);
        } else if (paired && forward->pump.lock) {
            reverse.pump = sharedWith(forward->pump);
        } else if (paired) {
            const PumpSettings shared = frPairAmount(ctx, loop, reverse);
            reverse.pump = shared;
            forward->pump = shared;
        } else {
            // A reverse hat without a rewritten forward partner gets the pair amount for itself
            // alone, replacing its default.
            reverse.pump = frPairAmount(ctx, loop, reverse);
        }
    }
}

}  // namespace

void forwardReverseHats(const Ctx& ctx, Loop& loop, const Loop* previous) {
    if (!passApplies(ctx, loop)) return;
    const std::uint64_t base = loopSeed(loop);
    // Set whenever the pass applies, even if neither companion is added afterwards.
    loop.per_part_processing = 1;
    keepLockedReverseParts(loop, previous);
    drawKitCharacter(ctx, loop, base);
    addReverseClap(ctx, loop, base);
    addHatPair(ctx, loop, base);
    setPumpDefaults(ctx, loop, previous, base);
    // Has to follow the defaults, which would otherwise overwrite the shared settings of unlocked
    // parts.
    if (kitMode(ctx, loop)) setPairPump(ctx, loop);
}

}  // namespace km
