/*
 * Exercises undo and redo as two plain vectors of loops between which stepUndoStack moves
 * snapshots, with the seed telling one snapshot from another.
 */
#include "edit/undo_stack.h"

#include <gtest/gtest.h>

namespace {

km::Loop loopWithSeed(std::uint64_t seed) {
    km::Loop loop;
    loop.seed = seed;
    return loop;
}

TEST(UndoStack, KeepsFiftySnapshotsAndRedoEndsWithANewOne) {
    std::vector<km::Loop> undo, redo;
    km::Loop current = loopWithSeed(0);
    // Each push stores the state before its edit: seeds 0 to 50 go in, seed 0 falls out at the
    // limit, and 51 stays current.
    for (std::uint64_t i = 1; i <= 51; ++i) {
        km::pushUndoSnapshot(undo, redo, current);
        current = loopWithSeed(i);
    }
    ASSERT_EQ(undo.size(), km::kMaxUndoSnapshots);
    EXPECT_EQ(undo.front().seed, 1u) << "the oldest edit can no longer be undone";
    EXPECT_EQ(undo.back().seed, 50u);

    ASSERT_TRUE(km::stepUndoStack(undo, redo, current));
    EXPECT_EQ(current.seed, 50u);
    ASSERT_TRUE(km::stepUndoStack(redo, undo, current));
    EXPECT_EQ(current.seed, 51u);
    EXPECT_TRUE(redo.empty());
    EXPECT_FALSE(km::stepUndoStack(redo, undo, current));
    EXPECT_EQ(current.seed, 51u);

    // This undo leaves 49 snapshots and one redo entry; the push then brings undo back to 50 and
    // clears redo.
    km::stepUndoStack(undo, redo, current);
    km::pushUndoSnapshot(undo, redo, current);
    EXPECT_TRUE(redo.empty());
    km::dropUndoSnapshot(undo);
    EXPECT_EQ(undo.size(), 49u);
    std::vector<km::Loop> none;
    km::dropUndoSnapshot(none);
    EXPECT_TRUE(none.empty());
}

TEST(UndoStack, TimeAndRandomSeedsDiffer) {
    EXPECT_NE(km::timeAndRandomSeed(), km::timeAndRandomSeed());
}

}  // namespace
