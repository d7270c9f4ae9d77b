// Loop to kit's groove into a loop: which part each found sound writes, how its pattern repeats
// or is cut, the tempo and swing taken over, locked parts, and the refusals that change nothing.
#include "edit/groove_transfer.h"

#include <gtest/gtest.h>

#include "generator/ctx.h"
#include "support/generation_fixtures.h"
#include "support/generation_world.h"

namespace km {
namespace {

// Built on first use and then shared by the tests here. It is handed out as const, so no test can
// change it for another.
const kmtest::GenerationWorld& grooveWorld() {
    static const kmtest::GenerationWorld world(kmtest::fullRulebookFixture(), 3);
    return world;
}

Ctx grooveCtx() { return grooveWorld().context("classic_house"); }

// The hit count is given separately from the steps, because it decides which sound is the stronger
// when two want the same part. Without velocities, each step gets 90.
LoopKitSound grooveSound(const std::string& group, std::vector<std::int32_t> steps, int hits,
                         std::vector<std::int32_t> velocities = {}) {
    LoopKitSound sound;
    sound.group = group;
    sound.steps = std::move(steps);
    // The size comes from sound.steps because the steps parameter was moved from on the line
    // before.
    sound.velocities = velocities.empty() ? std::vector<std::int32_t>(sound.steps.size(), 90) : std::move(velocities);
    sound.hitCount = hits;
    return sound;
}

// The default tempo and swing lie inside the accepted ranges, so tests about other things are not
// affected by clamping.
LoopKitResult grooveResult(int bars, std::vector<LoopKitSound> sounds, float bpm = 126.0f, float swing = 0.5f) {
    LoopKitResult result;
    result.ok = true;
    result.bars = bars;
    result.tempoBpm = bpm;
    result.swing = swing;
    result.sounds = std::move(sounds);
    return result;
}

Loop grooveLoop(int bars, std::vector<Track> parts) {
    Loop loop = kmtest::loopOfMeter(bars);
    loop.genre = "classic_house";
    loop.seed = 5;
    loop.rules_version = 8;
    loop.tracks = std::move(parts);
    return loop;
}

// Guards the assumptions of the tests below: if the fixture's groups change, this fails first and
// points to the cause. The empty category of an unknown group is the case in which a part is
// chosen from the group's name.
TEST(GrooveTransfer, FixtureGroupsHaveTheRolesTheseTestsUse) {
    const Rules& rules = grooveWorld().rules();
    EXPECT_EQ(rules.categoryOfGroup("Kick_House_Deep"), "KICK");
    EXPECT_EQ(rules.categoryOfGroup("Snare_Dance_Main"), "SNARE");
    EXPECT_EQ(rules.categoryOfGroup("Clap_Main"), "CLAP");
    EXPECT_EQ(rules.categoryOfGroup("Closed_Hat_Main"), "CLOSED_HAT");
    EXPECT_EQ(rules.categoryOfGroup("Not_A_Group"), "");
}

// Each row has one thing wrong and is otherwise usable. A refusal must give its text, an empty
// report and an untouched loop.
TEST(GrooveTransfer, RefusalsChangeNothing) {
    struct Case {
        const char* name;
        LoopKitResult result;
        int stepsPerBar;
        int bars;
        const char* text;
    };
    LoopKitResult notOk = grooveResult(1, {grooveSound("Kick_House_Deep", {0, 4}, 2)});
    // Only the flag is wrong here; bars and sounds would be enough to write a groove.
    notOk.ok = false;
    const Case cases[] = {
        {"not ok", notOk, 16, 2, kGrooveNothingToApply},
        {"no bars", grooveResult(0, {grooveSound("Kick_House_Deep", {0, 4}, 2)}), 16, 2, kGrooveNothingToApply},
        {"32nds", grooveResult(1, {grooveSound("Kick_House_Deep", {0, 4}, 2)}, 250.0f, 0.7f), 32, 2, kGrooveNot16ths},
        {"no bars in loop", grooveResult(1, {grooveSound("Kick_House_Deep", {0, 4}, 2)}), 16, 0, kGrooveNothingToApply},
    };
    const Ctx ctx = grooveCtx();
    for (const Case& c : cases) {
        // The kick plays steps 0 and 8 while the results bring 0 and 4, so a write that slipped
        // through would show in the comparison.
        Loop loop = grooveLoop(2, {kmtest::partWithHits("kick", RoleKick, {0, 8})});
        loop.steps_per_bar = c.stepsPerBar;
        loop.bars = c.bars;
        // Copied after the row's own settings are in place, so the final comparison covers the
        // whole loop, tempo and swing included. The 32nds row brings 250 and 0.7 to reveal values
        // taken over before the refusal.
        const Loop before = loop;
        const GrooveJob job = applyGroove(ctx, loop, c.result);
        EXPECT_EQ(job.text, c.text) << c.name;
        EXPECT_EQ(job.partsWritten, 0) << c.name;
        EXPECT_TRUE(job.soundParts.empty() && job.addedParts.empty() && job.lockedParts.empty()) << c.name;
        EXPECT_EQ(loop, before) << c.name;
    }
}

TEST(GrooveTransfer, PatternRepeatsOverALongerLoopAndIsCutInAShorterOne) {
    const Ctx ctx = grooveCtx();
    // A one-bar pattern over four bars plays four times.
    Loop four = grooveLoop(4, {kmtest::partWithHits("kick", RoleKick, {2, 6})});
    GrooveJob job = applyGroove(ctx, four, grooveResult(1, {grooveSound("Kick_House_Deep", {0, 4, 8, 12}, 4)}));
    EXPECT_EQ(job.text, "Groove written into 1 part");
    std::vector<int> expected;
    // A bar has 16 steps, so the hits 0, 4, 8 and 12 come back at 16, 32 and 48 steps further on,
    // ending at 60.
    for (int step = 0; step < 64; step += 4) expected.push_back(step);
    EXPECT_EQ(kmtest::stepsOf(four.tracks[0].notes), expected);

    // An eight-bar result over two bars keeps its first two bars.
    Loop two = grooveLoop(2, {kmtest::partWithHits("kick", RoleKick, {2})});
    // Two bars cover steps 0 to 31. Step 31 is the last that fits, and 32 and 100 are dropped, not
    // wrapped round to the start.
    job = applyGroove(ctx, two, grooveResult(8, {grooveSound("Kick_House_Deep", {0, 17, 31, 32, 100}, 5)}));
    EXPECT_EQ(kmtest::stepsOf(two.tracks[0].notes), (std::vector<int>{0, 17, 31}));
}

TEST(GrooveTransfer, TempoAndSwingAreClampedAndTheTempoFlagsStay) {
    struct Case {
        float bpm, swing, wantBpm, wantSwing;
    };
    // One row above the limits, one below and one inside: tempo is held to 40 to 240 and swing to
    // 0.5 to 0.75.
    const Case cases[] = {{250.0f, 0.8f, 240.0f, 0.75f}, {30.0f, 0.4f, 40.0f, 0.5f}, {97.5f, 0.6f, 97.5f, 0.6f}};
    const Ctx ctx = grooveCtx();
    for (const Case& c : cases) {
        Loop loop = grooveLoop(1, {kmtest::partWithHits("kick", RoleKick, {0})});
        // The tempo lock does not stop the groove's tempo from being taken over, and it is still
        // set afterwards.
        loop.bpm_lock = true;
        applyGroove(ctx, loop, grooveResult(1, {grooveSound("Kick_House_Deep", {0}, 1)}, c.bpm, c.swing));
        EXPECT_FLOAT_EQ(loop.bpm, c.wantBpm);
        EXPECT_FLOAT_EQ(loop.swing_ratio, c.wantSwing);
        EXPECT_TRUE(loop.bpm_lock);
    }
}

TEST(GrooveTransfer, StrongerSoundTakesTheRolePartTheOtherFallsBackByFamilyThenANewPart) {
    const Ctx ctx = grooveCtx();
    // The weaker sound comes first in the list, so a choice by list order would give a different
    // result from the choice by hit count.
    const LoopKitResult result = grooveResult(1, {grooveSound("Clap_Main", {4}, 1),   // weaker
                                                  grooveSound("Clap_Main", {12}, 3)});  // stronger
    // A snare part takes the second clap sound by family.
    Loop withSnare = grooveLoop(1, {kmtest::partWithHits("snare", RoleSnare, {8}), kmtest::partWithHits("clap", RoleClap, {8})});
    GrooveJob job = applyGroove(ctx, withSnare, result);
    // Each pair is a sound's index in the result and the id of the part it went to, in the order
    // they were placed. Sound 1 with 3 hits goes first and gets the clap part; sound 0 is left
    // with the snare.
    EXPECT_EQ(job.soundParts, (std::vector<std::pair<int, std::string>>{{1, "clap"}, {0, "snare"}}));
    EXPECT_EQ(kmtest::stepsOf(km::findTrack(withSnare, "clap")->notes), std::vector<int>{12});
    EXPECT_EQ(kmtest::stepsOf(km::findTrack(withSnare, "snare")->notes), std::vector<int>{4});
    EXPECT_TRUE(job.addedParts.empty());
    EXPECT_EQ(job.text, "Groove written into 2 parts");

    // Without a free part of the family a new clap part is added.
    Loop alone = grooveLoop(1, {kmtest::partWithHits("clap", RoleClap, {8})});
    job = applyGroove(ctx, alone, result);
    // Must be fatal, because the next line reads the first added part.
    ASSERT_EQ(job.addedParts.size(), 1u);
    const Track* added = km::findTrack(alone, job.addedParts[0]);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->role, RoleClap);
    EXPECT_EQ(kmtest::stepsOf(added->notes), std::vector<int>{4});
    // The count covers the existing clap part and the new one alike.
    EXPECT_EQ(job.partsWritten, 2);
}

TEST(GrooveTransfer, UnlistedGroupGoesToPercussionByItsName) {
    const Ctx ctx = grooveCtx();
    // The rulebook does not know this group, so its name decides, and a name without a more exact
    // hint counts as middle percussion.
    const LoopKitResult mystery = grooveResult(1, {grooveSound("Mystery_Clank", {3}, 1)});
    // Both parts are percussion and the low one comes first, so perc2 can only win by its exact
    // role.
    Loop mid = grooveLoop(1, {kmtest::partWithHits("perc1", RolePercLow, {1}), kmtest::partWithHits("perc2", RolePercMid, {1})});
    EXPECT_EQ(applyGroove(ctx, mid, mystery).soundParts[0].second, "perc2");
    // With no middle percussion part, the tom part takes the sound as a member of the same family,
    // while the kick is passed over.
    Loop family = grooveLoop(1, {kmtest::partWithHits("kick", RoleKick, {0}), kmtest::partWithHits("perc1", RoleTom, {1})});
    EXPECT_EQ(applyGroove(ctx, family, mystery).soundParts[0].second, "perc1");
    // No percussion part: a new one of the role the name gives.
    Loop none = grooveLoop(1, {kmtest::partWithHits("kick", RoleKick, {0})});
    const GrooveJob job = applyGroove(ctx, none, grooveResult(1, {grooveSound("Perc_High_Unlisted", {3}, 1)}));
    ASSERT_EQ(job.addedParts.size(), 1u);
    EXPECT_EQ(km::findTrack(none, job.addedParts[0])->role, RolePercHigh);
    EXPECT_EQ(job.soundParts, (std::vector<std::pair<int, std::string>>{{0, job.addedParts[0]}}));
}

TEST(GrooveTransfer, SoundWithoutAPartIsSkippedSilently) {
    const Ctx ctx = grooveCtx();
    Loop full = grooveLoop(1, {});
    // A loop with 64 parts takes no more. Since all of them are kicks, the clap has neither a
    // matching part nor room for a new one.
    for (int i = 0; i < 64; ++i) full.tracks.push_back(kmtest::partWithHits("kick" + std::to_string(i), RoleKick, {0}));
    const GrooveJob job = applyGroove(ctx, full, grooveResult(1, {grooveSound("Clap_Main", {4}, 1)}));
    EXPECT_EQ(full.tracks.size(), 64u);
    EXPECT_EQ(job.partsWritten, 0);
    EXPECT_TRUE(job.addedParts.empty());
    // The sound left out is not mentioned in the text; it shows only in the count of 0.
    EXPECT_EQ(job.text, "Groove written into 0 parts");
}

TEST(GrooveTransfer, LockedPartKeepsItsNotesAndIsNotOfferedAgain) {
    const Ctx ctx = grooveCtx();
    Loop loop = grooveLoop(1, {kmtest::partWithHits("snare", RoleSnare, {8}), kmtest::partWithHits("clap", RoleClap, {6})});
    loop.tracks[0].lock_midi = true;
    // The sound with 2 hits claims the locked snare part and is lost there. The part still counts
    // as taken, so the second snare sound moves on to the clap part by family.
    const GrooveJob job = applyGroove(ctx, loop, grooveResult(1, {grooveSound("Snare_Dance_Main", {4}, 2), grooveSound("Snare_Dance_Main", {12}, 1)}));
    EXPECT_EQ(job.lockedParts, std::vector<std::string>{"snare"});
    EXPECT_EQ(kmtest::stepsOf(loop.tracks[0].notes), std::vector<int>{8});
    EXPECT_EQ(kmtest::stepsOf(loop.tracks[1].notes), std::vector<int>{12});
    EXPECT_EQ(job.text, "Groove written into 1 part, 1 locked left as they were");

    // Every kept sound locked out: nothing written, the report still counts.
    Loop allLocked = grooveLoop(1, {kmtest::partWithHits("kick", RoleKick, {0})});
    allLocked.tracks[0].lock_midi = true;
    // The stronger or only sound of a locked part is not sent to a new part instead: the lock ends
    // its search.
    const GrooveJob none = applyGroove(ctx, allLocked, grooveResult(1, {grooveSound("Kick_House_Deep", {4}, 1)}));
    EXPECT_EQ(none.partsWritten, 0);
    EXPECT_EQ(none.text, "Groove written into 0 parts, 1 locked left as they were");
}

TEST(GrooveTransfer, WrittenNotesAndTheSwingPass) {
    const Ctx ctx = grooveCtx();
    Loop loop = grooveLoop(1, {kmtest::partWithHits("kick", RoleKick, {1}), kmtest::partWithHits("closed_hat", RoleClosedHat, {0}),
                               kmtest::partWithHits("perc1", RolePercMid, {3, 4})});
    // Marks a swung kick hit by hand, so that the later check shows the swing pass clearing it
    // although the kick receives no new notes.
    loop.tracks[0].notes[0].swing = true;
    // These settings belong to the old pattern and would change how the new notes play: another
    // rhythm, a shorter length, its own swing and a second variation. Writing a groove has to
    // reset them all.
    loop.tracks[1].rhythm = "offbeat";
    loop.tracks[1].length_steps = 8;
    loop.tracks[1].swing_pct = 40.0f;
    loop.tracks[1].has_b = true;
    loop.tracks[1].notes_b = loop.tracks[1].notes;
    // Velocities are held to 1 to 127, so 200 becomes 127 and 0 becomes 1, while a step without a
    // velocity gets 100.
    LoopKitSound hat = grooveSound("Closed_Hat_Main", {1, 2, 3}, 3, {200, 0});  // third velocity missing
    hat.apply = true;
    LoopKitSound skipped = grooveSound("Kick_House_Deep", {0}, 9);
    // A sound that is switched off writes nothing, however many hits it has; here its 9 would make
    // it the strongest.
    skipped.apply = false;
    const GrooveJob job = applyGroove(ctx, loop, grooveResult(1, {hat, skipped}, 120.0f, 0.5f));
    EXPECT_EQ(job.partsWritten, 1);
    // Taken after the call, because applying a groove can add parts to the list, which could leave
    // an earlier reference dangling.
    const Track& written = loop.tracks[1];
    ASSERT_EQ(written.notes.size(), 3u);
    EXPECT_EQ(written.notes[0].vel, 127);
    EXPECT_EQ(written.notes[1].vel, 1);
    EXPECT_EQ(written.notes[2].vel, 100);
    // Newly written notes are marked on odd steps even at the straight ratio of 0.5, unlike those
    // of the untouched percussion part below.
    EXPECT_TRUE(written.notes[0].swing);   // odd step, not a kick
    EXPECT_FALSE(written.notes[1].swing);  // even step
    EXPECT_EQ(written.rhythm, "loop");
    EXPECT_EQ(written.length_steps, 0);
    EXPECT_EQ(written.swing_pct, 0.0f);
    EXPECT_FALSE(written.has_b);
    EXPECT_TRUE(written.notes_b.empty());
    // The untouched kick loses its swing; the percussion's odd hit keeps none at a straight ratio.
    EXPECT_FALSE(loop.tracks[0].notes[0].swing);
    EXPECT_FALSE(loop.tracks[2].notes[0].swing);
    // With a swung ratio every odd hit of a part other than the kick swings.
    Loop swung = loop;
    applyGroove(ctx, swung, grooveResult(1, {hat}, 120.0f, 0.62f));
    EXPECT_TRUE(swung.tracks[2].notes[0].swing);
    // This part's hits are on steps 3 and 4, and only the odd one is moved by swing.
    EXPECT_FALSE(swung.tracks[2].notes[1].swing);
}

}  // namespace
}  // namespace km
