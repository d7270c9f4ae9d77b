#include "engine/voice_pool.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/note_gate.h"
#include "engine/pending_note_offs.h"

namespace {

std::vector<float> voiceTestSound(int frames) { return std::vector<float>(static_cast<std::size_t>(frames), 0.5f); }

km::VoiceStart voiceTestStart(const std::vector<float>& sound, std::int32_t lane, std::int32_t frame) {
    km::VoiceStart s;
    s.left = s.right = sound.data();
    s.frames = static_cast<std::int32_t>(sound.size());
    s.rate = 48000.0;
    s.gainLeft = s.gainRight = 1.0f;
    s.lane = lane;
    s.startFrame = s.hitFrame = frame;
    return s;
}

// The voices' output, at unity Volume, into buffers of `frames` frames.
struct VoiceTestMix {
    explicit VoiceTestMix(int frames) : l(frames), r(frames), sl(frames), sr(frames) {
        mix.left = l.data();
        mix.right = r.data();
        mix.sendLeft = sl.data();
        mix.sendRight = sr.data();
    }
    std::vector<float> l, r, sl, sr;
    km::VoiceMix mix;
};

km::VoiceBlock voiceTestBlock(int frames) {
    km::VoiceBlock b;
    b.frames = b.usable = frames;
    b.fadeFrames = 480;
    b.chokeFrames = 3840;
    return b;
}

TEST(VoicePool, StealsTheVoiceFurthestThroughItsSound) {
    km::VoicePool pool;
    const auto sound = voiceTestSound(1000);
    for (int i = 0; i < km::kVoiceCount; ++i) pool.start(voiceTestStart(sound, 0, 0), 48000.0);
    pool.voices[40].position = 900.0;
    pool.voices[70].position = 900.0;  // equal progress: the first slot wins
    km::VoiceStart extra = voiceTestStart(sound, 5, 10);
    km::Voice& v = pool.start(extra, 48000.0);
    EXPECT_EQ(&v, &pool.voices[40]);
    EXPECT_EQ(v.lane, 5);
    EXPECT_EQ(v.position, 0.0);
    EXPECT_EQ(v.age, 97u);
}

TEST(VoicePool, PartLimitChokesTheOldestOverEightyMilliseconds) {
    km::VoicePool pool;
    const auto sound = voiceTestSound(48000);
    for (int i = 0; i < 3; ++i) pool.start(voiceTestStart(sound, 7, 0), 48000.0);
    pool.applyLimit(7, 3, 200);
    pool.start(voiceTestStart(sound, 7, 200), 48000.0);
    EXPECT_EQ(pool.voices[0].chokeCount, 0);
    EXPECT_EQ(pool.voices[0].chokeFrame, 200);
    EXPECT_EQ(pool.voices[1].chokeCount, -1);
    // The choked voice fades out over 3840 frames and then stops; the others play on.
    VoiceTestMix out(512);
    for (int block = 0; block < 9; ++block) pool.render(voiceTestBlock(512), out.mix);
    EXPECT_FALSE(pool.voices[0].active);
    EXPECT_TRUE(pool.voices[1].active && pool.voices[3].active);
}

TEST(VoicePool, OpenHatReleasesAtTheFirstClosedHatAfterItsStart) {
    km::VoicePool pool;
    const auto sound = voiceTestSound(48000);
    km::VoiceStart open = voiceTestStart(sound, 2, 100);
    open.chokedByClosedHat = true;
    pool.start(open, 48000.0);
    // A closed hat on the open hat's own frame is not after its start: the next one closes it.
    km::FrameList closed;
    closed.add(50);
    closed.add(100);
    closed.add(300);
    pool.hatChoke(closed);
    EXPECT_EQ(pool.voices[0].releaseFrame, 300);
    EXPECT_EQ(pool.voices[0].releaseCount, 0);
    // With only that one, it rings on.
    km::VoicePool same;
    same.start(open, 48000.0);
    km::FrameList onItsFrame;
    onItsFrame.add(100);
    same.hatChoke(onItsFrame);
    EXPECT_EQ(same.voices[0].releaseCount, -1);
    // Carried into the next block, its release would start at that block's first closed hat.
    km::VoicePool later;
    later.start(open, 48000.0);
    later.clearStarted();
    later.hatChoke(closed);
    EXPECT_EQ(later.voices[0].releaseFrame, 50);
}

TEST(VoicePool, ShortSoundStopsInsideTheBlockAndFadesScale) {
    km::VoicePool pool;
    const auto sound = voiceTestSound(100);
    pool.start(voiceTestStart(sound, 0, 10), 48000.0);
    VoiceTestMix out(512);
    pool.render(voiceTestBlock(512), out.mix);
    const auto& l = out.l;
    EXPECT_FALSE(pool.voices[0].active);
    EXPECT_EQ(l[9], 0.0f);
    EXPECT_FLOAT_EQ(l[10], 0.5f);
    EXPECT_FLOAT_EQ(l[109], 0.5f);
    EXPECT_EQ(l[110], 0.0f);
}

TEST(VoicePool, OutputOffCutsAfterTheHitMoment) {
    km::VoicePool pool;
    const auto sound = voiceTestSound(48000);
    pool.start(voiceTestStart(sound, 0, 0), 48000.0);
    VoiceTestMix out(512);
    std::vector<float> ramp(512, 1.0f);
    for (int f = 300; f < 512; ++f) ramp[static_cast<std::size_t>(f)] = 0.0f;
    km::VoiceBlock b = voiceTestBlock(512);
    b.outputAfter = false;
    b.switchFrame = 300;
    b.outputRamp = ramp.data();
    pool.render(b, out.mix);
    EXPECT_FALSE(pool.voices[0].active);
    EXPECT_FLOAT_EQ(out.l[299], 0.5f);
    EXPECT_EQ(out.l[300], 0.0f);
}

// A host whose positions run ahead of the count a part of a frame a block brings a sound's moment
// nearer by as much, the parts adding up: a jump then fades only the sounds whose moment it
// never reached.
TEST(VoicePool, MomentsMoveByTheHostsDriftAndAJumpFadesOnlyTheUnreached) {
    km::VoicePool pool;
    const auto sound = voiceTestSound(48000);
    for (const std::int32_t moment : {10, 12}) {
        km::VoiceStart start = voiceTestStart(sound, 0, 0);
        start.hasMoment = true;
        start.momentFrame = moment;
        pool.start(start, 48000.0);
    }
    for (int block = 0; block < 5; ++block) pool.advanceMoments(0.4);
    pool.releaseUnreached(9.5);
    EXPECT_EQ(pool.voices[0].releaseCount, -1) << "its moment, now at 8, was reached";
    EXPECT_EQ(pool.voices[1].releaseCount, 0) << "its moment, now at 10, was not";
}

TEST(PendingNoteOffs, DueNotesLeaveAndAFullListSendsItsOldestFirst) {
    km::PendingNoteOffs offs;
    km::PendingNoteOff early;
    for (int i = 0; i < km::PendingNoteOffs::kCapacity; ++i)
        EXPECT_FALSE(offs.add(static_cast<std::uint8_t>(i), 1000 + i, early));
    EXPECT_TRUE(offs.add(127, 5000, early));
    EXPECT_EQ(early.note, 0);
    EXPECT_EQ(early.due, 1000);
    EXPECT_EQ(offs.size(), km::PendingNoteOffs::kCapacity);
    // 100 + 2880 frames due, 512-frame blocks: sent in the fifth block after, at offset 420.
    km::PendingNoteOffs one;
    one.add(36, 100 + 2880, early);
    int sentBlock = -1, sentOffset = -1;
    for (int block = 0; block < 8 && sentBlock < 0; ++block) {
        one.sendDue(512, false, [&](std::uint8_t, std::int32_t offset) { sentBlock = block, sentOffset = offset; });
        one.advance(512);
    }
    EXPECT_EQ(sentBlock, 5);
    EXPECT_EQ(sentOffset, 420);
}

TEST(NoteGate, ReleaseClosesOverTheRampAndSameOffsetKeepsArrivalOrder) {
    km::HeldNotes notes;
    notes.apply({0, km::kGateNoteOn, 60});
    km::GainRamp ramp;
    ramp.set(true);
    std::vector<float> gain(512);
    std::vector<std::uint8_t> held(512);
    km::GateEvent events[] = {{100, km::kGateNoteOff, 60}};
    km::buildGate(notes, events, 1, 512, ramp, 144, gain.data(), held.data(), 0);
    EXPECT_EQ(held[99], 1);
    EXPECT_EQ(held[100], 0);
    EXPECT_FLOAT_EQ(gain[99], 1.0f);
    EXPECT_FLOAT_EQ(gain[100], 143.0f / 144.0f);
    EXPECT_EQ(gain[243], 0.0f);
    EXPECT_GT(gain[242], 0.0f);
    // On then off of one note at one offset, given in arrival order after a later event.
    km::GateEvent mixed[] = {{300, km::kGateNoteOn, 1}, {50, km::kGateNoteOn, 61}, {50, km::kGateNoteOff, 61}};
    km::buildGate(notes, mixed, 3, 512, ramp, 144, gain.data(), held.data(), 0);
    EXPECT_EQ(held[50], 0);
    EXPECT_EQ(held[300], 1);
    EXPECT_EQ(gain[300], 1.0f);  // opens at once from silence
    // All notes off clears every count.
    km::GateEvent allOff[] = {{10, km::kGateAllOff, 127}};
    km::buildGate(notes, allOff, 1, 512, ramp, 144, gain.data(), held.data(), 0);
    EXPECT_EQ(notes.held, 0);
    EXPECT_EQ(held[10], 0);
}

TEST(NoteGate, OlderProjectPlaysUngatedUntilItsFirstNote) {
    km::HeldNotes notes;
    km::GainRamp ramp;
    std::vector<float> gain(512);
    std::vector<std::uint8_t> held(512);
    km::GateEvent events[] = {{200, km::kGateNoteOn, 36}};
    km::buildGate(notes, events, 1, 512, ramp, 144, gain.data(), held.data(), 200);
    EXPECT_EQ(held[199], 1);
    EXPECT_EQ(gain[0], 1.0f);
    EXPECT_EQ(held[200], 1);
    EXPECT_EQ(gain[511], 1.0f);
}

}  // namespace
