/*
 * Tests the demo library in three steps: the plan (which sounds, under which names, in which
 * folders), the writer (files, marker and audition on disk) and the finished library for the
 * shipped rulebook. The first two use small rulebooks built by rulesV2() and rulesV3(), whose
 * tables hold a trap for each rule under test. Helpers reduce plans and folders to maps and sets
 * that compare in one step. The last step reads the files with the catalog's own reader and name
 * rules.
 */
#include "demo_library/demo_library.h"

#include "catalog/audio_file_reader.h"
#include "rules/sample_name.h"
#include "rules/rulebook.h"
#include "rules/sound_ids.h"
#include "support/demo_library_fixture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace km::demo {
namespace {

namespace fs = std::filesystem;

// Library-2 rules whose folder tables try to mislead: a folder name that files kicks as claps,
// an ignored folder, rows that rename folders.
Rules rulesV2() {
    Rules r;
    r.libraryVersion = 2;
    // Category, then its groups, each with the number of sounds expected of it. That number counts
    // only when a plan asks for 0 sounds per group.
    r.inventory = {
        {"CLAP", {{"Clap_Dub_Bass", 68}, {"Clap_Main", 27}}},
        {"KICK", {{"Kick_BigRoom", 31}, {"Kick_Trap", 16}}},
        {"PERC", {{"Perc_Bottle", 1}}},
        {"SHAKER", {{"Shaker_Shell_Soft", 8}}},
        {"SNARE", {{"Snare_Main", 27}}},
    };
    // Folder names the rulebook gives to groups: "Kick Big Room" and "Snare" could not be had by
    // turning the underscores of the group's name into spaces.
    r.groupFolders = {{"Clap Dub & Bass", "Clap_Dub_Bass"}, {"Kick Big Room", "Kick_BigRoom"}, {"Snare", "Snare_Main"}};
    // The last row is the trap: a folder named "Kick Trap" files its sounds as claps, so the plan
    // has to avoid that name for Kick_Trap.
    r.folderBanks = {{"Clap Dub & Bass", "Clap_Dub_Bass"}, {"Clap Main", "Clap_Main"}, {"Kick Trap", "Clap_Main"}};
    r.ignoredFolders = {"Perc Bottle"};
    return r;
}

// The same rules with a library-3 variant: folders by bank and by name prefix, and two legacy
// sounds, one hidden and one placed under a bank.
Rules rulesV3() {
    Rules r = rulesV2();
    // Copied before the changes, so the variant keeps each library-2 table that is not replaced
    // below. The outer rules stay at library 2 and carry the variant in library3.
    Rules v3 = r;
    v3.libraryVersion = 3;
    v3.inventory = {
        {"CLOSED_HAT", {{"Closed_Hat_Main", 23}, {"Hat_Closed_Basic", 64}}},
        {"KICK", {{"Kick_HH_Classic", 46}}},
        {"SHAKER", {{"Shaker_Fast", 13}, {"Shaker_Shell_Soft_Open", 5}}},
        {"SNARE", {{"Snare_Rimshot", 16}, {"Snare_Rimshot_808", 2}}},
    };
    // Keys are folder paths in normalized form. Each value holds the folder's own bank, then banks
    // by name prefix: in "snare/snare rimshot" a name starting with snare_rimshot_808 goes to
    // Snare_Rimshot_808, others to Snare_Rimshot. An empty bank leaves only the prefixes.
    // Hat_Closed_Basic has two folders, so the plan must choose.
    v3.library3Folders = {
        {"closed heads/hat closed basic", {"Hat_Closed_Basic", {}}},
        {"hat closed", {"", {{"closed_hat_main", "Closed_Hat_Main"}}}},
        {"hat closed/hat closed basic", {"Hat_Closed_Basic", {}}},
        {"kick/kick hh & trap/kick classic hh", {"Kick_HH_Classic", {}}},
        {"shaker", {"", {{"shaker_fast", "Shaker_Fast"}, {"shaker_shell_soft_open", "Shaker_Shell_Soft_Open"}}}},
        {"snare/snare rimshot", {"Snare_Rimshot", {{"snare_rimshot_808", "Snare_Rimshot_808"}}}},
    };
    // Each legacy name has its category, the bank it is placed under (empty for a hidden sound)
    // and the group whose voice it is rendered with.
    v3.legacySounds = {
        {"Clap_Classic_18", {"CLAP", "", "Clap_Classic"}},
        {"Clap_Natural_18_(19ms)", {"CLAP", "", "Clap_Natural"}},
        {"Hat_Closed_Basic_2", {"CLOSED_HAT", "", "Hat_Closed_Basic"}},  // a number the group would use
        {"Kick_Trap_3_(A1)", {"KICK", "Kick_HH_Classic", "Kick_Trap"}},
    };
    // Replaces the copied list, so "Perc Bottle" is no longer ignored in the variant.
    v3.ignoredFolders = {"zfx_textures"};
    r.library3 = std::make_shared<const Rules>(std::move(v3));
    return r;
}

LibraryPlan plan(const Rules& rules, std::int32_t version, std::int32_t perGroup = 2) {
    DemoOptions options;
    options.libraryVersion = version;
    options.soundsPerGroup = perGroup;
    LibraryPlan p;
    std::string message;
    // EXPECT rather than ASSERT, because a function that returns a value cannot use the latter.
    // After a failure the caller goes on with whatever the plan holds.
    EXPECT_TRUE(planLibrary(rules, options, p, message)) << message;
    return p;
}

// Group -> the folders its own sounds were planned in, and how many (legacy sounds aside).
std::map<std::string, std::pair<std::set<std::string>, int>> byGroup(const LibraryPlan& p) {
    std::map<std::string, std::pair<std::set<std::string>, int>> out;
    for (const PlannedSound& s : p.sounds) {
        // A fixed name marks a legacy sound, which would otherwise add to the count of the bank it
        // is placed under.
        if (s.fixedName) continue;
        out[s.group].first.insert(s.folder.generic_string());
        ++out[s.group].second;
    }
    return out;
}

TEST(DemoLibraryPlan, Library2FoldersKeepEverySoundInItsGroup) {
    const auto groups = byGroup(plan(rulesV2(), 2));
    const std::map<std::string, std::string> expected{
        {"Clap_Dub_Bass", "Clap/Clap Dub & Bass"},  // the rulebook's own folder name
        {"Clap_Main", "Clap/Clap Main"},
        {"Kick_BigRoom", "Kick/Kick Big Room"},
        {"Kick_Trap", "Kick/Kick_Trap"},  // "Kick Trap" would file the kicks as claps
        {"Perc_Bottle", "Perc/Perc_Bottle"},  // "Perc Bottle" is ignored by the scan
        {"Shaker_Shell_Soft", "Shaker/Shaker Shell Soft"},
        {"Snare_Main", "Snare/Snare"},
    };
    // Equal sizes together with the lookups below prove that no group is planned beyond the
    // expected ones.
    ASSERT_EQ(groups.size(), expected.size());
    for (const auto& [group, folder] : expected) {
        ASSERT_TRUE(groups.count(group)) << group;
        // Comparing whole sets also catches a group spread over two folders. The count of 2 is
        // plan()'s default per group.
        EXPECT_EQ(groups.at(group).first, std::set<std::string>{folder}) << group;
        EXPECT_EQ(groups.at(group).second, 2) << group;
    }
}

TEST(DemoLibraryPlan, Library3FoldersComeFromTheFolderRules) {
    const auto groups = byGroup(plan(rulesV3(), 3));
    const std::map<std::string, std::string> expected{
        {"Closed_Hat_Main", "Hat Closed"},  // by name prefix
        {"Hat_Closed_Basic", "Hat Closed/Hat Closed Basic"},  // beside the other closed hats
        {"Kick_HH_Classic", "Kick/Kick HH & Trap/Kick Classic HH"},  // spelled as the groups spell it
        {"Shaker_Fast", "Shaker"},
        {"Shaker_Shell_Soft_Open", "Shaker"},
        {"Snare_Rimshot", "Snare/Snare Rimshot"},
        {"Snare_Rimshot_808", "Snare/Snare Rimshot"},
    };
    for (const auto& [group, folder] : expected) {
        ASSERT_TRUE(groups.count(group)) << group;
        EXPECT_EQ(groups.at(group).first, std::set<std::string>{folder}) << group;
    }
    // The table above checks the spelling; this loop checks that each planned folder, once
    // normalized, is itself a key of the folder rules. The loop keeps the temporary plan alive, as
    // its range is a member of it.
    for (const PlannedSound& s : plan(rulesV3(), 3).sounds) {
        if (s.fixedName) continue;
        EXPECT_TRUE(rulesV3().library3->library3Folders.count(normalizeFolderKey(s.folder.generic_string())))
            << s.folder;
    }
}

TEST(DemoLibraryPlan, Library3KeepsTheLegacySoundsUnderTheirOwnNames) {
    std::vector<PlannedSound> legacy;
    for (const PlannedSound& s : plan(rulesV3(), 3).sounds)
        if (s.fixedName) legacy.push_back(s);
    // The checks by index below depend on the plan listing the legacy sounds in the order of their
    // names.
    ASSERT_EQ(legacy.size(), 4u);
    EXPECT_EQ(legacy[0].stem, "Clap_Classic_18");
    EXPECT_EQ(legacy[0].group, "legacy");  // hidden, filed under its home
    EXPECT_EQ(legacy[0].voiceGroup, "Clap_Classic");
    EXPECT_EQ(legacy[0].category, "CLAP");
    EXPECT_EQ(legacy[3].stem, "Kick_Trap_3_(A1)");
    EXPECT_EQ(legacy[3].group, "Kick_HH_Classic");  // placed under a bank

    // The sounds follow their names: the clap's main hand 19 ms in, the kick tuned to an A.
    const DemoSound clap = renderPlannedSound(legacy[1]);
    EXPECT_EQ(clap.fileName, "Clap_Natural_18_(19ms).wav");
    EXPECT_NEAR(clap.sound.preMs, 19.0, 0.5);
    const DemoSound kick = renderPlannedSound(legacy[3]);
    EXPECT_EQ(kick.fileName, "Kick_Trap_3_(A1).wav");
    // Twelve notes to the octave counted from C make A the ninth, as in 33 % 12 = 9. The octave is
    // left open.
    EXPECT_EQ(kick.sound.midiNote % 12, 9);
}

TEST(DemoLibraryPlan, EverySoundHasAnIdOfItsOwn) {
    // The scan keeps one sound per file stem: the group's own sounds leave out the numbers
    // its legacy sounds carry.
    std::set<std::string> stems;
    std::vector<std::string> basic;
    for (const PlannedSound& s : plan(rulesV3(), 3).sounds) {
        EXPECT_TRUE(stems.insert(s.stem).second) << s.stem;
        if (s.group == "Hat_Closed_Basic") basic.push_back(s.stem);
    }
    // Two sounds are wanted and Hat_Closed_Basic_2 is taken by a legacy sound, so the numbers run
    // 1 and 3. That legacy sound is hidden under "legacy" and does not enter the list.
    EXPECT_EQ(basic, (std::vector<std::string>{"Hat_Closed_Basic_1", "Hat_Closed_Basic_3"}));
}

TEST(DemoLibraryPlan, InventoryCountsGiveEachGroupItsExpectedNumber) {
    // The 0 asks for the inventory's own counts instead of a fixed number per group.
    const auto v2 = byGroup(plan(rulesV2(), 2, 0));
    EXPECT_EQ(v2.at("Clap_Dub_Bass").second, 68);
    EXPECT_EQ(v2.at("Perc_Bottle").second, 1);
    const auto v3 = byGroup(plan(rulesV3(), 3, 0));
    EXPECT_EQ(v3.at("Snare_Rimshot_808").second, 2);
    // The inventory says 46. Kick_Trap_3_(A1) is placed under this bank and fills one of them,
    // which leaves 45 of the group's own.
    EXPECT_EQ(v3.at("Kick_HH_Classic").second, 45);  // and the legacy sound placed under it
}

TEST(DemoLibraryPlan, RefusesWhatItCannotPlace) {
    DemoOptions options;
    options.libraryVersion = 3;
    LibraryPlan p;
    std::string message;
    EXPECT_FALSE(planLibrary(rulesV2(), options, p, message));
    EXPECT_EQ(message, "the rulebook has no library 3");

    Rules noFolder = rulesV3();
    // The variant is shared as const, so it is copied, changed and shared again.
    Rules v3 = *noFolder.library3;
    // This folder files both shaker groups; the message names the first that is left without one.
    v3.library3Folders.erase("shaker");
    noFolder.library3 = std::make_shared<const Rules>(v3);
    EXPECT_FALSE(planLibrary(noFolder, options, p, message));
    EXPECT_EQ(message, "no library-3 folder files its sounds under Shaker_Fast");

    options.libraryVersion = 2;
    // The version has to be 2 here: with 3, empty rules would be refused for lacking the library-3
    // variant.
    EXPECT_FALSE(planLibrary(Rules{}, options, p, message));
    EXPECT_EQ(message, "the rulebook's inventory is empty");
}

std::string readBytes(const fs::path& file) {
    // Binary mode keeps the bytes as they are on disk. A file that cannot be opened reads as an
    // empty string.
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every file under a folder, by path relative to it.
std::map<std::string, std::string> filesUnder(const fs::path& folder) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file()) out[fs::relative(e.path(), folder).generic_string()] = readBytes(e.path());
    return out;
}

