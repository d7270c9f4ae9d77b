// The indexing run: which files the bounded walk takes, the reuse of unchanged files, stops,
// gone entries, the counts and the summary line.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "library/library_indexing.h"
#include "platform/os/job_stop.h"
#include "rules/rulebook.h"
#include "support/files.h"
#include "support/sound_library.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

struct IndexRun {
    km::IndexReport report;
    std::vector<km::IndexEntry> entries;
};

// Also checks the two counters after each run, so every test that uses it covers them: the total
// must equal the files found and the progress must equal the entries returned. A run stopped
// before its first file meets this with 0 and 0.
IndexRun runIndex(const std::vector<fs::path>& folders, const fs::path& cache, const km::IndexLimits& limits = {},
                  const std::atomic<bool>* stop = nullptr) {
    IndexRun run;
    std::atomic<std::uint64_t> progress{0};
    std::atomic<std::uint64_t> total{0};
    run.entries = km::indexLibraries(folders, km::rules(), nullptr, cache, limits, run.report, stop, &progress, &total);
    EXPECT_EQ(total.load(), run.report.found);
    EXPECT_EQ(progress.load(), run.entries.size());
    return run;
}

// The content is only the letter x, so these files have the name and size of a sound but cannot be
// decoded as one. Missing folders in `relative` are created first.
void writeBytes(const fs::path& folder, const std::string& relative, std::size_t bytes) {
    fs::create_directories((folder / relative).parent_path());
    kmtest::writeFile(folder / relative, std::string(bytes, 'x'));
}

