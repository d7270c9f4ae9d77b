/*
 * Pins the starting values of the loop model and the behaviour of its helpers: copying and moving,
 * track lookup, note timing and note order. The copy and lookup tests each change their own loop
 * from twoPartLoop, so neither affects the other.
 */
#include "model/loop.h"

#include <gtest/gtest.h>

namespace km {
namespace {

TEST(Loop, DefaultsMatchAFreshProject) {
    const Loop loop;
    EXPECT_EQ(loop.version, 1);
    EXPECT_EQ(loop.lib, 3);
    EXPECT_EQ(loop.seed, 1u);
    EXPECT_FLOAT_EQ(loop.bpm, 124.0f);
    EXPECT_EQ(loop.bars, 2);
    EXPECT_EQ(loop.steps_per_bar, 16);
    // With 16 steps a bar, 4 steps a beat makes four beats a bar, so the default two bars hold 32
    // steps.
    EXPECT_EQ(loop.beat_steps, 4);
    // 0.5 is straight time: an odd step falls midway through its pair of steps.
    EXPECT_FLOAT_EQ(loop.swing_ratio, 0.5f);
    EXPECT_EQ(loop.backbeat_mode, "none");
    EXPECT_EQ(loop.fill, "none");
    EXPECT_EQ(loop.energy, 50);
    EXPECT_EQ(loop.room, 35);
    EXPECT_EQ(loop.key_root, -1);
    EXPECT_EQ(loop.own_share, -1);
    EXPECT_EQ(loop.rules_version, 1);
    EXPECT_TRUE(loop.hat_choke);
    EXPECT_FALSE(loop.hat_choke_user);
    EXPECT_EQ(loop.orlo_algo, 1);
    EXPECT_EQ(loop.processing_scale, 100);
    EXPECT_EQ(loop.length_bars, 0);
    EXPECT_FLOAT_EQ(loop.ref_gain, 0.0f);
    EXPECT_TRUE(loop.rules_schema.empty());
    EXPECT_TRUE(loop.genre.empty());
    EXPECT_TRUE(loop.kit.empty());
    EXPECT_TRUE(loop.tracks.empty());
    EXPECT_TRUE(loop.note_slots.empty());
    EXPECT_TRUE(loop.bar_fills.empty());
    EXPECT_TRUE(loop.fill_edits.empty());
    EXPECT_TRUE(loop.groove_ms.empty());
    EXPECT_TRUE(loop.groove_vel.empty());
    EXPECT_TRUE(loop.warnings.empty());
}

TEST(Loop, DefaultTrackAndPump) {
    const Track t;
    EXPECT_EQ(t.role, RoleKick);
    EXPECT_FLOAT_EQ(t.gain_pct, 100.0f);
    EXPECT_FLOAT_EQ(t.decay_pct, 100.0f);
    EXPECT_FLOAT_EQ(t.lowpass_hz, 20000.0f);
    EXPECT_FLOAT_EQ(t.highpass_hz, 20.0f);
    EXPECT_FLOAT_EQ(t.layer_gain, 60.0f);
    EXPECT_EQ(t.variation, 50);
    EXPECT_EQ(t.phrase, -1);
    EXPECT_EQ(t.pump.release, 0.45f);
    EXPECT_FALSE(t.pump.on);
    EXPECT_EQ(t.pump.mode, 0);
    EXPECT_EQ(t.pump.curve, 0);
    EXPECT_FLOAT_EQ(t.pump.amount, 0.0f);
    EXPECT_FLOAT_EQ(t.pan, 0.0f);
    EXPECT_FLOAT_EQ(t.pitch, 0.0f);
    EXPECT_EQ(t.midi_gen, 0);
    EXPECT_EQ(t.sample_gen, 0);
    EXPECT_EQ(t.length_steps, 0);
    EXPECT_FALSE(t.has_b);
    EXPECT_FALSE(t.pair_level);
    EXPECT_TRUE(t.id.empty() && t.sample.empty() && t.layer.empty() && t.parent.empty());

    // The arguments are step, velocity, swing flag and an offset in milliseconds; the fields
    // checked below keep their defaults.
    const Note n(3, 90, true, 1.5f);
    EXPECT_EQ(n.prob, 100);
    EXPECT_EQ(n.ratchet, 1);
    EXPECT_EQ(n.pitch, 0);
    EXPECT_EQ(n.mark, 0);
}

Loop twoPartLoop() {
    Loop loop;
    loop.genre = "tech_house";
    Track kick;
    kick.id = "kick";
    // The role isn't set here: the kick relies on RoleKick being the default of Track.
    kick.notes = {Note(0, 100, false, 0), Note(4, 100, false, 0)};
    Track hat;
    hat.id = "hat";
    hat.role = RoleClosedHat;
    loop.tracks = {kick, hat};
    loop.warnings = {"w"};
    return loop;
}

TEST(Loop, CopiesAreIndependentAndMovesEmptyTheSource) {
    Loop source = twoPartLoop();
    Loop copy = source;
    // Changing a note inside a track shows that the copy reaches the nested vectors, not just the
    // outer one.
    copy.tracks[0].notes[1].vel = 10;
    copy.tracks[0].id = "changed";
    EXPECT_EQ(source.tracks[0].notes[1].vel, 100);
    EXPECT_EQ(source.tracks[0].id, "kick");

    Loop moved = std::move(source);
    EXPECT_EQ(moved.tracks.size(), 2u);
    EXPECT_TRUE(source.tracks.empty());  // NOLINT(bugprone-use-after-move): the moved-from state is the point
    // The standard leaves a moved-from string valid but unspecified, so an empty genre is more
    // than it promises.
    EXPECT_TRUE(source.genre.empty());
    EXPECT_TRUE(source.warnings.empty());

    // Assigns the loop to itself through a reference; an assignment that cleared its target first
    // would lose the tracks.
    Loop& alias = moved;
    moved = alias;
    EXPECT_EQ(moved.tracks.size(), 2u);
}

TEST(Loop, FindTrackAndHasRole) {
    Loop loop = twoPartLoop();
    EXPECT_EQ(findTrack(loop, "missing"), nullptr);
    // The result points into loop.tracks, so adding or removing tracks can leave it dangling.
    EXPECT_EQ(findTrack(loop, "hat"), &loop.tracks[1]);
    // With a duplicate id the first track wins.
    loop.tracks[1].id = "kick";
    EXPECT_EQ(findTrack(loop, "kick"), &loop.tracks[0]);
    EXPECT_TRUE(hasRole(loop, RoleClosedHat));
    EXPECT_FALSE(hasRole(loop, RoleRide));
    // A loop without tracks has no role, even though a default Track is a kick.
    EXPECT_FALSE(hasRole(Loop{}, RoleKick));
    // An empty id is matched like any other, not treated as missing.
    loop.tracks[0].id = "";
    EXPECT_EQ(findTrack(loop, ""), &loop.tracks[0]);
}

TEST(Loop, NoteTime) {
    Loop loop;
    // A beat lasts 0.5 s and a step 0.125 s. Swing places an odd step at its ratio of the two-step
    // pair, so step 1 lands at 0.75 x 0.25 = 0.1875 s. The offset is added in milliseconds, and a
    // result below zero, such as step 0 at -20 ms, becomes 0.
    loop.bpm = 120.0f;
    loop.swing_ratio = 0.75f;
    struct Case {
        Note note;
        double seconds;
    } cases[] = {
        {Note(4, 100, false, 0), 0.5},
        {Note(1, 100, true, 0), 0.1875},
        {Note(1, 100, false, 0), 0.125},
        {Note(2, 100, true, 0), 0.25},  // even steps ignore swing
        {Note(0, 100, false, -20), 0.0},
        {Note(4, 100, false, 10), 0.51},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(noteTime(loop, c.note), c.seconds) << c.note.step;

    // NaN fails every ordered comparison, so a guard written only as bpm <= 0 would let it through
    // into the time.
    loop.bpm = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(noteTime(loop, Note(4, 100, false, 0)), 0.0);
}

TEST(Loop, SortIsStableByStep) {
    // The two notes on step 4 differ only in velocity, which shows that 90 stays ahead of 100
    // after sorting.
    std::vector<Note> notes = {Note(4, 90, false, 0), Note(0, 1, false, 0), Note(4, 100, false, 0), Note(2, 1, false, 0)};
    sortPartNotes(notes);
    ASSERT_EQ(notes.size(), 4u);
    EXPECT_EQ(notes[0].step, 0);
    EXPECT_EQ(notes[1].step, 2);
    EXPECT_EQ(notes[2].step, 4);
    EXPECT_EQ(notes[2].vel, 90);
    EXPECT_EQ(notes[3].vel, 100);
}

}  // namespace
}  // namespace km
