// Sound auditions through the fake host: which preview slot a sound goes into, the level it is
// heard at, what stays alive for the audio thread, and a user-interface thread auditioning as
// fast as it can while blocks render, without ever tearing the slot the audio thread reads.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <limits>
#include <thread>

#include "catalog/catalog.h"
#include "library/loop_kit_job.h"
#include "platform/host/host_driver.h"
#include "plugin/kestomar.h"
#include "support/isolated_folders.h"
#include "support/temp_dir.h"

namespace {

// A sound whose sides hold one value each.
km::Sample steadyPreviewSound(const std::string& id, std::size_t frames, float left, float right, int rate = 48000) {
    // With `frames` at 0 both sides come out empty, which is how the tests below make a sound that
    // has no audio.
    km::Sample sound;
    sound.id = id;
    sound.sample_rate = rate;
    sound.left.assign(frames, left);
    sound.right.assign(frames, right);
    return sound;
}

// The sounds keep the order they are given in, so the index passed to an audition is the position
// in this list. finishIndex runs once the entries are in place, and after the return callers hold
// the catalog as const: slots and voices point straight into its sample vectors, which must not
// move.
std::shared_ptr<const km::Catalog> auditionedCatalog(std::vector<km::Sample> sounds) {
    auto catalog = std::make_shared<km::Catalog>();
    catalog->entries = std::move(sounds);
    catalog->finishIndex();
    return catalog;
}

// The instrument without a library in the fake host (48 kHz, 512-frame blocks, transport stopped).
class AuditionRig {
public:
    // The driver owns the instrument; `k` is only a borrowed pointer into it and ends with the
    // driver.
    AuditionRig() {
        driver = std::make_unique<platform::HostDriver>(std::make_unique<Kestomar>(), platform::HostDriver::Setup{});
        k = &driver->pluginAs<Kestomar>();
    }
    // Hands out a copy of the slot; a read that fails marks the test as failed and gives a default
    // slot.
    km::PreviewSlot slot(int index) const {
        km::PreviewSlot copy;
        EXPECT_TRUE(k->previewSlots.read(index, copy));
        return copy;
    }

private:
    // Declared before the driver, so the folders are set up before the instrument is made and go
    // away only after it is destroyed.
    kmtest::IsolatedFolders folders_;

public:
    std::unique_ptr<platform::HostDriver> driver;
    Kestomar* k = nullptr;
};

// The first active voice on the preview lane, or null. It points into the voice pool, so what it
// shows holds only until the next block is processed.
const km::Voice* previewVoice(const Kestomar& k) {
    for (const km::Voice& v : k.voicePool.voices)
        if (v.active && v.lane == km::kPreviewLane) return &v;
    return nullptr;
}

TEST(Auditions, ASoundIsHeardOnceAtItsPeakGain) {
    AuditionRig rig;
    // Peak 0.5 (on the right): gain 0.251 / 0.5 x 0.8.
    const auto catalog = auditionedCatalog({steadyPreviewSound("hit", 1000, 0.1f, -0.5f)});
    // The audition only fills a slot; the voice starts in the next processed block. The sound has
    // 1000 frames, so it is still active after 512 and over within the 2048 that follow.
    rig.k->AuditionSound(catalog, 0);
    rig.driver->setCapture(true);
    rig.driver->process(512);
    EXPECT_TRUE(rig.k->previewActive.load());
    rig.driver->process(2048);
    const auto& left = rig.driver->captured(0);
    const auto& right = rig.driver->captured(1);
    EXPECT_NEAR(rig.slot(1).gain, 0.4016f, 1e-6f);
    EXPECT_NEAR(left[0], 0.1f * 0.4016f, 1e-6f);
    EXPECT_NEAR(right[999], -0.5f * 0.4016f, 1e-6f);
    // 2560 frames are captured in all; from frame 1000 on they must be exactly zero, so the sound
    // neither loops nor leaves a tail.
    for (std::size_t f = 1000; f < left.size(); ++f) ASSERT_EQ(left[f], 0.0f) << "frame " << f;
    EXPECT_FALSE(rig.k->previewActive.load());
}

TEST(Auditions, SlotsTakeTurnsAndWhatTheAudioThreadMayHoldStaysAlive) {
    AuditionRig rig;
    Kestomar& k = *rig.k;
    const auto first = auditionedCatalog({steadyPreviewSound("a", 100, 0.5f, 0.5f),
                                          steadyPreviewSound("b", 200, 0.25f, 0.25f),
                                          steadyPreviewSound("c", 300, 0.125f, 0.125f)});
    // The counter goes up before the slot is seen: audition 1 lands in slot 1, audition 2 in slot
    // 0 and audition 3 in slot 1 again.
    k.AuditionSound(first, 0);
    EXPECT_EQ(k.previewCounter.load(), 1);
    // The slot carries the address of the catalog's own samples, not a copy, so the catalog has to
    // outlive each voice that may read them.
    EXPECT_EQ(rig.slot(1).left, first->entries[0].left.data());
    EXPECT_EQ(rig.slot(1).frames, 100);
    k.AuditionSound(first, 1);
    EXPECT_EQ(k.previewCounter.load(), 2);
    EXPECT_EQ(rig.slot(0).left, first->entries[1].left.data());
    EXPECT_EQ(rig.slot(0).right, first->entries[1].right.data());
    EXPECT_DOUBLE_EQ(rig.slot(0).rate, 48000.0);

    // Slot 1 again: its earlier sound goes to the retire list, not away.
    const std::size_t retired = k.sounds.sampleKeepAlive.size();
    k.AuditionSound(first, 2);
    EXPECT_EQ(rig.slot(1).left, first->entries[2].left.data());
    ASSERT_EQ(k.sounds.sampleKeepAlive.size(), retired + 1);
    // The retired entry refers to the very sample in the first catalog that slot 1 showed before,
    // since a voice may still be playing it.
    EXPECT_EQ(k.sounds.sampleKeepAlive.back().sound.get(), &first->entries[0]);

    // Another catalog: the last one stays alive for a while.
    const auto second = auditionedCatalog({steadyPreviewSound("d", 100, 0.5f, 0.5f)});
    // Three auditions from one catalog have put nothing here; only a change of catalog does.
    EXPECT_TRUE(k.catalogKeepAlive.empty());
    k.AuditionSound(second, 0);
    ASSERT_EQ(k.catalogKeepAlive.size(), 1u);
    EXPECT_EQ(k.catalogKeepAlive[0].catalog, first);
    EXPECT_EQ(k.auditionCatalog, second);
    k.AuditionSound(second, 0);
    EXPECT_EQ(k.catalogKeepAlive.size(), 1u) << "the same catalog again is not kept twice";
}

TEST(Auditions, NothingPlaysWithoutASoundToPlay) {
    const kmtest::TempDir dir;
    km::Sample noAudio = steadyPreviewSound("empty", 0, 0.0f, 0.0f);
    km::Sample gone = steadyPreviewSound("gone", 0, 0.0f, 0.0f);
    gone.pcm_released = true;  // its audio would come from a file that is no longer there
    gone.frames = 480;
    gone.path = dir / "gone.wav";
    const auto catalog = auditionedCatalog({steadyPreviewSound("ok", 10, 0.5f, 0.5f), noAudio, gone});

    AuditionRig rig;
    Kestomar& k = *rig.k;
    // Set as a witness: an audition that plays stops the loop's own playing, so a refused one must
    // leave this true.
    k.ownPlay.store(true);
    struct Case {
        const char* name;
        std::function<void()> audition;
    };
    // The catalog has three entries, so 3 is the first index past the end. The cases share one
    // instrument, and each must leave the counter at 0 for the next.
    const Case cases[] = {
        {"no catalog", [&] { k.AuditionSound(nullptr, 0); }},
        {"index -1", [&] { k.AuditionSound(catalog, -1); }},
        {"index past the end", [&] { k.AuditionSound(catalog, 3); }},
        {"no audio", [&] { k.AuditionSound(catalog, 1); }},
        {"unreadable file", [&] { k.AuditionSound(catalog, 2); }},
        {"by id, no catalog installed", [&] { k.AuditionSoundById("ok"); }},
    };
    for (const Case& c : cases) {
        c.audition();
        EXPECT_EQ(k.previewCounter.load(), 0) << c.name;
        EXPECT_EQ(k.auditionCatalog, nullptr) << c.name;
        EXPECT_TRUE(k.ownPlay.load()) << c.name;
    }
    // Lookup by id goes through the installed catalog, so the same id that was refused above is
    // found now.
    k.catalog = catalog;
    k.AuditionSoundById("unknown");
    EXPECT_EQ(k.previewCounter.load(), 0);
    k.AuditionSoundById("ok");
    EXPECT_EQ(k.previewCounter.load(), 1);
    EXPECT_EQ(k.auditionCatalog, catalog);
}

TEST(Auditions, LoopToKitPlaysTheLoopAndItsFoundSoundsOnlyWhileAResultIsShown) {
    AuditionRig rig;
    Kestomar& k = *rig.k;
    const auto found = auditionedCatalog({steadyPreviewSound("loop", 4800, 0.5f, 0.5f),
                                          steadyPreviewSound("found 1", 100, 0.25f, 0.25f)});
    // Entry 0 is the loop itself and the found sounds follow, so sound 0 is entry 1 and -1 is
    // entry 0.
    k.loopKitAuditions = found;
    k.loopKitState = km::LoopKitListening;
    k.AuditionLoopKitSound(0);
    EXPECT_EQ(k.previewCounter.load(), 0);

    k.loopKitState = km::LoopKitReady;
    k.AuditionLoopKitSound(0);
    EXPECT_EQ(rig.slot(1).left, found->entries[1].left.data());
    k.AuditionLoopKitSound(-1);
    EXPECT_EQ(rig.slot(0).left, found->entries[0].left.data());
    // With one found sound the valid range is -1 to 0. The largest int is among the cases because
    // adding 1 to reach the entry would overflow it.
    for (const int outside : {1, -2, std::numeric_limits<int>::max()}) k.AuditionLoopKitSound(outside);
    EXPECT_EQ(k.previewCounter.load(), 2);

    // The state still says a result is ready, but without its catalog there is nothing to play.
    k.loopKitAuditions.reset();
    k.AuditionLoopKitSound(0);
    EXPECT_EQ(k.previewCounter.load(), 2);
}

TEST(Auditions, ASoundOverFortySecondsPlaysItsFirstForty) {
    AuditionRig rig;
    // 50,000 frames at 1000 Hz are 50 seconds, cut to 40 x 1000 = 40,000 frames; the low rate
    // keeps the test's buffers small.
    const auto catalog = auditionedCatalog({steadyPreviewSound("long", 50000, 0.5f, 0.5f, 1000)});
    rig.k->AuditionSound(catalog, 0);
    EXPECT_EQ(rig.slot(1).frames, 40000);
    EXPECT_DOUBLE_EQ(rig.slot(1).rate, 1000.0);
}

TEST(Auditions, AnAuditionStopsOnlyALoopThatPlaysByItself) {
    AuditionRig rig;
    Kestomar& k = *rig.k;
    const auto catalog = auditionedCatalog({steadyPreviewSound("hit", 100, 0.5f, 0.5f)});
    k.ownPlay.store(true);
    k.AuditionSound(catalog, 0);
    EXPECT_FALSE(k.ownPlay.load());

    platform::TimeInfo running;
    running.tempo = 120.0;
    running.transportRunning = true;
    rig.driver->setTransport(platform::TransportScript(running, 48000.0));
    // The instrument learns that the host's transport runs from a processed block, so this has to
    // come before the second audition.
    rig.driver->process(512);
    ASSERT_TRUE(k.followingHost.load());
    k.ownPlay.store(true);
    k.AuditionSound(catalog, 0);
    EXPECT_TRUE(k.ownPlay.load());
}

TEST(Auditions, ANewAuditionNeverTearsTheOneTheAudioThreadReads) {
    AuditionRig rig;
    Kestomar& k = *rig.k;
    // Two sounds that differ in every field the slot carries.
    const auto catalog = auditionedCatalog({steadyPreviewSound("short", 700, 0.5f, 0.5f, 48000),
                                            steadyPreviewSound("long", 9000, 0.125f, 0.125f, 24000)});
    const float* shortLeft = catalog->entries[0].left.data();
    const float* longLeft = catalog->entries[1].left.data();
    // Compared with == below, so this must match the voice's gain bit for bit; reordering the
    // factors could make whole voices count as torn.
    const float shortGain = 0.251f / 0.5f * 0.8f;
    const float longGain = 0.251f / 0.125f * 0.8f;

    std::atomic<bool> done{false};
    std::thread ui([&] {
        // The last round is i = 5999, which is odd, so the newest audition is the long sound.
        for (int i = 0; i < 6000; ++i) k.AuditionSound(catalog, i % 2);
        done.store(true);
    });
    int started = 0, torn = 0;
    while (!done.load()) {
        rig.driver->process(64);
        const km::Voice* v = previewVoice(k);
        // Counts blocks in which a preview voice was seen, not auditions: many are overwritten
        // before a block picks them up.
        if (!v) continue;
        ++started;
        // The step is the sound's rate over the host's 48 kHz: 1.0 for the short one, 24000 /
        // 48000 = 0.5 for the long one. A voice mixing fields of both matches neither line.
        const bool isShort = v->left == shortLeft && v->frameCount == 700 && v->gainLeft == shortGain && v->step == 1.0;
        const bool isLong = v->left == longLeft && v->frameCount == 9000 && v->gainLeft == longGain && v->step == 0.5;
        torn += isShort || isLong ? 0 : 1;
    }
    ui.join();
    EXPECT_EQ(torn, 0);
    // Without a single voice seen, zero torn ones would prove nothing.
    EXPECT_GT(started, 0);
    // The newest audition is the one that plays.
    rig.driver->process(64);
    const km::Voice* last = previewVoice(k);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->left, longLeft);
}

}  // namespace