bool write(const fs::path& folder, const Rules& rules, std::int32_t version, unsigned threads, std::string& message) {
    // Sounds per group stay at the option's default, so the tests below write what a caller gets
    // without choosing.
    DemoOptions options;
    options.libraryVersion = version;
    options.threads = threads;
    WriteSummary summary;
    return writeDemoLibrary(folder, rules, options, summary, message);
}

TEST(DemoLibraryWriter, WritesSoundsAndMarker) {
    kmtest::TempDir dir;
    std::string message;
    ASSERT_TRUE(write(dir / "Library", rulesV3(), 3, 0, message)) << message;

    const auto marker = nlohmann::json::parse(readBytes(dir / "Library" / "library.json"));
    EXPECT_EQ(marker["product"], "kestomar-library");
    EXPECT_EQ(marker["library"], 3);
    // The marker's temporary name must not remain once the library is in place.
    EXPECT_FALSE(fs::exists(dir / "Library" / "library.json.tmp"));

    const auto files = filesUnder(dir / "Library");
    // One file more than the sounds, for the marker. The counts agree only while the option's
    // default plans as many per group as plan() does, which is two.
    EXPECT_EQ(files.size(), plan(rulesV3(), 3).sounds.size() + 1);
    for (const auto& [name, bytes] : files) {
        if (name == "library.json") continue;
        SCOPED_TRACE(name);
        Sample s;
        ASSERT_TRUE(readWavFile(dir / "Library" / name, s, message)) << message;
        EXPECT_EQ(s.channels, 2);
        EXPECT_EQ(s.bits, 24);
        EXPECT_EQ(s.sample_rate, 44100);
        s.measure();
        // -1 dBFS is 10^(-1/20), about 0.89125. The two limits close around it, so a sound left
        // too quiet fails as well as one too loud.
        EXPECT_LE(s.peak, 0.8913f);  // -1 dBFS
        EXPECT_GE(s.peak, 0.89f);
        // A name may announce a lead-in before the main hit: with "(19ms)" the attack may take up
        // to 21 ms, without it 2 ms.
        EXPECT_LE(s.attack_ms, 2.0 + parseSampleName(fs::path(name).stem().string()).pre_ms);
    }
    EXPECT_TRUE(files.count("Legacy/Clap_Classic_18.wav"));
    EXPECT_TRUE(files.count("Shaker/Shaker_Fast_1.wav"));
}

