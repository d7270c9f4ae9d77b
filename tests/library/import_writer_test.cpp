/*
 * Tests the step that copies ticked sounds into My Sounds and records them in imported.json. Each
 * test makes source files in a temporary folder, wraps them in records and runs the writer, which
 * returns a count, fills a message and notes a new name or a problem in the records. The checks
 * then read the disk again: the role folders, the numbered names and the list. Much of the work is
 * on what must survive, such as existing files, older entries, unreadable lists and the results of
 * parallel calls.
 */
#include "library/import_writer.h"

#include <atomic>
#include <filesystem>
#include <set>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "catalog/audio_file_reader.h"
#include "platform/os/job_stop.h"
#include "rules/rulebook.h"
#include "rules/rules.h"
#include "support/files.h"
#include "support/import_fixtures.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Records = std::vector<km::SoundClassification>;

const km::Rules& writerRules() { return km::rules(); }

struct WriterRun {
    int added = 0;
    std::string message;
};

// The records are passed by reference because the writer answers through them as well: savedName
// on success, problem on failure. The count and the message cover the run as a whole.
WriterRun runWriter(Records& records, const fs::path& mySounds) {
    WriterRun run;
    run.added = km::importSounds(records, mySounds, writerRules(), run.message);
    return run;
}

// Sources lie in their own "in" folder beside My Sounds, so they do not disturb the numbering or
// the checks for empty folders. A different seed is used to tell one sound's content from
// another's.
fs::path wavSource(const kmtest::TempDir& dir, const std::string& name, std::uint64_t seed) {
    const fs::path path = dir / ("in/" + name);
    fs::create_directories(path.parent_path());
    kmtest::writeFile(path, kmtest::importWavBytes(seed));
    return path;
}

// Parsing throws if the file is missing or is not JSON, so a test that calls this also proves that
// a readable list was written.
json importedList(const fs::path& mySounds) { return json::parse(kmtest::readFile(mySounds / "imported.json")); }

// The other tests rely on these two pairs. If the rulebook changes, this test points at the cause,
// while the others would merely show sounds that were not added.
TEST(ImportWriter, TheRulebookHasTheGroupsUsedHere) {
    EXPECT_EQ(writerRules().categoryOfGroup("Kick_DnB"), "KICK");
    EXPECT_EQ(writerRules().categoryOfGroup("Clap_Classic"), "CLAP");
}

TEST(ImportWriter, NothingAcceptedTouchesNothing) {
    kmtest::TempDir dir("km-import");
    const fs::path mySounds = dir / "My Sounds";
    // Four records, each turned away for its own reason: the first is not ticked, the second has a
    // group that belongs to CLAP and not to SNARE, the third has no group and the fourth is not
    // usable.
    Records records = {kmtest::tickedSound(wavSource(dir, "a.wav", 1), "KICK", "Kick_DnB"),
                       kmtest::tickedSound(wavSource(dir, "b.wav", 2), "SNARE", "Clap_Classic"),
                       kmtest::tickedSound(wavSource(dir, "c.wav", 3), "KICK", ""),
                       kmtest::tickedSound(wavSource(dir, "d.wav", 4), "KICK", "Kick_DnB")};
    records[0].chosen = false;
    records[3].ok = false;
    const Records before = records;
    const WriterRun run = runWriter(records, mySounds);
    EXPECT_EQ(run.added, 0);
    EXPECT_EQ(run.message, "0 sounds added");
    // is_empty throws on a missing path, so this also shows that My Sounds itself is created even
    // when nothing goes into it.
    EXPECT_TRUE(fs::is_empty(mySounds));
    for (std::size_t i = 0; i < records.size(); ++i) {
        // Records that are passed over are not failures: their problem text stays as it was and
        // the message has no failed count.
        EXPECT_EQ(records[i].problem, before[i].problem);
        EXPECT_EQ(records[i].savedName, "");
    }
}

