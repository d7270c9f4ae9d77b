// Sounds of a part: the refusals, the wp2 groups a part keeps, the clap-on-kick fallback, the
// counter behind each new draw, and a sound set by name.
#include "edit/part_sounds.h"

#include <gtest/gtest.h>

#include "generator/ctx.h"
#include "generator/generate.h"
#include "support/fake_catalog.h"
#include "support/generation_world.h"

namespace km {
namespace {

// Shared and const, so tests that need other sounds or rules build a world of their own.
const kmtest::GenerationWorld& soundsWorld() {
    static const kmtest::GenerationWorld world(kmtest::fullRulebookFixture(), 3);
    return world;
}

// Null when the loop has no such part. The pointer is good only as long as loop.tracks does not
// reallocate.
Track* soundsPartOfRole(Loop& loop, Role role) {
    for (Track& part : loop.tracks)
        if (part.role == role) return &part;
    return nullptr;
}

// The sample is named after its group with "_1" added, which is how the fixture catalog names its
// sounds, so the part starts out on a sound of its own group.
Track soundTestPart(const std::string& id, Role role, const std::string& group, const std::string& category) {
    Track part;
    part.id = id;
    part.role = role;
    part.group = group;
    part.category = category;
    part.sample = group + "_1";
    part.notes = {Note(0, 100, false, 0.0f), Note(8, 100, false, 0.0f)};
    return part;
}

TEST(ReplaceSample, RefusalsLeaveTheSoundAndCounter) {
    const Ctx ctx = soundsWorld().context("classic_house");
    Loop loop = generateLoop(ctx, 4, 0.0f);
    Track* kick = soundsPartOfRole(loop, RoleKick);
    kick->lock_sample = true;
    // Taken after the lock is set, so the comparison below covers the sound and the counter behind
    // the draws as well.
    const Loop before = loop;
    std::string message;
    EXPECT_FALSE(ops::replaceSample(ctx, loop, kick->id, &message));
    EXPECT_EQ(message, "Kick: sample is locked");
    EXPECT_FALSE(ops::replaceSample(ctx, loop, "ghost", &message));
    EXPECT_EQ(message, "no track 'ghost'");
    EXPECT_EQ(loop, before);
}

TEST(ReplaceSample, EachRequestDrawsFromANewStream) {
    const Ctx ctx = soundsWorld().context("classic_house");
    Loop loop = generateLoop(ctx, 4, 0.0f);
    Track* hat = soundsPartOfRole(loop, RoleOpenHat);
    ASSERT_TRUE(hat);
    // Id and sound are copied as strings, because the calls below change the part that `hat`
    // points to.
    const std::string id = hat->id;
    const std::string first = hat->sample;
    std::string message;
    ASSERT_TRUE(ops::replaceSample(ctx, loop, id, &message)) << message;
    // The counter goes up with each request and is part of what the draw depends on. Without it
    // the second request would repeat the first.
    EXPECT_EQ(findTrack(loop, id)->sample_gen, 1);
    EXPECT_NE(findTrack(loop, id)->sample, first);
    ASSERT_TRUE(ops::replaceSample(ctx, loop, id, &message)) << message;
    EXPECT_EQ(findTrack(loop, id)->sample_gen, 2);
    EXPECT_EQ(message, "") << "success leaves the message alone";
}

TEST(ReplaceSample, UnderWp2ARimShotPercussionPartKeepsItsGroup) {
    const Ctx ctx = soundsWorld().context("classic_house");
    ASSERT_TRUE(ctx.wp2Active());
    Loop loop = generateLoop(ctx, 6, 0.0f);
    loop.tracks.push_back(soundTestPart("perc7", RolePercMid, "Snare_Rimshot", "SNARE"));
    // Four draws in a row, each with a new counter value, since a single one could land in the
    // right group by chance.
    for (int i = 0; i < 4; ++i) {
        std::string message;
        ASSERT_TRUE(ops::replaceSample(ctx, loop, "perc7", &message)) << message;
        const Track& part = *findTrack(loop, "perc7");
        EXPECT_EQ(part.group, "Snare_Rimshot");
        EXPECT_EQ(part.category, ctx.rules->categoryOfGroup("Snare_Rimshot"));
    }
}

TEST(ReplaceSample, AClapOnTheKickFallsBackToTheFourOnTheFloorClap) {
    Loop loop = generateLoop(soundsWorld().context("classic_house"), 6, 0.0f);
    Track clap = soundTestPart("clap9", RoleClap, "Clap_Main", "CLAP");
    // This rhythm is what rules out the part's own group, Clap_Main, even though the group has
    // sounds.
    clap.rhythm = "on_kick";
    loop.tracks.push_back(clap);

    // No "Clap_4x4_EDM" sounds: no group suits the rhythm.
    {
        const Ctx ctx = soundsWorld().context("classic_house");
        Loop work = loop;
        std::string message;
        EXPECT_FALSE(ops::replaceSample(ctx, work, "clap9", &message));
        EXPECT_EQ(message, "Clap: no sound of this genre suits this rhythm - nothing changed");
        EXPECT_EQ(work, loop) << "the counter is taken back too";
    }
    kmtest::GenerationWorld world(kmtest::fullRulebookFixture(), 3);
    // The sounds are added before the context is made and the part is replaced. The loop from the
    // shared world can still be used, because only the catalog differs.
    kmtest::addSounds(world.catalog(), "Clap_4x4_EDM", "CLAP", 2);
    const Ctx ctx = world.context("classic_house");
    std::string message;
    ASSERT_TRUE(ops::replaceSample(ctx, loop, "clap9", &message)) << message;
    const Track& part = *findTrack(loop, "clap9");
    EXPECT_EQ(part.group, "Clap_4x4_EDM");
    EXPECT_EQ(part.category, "CLAP");
    // rfind with position 0 looks at the start of the name only, so this is a test for the prefix.
    EXPECT_EQ(part.sample.rfind("Clap_4x4_EDM_", 0), 0u);
}

TEST(ReplaceSample, WithoutWp2AndWithoutSoundsForTheRoleNothingIsEligible) {
    kmtest::Json doc = kmtest::baseRulebookFixture();
    doc["library3"] = kmtest::library3Fixture();
    // The filter drops the groups whose name starts with "Clap", so the clap part below has
    // nothing to draw from.
    const kmtest::GenerationWorld world(doc, 3, 2, [](const std::string& group) { return group.rfind("Clap", 0) != 0; });
    const Ctx ctx = world.context("classic_house");
    ASSERT_FALSE(ctx.wp2Active());
    Loop loop = generateLoop(ctx, 6, 0.0f);
    loop.tracks.push_back(soundTestPart("clap9", RoleClap, "Clap_Main", "CLAP"));
    std::string message;
    EXPECT_FALSE(ops::replaceSample(ctx, loop, "clap9", &message));
    EXPECT_EQ(message, "no eligible samples");
    EXPECT_EQ(findTrack(loop, "clap9")->sample, "Clap_Main_1");
    // The counter stays raised here, while the refusal of the clap on the kick takes it back.
    EXPECT_EQ(findTrack(loop, "clap9")->sample_gen, 1) << "the next request draws anew";
}

TEST(ReplaceSample, TheOnlySoundOfAGroupComesBack) {
    kmtest::GenerationWorld world(kmtest::fullRulebookFixture(), 3, 1);
    const Ctx ctx = world.context("classic_house");
    Loop loop = generateLoop(ctx, 6, 0.0f);
    loop.tracks.push_back(soundTestPart("perc7", RolePercMid, "Snare_Rimshot", "SNARE"));
    std::string message;
    // The part already plays the one sound its group has. Drawing it again counts as success, not
    // as a refusal.
    ASSERT_TRUE(ops::replaceSample(ctx, loop, "perc7", &message)) << message;
    EXPECT_EQ(findTrack(loop, "perc7")->sample, "Snare_Rimshot_1");
}

TEST(SetSample, ByNameFromTheCatalogLockOrNot) {
    const Ctx ctx = soundsWorld().context("classic_house");
    Loop loop = generateLoop(ctx, 4, 0.0f);
    Track* kick = soundsPartOfRole(loop, RoleKick);
    kick->lock_sample = true;
    const std::string id = kick->id;
    const Loop before = loop;
    std::string message;
    EXPECT_FALSE(ops::setSample(ctx, loop, id, "not_a_sound", &message));
    // An unknown sound is refused with its own message although the kick is locked: the lock does
    // not enter into a choice by name.
    EXPECT_EQ(message, "sample not in library");
    EXPECT_EQ(loop, before);
    EXPECT_FALSE(ops::setSample(ctx, loop, "ghost", "Snare_Rimshot_2", &message));
    EXPECT_EQ(message, "no track 'ghost'");

    // A snare sound on a kick part is accepted. Group and category then follow the sound, not the
    // role, so they keep matching the catalog entry.
    ASSERT_TRUE(ops::setSample(ctx, loop, id, "Snare_Rimshot_2", &message));
    const Track& part = *findTrack(loop, id);
    EXPECT_EQ(part.sample, "Snare_Rimshot_2");
    EXPECT_EQ(part.group, "Snare_Rimshot");
    EXPECT_EQ(part.category, ctx.catalog->entries[static_cast<std::size_t>(ctx.catalog->indexOf("Snare_Rimshot_2"))].category);
    EXPECT_TRUE(part.lock_sample) << "the lock stays";
}

}  // namespace
}  // namespace km
