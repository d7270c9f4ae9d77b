/*
 * Checks the bookkeeping of fills chosen per bar: the ids and names of the kinds, whether a loop
 * has the parts a kind needs, and the entries in bar_fills. It also checks which fill_edits
 * survive when a bar gets another fill. For that, setBarFillKeepEdits has a callback list the
 * loop's hits before and after the change, and dropReplacedFillEdits, tested directly at the end,
 * judges from two such lists. The callback here is a small fake, so no arranging takes place.
 */
#include "arrange/bar_fills.h"

#include <gtest/gtest.h>

#include "arrange/fill_edits.h"
#include "support/loop_parts.h"

namespace km {
namespace {

TEST(BarFills, IdsAndNamesOfEveryKind) {
    // Indexed by kind, so the order must match the kind numbers, and a new kind needs its name
    // added here before the loop below reaches it.
    const char* names[] = {"Snare roll", "Tom run",    "Cymbal swell", "Kick drop", "Half-time bar", "Stutter",
                           "Open-hat lift", "Clap flams", "Clap run", "Perc run", "Hat roll"};
    for (int kind = 0; kind < kFillKindCount; ++kind) {
        // Reset to a value that is no kind, so that a lookup which leaves it unset cannot pass on
        // the previous round's result.
        std::int32_t back = -1;
        EXPECT_TRUE(fillKindFromName(fillKindId(kind), back));
        EXPECT_EQ(back, kind);
        EXPECT_STREQ(fillKindName(kind), names[kind]);
    }
    // Numbers outside the kinds, one past the end or negative, give an empty string and not a null
    // pointer.
    EXPECT_STREQ(fillKindId(11), "");
    EXPECT_STREQ(fillKindName(-1), "");
}

TEST(BarFills, FitsByUnmutedPartsOfTheNeededRoles) {
    struct Case {
        std::vector<Track> parts;
        int kind;
        const char* missing;  // empty: it fits
    };
    // A muted part counts as absent: a muted snare beside a rim still fits a snare roll, but with
    // the rim muted too nothing is left. Neighbouring rows mark where roles end: a snap is enough
    // for a clap run but not for a half-time bar, and middle percussion serves a tom run where
    // high percussion does not. The last row uses a number that is no kind, which never fits and
    // gets the backbeat text.
    const Case cases[] = {
        {{kmtest::mutedPartOf(RoleSnare), kmtest::partOf(RoleRim)}, FillSnareRoll, ""},
        {{kmtest::mutedPartOf(RoleSnare), kmtest::partOf(RoleRim)}, FillClapFlam, ""},
        {{kmtest::mutedPartOf(RoleSnare), kmtest::mutedPartOf(RoleRim)}, FillStutter,
         "No clap, snare or rim in this loop"},
        {{kmtest::partOf(RoleSnap)}, FillClapRun, ""},
        {{kmtest::partOf(RoleSnap)}, FillHalfTime, "No clap, snare or rim in this loop"},
        {{kmtest::partOf(RoleOpenHat), kmtest::mutedPartOf(RoleClosedHat), kmtest::partOf(RoleShaker)},
         FillOpenHatLift, ""},
        {{kmtest::partOf(RoleOpenHat)}, FillOpenHatLift, "Needs an open hat and a closed hat or shaker"},
        {{kmtest::partOf(RoleClosedHat)}, FillOpenHatLift, "Needs an open hat and a closed hat or shaker"},
        {{kmtest::mutedPartOf(RoleTom)}, FillTomRun, "No toms or low percussion in this loop"},
        {{kmtest::partOf(RolePercMid)}, FillTomRun, ""},
        {{kmtest::partOf(RolePercHigh)}, FillTomRun, "No toms or low percussion in this loop"},
        {{kmtest::partOf(RolePercHigh)}, FillPercRun, ""},
        {{}, FillPercRun, "No percussion in this loop"},
        {{kmtest::partOf(RoleOpenHat)}, FillCymbalSwell, ""},
        {{}, FillCymbalSwell, "No crash, ride or open hat in this loop"},
        {{kmtest::mutedPartOf(RoleKick)}, FillKickDrop, "No kick in this loop"},
        {{kmtest::partOf(RoleShaker)}, FillHatRoll, ""},
        {{kmtest::partOf(RoleOpenHat)}, FillHatRoll, "No closed hat or shaker in this loop"},
        {{kmtest::partOf(RoleKick)}, 11, "No clap, snare or rim in this loop"},
    };
    for (const Case& c : cases) {
        Loop loop;
        loop.tracks = c.parts;
        // The two functions have to agree: a kind fits exactly when there is no text about a
        // missing part.
        EXPECT_EQ(fillFits(loop, c.kind), c.missing[0] == '\0') << c.kind << " " << c.missing;
        EXPECT_EQ(fillMissingText(loop, c.kind), c.missing) << c.kind;
    }
}

TEST(BarFills, SetKeepsOneSortedEntryPerBarAndRefusesBadInput) {
    Loop loop;
    EXPECT_TRUE(setBarFill(loop, 2, "tom_run", 5));
    // Added second but stored first, as entries are sorted by bar. The take 77 is stored as 0,
    // because "none" has no variants.
    EXPECT_TRUE(setBarFill(loop, 0, "none", 77));
    ASSERT_EQ(loop.bar_fills.size(), 2u);
    EXPECT_EQ(loop.bar_fills[0], (BarFill{0, "none", 0}));
    EXPECT_EQ(loop.bar_fills[1], (BarFill{2, "tom_run", 5}));
    // The result points into the loop's own list, so it must not be kept across a call that adds
    // or removes entries.
    EXPECT_EQ(findBarFill(loop, 2), &loop.bar_fills[1]);
    EXPECT_EQ(findBarFill(loop, 1), nullptr);

    // Each refusal below returns false and must leave the loop exactly as it was, so a caller can
    // read true as "something changed".
    const Loop kept = loop;
    EXPECT_FALSE(setBarFill(loop, 0, "none", 3));       // "none" ignores the take
    EXPECT_FALSE(setBarFill(loop, 2, "tom_run", 5));    // same type and take
    EXPECT_FALSE(setBarFill(loop, 4, "tom_run", 0));    // bars 0..3 only
    EXPECT_FALSE(setBarFill(loop, -1, "tom_run", 0));
    EXPECT_FALSE(setBarFill(loop, 1, "Tom_run", 0));    // not an id
    EXPECT_FALSE(setBarFill(loop, 1, "tom_run ", 0));
    EXPECT_FALSE(setBarFill(loop, 1, "", 0));           // nothing to remove
    EXPECT_EQ(loop, kept);

    EXPECT_TRUE(setBarFill(loop, 2, "tom_run", 6));
    EXPECT_EQ(loop.bar_fills[1], (BarFill{2, "tom_run", 6}));
    EXPECT_TRUE(setBarFill(loop, 2, "none", 9));
    EXPECT_EQ(loop.bar_fills[1], (BarFill{2, "none", 0}));
    // An empty type removes the entry, whereas "none" stays in the list as a choice of its own.
    // The entry for bar 2 therefore moves up to index 0.
    EXPECT_TRUE(setBarFill(loop, 0, "", 0));
    ASSERT_EQ(loop.bar_fills.size(), 1u);
    EXPECT_EQ(loop.bar_fills[0].bar, 2);
}

FillHit listed(const char* part, int step, std::int32_t flags) {
    FillHit hit;
    hit.part = part;
    hit.step = step;
    hit.flags = flags;
    return hit;
}

TEST(BarFills, KeepEditsDropsOnlyTheReplacedFillsEdits) {
    Loop loop;
    loop.bars = 2;
    // Bar 1 covers steps 16 to 31. Giving it a snare roll drops two edits: snare 30, where the new
    // fill plays, and ride 31, whose hit disappears. Crash 16 and hat 20 are listed alike before
    // and after, and snare 12 belongs to bar 0.
    loop.fill_edits = {{"snare", 30, true, 100, 1}, {"crash", 16, false, 50, 1}, {"hat", 20, false, 100, 3},
                       {"snare", 12, true, 100, 1}, {"ride", 31, false, 40, 1}};
    int renders = 0;
    // The fake reads the fill from the loop it is handed, so the calls before and after the change
    // return different lists. It clears the list first, as the caller may pass one that is already
    // filled.
    const FillHitRender render = [&](const Loop& shown, std::vector<FillHit>& hits) {
        ++renders;
        hits.clear();
        const bool snareRoll = findBarFill(shown, 1) != nullptr && findBarFill(shown, 1)->type == "snare_roll";
        hits.push_back(listed("crash", 16, kFillHitAccentOnly));          // a phrase accent before and after
        hits.push_back(listed("hat", 20, kFillHitDetailPass));            // a detail hit before and after
        if (snareRoll) hits.push_back(listed("snare", 30, kFillHitFillPass));
        if (!snareRoll) hits.push_back(listed("ride", 31, kFillHitDetailPass));  // gone after the change
    };
    EXPECT_TRUE(setBarFillKeepEdits(loop, 1, "snare_roll", 0, render));
    EXPECT_EQ(renders, 2);
    // Bar 0's edit stays whatever the lists say; of bar 1 only the steps owned by no fill survive.
    ASSERT_EQ(loop.fill_edits.size(), 3u);
    EXPECT_EQ(loop.fill_edits[0].track, "crash");
    EXPECT_EQ(loop.fill_edits[1].track, "hat");
    EXPECT_EQ(loop.fill_edits[2].track, "snare");
    EXPECT_EQ(loop.fill_edits[2].step, 12);

    // A refused change renders once and drops nothing.
    renders = 0;
    // The roll is already set, so the change is refused. The one render is the "before" list,
    // which has to be taken while the old fill is still in place.
    EXPECT_FALSE(setBarFillKeepEdits(loop, 1, "snare_roll", 0, render));
    EXPECT_EQ(renders, 1);
    EXPECT_EQ(loop.fill_edits.size(), 3u);

    // Without fill edits nothing is rendered.
    Loop plain;
    renders = 0;
    EXPECT_TRUE(setBarFillKeepEdits(plain, 3, "stutter", 0, render));
    EXPECT_EQ(renders, 0);
}

TEST(BarFills, EditsOfTheBarWithTheNewFillsHitAreDropped) {
    Loop loop;
    loop.steps_per_bar = 1;  // bars counted one step each
    loop.fill_edits = {{"snare", 2, false, 50, 1}};
    // The hit is in both lists, so its presence alone would not condemn the edit. What decides is
    // that it comes from the detail pass before and from the fill pass after, which makes it the
    // new fill's hit.
    const std::vector<FillHit> before{listed("snare", 2, kFillHitDetailPass)};
    const std::vector<FillHit> after{listed("snare", 2, kFillHitFillPass | kFillHitAppeared)};
    dropReplacedFillEdits(loop, 2, before, after);
    EXPECT_TRUE(loop.fill_edits.empty());
}

}  // namespace
}  // namespace km
