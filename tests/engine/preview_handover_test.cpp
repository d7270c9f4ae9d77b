// The preview slots under a writer that refills them as fast as it can: a copy the reader accepts
// is always one whole record, never the pointer of one with the length of another.
#include "engine/preview_handover.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Record k of the writer: every field says k.
km::PreviewSlot previewRecord(const std::vector<float>& base, int k) {
    km::PreviewSlot slot;
    slot.left = base.data() + k;
    slot.right = base.data() + 2 * k;
    slot.frames = k;
    slot.rate = 1000.0 + k;
    slot.gain = static_cast<float>(k);
    return slot;
}

TEST(PreviewHandover, AnAcceptedCopyIsNeverTorn) {
    const std::vector<float> base(4096, 0.0f);
    km::PreviewHandover slots;
    slots.fill(0, previewRecord(base, 0));
    std::atomic<bool> done{false};
    std::atomic<int> accepted{0};
    std::thread writer([&] {
        // On a loaded machine the reader may not run at all during the first rounds: the writer
        // goes on until the reader has taken some copies, and now and then lets it in.
        for (int round = 0; round < 200000 || (accepted.load() < 100 && round < 100000000); ++round) {
            slots.fill(0, previewRecord(base, 1 + round % 1999));
            if (round % 1024 == 0) std::this_thread::yield();
        }
        slots.fill(0, previewRecord(base, 2000));
        done.store(true);
    });
    int torn = 0;
    while (!done.load()) {
        km::PreviewSlot copy;
        if (!slots.read(0, copy)) continue;
        accepted.fetch_add(1);
        const int k = copy.frames;
        const bool whole = copy.left == base.data() + k && copy.right == base.data() + 2 * k &&
                           copy.rate == 1000.0 + k && copy.gain == static_cast<float>(k);
        torn += whole ? 0 : 1;
    }
    writer.join();
    EXPECT_EQ(torn, 0);
    EXPECT_GT(accepted, 0);
    km::PreviewSlot last;
    ASSERT_TRUE(slots.read(0, last));
    EXPECT_EQ(last.frames, 2000);
}

TEST(PreviewHandover, TheTwoSlotsAreApart) {
    const std::vector<float> base(16, 0.0f);
    km::PreviewHandover slots;
    slots.fill(1, previewRecord(base, 3));
    slots.fill(4, previewRecord(base, 5));  // slot 0
    km::PreviewSlot one, zero;
    ASSERT_TRUE(slots.read(3, one));
    ASSERT_TRUE(slots.read(0, zero));
    EXPECT_EQ(one.frames, 3);
    EXPECT_EQ(zero.frames, 5);
}

}  // namespace
