// Regenerating a loop while keeping locks: the lock table, parts the new loop lacks or gives
// another role, bars 3-4, tempo and warnings, the wp2 refit, and the hat choke a new loop keeps.
#include "edit/regenerate.h"

#include <gtest/gtest.h>

#include "generator/ctx.h"
#include "generator/generate.h"
#include "support/generation_world.h"

namespace km {
namespace {

const kmtest::GenerationWorld& regenWorld() {
    static const kmtest::GenerationWorld world(kmtest::fullRulebookFixture(), 3);
    return world;
}

// The same rulebook without rule packs: no wp2 refit.
const kmtest::GenerationWorld& regenWorldWithoutPacks() {
    static const kmtest::GenerationWorld world = [] {
        kmtest::Json doc = kmtest::baseRulebookFixture();
        doc["library3"] = kmtest::library3Fixture();
        return kmtest::GenerationWorld(doc, 3);
    }();
    return world;
}

// Hands out the first part with the role by reference, so the tests can edit the loop in place. A
// missing role throws, which fails the test at once with the role named in the message.
Track& regenPartWithRole(Loop& loop, Role role) {
    for (Track& part : loop.tracks)
        if (part.role == role) return part;
    throw std::runtime_error(std::string("no part of role ") + roleId(role));
}

TEST(RegenerateKeepingLocks, SameSeedSameLoopAndThePreviousTempo) {
    const Ctx ctx = regenWorld().context("classic_house");
    Loop previous = generateLoop(ctx, 7, 0.0f);
    // The tempo fields are set by hand after generation, so that a carried value can be told from
    // a generated one. 131.5 and 99 differ on purpose: mixing up bpm and bpm_local would show.
    previous.bpm = 131.5f;
    previous.bpm_lock = true;
    previous.bpm_auto = false;
    previous.bpm_host = true;
    previous.bpm_local = 99.0f;
    const Loop a = ops::regenerateKeepingLocks(ctx, previous, 1234);
    const Loop b = ops::regenerateKeepingLocks(ctx, previous, 1234);
    // The loops are compared whole, so any hidden state between two calls with the same inputs
    // would show. The next check changes nothing but the seed, from 1234 to 1235, and has to give
    // another loop.
    EXPECT_EQ(a, b);
    EXPECT_NE(a, ops::regenerateKeepingLocks(ctx, previous, 1235));
    EXPECT_EQ(a.seed, 1234u);
    EXPECT_FLOAT_EQ(a.bpm, 131.5f);
    EXPECT_TRUE(a.bpm_lock);
    EXPECT_FALSE(a.bpm_auto);
    EXPECT_TRUE(a.bpm_host);
    EXPECT_FLOAT_EQ(a.bpm_local, 99.0f);
}

TEST(RegenerateKeepingLocks, LockedFieldsFollowTheLockTable) {
    const Ctx ctx = regenWorldWithoutPacks().context("techno");
    Loop previous = generateLoop(ctx, 21, 0.0f);
    // The checks below compare notes and sounds exactly, which a wp2 refit could upset. The test
    // stops here if the rulebook turns it on.
    ASSERT_FALSE(ctx.wp2Active());

    Track& kick = regenPartWithRole(previous, RoleKick);  // both locks, the user's pan
    kick.lock_midi = kick.lock_sample = true;
    kick.rhythm = "users_kick";
    // Uneven steps and three different velocities make the notes easy to tell from a generated
    // kick, so equality below means that they were really carried over.
    kick.notes = {Note(0, 101, false, 0.0f), Note(5, 77, false, 0.0f), Note(10, 64, false, 0.0f)};
    kick.sample = "kept_kick_sound";
    kick.gain_pct = 61.0f;
    kick.pan = -0.4f;
    kick.pan_user = true;
    kick.pitch = 3.0f;  // carried by the commands, not here

    Track& hat = regenPartWithRole(previous, RoleClosedHat);  // rhythm only
    hat.lock_midi = true;
    hat.rhythm = "users_hat";
    hat.notes = {Note(2, 90, false, 0.0f), Note(9, 80, true, 1.5f)};
    hat.gain_pct = 44.0f;
    hat.pan = 0.7f;  // not the user's: not kept

    // The id matches no generated part, so there is nothing to merge the locks into and the part
    // has to be appended whole.
    Track extra;  // a locked part the generator never makes
    extra.id = "my_own";
    extra.role = RolePercHigh;
    extra.lock_sample = true;
    extra.lock_midi = true;
    extra.sample = "own_sound";
    extra.decay_pct = 55.0f;
    extra.notes = {Note(3, 50, false, 0.0f)};
    previous.tracks.push_back(extra);

    const Loop made = ops::regenerateKeepingLocks(ctx, previous, 99);
    const Track* k = findTrack(made, kick.id);
    ASSERT_TRUE(k);
    EXPECT_TRUE(k->lock_midi && k->lock_sample);
    EXPECT_EQ(k->rhythm, "users_kick");
    EXPECT_EQ(k->notes, kick.notes);
    EXPECT_EQ(k->sample, "kept_kick_sound");
    // The group was never edited here. It has to come from the previous kick together with the
    // sample, since the two belong together under a sound lock.
    EXPECT_EQ(k->group, kick.group);
    EXPECT_FLOAT_EQ(k->gain_pct, 61.0f);
    EXPECT_FLOAT_EQ(k->pan, -0.4f);
    EXPECT_TRUE(k->pan_user);
    // The previous kick had a pitch of 3, so a zero here shows that the locks do not carry pitch.
    EXPECT_FLOAT_EQ(k->pitch, 0.0f);
    EXPECT_EQ(k->midi_gen, 0);

    const Track* h = findTrack(made, hat.id);
    ASSERT_TRUE(h);
    EXPECT_TRUE(h->lock_midi);
    EXPECT_FALSE(h->lock_sample);
    EXPECT_EQ(h->rhythm, "users_hat");
    EXPECT_EQ(h->notes, hat.notes);
    // The hat has a rhythm lock but no sound lock, and its gain of 44 still comes through: the
    // gain does not depend on the sound lock.
    EXPECT_FLOAT_EQ(h->gain_pct, 44.0f);
    // The flag is what counts here. The pan itself is left unchecked, because the generator may
    // place the hat anywhere.
    EXPECT_FALSE(h->pan_user);

    EXPECT_EQ(made.tracks.back().id, "my_own") << "appended after the generated parts";
    const Track* appended = findTrack(made, "my_own");
    ASSERT_TRUE(appended);
    // A part the generator did not make comes back with all it had (the finishing passes run
    // over it like any part).
    EXPECT_EQ(appended->role, RolePercHigh);
    EXPECT_EQ(appended->sample, "own_sound");
    EXPECT_EQ(appended->notes, extra.notes);
    EXPECT_FLOAT_EQ(appended->decay_pct, 55.0f);
    EXPECT_TRUE(appended->lock_midi && appended->lock_sample);

    // Locks must not spread: parts that were unlocked in the previous loop come back unlocked, or
    // the next regeneration would freeze them.
    for (const Track& part : made.tracks) {
        if (part.id == kick.id || part.id == hat.id || part.id == "my_own") continue;
        EXPECT_FALSE(part.lock_midi || part.lock_sample) << part.id;
    }
}

// The new loop has a part under the same id but with the kick's role, so merging field by field
// would mix two kinds of part. The previous part wins as a whole: with a rhythm lock alone, its
// decay and mute come along too.
TEST(RegenerateKeepingLocks, ALockedPartWithAnotherRoleReplacesTheGeneratedOne) {
    const Ctx ctx = regenWorldWithoutPacks().context("classic_house");
    Loop previous = generateLoop(ctx, 5, 0.0f);
    Track& kick = regenPartWithRole(previous, RoleKick);
    Track impostor = kick;
    impostor.role = RoleTom;  // same id, another role
    impostor.lock_midi = true;
    impostor.decay_pct = 40.0f;
    impostor.mute = true;
    // The changed copy goes back into the kick's slot, keeping its id and place, while the local
    // copy stays for the comparisons at the end.
    kick = impostor;
    const Loop made = ops::regenerateKeepingLocks(ctx, previous, 77);
    const Track* part = findTrack(made, impostor.id);
    ASSERT_TRUE(part);
    EXPECT_EQ(part->role, RoleTom);
    EXPECT_FLOAT_EQ(part->decay_pct, 40.0f);
    EXPECT_TRUE(part->mute);
    EXPECT_EQ(part->notes, impostor.notes);
}

TEST(RegenerateKeepingLocks, LockedPartsAreAppendedOnlyWhileTheLoopHasRoom) {
    const Ctx ctx = regenWorldWithoutPacks().context("classic_house");
    Loop previous = generateLoop(ctx, 5, 0.0f);
    // 70 locked parts exceed the limit of 64 on their own, so the limit is reached however many
    // parts the generator makes.
    for (int i = 0; i < 70; ++i) {
        Track part;
        part.id = "locked" + std::to_string(i);
        part.role = RolePercHigh;
        part.lock_midi = true;
        previous.tracks.push_back(part);
    }
    // The part without an id goes in front of the others, where there is still room for it. Its
    // absence from the result is therefore due to the empty id and not to the limit.
    Track unnamed;
    unnamed.role = RoleTom;
    unnamed.lock_sample = true;
    previous.tracks.insert(previous.tracks.begin(), unnamed);
    const Loop made = ops::regenerateKeepingLocks(ctx, previous, 6);
    EXPECT_LE(made.tracks.size(), 64u);
    // The first named part has to be present. Without this check, a result that appended no locked
    // part at all would pass the size check as well.
    EXPECT_TRUE(findTrack(made, "locked0"));
    for (const Track& part : made.tracks) EXPECT_FALSE(part.id.empty());
}

TEST(RegenerateKeepingLocks, OwnBarsThreeFourSurviveOnlyInRhythmLockedParts) {
    const Ctx ctx = regenWorldWithoutPacks().context("classic_house");
    Loop previous = generateLoop(ctx, 8, 0.0f);
    previous.length_bars = 4;
    previous.bars = 2;
    previous.bars34 = 1;
    // Parts of the previous loop all get own bars 3-4 with the same marks: one note at step 1 and
    // gen_b at 3. What survives below then depends on the rhythm lock alone.
    for (Track& part : previous.tracks) {
        part.has_b = true;
        part.notes_b = {Note(1, 80, false, 0.0f)};
        part.notes_a0 = part.notes;
        part.gen_b = 3;
    }
    Track& kick = regenPartWithRole(previous, RoleKick);
    kick.lock_midi = true;

    Loop made = ops::regenerateKeepingLocks(ctx, previous, 4);
    // One part with own bars 3-4 is enough to keep the loop's flag at 1, even though the other
    // parts lose theirs.
    EXPECT_EQ(made.bars34, 1);
    for (const Track& part : made.tracks) {
        if (part.id == kick.id) {
            EXPECT_TRUE(part.has_b);
            EXPECT_EQ(part.notes_b, kick.notes_b);
            EXPECT_EQ(part.gen_b, 3);
        } else {
            EXPECT_FALSE(part.has_b) << part.id;
            EXPECT_TRUE(part.notes_b.empty()) << part.id;
        }
    }

    kick.lock_midi = false;  // no rhythm-locked part had them: bars 3-4 follow again
    // The seed is again 4, so the missing lock is the one difference from the run above.
    made = ops::regenerateKeepingLocks(ctx, previous, 4);
    EXPECT_EQ(made.bars34, 0);
    for (const Track& part : made.tracks) EXPECT_FALSE(part.has_b) << part.id;
}

// The filter given to the world refuses groups whose name starts with "Kick", as rfind(..., 0)
// returns 0 for exactly those.
TEST(RegenerateKeepingLocks, GenerationWarningsAreNotKept) {
    // No kick sounds at all: generation warns about the kick.
    const kmtest::GenerationWorld world(kmtest::fullRulebookFixture(), 3, 2,
                                        [](const std::string& group) { return group.rfind("Kick", 0) != 0; });
    const Ctx ctx = world.context("classic_house");
    // Seed 3 and tempo 120 are used again for the regeneration, so the same generation warnings
    // would come up there. The assert below keeps the final loops from passing over an empty list.
    const Loop base = generateBase(ctx, 3, 120.0f);
    ASSERT_FALSE(base.warnings.empty());
    // The previous loop holds the warnings as well, so the check catches them whether they are
    // copied from it or made anew.
    Loop previous = base;
    previous.bpm = 120.0f;
    const Loop made = ops::regenerateKeepingLocks(ctx, previous, 3);
    for (const std::string& warning : made.warnings)
        for (const std::string& generated : base.warnings) EXPECT_NE(warning, generated);
}

TEST(RegenerateKeepingLocks, UnderWp2ASoundLockedPartGetsARhythmItsGroupTakes) {
    const Ctx ctx = regenWorld().context("techno");
    ASSERT_TRUE(ctx.wp2Active());
    Loop previous = generateLoop(ctx, 12, 0.0f);
    Track& hat = regenPartWithRole(previous, RoleClosedHat);
    hat.lock_sample = true;
    hat.group = "Hat_Closed_Heavy";  // at most four hits a bar
    hat.category = "CLOSED_HAT";
    hat.sample = "Hat_Closed_Heavy_1";
    // The sound stays while the rhythm is new for each seed. A single seed might give a fitting
    // rhythm by chance, so six are tried.
    for (int seed = 1; seed <= 6; ++seed) {
        const Loop made = ops::regenerateKeepingLocks(ctx, previous, static_cast<std::uint64_t>(seed));
        const Track* part = findTrack(made, hat.id);
        ASSERT_TRUE(part);
        EXPECT_EQ(part->group, "Hat_Closed_Heavy");
        EXPECT_EQ(part->sample, "Hat_Closed_Heavy_1");
        EXPECT_TRUE(ctx.figureFitsGroup(made, *part, part->group)) << "seed " << seed;
    }
}

// Rows give the previous choke and its user flag, then the target's rules version and choke, then
// the expected pair. A user's choice wins at version 3 and at version 8 alike, and its flag goes
// with it. Without one, the version decides, and the border lies between 4, which takes the
// previous choke, and 5, which keeps its own.
TEST(CarryHatChoke, TheUsersChoiceElseOlderRulesTakeThePrevious) {
    struct Case {
        bool previousChoke, previousUser;
        int targetRules;
        bool targetChoke;
        bool wantChoke, wantUser;
    };
    const Case cases[] = {
        {false, true, 8, true, false, true},   // the user's choice goes over
        {true, true, 3, false, true, true},
        {false, false, 4, true, false, false},  // old rules take the previous choke
        {false, false, 5, true, true, false},   // newer rules keep their own
        {true, false, 8, false, false, false},
    };
    for (const Case& c : cases) {
        Loop previous;
        previous.hat_choke = c.previousChoke;
        previous.hat_choke_user = c.previousUser;
        Loop target;
        target.rules_version = c.targetRules;
        target.hat_choke = c.targetChoke;
        ops::carryHatChoke(target, previous);
        EXPECT_EQ(target.hat_choke, c.wantChoke) << c.targetRules;
        EXPECT_EQ(target.hat_choke_user, c.wantUser) << c.targetRules;
    }
}

}  // namespace
}  // namespace km