// Sorted, so that tests don't depend on the order of the walk. The order is by bytes, with
// capitals before small letters, and expected lists must be written that way: "Kick.WAV" comes
// before "exact.wav".
std::vector<std::string> fileNamesOf(const std::vector<km::IndexEntry>& entries) {
    std::vector<std::string> names;
    for (const km::IndexEntry& e : entries) names.push_back(fs::path(e.path).filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(LibraryIndexing, WalkTakesSoundFilesByNameAndSize) {
    const kmtest::TempDir dir("km-indexing");
    const fs::path root = dir / "sounds";
    // Endings count in capitals or small letters. The mp3, the hidden file and the file in a
    // hidden folder are left out without being counted as skipped.
    for (const char* name : {"Kick.WAV", "snare.wave", "tom.AIFF", "rim.aif", "loop.aifc", "clap.mp3", ".hidden.wav",
                             ".folder/inside.wav", "sub/exact.wav"})
        writeBytes(root, name, 100);
    // With the two sizes around 1000 below, this tests both edges: 44 bytes and maxFileBytes
    // itself are still taken, one byte less or more is not.
    writeBytes(root, "small.wav", 43);
    writeBytes(root, "least.wav", 44);
    writeBytes(root, "largest.wav", 1000);
    writeBytes(root, "larger.wav", 1001);
    km::IndexLimits limits;
    limits.maxFileBytes = 1000;
    // A listed folder that does not exist, or that is really a file, adds nothing and does not end
    // the run. "Kick.WAV" is found once, through its folder.
    const IndexRun run = runIndex({root, dir / "missing", dir / "sounds" / "Kick.WAV"}, dir / "index.json", limits);
    EXPECT_EQ(fileNamesOf(run.entries), (std::vector<std::string>{"Kick.WAV", "exact.wav", "largest.wav", "least.wav",
                                                                   "rim.aif", "snare.wave", "tom.AIFF"}));
    for (const km::IndexEntry& e : run.entries) {
        EXPECT_EQ(e.size, fs::file_size(e.path)) << e.path;
        EXPECT_EQ(e.mtime, km::indexFileTime(e.path)) << e.path;
        EXPECT_GT(e.mtime, 13222310400) << "after 2020";
    }
    EXPECT_EQ(run.report.found, 7u);
    EXPECT_EQ(run.report.skipped, 2u);  // 43 bytes and 1001 bytes
    // Counts the files that were judged, whatever the outcome; none of these holds a real sound.
    EXPECT_EQ(run.report.classified, 7u);
    EXPECT_FALSE(run.report.limitReached);
    EXPECT_FALSE(run.report.stopped);
}

TEST(LibraryIndexing, FilesAreFoundTwelveFoldersDownAndNoDeeper) {
    const kmtest::TempDir dir("km-indexing");
    std::string twelve;
    // Gives "d1/d2/.../d12/" with the slash at its end, so a file name can follow directly.
    for (int i = 1; i <= 12; ++i) twelve += "d" + std::to_string(i) + "/";
    writeBytes(dir / "root", twelve + "found.wav", 100);
    writeBytes(dir / "root", twelve + "d13/lost.wav", 100);
    const IndexRun run = runIndex({dir / "root"}, dir / "index.json");
    EXPECT_EQ(fileNamesOf(run.entries), std::vector<std::string>{"found.wav"});
}

TEST(LibraryIndexing, SameFilesThroughTwoListedFoldersCountOnce) {
    const kmtest::TempDir dir("km-indexing");
    writeBytes(dir / "root", "a.wav", 100);
    writeBytes(dir / "root", "sub/b.wav", 100);
    // "sub/b.wav" can be reached through all three listed folders, yet `found` counts it once.
    const IndexRun run = runIndex({dir / "root", dir / "root", dir / "root" / "sub"}, dir / "index.json");
    EXPECT_EQ(run.report.found, 2u);
    EXPECT_EQ(run.entries.size(), 2u);
}

// Decision D62: a listed folder that is no absolute path, or whose text holds a NUL (the system
// would read it cut short there, every subfolder the folder again), is not walked.
TEST(LibraryIndexing, AFolderThatIsNoAbsolutePathIsNotWalked) {
    const kmtest::TempDir dir("km-indexing");
    writeBytes(dir / "root", "a.wav", 100);
    writeBytes(dir / "root", "sub/b.wav", 100);
    // The length 5 is needed: without it the string would end at the NUL and the path would be
    // just the good folder.
    const fs::path cut = (dir / "root").native() + std::string("\0junk", 5);
    // The relative path leads to the same existing folder, so it is only its form that keeps it
    // from being walked.
    const IndexRun run = runIndex({fs::relative(dir / "root"), cut}, dir / "index.json");
    EXPECT_EQ(run.report.found, 0u);
    EXPECT_TRUE(run.entries.empty());
}

TEST(LibraryIndexing, LimitsEndTheWalk) {
    struct Case {
        const char* what;
        int files;
        km::IndexLimits limits;
        std::uint64_t found;
        bool limit;
    };
    // A limit counts as reached only when something lies beyond it. Three files under maxFiles 3
    // are a full walk; a fourth sets the flag and `found` stays 3.
    km::IndexLimits threeFiles;
    threeFiles.maxFiles = 3;
    km::IndexLimits fiveEntries;
    fiveEntries.maxEntries = 5;
    km::IndexLimits bytes;
    // 299 bytes: two files of 100 fit, the third would make 300, so it is not taken and `found` is
    // 2. The next limit of 300 lets all three in.
    bytes.maxTotalBytes = 2 * 100 + 99;
    km::IndexLimits bytesExact;
    bytesExact.maxTotalBytes = 3 * 100;
    const Case cases[] = {
        {"exactly the most files", 3, threeFiles, 3, false},
        {"one file more", 4, threeFiles, 3, true},
        {"exactly the most entries", 5, fiveEntries, 5, false},
        {"one entry more", 6, fiveEntries, 5, true},
        {"a byte too many", 3, bytes, 2, true},
        {"exactly the most bytes", 3, bytesExact, 3, false},
    };
    for (const Case& c : cases) {
        // A new folder for each case, so that files of an earlier case are not counted again.
        const kmtest::TempDir dir("km-indexing");
        for (int i = 0; i < c.files; ++i) writeBytes(dir / "root", "s" + std::to_string(i) + ".wav", 100);
        const IndexRun run = runIndex({dir / "root"}, dir / "index.json", c.limits);
        EXPECT_EQ(run.report.found, c.found) << c.what;
        EXPECT_EQ(run.report.limitReached, c.limit) << c.what;
        EXPECT_EQ(run.report.text.ends_with(" (limit reached)"), c.limit) << c.what;
    }
}

TEST(LibraryIndexing, UnchangedFilesAreReusedWithoutClassifying) {
    const kmtest::TempDir dir("km-indexing");
    const fs::path root = dir / "root";
    for (int i = 0; i < 4; ++i) kmtest::writeOneShot(root, "Kick " + std::to_string(i + 1) + ".wav", i + 1);
    const fs::path cache = dir / "app" / "library-index.json";
    const IndexRun first = runIndex({root}, cache);
    EXPECT_EQ(first.report.classified, 4u);
    EXPECT_EQ(first.report.reused, 0u);

    // Garbage of the same size and time: only opening the file could tell.
    const fs::path kick3 = root / "Kick 3.wav";
    // The time must be taken before the overwrite, which changes it, and set again afterwards;
    // otherwise the file would count as changed.
    const auto written = fs::last_write_time(kick3);
    kmtest::writeFile(kick3, std::string(fs::file_size(kick3), 'x'));
    fs::last_write_time(kick3, written);
    // Kept to show later that a run without changes does not write the index at all.
    const auto indexWritten = fs::last_write_time(cache);
    const IndexRun second = runIndex({root}, cache);
    EXPECT_EQ(second.report.reused, second.report.found);
    EXPECT_EQ(second.report.classified, 0u);
    EXPECT_EQ(second.report.text, first.report.text);
    EXPECT_EQ(second.entries, first.entries);
    EXPECT_EQ(fs::last_write_time(cache), indexWritten) << "nothing changed: the index file stays as it is";

    // Another time or another size: judged again.
    fs::last_write_time(root / "Kick 1.wav", fs::last_write_time(root / "Kick 1.wav") - std::chrono::hours(2));
    kmtest::writeOneShot(root, "Kick 2.wav", 99, 0.05);
    const IndexRun third = runIndex({root}, cache);
    EXPECT_EQ(third.report.reused, 2u);
    EXPECT_EQ(third.report.classified, 2u);
    ASSERT_EQ(third.entries.size(), 4u);

    // Reused entries come first, then the new ones.
    std::vector<km::IndexEntry> stored;
    ASSERT_TRUE(km::readLibraryIndex(cache, stored));
    ASSERT_EQ(stored.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(stored[i].path, third.entries[i].path);
    // The index stores whole paths, not paths relative to the listed folder.
    EXPECT_EQ(fs::path(stored[3].path).parent_path(), root);
}

TEST(LibraryIndexing, DamagedIndexReadsAsAbsentAndIsWrittenAnew) {
    const kmtest::TempDir dir("km-indexing");
    const fs::path root = dir / "root";
    kmtest::writeOneShot(root, "Kick 1.wav", 1);
    const fs::path cache = dir / "library-index.json";
    const IndexRun first = runIndex({root}, cache);
    const std::string good = kmtest::readFile(cache);
    // Half of the text is a JSON document that breaks off, which the reader refuses, so the run
    // starts with nothing to reuse.
    kmtest::writeFile(cache, good.substr(0, good.size() / 2));
    const IndexRun run = runIndex({root}, cache);
    EXPECT_EQ(run.report.reused, 0u);
    EXPECT_EQ(run.report.classified, 1u);
    // Judging the same file again gives the same text byte for byte, so the output must not hold
    // anything that changes from run to run.
    EXPECT_EQ(kmtest::readFile(cache), good);
    EXPECT_EQ(run.entries, first.entries);
}

TEST(LibraryIndexing, VersionOneEntriesAreNotReused) {
    const kmtest::TempDir dir("km-indexing");
    const fs::path root = dir / "root";
    kmtest::writeOneShot(root, "Kick 1.wav", 1);
    const fs::path cache = dir / "library-index.json";
    runIndex({root}, cache);
    std::string text = kmtest::readFile(cache);
    // Relies on the compact form without spaces: if the text were not found, replace() would throw
    // std::out_of_range.
    text.replace(text.find("\"v\":2"), 5, "\"v\":1");
    kmtest::writeFile(cache, text);
    const IndexRun run = runIndex({root}, cache);
    // The size and time still match, so the version alone causes the file to be judged again.
    EXPECT_EQ(run.report.reused, 0u);
    EXPECT_EQ(run.report.classified, 1u);
}

TEST(LibraryIndexing, StopDuringTheWalkKeepsOnlyReusedEntries) {
    const kmtest::TempDir dir("km-indexing");
    const fs::path root = dir / "root";
    kmtest::writeOneShot(root, "Kick 1.wav", 1);
    const fs::path cache = dir / "library-index.json";
    runIndex({root}, cache);
    // Already set when the run starts, so the walk ends before it takes the one file there is.
    const std::atomic<bool> stop{true};
    const IndexRun run = runIndex({root}, cache, {}, &stop);
    EXPECT_TRUE(run.report.stopped);
    EXPECT_EQ(run.report.found, 0u);
    EXPECT_EQ(run.report.classified, 0u);
    EXPECT_TRUE(run.report.text.ends_with(" (stopped)"));
    std::vector<km::IndexEntry> stored;
    // The index is written even after this stop. "Kick 1.wav" was not reached, so it was not
    // reused and its entry is gone from the file, unlike after a job stop, which leaves the file
    // alone.
    ASSERT_TRUE(km::readLibraryIndex(cache, stored));
    EXPECT_TRUE(stored.empty());
}

// The instrument closes: a job stop ends the run at once, in the middle of a file if need be,
// and the index stays as it was.
TEST(LibraryIndexing, AJobStopEndsTheRunAndKeepsTheIndex) {
    const kmtest::TempDir dir("km-indexing");
    const fs::path root = dir / "root";
    kmtest::writeOneShot(root, "Kick 1.wav", 1);
    const fs::path cache = dir / "library-index.json";
    runIndex({root}, cache);
    const std::string before = kmtest::readFile(cache);
    // A new file means that the index would change if the run went through.
    kmtest::writeOneShot(root, "Kick 2.wav", 2);
    std::atomic<bool> stop{true};
    const platform::JobStopScope scope(&stop);
    km::IndexReport report;
    // The run gets a null stop pointer, so only the scope above can end it. It ends by an
    // exception and not by a returned report with `stopped` set.
    EXPECT_THROW(km::indexLibraries({root}, km::rules(), nullptr, cache, {}, report, nullptr, nullptr, nullptr),
                 platform::JobStopped);
    EXPECT_EQ(kmtest::readFile(cache), before);
}

TEST(LibraryIndexing, GoneEntriesLeaveTheIndexAndDeletedOnesCount) {
    const kmtest::TempDir dir("km-indexing");
    writeBytes(dir / "a", "one.wav", 100);
    writeBytes(dir / "a", "two.wav", 100);
    writeBytes(dir / "b", "three.wav", 100);
    const fs::path cache = dir / "library-index.json";
    runIndex({dir / "a", dir / "b"}, cache);
    fs::remove(dir / "a" / "two.wav");
    // Both "two.wav" and "three.wav" leave the index, but only the first was deleted, so `gone` is
    // 1 and not 2.
    const IndexRun run = runIndex({dir / "a"}, cache);  // b is off the list but still there
    EXPECT_EQ(run.report.gone, 1u);
    EXPECT_EQ(fileNamesOf(run.entries), std::vector<std::string>{"one.wav"});
}

// Builds folders below `base` by relative steps, so the whole path may pass the system's limit.
void makeLongChain(const fs::path& base, int levels, const std::string& name) {
    const fs::path back = fs::current_path();
    fs::current_path(base);
    for (int i = 0; i < levels; ++i) {
        fs::create_directory(name);
        fs::current_path(name);
    }
    kmtest::writeFile("deep.wav", std::string(100, 'x'));
    fs::current_path(back);
}

// Goes down by single names, since the whole path is too long to use, and counts the levels. On
// the way back each folder is empty by the time it is removed, which fs::remove needs.
void removeLongChain(const fs::path& base, const std::string& name) {
    const fs::path back = fs::current_path();
    fs::current_path(base);
    int depth = 0;
    while (fs::is_directory(name)) {
        fs::current_path(name);
        ++depth;
    }
    fs::remove("deep.wav");
    for (; depth > 0; --depth) {
        fs::current_path("..");
        fs::remove(name);
    }
    fs::current_path(back);
}

TEST(LibraryIndexing, UnreadableEntryIsSkippedWithAWarningAndTheWalkGoesOn) {
    const kmtest::TempDir dir("km-indexing");
    const fs::path root = dir / "root";
    // One name sorts before the long chain of n's and one after it, so the walk has files to find
    // on either side.
    writeBytes(root, "a.wav", 100);
    writeBytes(root, "z/b.wav", 100);
    const std::string longName(250, 'n');
    // Each level adds 250 letters and a slash, so 20 levels make 5020 characters, past the 4096
    // that Linux allows.
    makeLongChain(root, 20, longName);  // past PATH_MAX: cannot be opened by its path
    km::IndexLimits limits;
    // The usual depth of 12 would stop after about 3000 characters, before the path becomes too
    // long.
    limits.maxDepth = 30;
    const IndexRun run = runIndex({root}, dir / "index.json", limits);
    // Removed before the checks, because a failed ASSERT leaves the test at once and the chain
    // would stay behind.
    removeLongChain(root, longName);
    EXPECT_EQ(run.report.found, 2u);
    // The chain counts once, at the place where it can't be opened, not once for each folder
    // below.
    EXPECT_EQ(run.report.unreadable, 1u);
    ASSERT_EQ(run.report.warnings.size(), 1u);
    EXPECT_NE(run.report.warnings[0].find("too long"), std::string::npos) << run.report.warnings[0];
    EXPECT_NE(run.report.text.find(", 1 unreadable"), std::string::npos);
}

TEST(LibraryIndexing, SummaryLine) {
    km::IndexReport report;
    report.ready = 40;
    report.unsure = 2;
    report.loops = 12;
    EXPECT_EQ(km::indexSummaryText(report), "40 one-shots ready, 2 unsure, 12 loops");
    report.leftOut = 5;
    // A reason is shown in small letters and without its part in brackets, so "Several hits (fill
    // or loop)" becomes "2 several hits".
    report.leftOutReasons = {{"Silence", 3}, {"Several hits (fill or loop)", 2}};
    report.limitReached = true;
    EXPECT_EQ(km::indexSummaryText(report),
              "40 one-shots ready, 2 unsure, 12 loops, 5 left out (3 silence, 2 several hits) (limit reached)");
    report.stopped = true;
    // Both flags are set here; the check only fixes that the note about the stop stands last.
    EXPECT_TRUE(km::indexSummaryText(report).ends_with(") (stopped)"));

    km::IndexReport seven;
    seven.leftOut = 9;
    // Seven reasons that add up to 9, but at most six are listed: the most frequent first, so C
    // leads with 3, and G drops out. The total in front still says 9.
    seven.leftOutReasons = {{"A", 1}, {"B", 1}, {"C", 3}, {"D", 1}, {"E", 1}, {"F", 1}, {"G", 1}};
    EXPECT_EQ(km::indexSummaryText(seven),
              "0 one-shots ready, 0 unsure, 0 loops, 9 left out (3 c, 1 a, 1 b, 1 d, 1 e, 1 f)");
}

TEST(LibraryIndexing, CountsOverReusedAndNewEntries) {
    const kmtest::TempDir dir("km-indexing");
    const fs::path root = dir / "root";
    kmtest::writeOneShot(root, "Kick 1.wav", 1);
    writeBytes(root, "broken.wav", 100);
    const fs::path cache = dir / "library-index.json";
    const IndexRun first = runIndex({root}, cache);
    const IndexRun second = runIndex({root}, cache);
    // The first run judges both files and the second takes them from the index, so equal results
    // mean that the index keeps all that the counts and the reasons need.
    for (const IndexRun* run : {&first, &second}) {
        const km::IndexReport& r = run->report;
        // Every file falls into exactly one of the four groups, so they add up to the two files.
        // The group of the kick is left open; only the broken file must be among those left out.
        EXPECT_EQ(r.ready + r.unsure + r.loops + r.leftOut, 2u) << r.text;
        EXPECT_GE(r.leftOut, 1u) << r.text;  // the broken file
    }
    EXPECT_EQ(first.report.text, second.report.text);
}

}  // namespace
