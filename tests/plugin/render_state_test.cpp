/*
 * Checks how a loop and a catalog of sounds turn into a render state: hits with beat, rate and
 * gains, kick beats, sidechain lanes and a table of MIDI notes. RenderFixture keeps one catalog,
 * one set of caches and one progress record, so successive renders in a test share cached sounds
 * and the memory of what was reported missing. Small hand-built loops and sounds with constant
 * audio keep the expected numbers simple enough to work out on paper. The last test covers the
 * rule for how long a retired sound must wait before it may be freed.
 */
#include "plugin/render_state.h"
#include "engine/loop_gain.h"

#include <gtest/gtest.h>

#include <cmath>

#include "support/fake_catalog.h"
#include "support/loop_parts.h"
#include "engine/velocity_gain.h"
#include "midi/note_map.h"

namespace {

using km::Role;

// A sound with audio in memory: `frames` frames at `rate`, peak 0.5, normalising gain 2.
km::Sample soundWithAudio(const std::string& id, const std::string& category, std::size_t frames = 441,
                          int rate = 44100) {
    km::Sample sound = kmtest::librarySound(id, "G_" + category, category);
    // The buffers hold 0.25 while the peak is set to 0.5 by hand. The expected normalisation gains
    // follow from the stored peak, not from these values.
    sound.left.assign(frames, 0.25f);
    sound.right.assign(frames, -0.25f);
    sound.frames = frames;
    sound.sample_rate = rate;
    sound.peak = 0.5f;
    sound.gain = 2.0f;
    return sound;
}

struct RenderFixture {
    std::shared_ptr<const km::Catalog> catalog;
    km::SoundCaches caches;
    // The 48000 is the host rate that returns in the waiting time expected by the cache test.
    // Nothing in the fixture advances this record, so time stands still between renders.
    km::AudioProgress progress{100.0, 0, 0, 48000.0};

    explicit RenderFixture(std::vector<km::Sample> sounds) : catalog(kmtest::catalogOf(std::move(sounds))) {}

