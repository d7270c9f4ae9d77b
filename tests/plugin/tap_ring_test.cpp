// The tap ring between the audio thread and the user-interface thread: nothing lost, nothing
// read twice, nothing overwritten while unread, across the wrap of its 32-bit counters.
#include "plugin/tap_ring.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>

namespace km {
namespace {

TapRingEntry tapEntry(std::uint32_t i) { return {i * 0.25, double(i), static_cast<std::int32_t>(i % 3)}; }

TEST(TapRing, FullRingRefusesAndDrainingFreesEverySlotAcrossTheWrap) {
    for (std::uint32_t start : {0u, 0xFFFFFF80u}) {
        TapRing ring(start);
        for (std::uint32_t i = 0; i < TapRing::kSlots; ++i) ASSERT_TRUE(ring.push(tapEntry(i))) << i;
        EXPECT_FALSE(ring.push(tapEntry(999))) << "a full ring drops the tap";
        EXPECT_EQ(ring.unread(), TapRing::kSlots);
        std::uint32_t next = 0;
        ring.drain([&](const TapRingEntry& e) { EXPECT_EQ(e.time, double(next++)); });
        EXPECT_EQ(next, TapRing::kSlots);
        EXPECT_EQ(ring.unread(), 0u);
        ASSERT_TRUE(ring.push(tapEntry(7)));
        ring.dropUnread();
        int seen = 0;
        ring.drain([&](const TapRingEntry&) { ++seen; });
        EXPECT_EQ(seen, 0) << "dropped taps are not read";
    }
}

// A simulated audio thread writes taps as fast as the ring lets it (retrying a refused tap, as
// a later block would bring new ones); the reader drains with no lock and must see every tap
// once, in order, with its fields whole.
TEST(TapRing, StressWithASimulatedAudioThreadLosesNothing) {
    constexpr std::uint32_t kTaps = 300000;
    TapRing ring(0xFFFF0000u);
    std::atomic<bool> done{false};
    std::thread audio([&] {
        for (std::uint32_t i = 0; i < kTaps; ++i) {
            while (!ring.push(tapEntry(i))) std::this_thread::yield();
        }
        done.store(true);
    });
    std::uint32_t next = 0;
    bool ordered = true;
    const auto take = [&](const TapRingEntry& e) {
        const TapRingEntry want = tapEntry(next++);
        ordered = ordered && e.time == want.time && e.beat == want.beat && e.pad == want.pad;
    };
    while (!done.load()) ring.drain(take);
    ring.drain(take);
    audio.join();
    EXPECT_TRUE(ordered);
    EXPECT_EQ(next, kTaps);
    EXPECT_EQ(ring.unread(), 0u);
}

}  // namespace
}  // namespace km