TEST(ImportWriter, CopiesUnderNumberedNamesAndRecordsThem) {
    kmtest::TempDir dir("km-import");
    const fs::path mySounds = dir / "My Sounds";
    Records records = {kmtest::tickedSound(wavSource(dir, "first.wav", 1), "KICK", "Kick_DnB"),
                       kmtest::tickedSound(wavSource(dir, "second.WAVE", 2), "KICK", "Kick_DnB"),
                       kmtest::tickedSound(wavSource(dir, "clap.wav", 3), "CLAP", "Clap_Classic")};
    // This is what puts "confirmed": true into the entry. The other two records lack it, and their
    // entries must leave the key out instead of saying false.
    records[0].foundBy = "you";
    records[0].note = "C#";
    records[0].bpm = 120.0f;
    // Genres set by the user but left empty differ from genres not set at all. This record gets an
    // empty array in the list, while the first record gets no genres key.
    records[1].genresByUser = true;
    records[2].genresByUser = true;
    records[2].genres = {"techno", "house"};
    const WriterRun run = runWriter(records, mySounds);
    EXPECT_EQ(run.added, 3);
    EXPECT_EQ(run.message, "3 sounds added");

    EXPECT_EQ(records[0].savedName, "Kick_DnB_1001.wav");
    // Numbers run per group, so the second kick gets 1002 while the clap starts at 1001 again. The
    // .WAVE ending of the source becomes .wav.
    EXPECT_EQ(records[1].savedName, "Kick_DnB_1002.wav");
    EXPECT_EQ(records[2].savedName, "Clap_Classic_1001.wav");
    // A WAV source is copied byte for byte and not encoded again.
    EXPECT_EQ(kmtest::readFile(mySounds / "Kick/Kick_DnB_1001.wav"), kmtest::readFile(records[0].path));
    EXPECT_EQ(kmtest::readFile(mySounds / "Kick/Kick_DnB_1002.wav"), kmtest::readFile(records[1].path));
    EXPECT_TRUE(fs::exists(mySounds / "Clap/Clap_Classic_1001.wav"));

    const json list = importedList(mySounds);
    ASSERT_TRUE(list.is_array());
    ASSERT_EQ(list.size(), 3u);
    const json& kick = list[0];
    EXPECT_EQ(kick["file"], "Kick_DnB_1001.wav");
    EXPECT_EQ(kick["original"], "first.wav");
    EXPECT_EQ(kick["category"], "KICK");
    EXPECT_EQ(kick["group"], "Kick_DnB");
    EXPECT_EQ(kick["note"], "C#");
    // The tempo must be stored as a floating-point number even when it is whole, so 120 is written
    // as 120.0.
    EXPECT_TRUE(kick["bpm"].is_number_float());
    EXPECT_EQ(kick["bpm"], 120.0);
    EXPECT_EQ(kick["confirmed"], true);
    EXPECT_FALSE(kick.contains("genres"));
    EXPECT_EQ(kick["added"].get<std::string>().size(), 10u);
    EXPECT_EQ(list[1]["genres"], json::array());
    EXPECT_FALSE(list[1].contains("confirmed"));
    EXPECT_EQ(list[1]["note"], "");
    EXPECT_EQ(list[2]["genres"], json::array({"techno", "house"}));
    // Keys in byte order, two-space indent.
    EXPECT_EQ(kmtest::readFile(mySounds / "imported.json").substr(0, 17), "[\n  {\n    \"added\"");

    // The same sources again: new numbers, entries appended after the older ones.
    Records again = {kmtest::tickedSound(records[0].path, "KICK", "Kick_DnB")};
    // A source that was imported before is not recognised as a duplicate; it gets a further copy
    // and a further entry.
    EXPECT_EQ(runWriter(again, mySounds).message, "1 sound added");
    EXPECT_EQ(again[0].savedName, "Kick_DnB_1003.wav");
    const json longer = importedList(mySounds);
    ASSERT_EQ(longer.size(), 4u);
    // The old entry must come through the rewriting of the list unchanged and in its old place.
    EXPECT_EQ(longer[0], list[0]);
    EXPECT_EQ(longer[3]["file"], "Kick_DnB_1003.wav");
}

