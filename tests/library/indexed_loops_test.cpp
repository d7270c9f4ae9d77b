// The "Use a loop" list: indexed loops nearest to the tempo first, existing files only.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "library/indexed_loops.h"
#include "library/library_index.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// With exists false the entry still gets a path but nothing is written there, which is how a test
// puts a row for a vanished file into the index. The written content is plain text, not audio, so
// the tempo comes from bpm alone.
km::IndexEntry loopEntry(const kmtest::TempDir& dir, const std::string& name, float bpm, bool exists = true) {
    km::IndexEntry e;
    e.path = (dir / name).string();
    if (exists) kmtest::writeFile(e.path, "loop");
    e.loop = true;
    e.bpm = bpm;
    return e;
}

std::vector<std::string> labelsOf(const std::vector<km::IndexedLoopItem>& items) {
    std::vector<std::string> labels;
    for (const km::IndexedLoopItem& item : items) labels.push_back(item.label);
    return labels;
}

TEST(IndexedLoops, NearestTempoFirstAndUntimedLast) {
    const kmtest::TempDir dir("km-loops");
    km::IndexEntry oneShot = loopEntry(dir, "kick.wav", 0.0f);
    oneShot.loop = false;
    const std::vector<km::IndexEntry> entries = {
        loopEntry(dir, "free.wav", 0.0f),  loopEntry(dir, "a120.wav", 120.0f), oneShot,
        loopEntry(dir, "b128.wav", 128.0f), loopEntry(dir, "gone.wav", 124.0f, false),
        loopEntry(dir, "c124.wav", 124.4f), loopEntry(dir, "d99.wav", 99.5f),
    };
    const fs::path index = dir / "library-index.json";
    ASSERT_TRUE(km::writeLibraryIndex(index, entries));
    const auto items = km::indexedLoopsByTempo(index, km::kMenuLoops, km::kDefaultLoopTempo);
    // Labels show bpm rounded to a whole number: 124.4 reads 124 and 99.5 reads 100. A bpm of 0
    // gets no tempo text and sorts last. kick.wav is absent because it is no loop, gone.wav
    // because its file does not exist.
    EXPECT_EQ(labelsOf(items), (std::vector<std::string>{"c124.wav  (124 BPM)", "a120.wav  (120 BPM)",
                                                          "b128.wav  (128 BPM)", "d99.wav  (100 BPM)", "free.wav"}));
    EXPECT_EQ(items[0].path, entries[5].path);
    // The limit cuts after sorting. Taking the first two rows of the index instead would give
    // free.wav and a120.wav.
    EXPECT_EQ(labelsOf(km::indexedLoopsByTempo(index, 2, km::kDefaultLoopTempo)),
              (std::vector<std::string>{"c124.wav  (124 BPM)", "a120.wav  (120 BPM)"}));
    // Around 100 the 99.5 loop is 0.5 away and the 120 loop 20 away, so the order follows the
    // tempo passed in.
    EXPECT_EQ(labelsOf(km::indexedLoopsByTempo(index, 1, 100.0)), std::vector<std::string>{"d99.wav  (100 BPM)"});
}

TEST(IndexedLoops, NoIndexNoLoops) {
    const kmtest::TempDir dir("km-loops");
    EXPECT_TRUE(km::indexedLoopsByTempo(dir / "missing.json", 24, 124.0).empty());
    // loopEntry runs once, so thirty rows share one existing file. Rows with equal paths are not
    // merged, and only the limit of 24 shortens the list.
    const std::vector<km::IndexEntry> entries(30, loopEntry(dir, "same.wav", 90.0f));
    ASSERT_TRUE(km::writeLibraryIndex(dir / "index.json", entries));
    EXPECT_EQ(km::indexedLoopsByTempo(dir / "index.json", 24, 124.0).size(), 24u);
}

}  // namespace
