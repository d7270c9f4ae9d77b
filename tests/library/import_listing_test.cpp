/*
 * Checks two plain steps of the import: collecting sound files from dropped paths, and summing up
 * judged sounds in short lines. Listing walks files and folders in the order given, stops at a
 * maximum and then sorts. The summary works on records made by hand, so it needs no audio at all.
 */
#include "library/import_listing.h"

#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "support/sound_library.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Paths = std::vector<fs::path>;

// Empty files are enough because listing goes by the name and does not judge the content.
fs::path emptyFile(const fs::path& folder, const std::string& relative) {
    return kmtest::writeText(folder, relative, "");
}

TEST(ImportListing, OnlySoundFilesByTheirExtension) {
    kmtest::TempDir dir("km-list");
    const fs::path root = dir.path();
    // Seven of these twelve names are listed. Case does not matter, a file starting with a dot is
    // skipped although a folder starting with one is entered, and "wav" alone is a name without an
    // extension.
    for (const char* name : {"Snare.WAV", "snare.mp3", ".hidden.wav", "noext", "x.wave", "a.aif", "b.AIFF", "c.aifc",
                             "d.flac", "wav", ".hidden/in hidden folder.wav", "deep/er/kick.wav"})
        emptyFile(root, name);
    const Paths listed = km::listAudioFiles({root}, km::kImportMaxFiles);
    // Paths compare by byte value, so the dot comes before capitals and capitals before small
    // letters.
    const Paths expected = {root / ".hidden/in hidden folder.wav", root / "Snare.WAV", root / "a.aif",
                            root / "b.AIFF", root / "c.aifc", root / "deep/er/kick.wav", root / "x.wave"};
    EXPECT_EQ(listed, expected);
}

TEST(ImportListing, EachFileOnceAndMissingPathsPassedOver) {
    kmtest::TempDir dir("km-list");
    // This file is reached three times, given twice by itself and once through its folder, but
    // must be listed once.
    const fs::path inside = emptyFile(dir.path(), "sounds/b.wav");
    emptyFile(dir.path(), "sounds/a.wav");
    const fs::path loose = emptyFile(dir.path(), "loose.aiff");
    // Following this link would lead back into the same folder without end, or list its files
    // again under longer paths.
    fs::create_symlink(dir / "sounds", dir / "sounds/link to itself");
    const std::string badName = "\xff\xfe.wav";  // not UTF-8
    emptyFile(dir.path(), badName);

    const Paths listed =
        km::listAudioFiles({inside, dir / "sounds", dir / "gone", loose, dir / badName, inside}, km::kImportMaxFiles);
    const Paths expected = {dir / badName, dir / "loose.aiff", dir / "sounds/a.wav", inside};
    std::vector<fs::path> sorted = expected;
    // Sorted with the paths' own comparison, so the test need not spell out where the name that is
    // not UTF-8 falls.
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(listed, sorted);
    EXPECT_TRUE(km::listAudioFiles({dir / "gone"}, km::kImportMaxFiles).empty());
    EXPECT_TRUE(km::listAudioFiles({}, km::kImportMaxFiles).empty());
}

TEST(ImportListing, KeepsTheFirstReachedUpToTheMaximumThenSorts) {
    kmtest::TempDir dir("km-list");
    // Five-digit numbers keep name order equal to number order. A folder is read in no fixed
    // order, so which 1000 of the 1500 are kept is left open.
    for (int i = 0; i < 1500; ++i) emptyFile(dir.path(), "many/" + std::to_string(10000 + i) + ".wav");
    const Paths listed = km::listAudioFiles({dir / "many"}, km::kImportMaxFiles);
    EXPECT_EQ(listed.size(), 1000u);
    EXPECT_TRUE(std::is_sorted(listed.begin(), listed.end()));

    // Given paths count in their own order before sorting.
    const fs::path c = emptyFile(dir.path(), "c.wav");
    const fs::path a = emptyFile(dir.path(), "a.wav");
    const fs::path b = emptyFile(dir.path(), "b.wav");
    // c and b fill the maximum of 2, then get sorted. Sorting before cutting would have given a
    // and b.
    EXPECT_EQ(km::listAudioFiles({c, b, a}, 2), (Paths{b, c}));
    EXPECT_TRUE(km::listAudioFiles({c}, 0).empty());
}

km::SoundClassification judged(const std::string& category, const std::string& group, bool ok = true) {
    km::SoundClassification record;
    record.ok = ok;
    record.category = category;
    record.group = group;
    return record;
}

TEST(ImportListing, SummaryLines) {
    using Records = std::vector<km::SoundClassification>;
    // The two records marked as not ok must leave no trace: kick counts 3, not 4, and snare gets
    // no line.
    Records records = {judged("KICK", "Kick_LoFi"), judged("KICK", "Kick_DnB"), judged("KICK", "Kick_DnB"),
                       judged("KICK", "Kick_Trap", false), judged("SNARE", "", false)};
    for (int i = 0; i < 4; ++i) {
        records.push_back(judged("CLOSED_HAT", "Closed_Hat_Main"));
        records.push_back(judged("CLOSED_HAT", "Closed_Hat_Clean"));
    }
    for (const char* group : {"Perc_A", "Perc_B", "Perc_C", "Perc_D", "Perc_E", "Conga"})
        records.push_back(judged("PERC", group));
    records.push_back(judged("PERC", "Perc_E"));
    records.push_back(judged("PERC", "Perc_Big_Wood_Block"));

    // Lines go by category name, not by count: 3 kick stands before 8 perc. Within a line the
    // larger groups come first, and ties follow the full group name, so Conga precedes Perc_A.
    // After four groups the rest become dots.
    const std::vector<std::string> expected = {
        "8 closed hat: 4 Hat Clean, 4 Hat Main",
        "3 kick: 2 DnB, 1 LoFi",
        "8 perc: 2 E, 1 Conga, 1 A, 1 B, ...",
    };
    EXPECT_EQ(km::importSummaryLines(records), expected);
    // Just the first part of the group name is dropped and the other underscores become spaces, so
    // Tom_Low_Floor reads "Low Floor".
    EXPECT_EQ(km::importSummaryLines({judged("TOM", "Tom_Low_Floor")}),
              std::vector<std::string>{"1 tom: 1 Low Floor"});
    EXPECT_TRUE(km::importSummaryLines({judged("KICK", "Kick_DnB", false)}).empty());
}

}  // namespace
