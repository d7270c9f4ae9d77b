#include "plugin/render_handover.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// A record whose contents tell whether it is whole: every hit's beat equals the record's bpm.
std::unique_ptr<km::RenderState> stampedState(int stamp) {
    auto state = std::make_unique<km::RenderState>();
    state->bpm = static_cast<float>(stamp);
    state->hits.resize(static_cast<std::size_t>(1 + stamp % 37));
    for (km::HitEvent& hit : state->hits) hit.beat = stamp;
    return state;
}

TEST(RenderHandover, RetiredRecordsWaitForTheAudioThreadToLetGo) {
    km::RenderHandover handover;
    EXPECT_EQ(handover.beginBlock(), nullptr);
    handover.endBlock();

    handover.publish(stampedState(1));
    const km::RenderState* first = handover.beginBlock();
    ASSERT_NE(first, nullptr);
    handover.publish(stampedState(2));  // the audio thread is inside a block playing the first
    EXPECT_EQ(handover.retiredCount(), 1u);
    handover.freeRetired();
    EXPECT_EQ(handover.retiredCount(), 1u);
    EXPECT_EQ(first->bpm, 1.0f);  // still alive
    handover.endBlock();
    handover.freeRetired();
    EXPECT_EQ(handover.retiredCount(), 0u);
    EXPECT_EQ(handover.beginBlock()->bpm, 2.0f);
    handover.endBlock();
}

// The audio thread plays blocks while the user-interface thread publishes and frees: no record
// is read after it was freed (the sanitizers and ThreadSanitizer run this) and every record read
// is whole and never older than one already seen.
TEST(RenderHandover, StressPublishWhileTheAudioThreadPlays) {
    km::RenderHandover handover;
    std::atomic<bool> stop{false};
    std::atomic<long> blocks{0};
    std::atomic<bool> whole{true};
    std::atomic<bool> forward{true};
    std::thread audio([&] {
        int newest = 0;
        while (!stop.load(std::memory_order_relaxed)) {
            const km::RenderState* state = handover.beginBlock();
            if (state) {
                const int stamp = static_cast<int>(state->bpm);
                for (const km::HitEvent& hit : state->hits)
                    if (hit.beat != stamp) whole.store(false);
                if (state->hits.size() != static_cast<std::size_t>(1 + stamp % 37)) whole.store(false);
                if (stamp < newest) forward.store(false);
                newest = stamp;
            }
            handover.endBlock();
            blocks.fetch_add(1, std::memory_order_relaxed);
        }
    });
    constexpr int kPublications = 20000;
    for (int i = 1; i <= kPublications; ++i) {
        handover.publish(stampedState(i));
        if (i % 7 == 0) handover.freeRetired();
    }
    // Let the audio thread see the last record before stopping.
    const long seen = blocks.load();
    while (blocks.load() < seen + 2) std::this_thread::yield();
    stop.store(true);
    audio.join();
    handover.freeRetired();
    EXPECT_TRUE(whole.load());
    EXPECT_TRUE(forward.load());
    EXPECT_EQ(handover.retiredCount(), 0u);
    EXPECT_EQ(handover.current()->bpm, float(kPublications));
}

}  // namespace