TEST(DemoLibraryWriter, SameBytesWhateverTheThreads) {
    kmtest::TempDir dir;
    std::string message;
    ASSERT_TRUE(write(dir / "one", rulesV2(), 2, 1, message)) << message;
    ASSERT_TRUE(write(dir / "many", rulesV2(), 2, 8, message)) << message;
    // Compares relative paths and contents, the marker included, so neither the order of the work
    // nor the thread count may leave a trace in the files.
    EXPECT_EQ(filesUnder(dir / "one"), filesUnder(dir / "many"));
}

TEST(DemoLibraryWriter, LeavesAFolderWithFilesAlone) {
    kmtest::TempDir dir;
    std::ofstream(dir / "mine.wav") << "keep";
    std::string message;
    EXPECT_FALSE(write(dir.path(), rulesV2(), 2, 0, message));
    EXPECT_EQ(message, "the folder is not empty: " + dir.path().string());
    // The refusal must come before anything is written: the user's file is still the only one.
    EXPECT_EQ(filesUnder(dir.path()).size(), 1u);
}

// Entries directly inside a folder, hidden ones included.
std::set<std::string> demoFolderEntries(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
    return names;
}

// The library appears whole in its place or not at all: a half-written one would pass for the
// user's library on the next start and never be written again.
TEST(DemoLibraryWriter, TheLibraryAppearsWholeOrNotAtAll) {
    kmtest::TempDir dir;
    std::string message;
    // A folder that exists but is empty is accepted, unlike one with files in it.
    fs::create_directory(dir / "Empty");
    ASSERT_TRUE(write(dir / "Empty", rulesV2(), 2, 0, message)) << message;
    EXPECT_TRUE(fs::exists(dir / "Empty" / "library.json"));
    // Joining an empty name leaves a trailing separator, so the path's last component is empty. A
    // writer that builds a neighbouring name from it has to cope with that.
    ASSERT_TRUE(write(dir / "Trailing" / "", rulesV2(), 2, 0, message)) << message;
    EXPECT_TRUE(fs::exists(dir / "Trailing" / "library.json"));
    // Nothing else may remain beside the two libraries, such as a folder used while writing.
    EXPECT_EQ(demoFolderEntries(dir.path()), (std::set<std::string>{"Empty", "Trailing"}));

    // An empty file where the folder should be: everything is written, nothing can be moved in.
    std::ofstream(dir / "Blocked").close();
    // This failure comes late, at the move, so the check of the entries below shows that the
    // written files were cleared away again.
    EXPECT_FALSE(write(dir / "Blocked", rulesV2(), 2, 0, message));
    EXPECT_EQ(message, "cannot move the library into " + (dir / "Blocked").string());
    EXPECT_TRUE(fs::is_regular_file(dir / "Blocked"));
    EXPECT_EQ(demoFolderEntries(dir.path()), (std::set<std::string>{"Blocked", "Empty", "Trailing"}));
}

