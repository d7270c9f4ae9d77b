/*
 * Checks how preferences become JSON text, reach the disk and come back, and how the stored latest
 * version decides whether an update notice is shown. The save and load tests use real files in a
 * temporary folder, while the reader's edge cases hand text straight to readPreferences. Time is
 * passed in as a fixed number, so the diagnostics end times give the same result on each run. The
 * version cases hold only while the running version is at least 0.9.10 and below 0.9.11, so
 * raising it means changing them too.
 */
#include "update/prefs.h"

#include <sys/stat.h>

#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/files.h"
#include "support/temp_dir.h"

namespace {

// In seconds: the cases below add 36000 for ten hours.
constexpr double kNow = 1.8e9;

// Values that survive a round trip. The booleans are the opposite of their defaults, so one lost
// on the way shows up. The rest must also pass the reader's rules: diagnostics end one hour after
// kNow, and the latest version is newer than the running one, or loading would drop them.
km::Preferences fullPrefs() {
    km::Preferences p;
    // The two escaped bytes are one UTF-8 character, so the path covers both a blank and text
    // outside ASCII.
    p.libraryFolder = "/home/producer/Sounds/Lib \xc3\xa9";
    p.updatesOn = false;
    // The half second shows that the fraction is written and read back too.
    p.lastCheck = 1799990000.5;
    p.skipVersion = "0.9.12";
    p.libraryFolders = {"/a", "/b c"};
    p.useLibraries = false;
    p.tipsSeen = true;
    p.hostDiagnostics = true;
    p.hostDiagnosticsUntil = kNow + 3600;
    p.highestSigned = "0.9.11";
    p.latestVersion = "0.9.13";
    p.latestNotes = "Faster fills.";
    return p;
}

// Compares field by field, so that a failure names the field. updateDismissed is not compared,
// since reading works it out from the skipped and the latest version. A new stored field belongs
// both here and in fullPrefs, or the round trip does not cover it.
void expectSamePrefs(const km::Preferences& a, const km::Preferences& b) {
    EXPECT_EQ(a.libraryFolder, b.libraryFolder);
    EXPECT_EQ(a.updatesOn, b.updatesOn);
    EXPECT_EQ(a.lastCheck, b.lastCheck);
    EXPECT_EQ(a.skipVersion, b.skipVersion);
    EXPECT_EQ(a.libraryFolders, b.libraryFolders);
    EXPECT_EQ(a.useLibraries, b.useLibraries);
    EXPECT_EQ(a.tipsSeen, b.tipsSeen);
    EXPECT_EQ(a.hostDiagnostics, b.hostDiagnostics);
    EXPECT_EQ(a.hostDiagnosticsUntil, b.hostDiagnosticsUntil);
    EXPECT_EQ(a.highestSigned, b.highestSigned);
    EXPECT_EQ(a.latestVersion, b.latestVersion);
    EXPECT_EQ(a.latestNotes, b.latestNotes);
}

TEST(Prefs, SaveAndLoadGiveTheSameValues) {
    kmtest::TempDir dir;
    const auto path = dir / "Kestomar" / "prefs.json";  // the folder is made on the way
    const km::Preferences saved = fullPrefs();
    std::string error;
    ASSERT_TRUE(km::savePreferences(path, saved, error)) << error;
    km::Preferences loaded;
    km::loadPreferences(path, kNow, loaded);
    expectSamePrefs(loaded, saved);
}

// The whole text is compared, which fixes the key order, the indent of two and the absence of a
// final line break. A time of whole seconds still gets its ".0", and diagnostics that are off
// leave no keys at all rather than a false.
TEST(Prefs, TheFileHasItsKeysInOrderAndNoDiagnosticsWhileOff) {
    km::Preferences p;
    p.lastCheck = 1700000000;
    const std::string text = km::preferencesText(p);
    EXPECT_EQ(text,
              "{\n"
              "  \"highest_signed\": \"\",\n"
              "  \"last_check\": 1700000000.0,\n"
              "  \"latest\": \"\",\n"
              "  \"latest_notes\": \"\",\n"
              "  \"library\": \"\",\n"
              "  \"library_folders\": [],\n"
              "  \"skip_version\": \"\",\n"
              "  \"tips_seen\": false,\n"
              "  \"updates\": true,\n"
              "  \"use_libraries\": true\n"
              "}");
    p.hostDiagnostics = true;
    // 5 is long past, yet it is written: preferencesText gets no clock, and the time limit is
    // applied only on reading.
    p.hostDiagnosticsUntil = 5;
    EXPECT_NE(km::preferencesText(p).find("\"host_diagnostics\": true,\n  \"host_diagnostics_until\": 5.0"),
              std::string::npos);
}

TEST(Prefs, ReaderEdges) {
    // The finished list is the 4095 y's, the 4096 x's, then /f0, 0, /f1 and so on to /f39, with 0,
    // 10, 20 and 30 mixed in as numbers. With 32 places, the y entry and /f0 to /f30 fit: 1 + 31 =
    // 32. If a dropped entry used up a place, the last one kept would be below /f30.
    const std::string forty = [] {
        nlohmann::json list = nlohmann::json::array();
        for (int i = 0; i < 40; ++i) {
            list.push_back("/f" + std::to_string(i));
            if (i % 10 == 0) list.push_back(i);  // numbers are skipped and do not count
        }
        list.insert(list.begin(), std::string(4096, 'x'));  // too long: dropped, does not count
        // The longest length accepted. It goes in front of the dropped entry and so has to come
        // out at index 0.
        list.insert(list.begin(), std::string(4095, 'y'));
        return nlohmann::json{{"library_folders", list}}.dump();
    }();
    // Each row brings its own check because the rows look at different fields. The text is a
    // std::string since some rows are put together from kNow at run time.
    const struct {
        const char* what;
        std::string text;
        std::function<void(const km::Preferences&)> check;
    } cases[] = {
        {"an array keeps every default", "[1,2]",
         [](const km::Preferences& p) {
             EXPECT_TRUE(p.updatesOn);
             EXPECT_EQ(p.latestVersion, "0.9.50");  // set before, not passed through the version rule
         }},
        {"null keeps every default", "null", [](const km::Preferences& p) { EXPECT_EQ(p.latestVersion, "0.9.50"); }},
        {"not JSON", "{\"updates\": false", [](const km::Preferences& p) { EXPECT_TRUE(p.updatesOn); }},
        {"a comment is not JSON", "{\"updates\": false /* no */}", [](const km::Preferences& p) { EXPECT_TRUE(p.updatesOn); }},
        {"wrong types are skipped",
         R"({"updates": "no", "last_check": "5", "library": 3, "tips_seen": 1, "library_folders": "x"})",
         [](const km::Preferences& p) {
             // None of the near misses is converted: neither "5" to a number nor 1 to true.
             EXPECT_TRUE(p.updatesOn);
             EXPECT_EQ(p.lastCheck, 0);
             EXPECT_EQ(p.libraryFolder, "");
             EXPECT_FALSE(p.tipsSeen);
         }},
        {"integer last_check", R"({"last_check": 1700000000})",
         [](const km::Preferences& p) { EXPECT_EQ(p.lastCheck, 1700000000.0); }},
        {"32 folders at most, long ones dropped", forty,
         [](const km::Preferences& p) {
             ASSERT_EQ(p.libraryFolders.size(), 32u);
             EXPECT_EQ(p.libraryFolders[0], std::string(4095, 'y'));
             EXPECT_EQ(p.libraryFolders[1], "/f0");
             EXPECT_EQ(p.libraryFolders[31], "/f30");
         }},
        {"a skip version with a letter is empty", R"({"skip_version": "0.9.1a"})",
         [](const km::Preferences& p) { EXPECT_EQ(p.skipVersion, ""); }},
        {"a bad highest signed version is empty", R"({"highest_signed": "1..2"})",
         [](const km::Preferences& p) { EXPECT_EQ(p.highestSigned, ""); }},
        {"diagnostics 10 h ahead record",
         R"({"host_diagnostics": true, "host_diagnostics_until": )" + std::to_string(kNow + 36000) + "}",
         [](const km::Preferences& p) { EXPECT_TRUE(p.hostDiagnostics); }},
        {"diagnostics 60 h ahead stay off but keep the time",
         R"({"host_diagnostics": true, "host_diagnostics_until": )" + std::to_string(kNow + 216000) + "}",
         [](const km::Preferences& p) {
             // The limit lies between the 10 hours accepted above and the 60 refused here. Only
             // the switch is turned off. The end time is written as 1800216000.000000, which a
             // double holds exactly, so it can be compared for equality.
             EXPECT_FALSE(p.hostDiagnostics);
             EXPECT_EQ(p.hostDiagnosticsUntil, kNow + 216000);
         }},
        {"diagnostics in the past stay off",
         R"({"host_diagnostics": true, "host_diagnostics_until": )" + std::to_string(kNow - 1) + "}",
         [](const km::Preferences& p) { EXPECT_FALSE(p.hostDiagnostics); }},
        {"an end time without the switch is not read", R"({"host_diagnostics_until": 5})",
         [](const km::Preferences& p) { EXPECT_EQ(p.hostDiagnosticsUntil, 0); }},
        {"a stored latest version that is not newer is forgotten", R"({"latest": "0.9.10", "latest_notes": "x"})",
         [](const km::Preferences& p) {
             // The preset 0.9.50 is overwritten with nothing rather than kept, and the notes go
             // with the version they describe.
             EXPECT_EQ(p.latestVersion, "");
             EXPECT_EQ(p.latestNotes, "");
         }},
        {"latest notes are cleaned", R"({"latest": "0.9.11", "latest_notes": "a\tb\r"})",
         [](const km::Preferences& p) {
             EXPECT_EQ(p.latestVersion, "0.9.11");
             // The tab turns into a blank, and the carriage return at the end leaves nothing
             // behind.
             EXPECT_EQ(p.latestNotes, "a b");
         }},
        {"the skipped version read back dismisses its notice", R"({"skip_version": "0.9.11", "latest": "0.9.11"})",
         [](const km::Preferences& p) { EXPECT_TRUE(p.updateDismissed); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        km::Preferences p;
        // No case stores this version, so finding it afterwards means that the reader left the
        // field alone.
        p.latestVersion = "0.9.50";
        km::readPreferences(c.text, kNow, p);
        c.check(p);
    }
}

TEST(Prefs, AMissingFileChangesNothing) {
    kmtest::TempDir dir;
    // Starts full rather than at the defaults, so a load that reset the fields before finding no
    // file would fail here.
    km::Preferences p = fullPrefs();
    km::loadPreferences(dir / "none.json", kNow, p);
    expectSamePrefs(p, fullPrefs());
}

// A rename shows in two ways: the inode number changes, and the folder holds a single entry
// afterwards. The numbers can be compared because both files exist at the moment of the rename, so
// the old number cannot have been given out again.
TEST(Prefs, SavingReplacesTheFileWholeThroughARename) {
    kmtest::TempDir dir;
    const auto path = dir / "prefs.json";
    std::string error;
    km::Preferences first = fullPrefs();
    ASSERT_TRUE(km::savePreferences(path, first, error));
    struct stat before {};
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    km::Preferences second;
    second.highestSigned = "0.9.12";
    ASSERT_TRUE(km::savePreferences(path, second, error));
    struct stat after {};
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    // A new file took the old one's name; the old one was never truncated and rewritten in place.
    EXPECT_NE(before.st_ino, after.st_ino);
    EXPECT_EQ(kmtest::readFile(path), km::preferencesText(second));
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
    EXPECT_EQ(entries, 1u) << "no temporary file is left beside it";
}

// Two kinds of failure: a parent that is a plain file, and a target that is a folder.
TEST(Prefs, AFailedSaveKeepsTheOldFile) {
    kmtest::TempDir dir;
    const auto path = dir / "prefs.json";
    std::string error;
    ASSERT_TRUE(km::savePreferences(path, fullPrefs(), error));
    const std::string old = kmtest::readFile(path);
    // A folder where the file should be cannot be replaced by a rename.
    kmtest::writeFile(dir / "blocked", "file, not a folder");
    EXPECT_FALSE(km::savePreferences(dir / "blocked" / "prefs.json", km::Preferences{}, error));
    EXPECT_FALSE(error.empty());
    std::filesystem::create_directory(dir / "asfolder");
    // With a file inside, the folder cannot be removed as an empty one either, so a save that
    // tried to clear the way first would still fail.
    kmtest::writeFile(dir / "asfolder" / "inside", "x");
    EXPECT_FALSE(km::savePreferences(dir / "asfolder", km::Preferences{}, error));
    EXPECT_EQ(kmtest::readFile(path), old);
}

// One struct goes through all the steps, so their order matters: each call starts from what the
// one before left.
TEST(Prefs, LatestVersionFollowsTheRunningOneAndTheSkippedOne) {
    km::Preferences p;
    km::setLatestVersion(p, "0.9.10", "same as running");
    EXPECT_EQ(p.latestVersion, "");
    km::setLatestVersion(p, "0.9.11", "newer");
    EXPECT_EQ(p.latestVersion, "0.9.11");
    EXPECT_EQ(p.latestNotes, "newer");
    EXPECT_FALSE(p.updateDismissed);
    // Set before the call, because setLatestVersion compares the two versions itself and raises
    // updateDismissed when they are equal.
    p.skipVersion = "0.9.12";
    km::setLatestVersion(p, "0.9.12", "skipped");
    EXPECT_EQ(p.latestVersion, "0.9.12");
    EXPECT_TRUE(p.updateDismissed);
    km::setLatestVersion(p, "", "");
    EXPECT_EQ(p.latestVersion, "");
    EXPECT_TRUE(p.updateDismissed) << "a dismissed notice stays dismissed";
}

// The result tells the caller whether there is something to save. A plain dismissal only raises
// the flag in memory, while a skip changes skipVersion, which is a stored key.
TEST(Prefs, DismissSavesOnlyASkippedVersion) {
    km::Preferences p;
    p.latestVersion = "0.9.12";
    EXPECT_FALSE(km::dismissUpdate(p, false));
    EXPECT_TRUE(p.updateDismissed);
    EXPECT_EQ(p.skipVersion, "");
    // The notice is already dismissed, yet the skip still copies 0.9.12 and returns true.
    EXPECT_TRUE(km::dismissUpdate(p, true));
    EXPECT_EQ(p.skipVersion, "0.9.12");
    p.latestVersion.clear();
    p.skipVersion.clear();
    // Without a latest version there is nothing to skip, so even a skip reports nothing to save.
    EXPECT_FALSE(km::dismissUpdate(p, true));
    EXPECT_EQ(p.skipVersion, "");
}

}  // namespace