TEST(ImportWriter, NumbersFollowTheFilesAlreadyThere) {
    // The next number is one above the highest found for the group in any folder under My Sounds,
    // ignoring case, but at least 1001. So 2000 and 1500 give 2001, while 5 gives 1001. Files that
    // are not .wav, other groups and names without a number do not count.
    const struct {
        std::vector<std::string> present;
        const char* next;
    } cases[] = {
        {{"old/Kick_DnB_1010.wav"}, "Kick_DnB_1011.wav"},
        {{"Kick_DnB.wav"}, "Kick_DnB_1001.wav"},
        {{"x/kick_dnb_2000.WAV", "Kick/Kick_DnB_1500.wav"}, "Kick_DnB_2001.wav"},
        {{"Kick/Kick_DnB_5.wav"}, "Kick_DnB_1001.wav"},
        {{"Kick/Kick_DnB_1200.aif", "Kick/Kick_LoFi_1300.wav"}, "Kick_DnB_1001.wav"},
    };
    for (const auto& c : cases) {
        kmtest::TempDir dir("km-import");
        const fs::path mySounds = dir / "My Sounds";
        for (const std::string& name : c.present) {
            fs::create_directories((mySounds / name).parent_path());
            kmtest::writeFile(mySounds / name, "old sound");
        }
        Records records = {kmtest::tickedSound(wavSource(dir, "k.wav", 1), "KICK", "Kick_DnB")};
        runWriter(records, mySounds);
        EXPECT_EQ(records[0].savedName, c.next) << c.present.front();
        // Whatever number was chosen, the sounds that were there keep their content.
        for (const std::string& name : c.present) EXPECT_EQ(kmtest::readFile(mySounds / name), "old sound");
    }
}

TEST(ImportWriter, LeadingInteger) {
    // Leading spaces and a sign are accepted, and reading stops at the first character that is not
    // a digit. Text without digits gives 0, and a number too large for 64 bits stays at the
    // largest value instead of wrapping round to a wrong one.
    const struct {
        const char* text;
        std::int64_t value;
    } cases[] = {{"1010.wav", 1010}, {"wav", 0}, {"", 0}, {"  42x", 42}, {"-7.wav", -7}, {"+9", 9},
                 {"99999999999999999999999.wav", INT64_MAX}, {"1_(C4).wav", 1}};
    for (const auto& c : cases) EXPECT_EQ(km::leadingInteger(c.text), c.value) << c.text;
}

TEST(ImportWriter, AnExistingNameIsNeverReplaced) {
    kmtest::TempDir dir("km-import");
    const fs::path mySounds = dir / "My Sounds";
    // Names the numbering scan does not count as sounds, but which are taken all the same.
    fs::create_directories(mySounds / "Kick/Kick_DnB_1001.wav");
    // The link points nowhere, so a check that follows links would call the name free, and a plain
    // write could create the target through it. The name must count as taken.
    fs::create_symlink(dir / "nowhere", mySounds / "Kick/Kick_DnB_1002.wav");
    Records records = {kmtest::tickedSound(wavSource(dir, "k.wav", 1), "KICK", "Kick_DnB")};
    const WriterRun run = runWriter(records, mySounds);
    EXPECT_EQ(run.message, "1 sound added");
    // The first try is 1001, which the folder holds, then 1002, which the link holds, so the sound
    // ends up at 1003.
    EXPECT_EQ(records[0].savedName, "Kick_DnB_1003.wav");
    EXPECT_TRUE(fs::is_directory(mySounds / "Kick/Kick_DnB_1001.wav"));
    EXPECT_TRUE(fs::is_symlink(mySounds / "Kick/Kick_DnB_1002.wav"));
}