TEST(DemoLibraryWriter, AuditionLaysTheGroupsOneAfterAnother) {
    kmtest::TempDir dir;
    std::vector<AuditionCue> cues;
    std::string message;
    ASSERT_TRUE(writeAudition(dir / "audition.wav", rulesV2(), 2, cues, message)) << message;
    // Two clap groups, two kick groups and one each of perc, shaker and snare make the seven of
    // rulesV2().
    ASSERT_EQ(cues.size(), 7u);  // one per group, legacy sounds left out
    EXPECT_EQ(cues.front().group, "Clap_Dub_Bass");
    EXPECT_EQ(cues.back().group, "Snare_Main");
    // Each cue starts more than 0.35 seconds after the one before, which also proves that the cues
    // are in order of time.
    for (std::size_t i = 1; i < cues.size(); ++i) EXPECT_GT(cues[i].seconds, cues[i - 1].seconds + 0.35);

    Sample s;
    ASSERT_TRUE(readWavFile(dir / "audition.wav", s, message)) << message;
    // The file is measured in milliseconds and the cues in seconds. The last sound needs room
    // after its cue.
    EXPECT_GT(s.length_ms, 1000.0 * cues.back().seconds);
}

// The library a new user gets, for the shipped rulebook's whole inventory.
class ShippedDemoLibrary : public testing::TestWithParam<std::int32_t> {};

