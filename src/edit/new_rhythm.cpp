/*
 * Gives one part another rhythm by drawing from seeded random streams until the result differs
 * audibly from the old one, up to a fixed number of tries. newRhythmInBars is the entry that knows
 * about bars 3-4: it sends them to renewBars34, and wraps newRhythm for bars 1-2 so the second
 * page survives. The rhythm is built against the loop's other parts, so these must be in their
 * final state first. Seeds come from the loop and the part, not from a clock.
 */
#include "edit/new_rhythm.h"

#include <algorithm>
#include <cstdint>

#include "edit/part_lookup.h"
#include "generator/bars34.h"
#include "generator/humanize.h"
#include "generator/part_rhythm.h"
#include "generator/reverse_parts.h"
#include "generator/snare_roll.h"
#include "model/rng.h"

namespace km::ops {

namespace {

// One number per hit, with the step above the velocity band: step 12 at velocity 100 is 12 x 128 +
// 6 = 1542. Velocities reach 127 at most, so the band stays within 0..7 and steps can't collide.
constexpr int kRhythmFingerprintStep = 128;
constexpr int kRhythmVelocityBand = 16;
// Crash parts with a phrase role play the phrase accents from this rules version on.
constexpr int kPhraseCrashFromRulesVersion = 5;
constexpr int kBars34HashStep = 131;
constexpr double kNudgeSpanMs = 8.0;
constexpr double kNudgeLowestMs = -4.0;

bool fail(std::string* message, const std::string& text) {
    if (message) *message = text;
    return false;
}

std::string onePatternText(const std::string& label) {
    return label + ": this genre keeps one pattern for it. Try Replace sample or another genre.";
}

// FNV-1a over the hits of a note list, one (step x 131 + velocity) word a hit.
std::uint64_t hitHash(const std::vector<Note>& hits) {
    std::uint64_t h = kFnvOffset;
    for (const Note& hit : hits) {
        const std::int64_t word = static_cast<std::int64_t>(hit.step) * kBars34HashStep + hit.vel;
        h = (h ^ static_cast<std::uint64_t>(word)) * kFnvPrime;
    }
    return h;
}

// Bars 3-4 hits get their offsets from their own stream; kick, crash and the tamb layer keep
// strict time.
void humanizeBars34(Role role, std::uint64_t base, const std::string& id, std::vector<Note>& hits) {
    if (role == RoleKick || role == RoleCrash || role == RoleTambOverlay) return;
    // The stream is named apart from the rhythm's own, so drawing offsets doesn't shift the choice
    // of hits.
    Rng rng(deriveStreamSeed(base, id + ":human:b"));
    const bool every = nudgesEveryHit(role);
    for (Note& hit : hits) {
        // An offset that is already set is kept. Otherwise only swung hits get one, unless the
        // role nudges every hit. A draw from 0 to 1 maps to -4..+4 ms.
        if (hit.nudge_ms != 0.0f || !(every || hit.swing)) continue;
        hit.nudge_ms = static_cast<float>(rng.uniform() * kNudgeSpanMs + kNudgeLowestMs);
    }
}

// The pattern's hits of a note list (steps below the pattern length).
std::vector<Note> withinPattern(const std::vector<Note>& notes, int length) {
    std::vector<Note> kept;
    for (const Note& n : notes)
        if (n.step < length) kept.push_back(n);
    return kept;
}

// Renews the part's bars 3-4 on a copy and hands it back only on success, so a failure leaves
// `loop` unchanged.
bool renewBars34(const Ctx& ctx, Loop& loop, const std::string& id, std::string* message) {
    Loop work = loop;
    ensurePartBars34(work, id);
    const int start = bars34Start(work);
    const int length = std::max(1, work.steps_per_bar * work.bars);
    // A pattern shorter than the two-bar page is repeated to fill it: with `start` 32 and 16
    // steps, twice.
    const int repeats = std::max(1, start / length);

    // The other parts as they play in bars 3-4.
    Loop context = work;
    // The builder reads a part's main notes, so each other part's bars 3-4 are put there and its
    // second page is cleared. The new rhythm then fits what sounds beside it in those bars.
    for (std::size_t i = 0; i < context.tracks.size(); ++i) {
        const Track& source = work.tracks[i];
        if (source.id == id) continue;
        const std::vector<Note> played = partHasOwnBars34(work, source) ? source.notes_b : bars34Notes(work, source);
        Track& other = context.tracks[i];
        other.notes = withinPattern(played, length);
        clearPartBars34(other);
    }

    Track& part = *km::findTrack(work, id);
    const std::string label = roleLabel(part.role);
    const std::vector<int> old = rhythmFingerprint(part.notes_b);
    // `midi_gen` isn't raised here; the present hits enter the seed instead. Each accepted rhythm
    // therefore leads to a new seed for the next request, while the same starting hits give the
    // same result.
    const std::uint64_t base = loopSeed(work) ^ hitHash(part.notes_b);
    for (int attempt = 0; attempt < kNewRhythmTries; ++attempt) {
        Track trial = part;
        trial.notes = withinPattern(part.notes_b, length);
        clearPartBars34(trial);
        Rng rng(deriveStreamSeed(base, id + ":midi:b:" + std::to_string(attempt)));
        const Figure rhythm = buildPartRhythm(ctx, context, trial, rng);
        std::vector<Note> hits;
        for (int k = 0; k < repeats; ++k)
            for (Note hit : rhythm.hits) {
                hit.step += k * length;
                // Cuts a last repeat that would run past the page.
                if (hit.step < start) hits.push_back(hit);
            }
        sortPartNotes(hits);
        if (rhythmFingerprint(hits) == old) {
            // The last try fails with a message instead of accepting an unchanged rhythm.
            if (attempt + 1 < kNewRhythmTries) continue;
            return fail(message, onePatternText(label));
        }
        humanizeBars34(part.role, base, id, hits);
        part.notes_b = std::move(hits);
        part.has_b = true;
        loop = std::move(work);
        return true;
    }
    return false;
}

}  // namespace

// Sorted, so the order of the hits doesn't matter. Timing offsets and velocity changes within a
// band of 16 are ignored: two rhythms that differ only there count as the same.
std::vector<int> rhythmFingerprint(const std::vector<Note>& hits) {
    std::vector<int> print;
    print.reserve(hits.size());
    for (const Note& hit : hits) print.push_back(hit.step * kRhythmFingerprintStep + hit.vel / kRhythmVelocityBand);
    std::sort(print.begin(), print.end());
    return print;
}

bool newRhythm(const Ctx& ctx, Loop& loop, const std::string& id, std::string* message) {
    Track* found = findTrack(loop, id, message);
    if (!found) return false;
    const std::string label = roleLabel(found->role);
    if (found->lock_midi) return fail(message, label + ": MIDI is locked");
    // Reverse parts follow a partner part, so they have a search of their own and don't enter the
    // loop below.
    if (isReversePart(*found)) {
        if (newReverseRhythm(ctx, loop, id)) return true;
        const char* partner = found->role == RoleReverseClap ? "clap" : "closed hat";
        return fail(message, label + ": no other rhythm fits its " + partner);
    }
    if (isSnareRollPart(loop, *found))
        return fail(message, "Snare Fill: it plays the snare rolls of the fills. Choose another fill for another roll");
    if (found->role == RoleCrash && found->phrase >= 0 && loop.rules_version >= kPhraseCrashFromRulesVersion)
        return fail(message,
                    "Crash: it plays the phrase accents (bar 1 of each 4 bars). Click a step to add or remove a crash");

    // Taken once, without the part itself, so its old hits don't influence the new ones.
    const Loop context = loopWithoutPart(loop, id);
    const std::vector<int> old = rhythmFingerprint(found->notes);
    const std::uint64_t base = loopSeed(loop);
    for (int attempt = 0; attempt < kNewRhythmTries; ++attempt) {
        Track& part = *km::findTrack(loop, id);
        // Raised for each try, and kept when all fail, so a further request continues with fresh
        // streams rather than repeating the same ones.
        ++part.midi_gen;
        const Track trial = part;
        Rng rng(deriveStreamSeed(base, id + ":midi:" + std::to_string(part.midi_gen)));
        Figure rhythm = buildPartRhythm(ctx, context, trial, rng);
        if (rhythmFingerprint(rhythm.hits) == old) {
            if (attempt + 1 < kNewRhythmTries) continue;
            return fail(message, onePatternText(label));
        }
        part.rhythm = std::move(rhythm.name);
        part.notes = std::move(rhythm.hits);
        // The second page belonged to the old rhythm. newRhythmInBars saves it beforehand when it
        // has to stay.
        clearPartBars34(part);
        // Runs after the hits are stored, since it works on the part inside the loop.
        humanizeTracks(loop, id);
        return true;
    }
    return false;
}

bool newRhythmInBars(const Ctx& ctx, Loop& loop, const std::string& id, bool barsThreeFour, std::string* message) {
    Track* part = findTrack(loop, id, message);
    if (!part) return false;
    const int start = bars34Start(loop);
    // A part with its own length below the full four bars has no separate bars 3-4 to renew, so it
    // is renewed as a whole.
    const bool ownLength = part->length_steps >= 2 && part->length_steps < 2 * start;
    if (start <= 0 || loop.bars34 != 1 || ownLength) return newRhythm(ctx, loop, id, message);
    if (part->lock_midi) return fail(message, std::string(roleLabel(part->role)) + ": MIDI is locked");
    if (barsThreeFour) return renewBars34(ctx, loop, id, message);

    Loop work = loop;
    // Gives the part its own second page before bars 1-2 change, so bars 3-4 go on playing as they
    // did. newRhythm clears these fields, hence the copy and the restore after it.
    ensurePartBars34(work, id);
    const Track kept = *km::findTrack(work, id);
    if (!newRhythm(ctx, work, id, message)) return false;
    Track& renewed = *km::findTrack(work, id);
    renewed.has_b = kept.has_b;
    renewed.notes_b = kept.notes_b;
    renewed.notes_a0 = kept.notes_a0;
    renewed.gen_b = kept.gen_b;
    loop = std::move(work);
    return true;
}

}  // namespace km::ops