TEST(ImportWriter, OtherFormatsAreConvertedToWav) {
    kmtest::TempDir dir("km-import");
    const fs::path mySounds = dir / "My Sounds";
    fs::create_directories(dir / "in");
    kmtest::writeFile(dir / "in/hit.aiff", kmtest::importAiffBytes(5));
    Records records = {kmtest::tickedSound(dir / "in/hit.aiff", "KICK", "Kick_DnB")};
    EXPECT_EQ(runWriter(records, mySounds).added, 1);
    km::Sample copy;
    km::Sample source;
    std::string message;
    ASSERT_TRUE(km::readAudioFile(mySounds / "Kick/Kick_DnB_1001.wav", copy, message)) << message;
    ASSERT_TRUE(km::readAudioFile(dir / "in/hit.aiff", source, message)) << message;
    // Whatever the source's depth, the converted copy is a 24-bit stereo WAV at the sample rate of
    // the source.
    EXPECT_EQ(copy.bits, 24);
    EXPECT_EQ(copy.channels, 2);
    EXPECT_EQ(copy.sample_rate, source.sample_rate);
    // The lengths must match before the loop below runs, since it indexes both channels by the
    // length of the copy.
    ASSERT_EQ(copy.left.size(), source.left.size());
    // One step of 24-bit audio is about 0.00000012, so this tolerance allows for rounding in the
    // conversion but not for an audible change.
    for (std::size_t i = 0; i < copy.left.size(); ++i) ASSERT_NEAR(copy.left[i], source.left[i], 1e-6) << i;
    // Nothing but the new sound is left in the role folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(mySounds / "Kick"), fs::directory_iterator()), 1);
}

TEST(ImportWriter, FailedSoundsAreReportedAndTheOthersGoOn) {
    kmtest::TempDir dir("km-import");
    const fs::path mySounds = dir / "My Sounds";
    kmtest::writeFile(dir / "broken.aif", "FORM nonsense");
    // The failing records come first on purpose: the good one behind them shows that the run goes
    // on after a failure.
    Records records = {kmtest::tickedSound(dir / "gone.wav", "KICK", "Kick_DnB"),
                       kmtest::tickedSound(dir / "broken.aif", "KICK", "Kick_DnB"),
                       kmtest::tickedSound(wavSource(dir, "k.wav", 1), "KICK", "Kick_DnB")};
    const WriterRun run = runWriter(records, mySounds);
    EXPECT_EQ(run.message, "1 sound added, 2 failed");
    EXPECT_EQ(records[0].problem, "copy failed: No such file or directory");
    EXPECT_EQ(records[1].problem.rfind("copy failed: ", 0), 0u);
    // The prefix "copy failed: " is 13 characters long, so a longer text means that an actual
    // reason follows it.
    EXPECT_GT(records[1].problem.size(), 13u);
    EXPECT_EQ(records[2].savedName, "Kick_DnB_1001.wav");  // the failures used no number
    EXPECT_EQ(importedList(mySounds).size(), 1u);
    // Counts the directory entries: one sound and nothing else, so the failed conversion left no
    // partial file behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(mySounds / "Kick"), fs::directory_iterator()), 1);
}

// A role folder in My Sounds that is a planted symbolic link is never written through: that
// sound fails naming the link, the others go on, and the link's target stays as it was.
TEST(ImportWriter, APlantedRoleFolderLinkIsNeverWrittenThrough) {
    kmtest::TempDir dir("km-import");
    const fs::path mySounds = dir / "My Sounds";
    const fs::path target = dir / "target";
    fs::create_directories(target);
    fs::create_directories(mySounds);
    // The target is a real, writable folder, so writing through the link would succeed unnoticed
    // if the writer did not look for it.
    fs::create_directory_symlink(target, mySounds / "Kick");
    Records records = {kmtest::tickedSound(wavSource(dir, "k.wav", 1), "KICK", "Kick_DnB"),
                       kmtest::tickedSound(wavSource(dir, "c.wav", 2), "CLAP", "Clap_Classic")};
    const WriterRun run = runWriter(records, mySounds);
    EXPECT_EQ(run.message, "1 sound added, 1 failed");
    // The text names the full path of the link, so the user can find what is in the way.
    EXPECT_EQ(records[0].problem, "copy failed: " + (mySounds / "Kick").string() + " is a symbolic link");
    EXPECT_EQ(records[1].savedName, "Clap_Classic_1001.wav");
    EXPECT_TRUE(fs::is_empty(target));
}

