// The song of song mode: section lengths and copied bars, section rules, the Build roll, pickups,
// crescendos and fills at phrase ends, the drop crash and the phrase accents.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "arrange/crash_placement.h"
#include "arrange/render_loop.h"
#include "arrange/render_song.h"
#include "arrange/song_expansion.h"
#include "support/loop_parts.h"

namespace km {
namespace {

using kmtest::partOf;

// The sections add up to 8 + 16 + 8 + 4 + 16 = 52 bars. Counted from 0, the Intro is bars 0-7, the
// Groove 8-23, the Break 24-31, the Build 32-35 and the Drop 36-51; the bar numbers in the tests
// below rest on these ranges.
constexpr int kSongBars = 52;

Loop songSource(int bars, std::vector<Track> parts, int version, int spb = 16) {
    Loop loop;
    loop.genre = "classic_house";
    loop.seed = 5;
    loop.bars = bars;
    loop.steps_per_bar = spb;
    loop.rules_version = version;
    loop.tracks = std::move(parts);
    return loop;
}

// The hits of `part` in song bar `bar`, as steps within the bar.
std::vector<int> stepsInBar(const Track& part, int bar, int spb = 16) {
    std::vector<int> steps;
    for (const Note& hit : part.notes)
        if (hit.step / spb == bar) steps.push_back(hit.step % spb);
    return steps;
}

// Returns the first hit on the step, or null when there is none. The pointer leads into
// part.notes, so it holds only while that list stays unchanged.
const Note* hitAt(const Track& part, int step) {
    for (const Note& hit : part.notes)
        if (hit.step == step) return &hit;
    return nullptr;
}

// Looks at each bar of the whole song, so the result is ascending and names a bar once even if two
// hits share the step.
std::vector<int> barsWithHitAt(const Track& part, int stepInBar, int spb = 16) {
    std::vector<int> bars;
    for (int bar = 0; bar < kSongBars; ++bar)
        if (hitAt(part, bar * spb + stepInBar) != nullptr) bars.push_back(bar);
    return bars;
}

TEST(SongExpansion, DefaultSongHasFiveSections) {
    const std::vector<Section> expect{{"Intro", 8}, {"Groove", 16}, {"Break", 8}, {"Build", 4}, {"Drop", 16}};
    EXPECT_EQ(defaultSong(), expect);
}

TEST(SongExpansion, EverySectionStartsAgainAtTheLoopsFirstBar) {
    // The kick marks each source bar by its step: bar 0 at step 0, bar 1 at step 1, bar 2 at step 2.
    for (const int bars : {2, 3}) {
        std::vector<int> steps;
        for (int bar = 0; bar < bars; ++bar) steps.push_back(bar * 16 + bar);
        const Loop source = songSource(bars, {partOf(RoleKick, steps, 100)}, 1);
        const Loop song = expandSong(source);
        EXPECT_EQ(song.bars, kSongBars);
        EXPECT_EQ(song.steps_per_bar * song.bars, 832);
        // With three source bars, song bar 8 is the telling one: counted from the song's start it
        // would play loop bar 8 % 3 = 2, counted from its section it plays loop bar 0.
        const Track& kick = song.tracks[0];
        // Groove: song bars 8..23.
        for (int b = 0; b < 16; ++b) EXPECT_EQ(stepsInBar(kick, 8 + b), std::vector<int>{b % bars}) << bars << " " << b;
        // Break leaves the kick out, Build plays it but in its last bar, Drop starts again at bar 0.
        EXPECT_TRUE(stepsInBar(kick, 24).empty());
        // Bar 32 tells the same for the Build: 32 % 3 = 2, yet loop bar 0 plays.
        EXPECT_EQ(stepsInBar(kick, 32), std::vector<int>{0});
        EXPECT_TRUE(stepsInBar(kick, 35).empty());
        EXPECT_EQ(stepsInBar(kick, 36), std::vector<int>{0});
        EXPECT_EQ(song.bar_fills, source.bar_fills);
        EXPECT_EQ(song.steps_per_bar, 16);
    }
}

TEST(SongExpansion, IntroPlaysFewPartsAndItsFirstBarsSofter) {
    Track hat = partOf(RoleClosedHat, {0, 2, 16, 18}, 100);
    hat.notes[1].vel = 1;
    Track reverseClap = partOf(RoleReverseClap, {4}, 100);
    const Loop source = songSource(2, {partOf(RoleKick, {0, 16}, 100), hat, partOf(RoleSnare, {4}, 100), reverseClap,
                                       partOf(RoleShaker, {6}, 100), partOf(RolePercLow, {8}, 40),
                                       partOf(RoleOpenHat, {10}, 90)},
                                   1);
    const Loop song = expandSong(source);
    // The kick keeps its velocity in the opening bars, while the other parts that play there drop
    // to three quarters: 100 becomes 75 and 40 becomes 30.
    EXPECT_EQ(hitAt(song.tracks[0], 0)->vel, 100);
    EXPECT_EQ(hitAt(song.tracks[1], 0)->vel, 75);
    // Three quarters of 1 still has to play at 1, since a softened hit must not fall to 0.
    EXPECT_EQ(hitAt(song.tracks[1], 2)->vel, 1);
    EXPECT_EQ(hitAt(song.tracks[4], 6)->vel, 75);
    EXPECT_EQ(hitAt(song.tracks[5], 8)->vel, 30);
    // The softening ends after four bars: bar 4 is back at 100, while bar 3, which plays loop bar
    // 1, is still at 75.
    EXPECT_EQ(hitAt(song.tracks[1], 4 * 16)->vel, 100);
    EXPECT_EQ(hitAt(song.tracks[1], 3 * 16 + 0)->vel, 75);
    // The snare, the reverse clap and the open hat sit out the whole Intro, so their first hit can
    // come no earlier than the Groove at step 8 x 16 = 128.
    for (const std::size_t silent : {2u, 3u, 6u})
        for (const Note& hit : song.tracks[silent].notes) EXPECT_GE(hit.step, 8 * 16) << song.tracks[silent].id;
}

// The one-bar source offers the same steps to each song bar, so a gap comes from a section's rule.
// The open hat's list shows several at once: silent in the Intro, playing in the Break up to bar
// 29, silent in the Break's last two bars, and back from bar 32.
TEST(SongExpansion, BreakAndBuildLeaveTheirPartsOut) {
    const Loop source = songSource(1,
                                   {partOf(RoleKick, {0}), partOf(RoleOpenHat, {2}), partOf(RoleTom, {5}),
                                    partOf(RoleClosedHat, {1}), partOf(RoleCrash, {3}), partOf(RoleClap, {4}),
                                    partOf(RoleSnare, {12})},
                                   1);
    const Loop song = expandSong(source);
    // Break: bars 24..31; Build: bars 32..35.
    EXPECT_EQ(barsWithHitAt(song.tracks[1], 2),
              (std::vector<int>{8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28,
                                29, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51}));
    EXPECT_TRUE(stepsInBar(song.tracks[2], 24).empty());
    EXPECT_EQ(stepsInBar(song.tracks[3], 24), std::vector<int>{1});
    // The crash and the closed hat play on in the Break while the tom is left out. In the Build
    // the crash and the clap are out instead.
    EXPECT_EQ(stepsInBar(song.tracks[4], 24), std::vector<int>{3});
    EXPECT_TRUE(stepsInBar(song.tracks[4], 33).empty());
    EXPECT_TRUE(stepsInBar(song.tracks[5], 33).empty());
    // The kick carries the Build until bar 34 and leaves the last bar empty, so that its return at
    // bar 36 marks the Drop.
    EXPECT_EQ(stepsInBar(song.tracks[0], 34), std::vector<int>{0});
    EXPECT_TRUE(stepsInBar(song.tracks[0], 35).empty());
}

TEST(SongExpansion, BuildRollRampsOverTheSection) {
    // The roll goes to the snare, whatever its lock, and ignores the clap.
    Track snare = partOf(RoleSnare, {4, 12}, 100);
    snare.lock_midi = true;
    const Loop source = songSource(2, {partOf(RoleClap, {4}), snare}, 1);
    const Loop song = expandSong(source);
    std::vector<Note> roll;
    for (const Note& hit : song.tracks[1].notes)
        if (hit.step >= 32 * 16 && hit.step < 36 * 16) roll.push_back(hit);
    // The roll gets denser bar by bar: 4 + 8 + 16 + 16 = 44 hits. The count leaves no room for the
    // snare's own hits on 4 and 12 beside the roll; step 4 of bar 32 plays at the roll's 61, not
    // at the pattern's 100.
    ASSERT_EQ(roll.size(), 44u);
    EXPECT_EQ(stepsInBar(song.tracks[1], 32), (std::vector<int>{0, 4, 8, 12}));
    EXPECT_EQ(stepsInBar(song.tracks[1], 33), (std::vector<int>{0, 2, 4, 6, 8, 10, 12, 14}));
    EXPECT_EQ(stepsInBar(song.tracks[1], 34).size(), 16u);
    // The ramp follows the position in the section, not the number of hits. Spread evenly over 44
    // hits, the rise from 58 to 119 would add about 1.4 a hit, but the first bar's hits lie four
    // steps apart and gain 3 or 4 each.
    const std::vector<int> firstVels{58, 61, 65, 69};
    for (std::size_t i = 0; i < firstVels.size(); ++i) EXPECT_EQ(roll[i].vel, firstVels[i]);
    EXPECT_EQ(roll.back().vel, 119);
    for (std::size_t i = 1; i < roll.size(); ++i) {
        EXPECT_GE(roll[i].vel, roll[i - 1].vel);
        EXPECT_EQ(roll[i].swing, roll[i].step % 2 != 0);
        EXPECT_EQ(roll[i].mark, 0);
    }
    EXPECT_TRUE(stepsInBar(song.tracks[0], 33).empty());
}

TEST(SongExpansion, VersionOneEndsEighthBarsWithACrescendoAndOtherBarsWithTomPickups) {
    Track snare = partOf(RoleSnare, {4, 15}, 100);
    snare.notes[1].vel = 120;  // a crescendo step already hit harder
    const Loop source = songSource(1, {snare, partOf(RoleTom, {})}, 1);
    const Loop song = expandSong(source);
    const Track& backbeat = song.tracks[0];
    // These are the eighth bars counted from the start of the Groove and of the Drop: 8 + 7 = 15,
    // then 23, and 36 + 7 = 43, then 51.
    for (const int bar : {15, 23, 43, 51}) {
        const int t = bar * 16;
        // The crescendo climbs by 16 a step from step 12. Step 15 would come to 112, but the
        // pattern's own 120 is louder and stays.
        const std::vector<int> expect{64, 80, 96, 120};
        for (int i = 0; i < 4; ++i) {
            const Note* hit = hitAt(backbeat, t + 12 + i);
            ASSERT_NE(hit, nullptr) << bar;
            EXPECT_EQ(hit->vel, expect[static_cast<std::size_t>(i)]) << bar << " " << i;
            EXPECT_EQ(hit->swing, i % 2 != 0);
        }
    }
    // Bar 19 ends four bars, not eight, so the snare plays its pattern without a crescendo.
    EXPECT_EQ(stepsInBar(backbeat, 19), (std::vector<int>{4, 15}));
    const Track& tom = song.tracks[1];
    // The pickups take the fourth bars that do not end a group of eight: 8 + 3 = 11 and 19 in the
    // Groove, 36 + 3 = 39 and 47 in the Drop. With two hits each, that gives the 8 tom hits
    // counted below.
    for (const int bar : {11, 19, 39, 47}) {
        ASSERT_NE(hitAt(tom, bar * 16 + 13), nullptr) << bar;
        EXPECT_EQ(hitAt(tom, bar * 16 + 13)->vel, 80);
        EXPECT_EQ(hitAt(tom, bar * 16 + 15)->vel, 96);
        EXPECT_TRUE(hitAt(tom, bar * 16 + 15)->swing);
    }
    // Nothing else: no fills in version 1, the tom plays nowhere in the Break.
    EXPECT_EQ(tom.notes.size(), 8u);
}

TEST(SongExpansion, PickupsTakeTheFillsPlaceWithoutAnUnlockedBackbeat) {
    // The tom is muted, so no fill kind writes on it and its hits are the pickups alone.
    for (const bool locked : {false, true}) {
        Track snare = partOf(RoleSnare, {4, 12}, 100);
        snare.lock_midi = locked;
        Track tom = partOf(RoleTom, {});
        tom.mute = true;
        const Loop source =
            songSource(2, {partOf(RoleKick, {0, 4, 8, 12, 16, 20, 24, 28}), snare, partOf(RoleClosedHat, {2, 6}), tom}, 8);
        const Loop song = expandSong(source);
        // With an unlocked snare, the eighth bars 15, 23, 43 and 51 go to fills and the tom keeps
        // the bars between them. With a locked snare those four bars get pickups as well, so the
        // list doubles.
        const std::vector<int> expect = locked ? std::vector<int>{11, 15, 19, 23, 39, 43, 47, 51}
                                               : std::vector<int>{11, 19, 39, 47};
        EXPECT_EQ(barsWithHitAt(song.tracks[3], 13), expect) << locked;
        EXPECT_EQ(barsWithHitAt(song.tracks[3], 15), expect) << locked;
        // The section end fills come either way: the last bar of the Intro, the Groove and the
        // Break differs from the bar two before it, which plays the same loop bar.
        for (const int bar : {7, 23, 31}) {
            // One differing part among kick, snare and hat is enough. Only steps are compared, so
            // a fill that changed nothing but velocities would not count here.
            bool differs = false;
            for (std::size_t i = 0; i < 3; ++i)
                differs = differs || stepsInBar(song.tracks[i], bar) != stepsInBar(song.tracks[i], bar - 2);
            EXPECT_TRUE(differs) << locked << " " << bar;
        }
    }
}

TEST(SongExpansion, TooLongSongsAreNotBuilt) {
    Loop source = songSource(1, {partOf(RoleKick, {0})}, 8, 40);
    // 52 x 40 = 2080 steps is over the limit, and the source comes back unchanged instead of a
    // shortened song. The second case, just below, pins the limit from the other side.
    EXPECT_EQ(expandSong(source), source);
    source.steps_per_bar = 39;  // 52 x 39 = 2028 steps
    EXPECT_EQ(expandSong(source).bars, kSongBars);
}

TEST(SongExpansion, CrashesMarkedInTheLoopStayOutOfTheSongFromVersionFive) {
    for (const int version : {4, 5}) {
        Track crash = partOf(RoleCrash, {6, 8, 10}, 100);
        // The three crashes carry an accent mark, a fill mark and no mark set here. From version 5
        // the song drops the first two when it copies the loop, so only the pattern crash on step
        // 10 is left.
        crash.notes[0].mark = kMarkPhraseAccent;
        crash.notes[1].mark = kMarkFillCrash;
        const Loop song = expandSong(songSource(1, {crash}, version));
        const std::vector<int> expect = version >= 5 ? std::vector<int>{10} : std::vector<int>{6, 8, 10};
        // Bar 9 neither starts a section nor ends a phrase, so what plays there is the copied loop
        // bar alone.
        EXPECT_EQ(stepsInBar(song.tracks[0], 9), expect) << version;
    }
}

TEST(SongExpansion, FillCrashesOfSongFillsAreMarkedFromVersionFive) {
    for (const int version : {4, 5}) {
        int marked = 0;
        // Whether the swell ends on a crash depends on the draws, so many seeds are tried. The
        // count at the end makes sure that the mark was really checked at least once.
        for (std::uint64_t seed = 1; seed < 40; ++seed) {
            Loop song = kmtest::fillTestLoop("classic_house", 16, 4, version);
            // The fill writes into song, so source has to be a copy taken before it.
            const Loop source = song;
            SongFillContext context{song, source, version >= 5};
            Rng rng(seed);
            songSectionFill(context, 2, 0, rng);  // a cymbal swell over bar 0 may end on a crash at step 16
            for (const Note& hit : song.tracks[8].notes) {
                if (hit.step != 16) continue;
                EXPECT_EQ(hit.mark, version >= 5 ? kMarkFillCrash : kMarkPattern) << version;
                ++marked;
            }
            // The crash part's first hit was there before the fill, and the fill must not change
            // its mark.
            EXPECT_EQ(song.tracks[8].notes.front().mark, kMarkPattern);
        }
        EXPECT_GT(marked, 0) << version;
    }
}

// Takes 16 steps to a bar. A bar with two accents would be listed twice, so comparing the list
// also catches doubled accents.
std::vector<int> accentBars(const Loop& song, std::size_t part) {
    std::vector<int> bars;
    for (const Note& hit : song.tracks[part].notes)
        if (hit.mark == kMarkPhraseAccent) bars.push_back(hit.step / 16);
    return bars;
}

TEST(SongExpansion, PhraseAccentsFollowTheCrashPartsBits) {
    struct Case {
        int version;
        int phrase;
        std::vector<int> bars;
    };
    // The decimal digits act as switches: 1 sets accents on the first bar of every four, 10 on the
    // third, 11 on both. Values such as 2 and -1 set none. The Intro and the Build have no
    // accents, hence the start at bar 8 and the gap from 32 to 35.
    const std::vector<Case> cases{
        {5, 1, {8, 12, 16, 20, 24, 28, 36, 40, 44, 48}},
        {5, 10, {10, 14, 18, 22, 26, 30, 38, 42, 46, 50}},
        {5, 11, {8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30, 36, 38, 40, 42, 44, 46, 48, 50}},
        {5, 2, {}},
        {5, -1, {}},
        {4, 1, {}},
    };
    for (const Case& c : cases) {
        Track crash = partOf(RoleCrash, {});
        crash.phrase = c.phrase;
        const Loop song = expandSong(songSource(2, {partOf(RoleKick, {0, 8}), crash}, c.version));
        EXPECT_EQ(accentBars(song, 1), c.bars) << c.version << " " << c.phrase;
    }
}

TEST(SongExpansion, AccentReplacesTheDropCrashAndYieldsToAPatternCrash) {
    Track crash = partOf(RoleCrash, {});
    crash.phrase = 1;
    const Loop song = expandSong(songSource(2, {partOf(RoleKick, {0, 8}), crash}, 5));
    // Bar 36: the accent stays, the drop crash under it goes.
    int atDrop = 0;
    // Counts the hits on the Drop's first step, because an accent with a second crash on the same
    // step would pass a check of the mark alone.
    for (const Note& hit : song.tracks[1].notes)
        if (hit.step == 36 * 16) {
            ++atDrop;
            EXPECT_EQ(hit.mark, kMarkPhraseAccent);
        }
    EXPECT_EQ(atDrop, 1);

    // A pattern crash on the loop's first step leaves no room for an accent.
    Track patterned = crash;
    // Phrase 1 puts its accents on bars 8, 12, 16 and so on, each a whole number of two-bar loops
    // after its section's start. They all meet loop bar 0, where this crash already plays, so not
    // one accent remains.
    patterned.notes.emplace_back(0, 100, false, 0.0f);
    const Loop withPattern = expandSong(songSource(2, {partOf(RoleKick, {0, 8}), patterned}, 5));
    EXPECT_TRUE(accentBars(withPattern, 1).empty());
}

TEST(SongExpansion, AccentSwitchedOffByAFillEditUntilVersionEight) {
    for (const int version : {7, 8}) {
        Track crash = partOf(RoleCrash, {});
        crash.phrase = 11;
        Loop source = songSource(2, {partOf(RoleKick, {0, 8}), crash}, version);
        // The two entries for one step differ only in their flag. In version 7 the accent goes
        // although the first entry is true, so the switched-off one decides; from version 8
        // neither affects the accent.
        source.fill_edits = {FillEdit{"crash", 0, true, 100, 1}, FillEdit{"crash", 0, false, 100, 1}};
        const std::vector<int> bars = accentBars(expandSong(source), 1);
        // Each section with accents starts at a multiple of four (8, 24, 36), so bar % 4 gives the
        // place in the phrase directly. The edit on step 0 silences the first bars' accents and
        // leaves those on third bars.
        const bool firstBars = std::any_of(bars.begin(), bars.end(), [](int bar) { return bar % 4 == 0; });
        const bool thirdBars = std::any_of(bars.begin(), bars.end(), [](int bar) { return bar % 4 == 2; });
        EXPECT_EQ(firstBars, version >= 8) << version;
        EXPECT_TRUE(thirdBars) << version;
    }
}

TEST(SongExpansion, MutationChangesOnlyVariedPartsAfterTheFirstPhrase) {
    std::vector<int> every;
    for (int s = 0; s < 32; ++s) every.push_back(s);
    Track hat = partOf(RoleClosedHat, every, 70);
    hat.variation = 100;
    Loop source = songSource(2, {partOf(RoleKick, every), hat}, 3);
    const Loop plain = expandSong(source);
    // Set only after the plain song was built, so both songs share seed, parts and fills, and any
    // difference comes from the variation.
    source.mutate = 100;
    const Loop mutated = expandSong(source);
    EXPECT_EQ(mutated.tracks[0], plain.tracks[0]);
    std::vector<Note> firstPhrase;
    for (const Note& hit : mutated.tracks[1].notes)
        if (hit.step < 8 * 16) firstPhrase.push_back(hit);
    std::vector<Note> plainFirst;
    for (const Note& hit : plain.tracks[1].notes)
        if (hit.step < 8 * 16) plainFirst.push_back(hit);
    // Compares whole notes, so the first eight bars (steps 0 to 127) must match in velocity and
    // the other fields too, not just in their steps.
    EXPECT_EQ(firstPhrase, plainFirst);
    EXPECT_LT(mutated.tracks[1].notes.size(), plain.tracks[1].notes.size());
}

TEST(RenderSong, SongModeAddsTheSongToTheRenderedLoop) {
    Loop loop = kmtest::fillTestLoop("techno");
    const Loop rendered = renderLoop(loop);
    EXPECT_EQ(renderSong(loop), rendered);
    loop.song_mode = true;
    const Loop song = renderSong(loop);
    // Pins the order: the loop is rendered first, with its own fills and length, and the song is
    // then built from that result.
    EXPECT_EQ(song, expandSong(renderLoop(loop)));
    EXPECT_EQ(song.bars, kSongBars);
    EXPECT_TRUE(song.song_mode);
    for (const Track& part : song.tracks)
        EXPECT_TRUE(std::is_sorted(part.notes.begin(), part.notes.end(),
                                   [](const Note& a, const Note& b) { return a.step < b.step; }))
            << part.id;
}

}  // namespace
}  // namespace km