TEST_P(ShippedDemoLibrary, EveryGroupHasTwoSoundsNamedForIt) {
    const std::int32_t version = GetParam();
    const Rules& r = *rulesForVersion(km::rules(), version);
    const fs::path folder = kmtest::demoLibrary(version);
    const std::vector<std::string> groups = r.allGroups();

    std::map<std::string, int> found;
    std::set<std::string> ids;  // the scan keeps one sound per file stem
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        if (!e.is_regular_file() || e.path().extension() != ".wav") continue;
        const std::string name = e.path().filename().string();
        EXPECT_TRUE(ids.insert(e.path().stem().string()).second) << name;
        const fs::path rel = fs::relative(e.path().parent_path(), folder);
        // Library 3 keeps its hidden legacy sounds in a folder of their own. They must carry known
        // legacy names and do not count towards their group's two.
        if (version >= 3 && rel == fs::path(r.legacyFolder)) {
            EXPECT_TRUE(r.legacySounds.count(e.path().stem().string())) << name;
            continue;
        }
        const std::string group = groupOfWavName(groups, name);
        ASSERT_FALSE(group.empty()) << name;
        ++found[group];
        // In library 3 the folder rules must know the folder. In library 2 a folder without a bank
        // row is fine, as the name decides, but a row that exists must give the same group.
        if (version >= 3) EXPECT_TRUE(r.library3Folders.count(normalizeFolderKey(rel.generic_string()))) << rel;
        else EXPECT_TRUE(!r.folderBanks.count(rel.filename().string()) || r.folderBanks.at(rel.filename().string()) == group) << rel;
    }
    // Looking up a missing group creates a zero, so a group without sounds fails the comparison by
    // name instead of going unnoticed.
    for (const std::string& group : groups) EXPECT_EQ(found[group], 2) << group;
}