// Stopped (the instrument closes): the writer stops between two sounds, so no half-copied file is
// left, and what it added before the stop is still recorded.
TEST(ImportWriter, AStopEndsTheRunBetweenTwoSounds) {
    kmtest::TempDir dir("km-import");
    const fs::path mySounds = dir / "My Sounds";
    Records records = {kmtest::tickedSound(wavSource(dir, "k.wav", 1), "KICK", "Kick_DnB"),
                       kmtest::tickedSound(wavSource(dir, "c.wav", 2), "CLAP", "Clap_Classic")};
    std::atomic<bool> stop{true};
    // The writer takes no stop argument; the flag reaches it through this scope, which has to be
    // alive during the run.
    const platform::JobStopScope scope(&stop);
    const WriterRun run = runWriter(records, mySounds);
    // The flag is already set when the run begins, so the writer stops before the first sound, and
    // neither the list nor a role folder appears.
    EXPECT_EQ(run.added, 0);
    EXPECT_EQ(run.message, "0 sounds added");
    EXPECT_FALSE(fs::exists(mySounds / "imported.json"));
    EXPECT_FALSE(fs::exists(mySounds / "Kick"));
}

TEST(ImportWriter, MySoundsThatCannotBeCreated) {
    kmtest::TempDir dir("km-import");
    // A regular file stands where a parent folder would have to be, so creating My Sounds below it
    // must fail.
    kmtest::writeFile(dir / "a file", "x");
    Records records = {kmtest::tickedSound(wavSource(dir, "k.wav", 1), "KICK", "Kick_DnB")};
    const fs::path mySounds = dir / "a file" / "My Sounds";
    const WriterRun run = runWriter(records, mySounds);
    EXPECT_EQ(run.added, 0);
    // If the folder cannot be made, the whole run ends and the message gives the reason in place
    // of a count. No sound was tried, so the record carries no problem of its own.
    EXPECT_EQ(run.message, "Cannot create " + mySounds.string());
    EXPECT_EQ(records[0].problem, "");
}

TEST(ImportWriter, UnreadableRecordsAreSetAsideBeforeANewOne) {
    // Three ways a list can be unusable: valid JSON that is an object and not an array, text that
    // breaks off, and an empty file.
    const struct {
        const char* old;
    } cases[] = {{"{\"file\": \"x.wav\"}"}, {"not json ["}, {""}};
    for (const auto& c : cases) {
        kmtest::TempDir dir("km-import");
        const fs::path mySounds = dir / "My Sounds";
        fs::create_directories(mySounds);
        kmtest::writeFile(mySounds / "imported.json", c.old);
        // The first name for a file set aside is already taken. It must not be overwritten, so the
        // present file has to move on to the ending .bad.2.
        kmtest::writeFile(mySounds / "imported.json.bad", "an older one");
        Records records = {kmtest::tickedSound(wavSource(dir, "k.wav", 1), "KICK", "Kick_DnB")};
        EXPECT_EQ(runWriter(records, mySounds).message, "1 sound added");
        const json list = importedList(mySounds);
        ASSERT_TRUE(list.is_array()) << c.old;
        EXPECT_EQ(list.size(), 1u);
        EXPECT_EQ(kmtest::readFile(mySounds / "imported.json.bad"), "an older one");
        // The unreadable content is kept to the byte, so entries in it can still be rescued by
        // hand.
        EXPECT_EQ(kmtest::readFile(mySounds / "imported.json.bad.2"), c.old);
    }

    // Nothing added: even an unreadable file stays where it is.
    kmtest::TempDir dir("km-import");
    fs::create_directories(dir / "My Sounds");
    kmtest::writeFile(dir / "My Sounds/imported.json", "not json [");
    // With no records nothing is added, so the list is not rewritten and there is no reason to
    // move the old one.
    Records none;
    runWriter(none, dir / "My Sounds");
    EXPECT_EQ(kmtest::readFile(dir / "My Sounds/imported.json"), "not json [");
    EXPECT_FALSE(fs::exists(dir / "My Sounds/imported.json.bad"));
}

