/*
 * Generates a fresh loop and carries the locked material of the previous one into it. Locked parts
 * are merged first, then parts with just one lock are refitted under wp2, and swing and bars 3-4
 * are settled. The finishing passes come last because they must work on the merged parts. Retries
 * use numbered random streams, which keeps the result repeatable. The hat choke is carried by a
 * separate function that the regeneration itself does not call.
 */
#include "edit/regenerate.h"

#include <algorithm>
#include <string>

#include "catalog/catalog.h"
#include "edit/part_lookup.h"
#include "edit/part_ops.h"
#include "edit/part_sounds.h"
#include "generator/bars34.h"
#include "generator/ctx.h"
#include "generator/finishing_pass.h"
#include "generator/forward_reverse_hats.h"
#include "generator/generate.h"
#include "generator/part_rhythm.h"
#include "generator/profile_part_builder.h"
#include "generator/snare_roll.h"
#include "model/rng.h"

namespace km::ops {

namespace {

// Rhythms tried for a sound-locked part whose group the generated rhythm does not suit.
constexpr int kLockedSoundRhythmTries = 8;
// Older rule sets always carry the previous loop's hat choke.
constexpr int kHatChokeCarriedUpToRulesVersion = 4;

// A locked rhythm brings its bars 3-4 notes, counter and phrase along with its hits, since they
// belong together.
void copyLockedFields(const Track& from, Track& to) {
    if (from.lock_midi) {
        to.notes = from.notes;
        to.rhythm = from.rhythm;
        to.has_b = from.has_b;
        to.notes_b = from.notes_b;
        to.notes_a0 = from.notes_a0;
        to.gen_b = from.gen_b;
        to.phrase = from.phrase;
        to.lock_midi = true;
    }
    if (from.lock_sample) {
        to.sample = from.sample;
        to.group = from.group;
        to.category = from.category;
        to.lock_sample = true;
    }
    // Levels are copied whichever lock is set, because the caller passes only parts with at least
    // one; the pan follows only if the user set it.
    to.gain_pct = from.gain_pct;
    to.pair_level = from.pair_level;
    if (from.pan_user) {
        to.pan = from.pan;
        to.pan_user = true;
    }
}

void mergeLockedParts(const Loop& previous, Loop& loop) {
    for (const Track& kept : previous.tracks) {
        if (!kept.lock_midi && !kept.lock_sample) continue;
        // Parts are matched by id. A missing one is appended whole, one with another role is
        // replaced whole, and one with the same role takes just the locked fields.
        Track* made = findTrack(loop, kept.id);
        if (!made) {
            // A loop holds at most 64 parts, none without an id.
            if (loop.tracks.size() < kMaxLoopParts && !kept.id.empty()) loop.tracks.push_back(kept);
        } else if (made->role != kept.role) {
            *made = kept;
        } else {
            copyLockedFields(kept, *made);
        }
    }
}

// A sound-locked part gets new rhythms until one suits its group; the last try stays.
void refitRhythm(const Ctx& ctx, Loop& loop, std::size_t index) {
    const std::string id = loop.tracks[index].id;
    // Built once for all tries, as only this part changes in the loop.
    const Loop context = loopWithoutPart(loop, id);
    const std::uint64_t base = loopSeed(loop);
    for (int attempt = 0; attempt < kLockedSoundRhythmTries; ++attempt) {
        Track& part = loop.tracks[index];
        // Each try is tested at the start of the next one. The first test is skipped because the
        // caller has already found the generated rhythm unsuitable; the rhythm built on try 7 is
        // kept untested.
        if (attempt > 0 && ctx.figureFitsGroup(loop, part, part.group)) return;
        Rng rng(deriveStreamSeed(base, id + ":midi:lock:" + std::to_string(attempt)));
        Figure rhythm = buildPartRhythm(ctx, context, part, rng);
        part.rhythm = std::move(rhythm.name);
        part.notes = std::move(rhythm.hits);
    }
}

// A rhythm-locked part gets a sound that suits its hits, else keeps its previous one.
void refitSound(const Ctx& ctx, const Loop& previous, Loop& loop, std::size_t index) {
    Track& part = loop.tracks[index];
    // The draw runs on a copy because `replaceSample` also changes the sample counter and may
    // change paired reverse parts; only the three sound fields are taken back.
    Loop trial = loop;
    const Track* source = nullptr;
    if (replaceSample(ctx, trial, part.id, nullptr)) {
        source = findTrack(trial, part.id);
    } else {
        // The previous sound is used only if that part had the same role; otherwise the newly
        // generated sound stays.
        const Track* before = findTrack(previous, part.id);
        if (before && before->role == part.role) source = before;
    }
    if (!source) return;
    part.sample = source->sample;
    part.group = source->group;
    part.category = source->category;
}

void refitUnderWp2(const Ctx& ctx, const Loop& previous, Loop& loop) {
    if (!ctx.wp2Active()) return;
    for (std::size_t i = 0; i < loop.tracks.size(); ++i) {
        const Track& part = loop.tracks[i];
        // Equal flags mean there is nothing to adapt: with no lock the part stays as generated,
        // with both locks neither hits nor sound may change.
        if (part.lock_midi == part.lock_sample) continue;
        if (ctx.figureFitsGroup(loop, part, part.group)) continue;
        if (part.lock_sample)
            refitRhythm(ctx, loop, i);
        else
            refitSound(ctx, previous, loop, i);
    }
}

// Own bars 3-4 survive only in rhythm-locked parts that had them.
void settleBars34(const Loop& previous, Loop& loop) {
    // Must run after the merge, which is what brings `has_b` and the rhythm lock into the new
    // loop.
    const bool keep = previous.bars34 == 1 && std::any_of(loop.tracks.begin(), loop.tracks.end(), [](const Track& t) {
                          return t.has_b && t.lock_midi;
                      });
    loop.bars34 = keep ? 1 : 0;
    for (Track& part : loop.tracks)
        if (!(keep && part.lock_midi)) clearPartBars34(part);
}

}  // namespace

Loop regenerateKeepingLocks(const Ctx& callerCtx, const Loop& previous, std::uint64_t seed) {
    Loop loop = generateBase(callerCtx, seed, previous.bpm);
    if (!callerCtx.rules || !callerCtx.style) return loop;
    // Without a catalog the loop plays as from an empty library, as generation does.
    static const Catalog emptyLibrary;
    // The caller's context is const, so a copy takes the substitute catalog; that catalog is
    // static and outlives every use of the pointer.
    Ctx ctx = callerCtx;
    if (!ctx.catalog) ctx.catalog = &emptyLibrary;
    loop.bpm_auto = previous.bpm_auto;
    loop.bpm_lock = previous.bpm_lock;
    loop.bpm_host = previous.bpm_host;
    loop.bpm_local = previous.bpm_local;
    ctx.applyVariationFeel(loop, &previous);
    // Has to come before the refit, which reads the lock flags set here.
    mergeLockedParts(previous, loop);
    refitUnderWp2(ctx, previous, loop);
    loop.inheritPartSwing(previous);
    settleBars34(previous, loop);
    // Messages from the base generation are dropped, as they describe the loop before the merge.
    loop.warnings.clear();
    postProcessHits(ctx, loop, buildProfilePart);
    // The hat and roll passes get a context at the finished loop's own tempo.
    Ctx atTempo = ctx;
    atTempo.bpm = loop.bpm;
    forwardReverseHats(atTempo, loop, &previous);
    snareRollPass(atTempo, loop);
    return loop;
}

void carryHatChoke(Loop& target, const Loop& previous) {
    if (previous.hat_choke_user) {
        target.hat_choke = previous.hat_choke;
        // The flag travels with the value, so the choice also survives the next new loop.
        target.hat_choke_user = true;
    } else if (target.rules_version <= kHatChokeCarriedUpToRulesVersion) {
        target.hat_choke = previous.hat_choke;
    }
}

}  // namespace km::ops
