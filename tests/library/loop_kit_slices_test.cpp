// Loop to kit's found sounds into My Sounds: which sounds are offered, the names they are recorded
// under, copies that never replace a file already there, and the private work folder that is
// gone afterwards whatever happened.
#include "library/loop_kit_slices.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <unistd.h>

#include "rules/rulebook.h"
#include "rules/rules.h"
#include "support/files.h"
#include "support/loop_kit_fixtures.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace km {
namespace {

namespace fs = std::filesystem;

// The first group of the embedded rulebook filed under `category` (whose name starts with `prefix`).
std::string slicesGroupOf(const std::string& category, const std::string& prefix = "") {
    // The first match in the order of allGroups() wins, so tests get real group names without
    // spelling them out.
    for (const std::string& group : rules().allGroups())
        if (rules().categoryOfGroup(group) == category && group.starts_with(prefix)) return group;
    // An empty string means no such group. Tests that depend on a particular group assert that it
    // is not empty, since a sound without a group is not offered and would fail for the wrong
    // reason.
    return {};
}

// Builds a sound that passes every condition for being offered, provided role and group belong
// together. Tests then spoil one field at a time. `variant` only selects which kick audio it
// carries.
LoopKitSound slicesSound(const std::string& role, const std::string& group, int variant = 0) {
    LoopKitSound sound;
    sound.role = role;
    sound.group = group;
    sound.confidence = 80;
    sound.sample = kmtest::kitKick(variant);
    // Steps, velocities and hitCount describe the same two hits, so change them together.
    sound.steps = {0, 8};
    sound.velocities = {100, 90};
    sound.hitCount = 2;
    return sound;
}

// The work folders left in the private temporary folder under `tmp`.
int workFoldersLeft(const fs::path& tmp) {
    // Carries the effective user id, so each user has a folder of their own. The name has to match
    // the one the export uses under TMPDIR.
    const fs::path privateFolder = tmp / ("kestomar-" + std::to_string(::geteuid()));
    int count = 0;
    // With an error code the iterator does not throw: a private folder that was never made simply
    // counts as zero work folders.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(privateFolder, ec))
        if (entry.path().filename().string().starts_with(kLoopKitWorkPrefix)) ++count;
    return count;
}

// Points TMPDIR at a folder of the test's own, so that leftover work folders can be counted
// without seeing those of other programs. Member order matters: `env_` reads the path of `tmp_`
// and so must be declared after it, and it is destroyed before that folder goes.
class LoopKitSlices : public ::testing::Test {
protected:
    kmtest::TempDir tmp_{"km_slices_tmp"};
    kmtest::ScopedEnv env_{"TMPDIR", tmp_.path().string()};
    kmtest::TempDir docs_{"km_slices_docs"};
    // Only names the folder and does not create it, so tests can check that a refused or empty
    // export leaves it absent.
    fs::path mySounds() const { return docs_.path() / "My Sounds"; }
};

TEST_F(LoopKitSlices, OnlyNewDrumSoundsOfTheirOwnRoleAreOffered) {
    const std::string kick = slicesGroupOf("KICK");
    const std::string perc = slicesGroupOf("PERC");
    ASSERT_FALSE(kick.empty());
    ASSERT_FALSE(perc.empty());
    struct Case {
        const char* name;
        LoopKitSound sound;
        bool offered;
    };
    // This sound and the next two start as the same acceptable kick and differ in one field each,
    // so a refusal can have only that cause.
    LoopKitSound notAdded = slicesSound("KICK", kick);
    notAdded.add = false;
    LoopKitSound silent = slicesSound("KICK", kick);
    silent.sample = Sample{};
    LoopKitSound duplicate = slicesSound("KICK", kick);
    duplicate.duplicateOf = "Kick_1";
    // The tom row is the subtle one: its group exists, but is filed under PERC while the sound's
    // role is TOM, and role and category must agree. The last row has a group the rulebook files
    // under no category at all.
    const Case cases[] = {
        {"new kick", slicesSound("KICK", kick), true},
        {"not ticked", notAdded, false},
        {"no audio", silent, false},
        {"duplicate", duplicate, false},
        {"no group", slicesSound("KICK", ""), false},
        {"tom in a perc group", slicesSound("TOM", perc), false},
        {"group of no category", slicesSound("KICK", "Nothing_Here"), false},
    };
    for (const Case& c : cases) EXPECT_EQ(offersLoopKitSound(c.sound, rules()), c.offered) << c.name;
}

// Only the last ending is cut, so "a.b.aiff" gives "a.b". A leading dot does not start an ending,
// which keeps ".hidden" whole, and an empty file name becomes "Loop".
TEST_F(LoopKitSlices, LoopNameIsTheFileStem) {
    const std::pair<const char*, const char*> cases[] = {
        {"", "Loop"}, {"Break 02.wav", "Break 02"}, {"a.b.aiff", "a.b"}, {".hidden", ".hidden"}, {"Drums", "Drums"}};
    for (const auto& [file, name] : cases) EXPECT_EQ(loopKitLoopName(file), name) << file;
}

// Exports the same result twice into one folder that already holds a foreign file, and follows the
// names, the records in imported.json and the work folder through both runs.
TEST_F(LoopKitSlices, OfferedSoundsLandInMySoundsUnderFreshNamesAndTheWorkFolderGoes) {
    const std::string kick = slicesGroupOf("KICK");
    const std::string highPerc = slicesGroupOf("PERC", "Perc_High");
    ASSERT_FALSE(highPerc.empty());
    LoopKitResult result;
    result.ok = true;
    result.tempoBpm = 123.5f;
    // Sound 1 is a tom in a perc group and is passed over, so two of the three are copied.
    result.sounds = {slicesSound("KICK", kick), slicesSound("TOM", highPerc), slicesSound("PERC", highPerc, 1)};
    result.sounds[0].sample.sample_rate = 48000;

    // A file already in My Sounds under the name the first copy would take stays as it is.
    const fs::path taken = mySounds() / "Kick" / (kick + "_1001.wav");
    fs::create_directories(taken.parent_path());
    kmtest::writeFile(taken, "not a sound, but mine");

    // Starts with text in it to show that the export replaces the message and does not add to it.
    std::string message = "old";
    std::vector<std::pair<int, std::string>> added;
    const int count = exportLoopKitSlices(result, mySounds(), rules(), "Break 02.wav", message, &added);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(message, "2 sounds added");
    ASSERT_EQ(added.size(), 2u);
    // The first member of each pair is the index in result.sounds, not a running count: the second
    // copy reports 2 because sound 1 was skipped.
    EXPECT_EQ(added[0].first, 0);
    EXPECT_EQ(added[1].first, 2);  // the tom in a perc group was not offered
    EXPECT_NE(added[0].second, taken.filename().string());
    EXPECT_EQ(kmtest::readFile(taken), "not a sound, but mine");
    EXPECT_TRUE(fs::is_regular_file(mySounds() / "Kick" / added[0].second));
    EXPECT_EQ(workFoldersLeft(tmp_.path()), 0);

    // imported.json is an array with one record per copied sound, in the order of the copies.
    const auto imported = nlohmann::json::parse(kmtest::readFile(mySounds() / "imported.json"));
    ASSERT_EQ(imported.size(), 2u);
    // The recorded original is the loop's name, " - " and a readable name for the sound.
    EXPECT_EQ(imported[0]["original"], "Break 02 - Kick");
    EXPECT_EQ(imported[1]["original"], "Break 02 - High perc");
    EXPECT_EQ(imported[0]["file"], added[0].second);
    // 123.5 has an exact binary form, so going from float to JSON and back to double loses
    // nothing.
    EXPECT_DOUBLE_EQ(imported[0]["bpm"].get<double>(), 123.5);

    // The same result again: new names beside the first copies, nothing replaced.
    const std::string firstCopy = kmtest::readFile(mySounds() / "Kick" / added[0].second);
    std::vector<std::pair<int, std::string>> again;
    // The empty file name makes the loop's name "Loop", which the newly appended records show.
    EXPECT_EQ(exportLoopKitSlices(result, mySounds(), rules(), "", message, &again), 2);
    ASSERT_EQ(again.size(), 2u);
    EXPECT_NE(again[0].second, added[0].second);
    EXPECT_EQ(kmtest::readFile(mySounds() / "Kick" / added[0].second), firstCopy);
    // Index 2 is the first record of the second run: the two earlier ones stay in front and new
    // ones are appended.
    EXPECT_EQ(nlohmann::json::parse(kmtest::readFile(mySounds() / "imported.json"))[2]["original"], "Loop - Kick");
    EXPECT_EQ(workFoldersLeft(tmp_.path()), 0);
}

// The only sound is marked as a duplicate, so nothing is offered. The export then reports zero
// with its own message and does not even create My Sounds.
TEST_F(LoopKitSlices, NothingNewWritesNothing) {
    LoopKitResult result;
    result.ok = true;
    result.sounds = {slicesSound("KICK", slicesGroupOf("KICK"))};
    result.sounds[0].duplicateOf = "Kick_House_1";
    std::string message;
    std::vector<std::pair<int, std::string>> added;
    EXPECT_EQ(exportLoopKitSlices(result, mySounds(), rules(), "loop.wav", message, &added), 0);
    EXPECT_EQ(message, kLoopKitNoNewSounds);
    EXPECT_TRUE(added.empty());
    EXPECT_FALSE(fs::exists(mySounds()));
    EXPECT_EQ(workFoldersLeft(tmp_.path()), 0);
}

TEST_F(LoopKitSlices, NoPrivateTemporaryFolderIsRefusedBeforeAnythingIsWritten) {
    LoopKitResult result;
    // This sound would be offered, so the refusal below comes from the temporary folder and not
    // from an empty selection.
    result.sounds = {slicesSound("KICK", slicesGroupOf("KICK"))};
    std::string message;
    {
        // Overrides the fixture's TMPDIR with a path that does not exist, and puts the former
        // value back at the closing brace.
        const kmtest::ScopedEnv missing("TMPDIR", (tmp_.path() / "no" / "such" / "folder").string());
        // The list of added files is optional, and null is passed for it here.
        EXPECT_EQ(exportLoopKitSlices(result, mySounds(), rules(), "loop.wav", message, nullptr), 0);
        EXPECT_EQ(message, kLoopKitNoTempFolder);
    }
    EXPECT_FALSE(fs::exists(mySounds()));
}

}  // namespace
}  // namespace km