TEST(ImportWriter, ARecordThatCannotBeWrittenIsReported) {
    kmtest::TempDir dir("km-import");
    const fs::path mySounds = dir / "My Sounds";
    fs::create_directories(mySounds);
    const std::string old = "[\n  {\n    \"file\": \"Kick_DnB_1001.wav\"\n  }\n]";
    kmtest::writeFile(mySounds / "imported.json", old);
    Records records = {kmtest::tickedSound(dir / "small.wav", "KICK", "Kick_DnB")};
    // A header of 44 bytes and 20 bytes of silence make 64, which fits under the limit of 100 set
    // below. The old list has 43 bytes, and with a second entry it grows past 100, so the sound
    // can be copied but the list cannot be saved.
    kmtest::writeFile(dir / "small.wav", kmtest::importWavBytes(1).substr(0, 44) + std::string(20, '\0'));
    WriterRun run;
    ASSERT_TRUE(kmtest::withFileSizeLimit(100, [&] { run = runWriter(records, mySounds); }));
    // The sound is in place and still counts as added; the trouble with the list is appended to
    // the message.
    EXPECT_EQ(run.added, 1);
    EXPECT_EQ(run.message, "1 sound added; imported.json could not be written");
    // The old list is intact after the failed write, which would not hold if it had been cut to
    // zero and written in place.
    EXPECT_EQ(kmtest::readFile(mySounds / "imported.json"), old);
}

}  // namespace

namespace {

// Three imports run at once into the same folder. They compete for the same numbers and rewrite
// the same list, so a call that read either one too early would overwrite the work of another.
TEST(ImportWriter, OverlappingCallsKeepEachOthersEntries) {
    kmtest::TempDir dir("km-import");
    const fs::path mySounds = dir / "My Sounds";
    std::vector<Records> batches(3);
    for (std::size_t b = 0; b < batches.size(); ++b) {
        for (int i = 0; i < 8; ++i) {
            // Batches use seeds 0 to 7, 100 to 107 and 200 to 207, so no two sources share a file
            // name.
            const std::uint64_t seed = b * 100 + static_cast<std::uint64_t>(i);
            batches[b].push_back(
                kmtest::tickedSound(wavSource(dir, "k" + std::to_string(seed) + ".wav", seed), "KICK", "Kick_DnB"));
        }
    }
    std::vector<std::thread> calls;
    // Sized before the threads start, so each thread writes its own element and the vector does
    // not move under them.
    std::vector<WriterRun> runs(batches.size());
    // The index is captured by value because the loop changes it while the threads are already
    // running.
    for (std::size_t b = 0; b < batches.size(); ++b)
        calls.emplace_back([&, b] { runs[b] = runWriter(batches[b], mySounds); });
    // Joining first makes the results and records complete and visible to this thread before they
    // are read.
    for (std::thread& call : calls) call.join();

    std::set<std::string> names;
    for (std::size_t b = 0; b < batches.size(); ++b) {
        EXPECT_EQ(runs[b].message, "8 sounds added");
        for (const auto& record : batches[b]) names.insert(record.savedName);
    }
    // 3 times 8 different names: had two calls picked the same number, the set would be smaller.
    EXPECT_EQ(names.size(), 24u);
    // An entry is lost if one call saves a list it read before another call saved its own; 24
    // entries show that this did not happen.
    EXPECT_EQ(importedList(mySounds).size(), 24u);
    // Both ends of the range from 1001 to 1024 are present, so the 24 numbers were given out
    // without gaps.
    EXPECT_TRUE(names.count("Kick_DnB_1001.wav") && names.count("Kick_DnB_1024.wav"));
}

}  // namespace