// Limits of the catalog's own measures that every sound of a category keeps.
struct CategoryLimits {
    const char* category;
    float lowMin, lowMax;     // low_ratio: energy share under 150 Hz
    // As a logarithm, 3.0 stands for 1000 crossings per second, 3.3 for about 2000 and 3.5 for
    // about 3160.
    float brightMin;          // brightness: log10 of zero crossings per second
    double endMin, endMax;    // end_ms: where the sound falls under -60 dB of its peak
};

TEST_P(ShippedDemoLibrary, EverySoundSoundsLikeItsCategory) {
    // A lowMin of 0 or a lowMax of 1 leaves that side open, as the ratio is a share. PERC has the
    // widest limits, since its sounds range from short clicks to long rings.
    const CategoryLimits limits[] = {
        {"KICK", 0.3f, 1.0f, 0.0f, 150, 4000},      {"TOM", 0.15f, 1.0f, 0.0f, 200, 1500},
        {"SNARE", 0.0f, 0.5f, 3.0f, 20, 1500},      {"CLAP", 0.0f, 0.2f, 3.3f, 50, 1500},
        {"SNAP", 0.0f, 0.1f, 3.3f, 30, 1500},       {"CLOSED_HAT", 0.0f, 0.05f, 3.5f, 20, 250},
        {"OPEN_HAT", 0.0f, 0.05f, 3.5f, 200, 1500}, {"SHAKER", 0.0f, 0.05f, 3.5f, 50, 600},
        {"RIDE", 0.0f, 0.05f, 3.5f, 1000, 5000},    {"CRASH", 0.0f, 0.05f, 3.5f, 1000, 5000},
        {"PERC", 0.0f, 0.8f, 0.0f, 20, 5000},
    };
    const std::int32_t version = GetParam();
    const Rules& r = *rulesForVersion(km::rules(), version);
    const std::vector<std::string> groups = r.allGroups();
    for (const auto& e : fs::recursive_directory_iterator(kmtest::demoLibrary(version))) {
        if (!e.is_regular_file() || e.path().extension() != ".wav") continue;
        const std::string name = e.path().filename().string();
        const std::string group = groupOfWavName(groups, name);
        if (group.empty()) continue;  // legacy sounds keep names of library 2
        const std::string category = r.categoryOfGroup(group);
        const auto limit = std::find_if(std::begin(limits), std::end(limits),
                                        [&](const CategoryLimits& l) { return category == l.category; });
        // A category that the rulebook gains without a row here stops the test, so its sounds
        // cannot pass unmeasured. It also guards the use of `limit` below.
        ASSERT_NE(limit, std::end(limits)) << category;
        SCOPED_TRACE(name);
        Sample s;
        std::string message;
        ASSERT_TRUE(readWavFile(e.path(), s, message)) << message;
        s.measure();
        EXPECT_LE(s.peak, 0.8913f);
        // Wider than the writer test's 2 ms: a name with "(19ms)" allows 24 ms here, one without a
        // lead-in 5 ms.
        EXPECT_LE(s.attack_ms, 5.0 + parseSampleName(e.path().stem().string()).pre_ms);
        EXPECT_GE(s.low_ratio, limit->lowMin);
        EXPECT_LE(s.low_ratio, limit->lowMax);
        EXPECT_GE(s.brightness, limit->brightMin);
        EXPECT_GE(s.end_ms, limit->endMin);
        EXPECT_LE(s.end_ms, limit->endMax);
    }
}

// Runs both tests of the suite for library 2 and again for library 3.
INSTANTIATE_TEST_SUITE_P(Versions, ShippedDemoLibrary, testing::Values(2, 3));

}  // namespace
}  // namespace km::demo
