// New rhythm for a part: the refusals and their texts, the sixteenth-try refusal of a genre with
// one pattern, the velocity bands of the comparison, and the two pages of a four-bar loop.
#include "edit/new_rhythm.h"

#include <gtest/gtest.h>

#include "generator/bars34.h"
#include "generator/ctx.h"
#include "generator/generate.h"
#include "support/generation_world.h"

namespace km {
namespace {

// Built on the first call and shared by the tests of this file. It is const, so no test can change
// the catalog under another through this accessor.
const kmtest::GenerationWorld& rhythmWorld() {
    static const kmtest::GenerationWorld world(kmtest::fullRulebookFixture(), 3);
    return world;
}

// Gives the first part with the role, or null. The pointer goes into loop.tracks, so a push_back
// on that vector may leave it dangling.
Track* rhythmPartOfRole(Loop& loop, Role role) {
    for (Track& part : loop.tracks)
        if (part.role == role) return &part;
    return nullptr;
}

// A two-bar loop of the genre played over four bars with a hat or shaker part, from the first
// seed from `seed` on that has one; `id` names that part.
Loop rhythmFourBarLoop(const Ctx& ctx, std::uint64_t seed, std::string& id) {
    // The search has no upper limit, so the genre of `ctx` has to yield a hat or shaker for some
    // seed from `seed` on.
    for (;; ++seed) {
        Loop loop = generateLoop(ctx, seed, 0.0f);
        loop.length_bars = 4;
        for (const Track& part : loop.tracks) {
            if (part.role == RoleClosedHat || part.role == RoleOpenHat || part.role == RoleShaker) {
                id = part.id;
                return loop;
            }
        }
    }
}

// Each case goes through both entry points on a fresh copy, because newRhythmInBars has to refuse
// with the same text as newRhythm.
TEST(NewRhythm, RefusalsSayWhy) {
    const Ctx ctx = rhythmWorld().context("classic_house");
    Loop loop = generateLoop(ctx, 3, 0.0f);
    loop.rules_version = 8;
    Track* lockedKick = rhythmPartOfRole(loop, RoleKick);
    lockedKick->lock_midi = true;
    // Copied before the push_backs below: they may reallocate loop.tracks, and `lockedKick` would
    // then point at freed memory.
    const Track kick = *lockedKick;
    Track roll;
    roll.id = "snare_roll";
    roll.role = RoleSnareFill;
    loop.tracks.push_back(roll);
    Track crash;
    crash.id = "crash9";
    crash.role = RoleCrash;
    // Phrase 0 makes this crash a player of phrase accents, which is refused at once. The crash of
    // the next test leaves the field at its default and goes through the sixteen tries.
    crash.phrase = 0;
    loop.tracks.push_back(crash);

    struct Case {
        std::string id;
        std::string message;
    };
    const Case cases[] = {
        {"nothing_here", "no track 'nothing_here'"},
        {kick.id, "Kick: MIDI is locked"},
        {"snare_roll", "Snare Fill: it plays the snare rolls of the fills. Choose another fill for another roll"},
        {"crash9", "Crash: it plays the phrase accents (bar 1 of each 4 bars). Click a step to add or remove a crash"},
    };
    for (const Case& c : cases) {
        for (bool barsThreeFour : {false, true}) {
            Loop work = loop;
            std::string message;
            EXPECT_FALSE(barsThreeFour ? ops::newRhythmInBars(ctx, work, c.id, true, &message)
                                       : ops::newRhythm(ctx, work, c.id, &message));
            EXPECT_EQ(message, c.message);
            // Comparing the whole loop shows that these refusals do not even move the part's
            // counter, unlike the refusal after sixteen tries.
            EXPECT_EQ(work, loop) << c.id;
        }
    }
}

TEST(NewRhythm, OnePatternGenreRefusesAfterTheSixteenthTry) {
    // The fixture's house style gives these parts no hits, whatever the stream: one pattern. A
    // crash without a phrase role goes through the tries like any part.
    const Ctx ctx = rhythmWorld().context("classic_house");
    struct Case {
        Role role;
        const char* label;
    };
    for (const Case& c : {Case{RoleCrash, "Crash"}, Case{RolePercMid, "Perc Mid"}}) {
        Loop loop = generateLoop(ctx, 3, 0.0f);
        ASSERT_GE(loop.rules_version, 5);
        Track part;
        part.id = "one_pattern";
        part.role = c.role;
        // The part has no notes, so a try that also yields none is no new rhythm for it.
        loop.tracks.push_back(part);
        Loop expected = loop;
        // The expected loop is copied after the part was added, so midi_gen is the only field
        // allowed to differ: each failed try counts one, from 0 to 16.
        findTrack(expected, "one_pattern")->midi_gen = 16;

        std::string message;
        EXPECT_FALSE(ops::newRhythm(ctx, loop, "one_pattern", &message));
        EXPECT_EQ(message, std::string(c.label) + ": this genre keeps one pattern for it. Try Replace sample or another genre.");
        EXPECT_EQ(loop, expected) << "only the counter moved, by 16";
    }
}

// The band is the velocity divided by 16, rounded down: 100 and 110 both give 6, 112 gives 7. A
// change within one band therefore does not count as a new rhythm.
TEST(NewRhythm, VelocitiesCountInBandsOfSixteen) {
    auto print = [](int vel) { return ops::rhythmFingerprint({Note(4, vel, false, 0.0f)}); };
    EXPECT_EQ(print(100), print(110));
    EXPECT_NE(print(110), print(112));
    // Each hit becomes step * 128 + band, in order of step: velocity 50 at step 2 gives 256 + 3,
    // velocity 90 at step 8 gives 1024 + 5. The hits are passed in the other order, and the third
    // and fourth Note arguments leave no trace in the numbers.
    EXPECT_EQ(ops::rhythmFingerprint({Note(8, 90, true, 3.0f), Note(2, 50, false, 0.0f)}),
              (std::vector<int>{2 * 128 + 3, 8 * 128 + 5}));
}

TEST(NewRhythm, ANewRhythmReplacesHitsForgetsOwnBarsAndIsRepeatable) {
    const Ctx ctx = rhythmWorld().context("classic_house");
    Loop loop = generateLoop(ctx, 2, 0.0f);
    Track* hat = rhythmPartOfRole(loop, RoleShaker);
    ASSERT_NE(hat, nullptr);
    // The part gets notes of its own for bars 3-4, so that the checks on has_b and notes_b below
    // have something to see cleared.
    hat->has_b = true;
    hat->notes_b = {Note(0, 60, false, 0.0f)};
    const std::string id = hat->id;
    const Loop before = loop;

    // Copied before the first call, so both runs start from the same counter. A copy taken
    // afterwards would carry the raised midi_gen and draw another rhythm.
    Loop again = loop;
    std::string message;
    ASSERT_TRUE(ops::newRhythm(ctx, loop, id, &message)) << message;
    ASSERT_TRUE(ops::newRhythm(ctx, again, id, nullptr));
    EXPECT_EQ(loop, again) << "the same loop state gives the same rhythm";
    const Track& renewed = *findTrack(loop, id);
    // Fingerprints are compared instead of notes, since a change of nudge alone would make the
    // notes differ without a new rhythm.
    EXPECT_NE(ops::rhythmFingerprint(renewed.notes), ops::rhythmFingerprint(findTrack(before, id)->notes));
    EXPECT_GT(renewed.midi_gen, 0);
    EXPECT_FALSE(renewed.has_b);
    EXPECT_TRUE(renewed.notes_b.empty());
    EXPECT_EQ(renewed.sample, findTrack(before, id)->sample);
    EXPECT_TRUE(std::any_of(renewed.notes.begin(), renewed.notes.end(), [](const Note& n) { return n.nudge_ms != 0.0f; }))
        << "shaker hits are humanized";
    // The other parts are compared by index, which also holds the edit to keeping the order of the
    // parts.
    for (std::size_t i = 0; i < loop.tracks.size(); ++i)
        if (loop.tracks[i].id != id) {
            EXPECT_EQ(loop.tracks[i], before.tracks[i]);
        }
}

TEST(NewRhythmInBars, WhileBarsThreeFourFollowTheWholePartIsRenewed) {
    const Ctx ctx = rhythmWorld().context("classic_house");
    std::string id;
    const Loop loop = rhythmFourBarLoop(ctx, 23, id);
    // A start above 0 confirms that the loop really has bars 3-4. Without them the two pages would
    // not be put to the test.
    ASSERT_GT(bars34Start(loop), 0);
    Loop whole = loop;
    ASSERT_TRUE(ops::newRhythm(ctx, whole, id, nullptr));
    // The loop has not been split, so neither page can change alone: both values of the flag must
    // give the very loop that newRhythm gives.
    for (bool barsThreeFour : {false, true}) {
        Loop paged = loop;
        ASSERT_TRUE(ops::newRhythmInBars(ctx, paged, id, barsThreeFour, nullptr));
        EXPECT_EQ(paged, whole) << barsThreeFour;
    }
}

TEST(NewRhythmInBars, EachPageOfASplitLoopIsRenewedAlone) {
    const Ctx ctx = rhythmWorld().context("classic_house");
    for (int bars : {1, 2}) {
        std::string id;
        Loop loop = rhythmFourBarLoop(ctx, 29, id);
        loop.bars = bars;
        // The loop was generated with two bars, so hits beyond the shortened length have to go
        // before the split: with one bar those from step 16 on, with two bars those from step 32
        // on.
        for (Track& part : loop.tracks) std::erase_if(part.notes, [&](const Note& n) { return n.step >= 16 * bars; });
        // From here on the part holds separate notes for bars 3-4 in notes_b, which is what lets
        // one page change without the other.
        ASSERT_TRUE(splitBars34(loop));
        const Track before = *findTrack(loop, id);

        Loop first = loop;
        ASSERT_TRUE(ops::newRhythmInBars(ctx, first, id, false, nullptr));
        const Track& a = *findTrack(first, id);
        EXPECT_NE(ops::rhythmFingerprint(a.notes), ops::rhythmFingerprint(before.notes));
        EXPECT_EQ(a.notes_b, before.notes_b);
        EXPECT_TRUE(a.has_b);
        // The pages have separate counters: renewing bars 1-2 leaves gen_b alone, and renewing
        // bars 3-4 leaves midi_gen alone.
        EXPECT_EQ(a.gen_b, before.gen_b);

        Loop second = loop;
        ASSERT_TRUE(ops::newRhythmInBars(ctx, second, id, true, nullptr));
        const Track& b = *findTrack(second, id);
        EXPECT_EQ(b.notes, before.notes);
        EXPECT_EQ(b.rhythm, before.rhythm);
        EXPECT_EQ(b.midi_gen, before.midi_gen);
        EXPECT_TRUE(b.has_b);
        EXPECT_NE(ops::rhythmFingerprint(b.notes_b), ops::rhythmFingerprint(before.notes_b));
        // Steps in notes_b count from the start of bar 3, so two bars of sixteen steps end at 31.
        for (const Note& hit : b.notes_b) EXPECT_LT(hit.step, 32);
        if (bars == 1) {
            // The one-bar rhythm is written into bar 3 and again into bar 4.
            std::vector<std::pair<int, int>> bar3, bar4;
            // Step 4 belongs to bar 3 and step 20 to bar 4, and both reduce to 4 within their bar.
            // Only step and velocity are compared, so the two bars may differ in nudge.
            for (const Note& hit : b.notes_b) (hit.step < 16 ? bar3 : bar4).emplace_back(hit.step % 16, hit.vel);
            EXPECT_EQ(bar3, bar4);
        }
        for (std::size_t i = 0; i < loop.tracks.size(); ++i)
            if (loop.tracks[i].id != id) {
                EXPECT_EQ(second.tracks[i], loop.tracks[i]);
            }
    }
}

}  // namespace
}  // namespace km