    km::RenderState render(const km::Loop& loop, std::string* missing = nullptr) {
        km::RenderState state;
        // Runs before each fill so that a catalog swapped in by a test reaches the caches first;
        // the cache test relies on this to see old sounds retired.
        caches.followCatalog(catalog, progress);
        // The same loop is passed as the project and as the loop being played. The note table test
        // calls fillRenderState itself to make the two differ.
        const std::string name = km::fillRenderState(state, loop, loop, catalog, caches, progress);
        if (missing) *missing = name;
        return state;
    }
};

km::Track partWithSound(Role role, const std::string& sound, const std::vector<int>& steps, int vel = 127) {
    km::Track part = kmtest::partOf(role, steps, vel);
    part.sample = sound;
    // Keeps notes on the straight grid, so step 3 falls on beat 0.75 whatever the swing ratio. A
    // test that wants swing turns it on for a single note.
    for (km::Note& note : part.notes) note.swing = false;
    return part;
}

km::Loop loopOf(std::vector<km::Track> parts) {
    km::Loop loop;
    loop.genre = "tech_house";
    loop.tracks = std::move(parts);
    return loop;
}

TEST(RenderState, DefaultsAndFadeByRulesVersion) {
    const km::RenderState empty;
    EXPECT_EQ(empty.lengthBeats, 8.0);
    EXPECT_EQ(empty.bpm, 124.0f);
    EXPECT_EQ(empty.reverbSize, 35);
    EXPECT_EQ(empty.fadeSeconds, 0.01);
    EXPECT_TRUE(empty.hits.empty());
    EXPECT_FALSE(empty.lanes[0].on);
    EXPECT_EQ(empty.lanes[31].release, 0.45f);

    RenderFixture f({soundWithAudio("kick1", "KICK")});
    // The fade changes between rules versions 4 and 5, from 10 ms to 5 ms; version 8 shows that
    // the shorter fade stays.
    for (const auto& [version, fade] : {std::pair{4, 0.01}, std::pair{5, 0.005}, std::pair{8, 0.005}}) {
        km::Loop loop = loopOf({partWithSound(km::RoleKick, "kick1", {0})});
        loop.rules_version = version;
        EXPECT_EQ(f.render(loop).fadeSeconds, fade) << "rules version " << version;
    }
}

TEST(RenderState, HitTimingPitchAndLead) {
    km::Sample kick = soundWithAudio("kick1", "KICK");
    kick.pre_ms = 5.0f;  // a 5 ms lead
    RenderFixture f({kick});
    // Three hits, one change each: a nudge on step 0, swing on step 3 and pitch on step 4, so that
    // a wrong number points to one cause.
    km::Track part = partWithSound(km::RoleKick, "kick1", {0, 3, 4});
    part.notes[0].nudge_ms = 10.0f;
    part.notes[1].swing = true;
    part.notes[2].pitch = 12;
    km::Loop loop = loopOf({part});
    loop.swing_ratio = 0.6f;

    const km::RenderState state = f.render(loop);
    ASSERT_EQ(state.hits.size(), 3u);
    EXPECT_NEAR(state.hits[0].offsetSeconds, 0.005f, 1e-6f);  // +10 ms nudge minus the 5 ms lead
    // A ratio of 0.6 delays the hit by (1.2 - 1) x 0.25 = 0.05 beats, from 0.75 to 0.8. The
    // tolerance is there because the ratio is stored as a float.
    EXPECT_NEAR(state.hits[1].beat, 0.75 + (2 * 0.6 - 1) * 0.25, 1e-6);
    EXPECT_EQ(state.hits[2].beat, 1.0);
    // Twelve semitones are an octave, which doubles the rate of 44100.
    EXPECT_EQ(state.hits[2].rate, 88200.0);
    // At double speed the lead inside the sound passes in half the time, 2.5 ms instead of 5.
    EXPECT_NEAR(state.hits[2].leadSeconds, state.hits[0].leadSeconds / 2, 1e-7f);
    EXPECT_EQ(state.hits[0].frames, 441);
    // The three hits play one sound, so the state holds it once.
    EXPECT_EQ(state.samples.size(), 1u);
}

TEST(RenderState, GainsFollowLevelPanVelocityAndKickNormalisation) {
    RenderFixture f({soundWithAudio("kick1", "KICK"), soundWithAudio("hat1", "HAT")});
    km::Track kick = partWithSound(km::RoleKick, "kick1", {0});
    km::Track hard = partWithSound(km::RoleClosedHat, "hat1", {2}, 127);
    hard.pan = -1.0f;
    hard.id = "hard";
    km::Track centre = partWithSound(km::RoleClosedHat, "hat1", {4}, 127);
    centre.id = "centre";
    centre.gain_pct = 50.0f;
    const km::Loop loop = loopOf({kick, hard, centre});

    // Kick normalisation: 0.251 / (100 x peak 0.5 x gain 2 / 100).
    const float kickGain = km::kickNormalisationGain(loop, *f.catalog);
    EXPECT_FLOAT_EQ(kickGain, 0.251f);
    const km::RenderState state = f.render(loop);
    ASSERT_EQ(state.hits.size(), 3u);
    // Level 100 percent x 0.251 x the sound's gain of 2 gives 0.502, the gain per side for a
    // centred part at full velocity.
    const float g = 100.0f * kickGain / 100.0f * 2.0f;
    // Hard left multiplies that side by the square root of 2, about 0.71 here, and silences the
    // other. Centre leaves both at 1, so the summed power stays the same.
    EXPECT_NEAR(state.hits[1].gainLeft, g * 1.4142135f, 1e-5f);
    EXPECT_NEAR(state.hits[1].gainRight, 0.0f, 1e-6f);
    EXPECT_NEAR(state.hits[2].gainLeft, g / 2, 1e-5f);
    EXPECT_NEAR(state.hits[2].gainRight, g / 2, 1e-5f);
}

TEST(RenderState, KickNormalisationReferencePart) {
    auto catalog = kmtest::catalogOf({soundWithAudio("a", "SNARE"), soundWithAudio("b", "SNARE")});
    // The part has no notes, so the reference is found from its sound and level alone.
    km::Track first = partWithSound(km::RoleSnare, "a", {});
    first.gain_pct = 80.0f;
    km::Track second = partWithSound(km::RoleClap, "b", {});
    second.gain_pct = 80.0f;
    // No kick, two parts of level 80: the first is the reference; b = 80 x 0.5 x 2 / 100.
    EXPECT_FLOAT_EQ(km::kickNormalisationGain(loopOf({first, second}), *catalog), 0.251f / 0.8f);
    km::Loop withRef = loopOf({first});
    withRef.ref_gain = 50.0f;
    // A ref_gain of 50 takes the place of the part's level of 80: 0.251 / 0.5 = 0.502.
    EXPECT_FLOAT_EQ(km::kickNormalisationGain(withRef, *catalog), 0.251f / 0.5f);
    // The kick's sound is not in the catalog, so there is nothing to measure and the gain stays
    // neutral.
    EXPECT_EQ(km::kickNormalisationGain(loopOf({partWithSound(km::RoleKick, "none", {0})}), *catalog), 1.0f);
}

TEST(RenderState, MuteSoloAndKickBeats) {
    RenderFixture f({soundWithAudio("kick1", "KICK"), soundWithAudio("hat1", "HAT")});
    km::Track muted = partWithSound(km::RoleKick, "kick1", {0, 8});
    muted.mute = true;
    EXPECT_TRUE(f.render(loopOf({muted})).kickBeats.empty());

    km::Track kick = partWithSound(km::RoleKick, "kick1", {0, 8});
    km::Track hat = partWithSound(km::RoleClosedHat, "hat1", {2});
    hat.solo = true;
    const km::RenderState state = f.render(loopOf({kick, hat}));
    // The soloed hat silences the kick's hits but its beats are still listed, unlike those of the
    // muted kick above. Steps 0 and 8 are beats 0 and 2, at four steps a beat.
    EXPECT_EQ(state.kickBeats, (std::vector<double>{0.0, 2.0}));
    ASSERT_EQ(state.hits.size(), 1u);
    // The part number is the position in the loop, so the hat stays 1 although its hit is the only
    // one.
    EXPECT_EQ(state.hits[0].part, 1);
}

TEST(RenderState, ProcessingModesAndLanes) {
    RenderFixture f({soundWithAudio("kick1", "KICK"), soundWithAudio("hat1", "HAT")});
    km::Track kick = partWithSound(km::RoleKick, "kick1", {0, 4, 8, 12});
    km::Track hat = partWithSound(km::RoleClosedHat, "hat1", {2, 6});
    km::Loop loop = loopOf({kick, hat});
    loop.sidechain = 60;

    const km::RenderState global = f.render(loop);
    EXPECT_EQ(global.pumpAmount, 60);
    // The global pump ducks the hat but leaves the kick, part 0, alone.
    for (const km::HitEvent& hit : global.hits) EXPECT_EQ(hit.globalDuck, hit.part == 1);
    EXPECT_FALSE(global.anyLaneOn);

    loop.per_part_processing = 1;
    loop.tracks[1].pump.on = true;
    loop.tracks[1].pump.amount = 50.0f;
    loop.tracks[1].pump.mode = 1;  // from the kick
    const km::RenderState perPart = f.render(loop);
    // Per-part processing turns the global pump off although the loop still says 60; otherwise the
    // hat would be ducked twice.
    EXPECT_EQ(perPart.pumpAmount, 0);
    for (const km::HitEvent& hit : perPart.hits) EXPECT_FALSE(hit.globalDuck);
    EXPECT_TRUE(perPart.anyLaneOn);
    EXPECT_FALSE(perPart.lanes[0].on);
    EXPECT_TRUE(perPart.lanes[1].on);
    EXPECT_EQ(perPart.lanes[1].triggers, (std::vector<double>{0.0, 1.0, 2.0, 3.0}));  // one per kick
    EXPECT_FLOAT_EQ(perPart.lanes[1].depth, 0.5f);
    EXPECT_EQ(perPart.lanes[1].source, 1);
}

TEST(RenderState, NoteTableMidiAndTomVariants) {
    RenderFixture f({soundWithAudio("kick1", "KICK"), soundWithAudio("tom1", "TOM")});
    km::Track kick = partWithSound(km::RoleKick, "kick1", {0});
    km::Track tom = partWithSound(km::RoleTom, "tom1", {4, 6});
    tom.notes[1].pitch = -6;
    km::Loop loop = loopOf({kick, tom});
    const km::NoteMap map = km::buildNoteMap(loop);
    // A negative note would turn into a huge index when cast below, so the test stops here instead
    // of reading outside the table.
    ASSERT_GE(map.notes[0], 0);
    ASSERT_EQ(map.tomPart, 1);

    const km::RenderState state = f.render(loop);
    const km::HitEvent& kickEntry = state.noteTable[static_cast<std::size_t>(map.notes[0])];
    EXPECT_EQ(kickEntry.frames, 441);
    EXPECT_TRUE(kickEntry.isKick);
    EXPECT_EQ(kickEntry.midiVelocity, 0);
    const double tomRate = state.noteTable[static_cast<std::size_t>(map.notes[1])].rate;
    EXPECT_EQ(tomRate, 44100.0);
    // Two to the power of -3/12, -6/12 and -9/12: the tom lowered by 3, 6 and 9 semitones.
    const double factors[3] = {0.8408964152537145, 0.7071067811865476, 0.5946035575013605};
    for (int v = 0; v < 3; ++v) {
        const int note = map.tomNotes[static_cast<std::size_t>(v)];
        ASSERT_GE(note, 0);
        EXPECT_EQ(state.noteTable[static_cast<std::size_t>(note)].rate, tomRate * factors[v]) << v;
        EXPECT_EQ(state.noteTable[static_cast<std::size_t>(note)].midiNote, note);
    }
    // The hit at pitch -6 sends the second variant's note.
    ASSERT_EQ(state.hits.size(), 3u);
    EXPECT_EQ(state.hits[2].midiNote, map.tomNotes[1]);
    EXPECT_EQ(state.hits[2].midiVelocity, 127);

    // A part the project does not have (matched by id) plays but sends no note.
    km::Loop playing = loop;
    // Renames the kick only in the playing loop. It keeps its position, so matching by position
    // instead of id would wrongly give it a note.
    playing.tracks[0].id = "fill_kick";
    km::RenderState song;
    km::fillRenderState(song, loop, playing, f.catalog, f.caches, f.progress);
    ASSERT_EQ(song.hits.size(), 3u);
    EXPECT_EQ(song.hits[0].midiVelocity, 0);
    EXPECT_GT(song.hits[0].frames, 0);
}

TEST(RenderState, CachesKeepExactlyTheSoundsInUseAndRetireTheRest) {
    RenderFixture f({soundWithAudio("kick1", "KICK", 4410), soundWithAudio("hat1", "HAT")});
    km::Loop both = loopOf({partWithSound(km::RoleKick, "kick1", {0}), partWithSound(km::RoleClosedHat, "hat1", {2})});
    const km::RenderState first = f.render(both);
    EXPECT_EQ(f.caches.samples.size(), 2u);
    const km::RenderState again = f.render(both);
    // Compares the stored sample handles, not the audio, so a fresh copy with equal contents would
    // fail.
    EXPECT_EQ(again.samples[0], first.samples[0]) << "the cached sample is reused";
    EXPECT_TRUE(f.caches.sampleKeepAlive.empty());

    f.render(loopOf({partWithSound(km::RoleClosedHat, "hat1", {2})}));
    ASSERT_EQ(f.caches.sampleKeepAlive.size(), 1u);
    const km::RetireEntry& entry = f.caches.sampleKeepAlive[0];
    // 4410 frames last 0.1 s, so the wait is (0.4 + 1) x 48000 = 67200 frames.
    EXPECT_EQ(entry.framesToWait, static_cast<std::uint64_t>((4.0 * 4410 / 44100 + 1) * 48000));

    // A new catalog retires everything.
    f.catalog = kmtest::catalogOf({soundWithAudio("kick1", "KICK")});
    f.render(loopOf({}));
    // The kick's entry is still waiting and the hat's joins it. The new catalog has a kick1 too,
    // but that does not bring the retired one back.
    EXPECT_EQ(f.caches.sampleKeepAlive.size(), 2u);
    EXPECT_TRUE(f.caches.samples.empty());
}

TEST(RenderState, MissingSoundIsReportedOncePerCatalog) {
    km::Sample gone = kmtest::librarySound("kick_gone", "G_KICK", "KICK");
    // A frame count without samples in the buffers sets this sound apart from the second one,
    // which has no count and is not reported.
    gone.frames = 1000;  // had audio when the catalog was built
    gone.path = "/nonexistent/kick_gone.wav";
    km::Sample never = kmtest::librarySound("kick_never", "G_KICK", "KICK");
    never.path = "/nonexistent/kick_never.wav";
    RenderFixture f({gone, never});
    std::string missing;
    km::RenderState state = f.render(loopOf({partWithSound(km::RoleKick, "kick_gone", {0})}), &missing);
    EXPECT_EQ(missing, "kick_gone");
    EXPECT_TRUE(state.hits.empty());
    // The same fixture renders again, so its caches still know the report. The empty name also
    // replaces the one left in missing by the first call.
    f.render(loopOf({partWithSound(km::RoleKick, "kick_gone", {0})}), &missing);
    EXPECT_EQ(missing, "") << "reported once";
    f.render(loopOf({partWithSound(km::RoleKick, "kick_never", {0})}), &missing);
    EXPECT_EQ(missing, "") << "a sound without audio at load is not reported";
}

TEST(RetireEntry, WaitAndRelease) {
    // (4 x seconds + 1) x host rate, with a fallback host rate of 192000.
    EXPECT_EQ(km::makeRetireEntry(0, 0, 0, 44100, 44100, 48000).framesToWait, 5u * 48000);
    EXPECT_EQ(km::makeRetireEntry(0, 0, 0, 44100, 44100, 0).framesToWait, 5u * 192000);
    EXPECT_EQ(km::makeRetireEntry(0, 0, 0, 8000, 0, 8000).framesToWait, 5u * 8000);
    // Unlimited, the wait would be near 5.7e25 frames, more than 64 bits can hold, so it stops at
    // 1e15.
    EXPECT_EQ(km::makeRetireEntry(0, 0, 0, ~0ull, 1, 768000).framesToWait, 1000000000000000ull);

    // Retired at 10 s with 1000 frames rendered in generation 3. One second of sound at a host
    // rate of 48000 makes the wait 240000 frames.
    const km::RetireEntry entry = km::makeRetireEntry(10.0, 1000, 3, 44100, 44100, 48000);
    struct Case {
        double now;
        std::uint64_t frames;
        std::int32_t generation;
        bool free;
    };
    const Case cases[] = {
        {39.9, 1000 + 240000, 3, false},  // young, even with the frames rendered
        {40.0, 1000 + 240000, 4, false},  // exactly 30 s is not more than 30 s, even after a reset
        {40.1, 1000 + 239999, 3, false},  // old, one frame short
        {40.1, 1000 + 240000, 3, true},
        {40.1, 1000, 4, true},  // reset since
    };
    // Freeing takes more than 30 s of age, and besides that either the full count of rendered
    // frames or a changed generation; the last row passes with no frame rendered since.
    for (const Case& c : cases)
        EXPECT_EQ(km::canFreeRetired(entry, c.now, c.frames, c.generation), c.free) << c.now << " " << c.frames;
}

}  // namespace
