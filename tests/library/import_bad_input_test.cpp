// The whole import on a drop of 1000 files of every kind, some of which vanish while it runs:
// every file gets its line, and nothing already in My Sounds is lost.
#include <filesystem>
#include <map>
#include <set>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "library/import_listing.h"
#include "library/import_writer.h"
#include "platform/os/paths.h"
#include "rules/rulebook.h"
#include "support/files.h"
#include "support/import_fixtures.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// The kind decides both how a file is written and which outcome the test expects of it. The first
// three must be copied, the two broken ones must be judged unusable, and the last two are sound
// WAV files that get deleted at different moments of the run.
enum class DropKind { goodWav, goodAiff, oddName, brokenWav, brokenAiff, goneWhileJudged, goneBeforeCopy };

// The last digit of i picks the kind, so 1000 files give 100 of each good and each vanishing kind,
// 300 broken WAV files and 200 broken AIFF files. The count of 300 added sounds at the end rests
// on these shares.
DropKind dropKindOf(int i) {
    switch (i % 10) {
    case 0: return DropKind::goodWav;
    case 1: return DropKind::goodAiff;
    case 2: return DropKind::oddName;
    case 3: return DropKind::goneWhileJudged;
    case 4: return DropKind::goneBeforeCopy;
    case 5:
    case 6:
    case 7: return DropKind::brokenWav;
    default: return DropKind::brokenAiff;
    }
}

// Broken files of several shapes: empty, junk, a header promising more than there is.
std::string brokenBytes(int i, bool aiff) {
    const std::string whole = aiff ? kmtest::importAiffBytes(static_cast<std::uint64_t>(i))
                                   : kmtest::importWavBytes(static_cast<std::uint64_t>(i));
    // Both formats meet all four shapes: for AIFF, i = 8, 9, 18 and 19 give remainders 0, 1, 2 and
    // 3.
    switch (i % 4) {
    case 0: return "";
    case 1: return aiff ? "FORM\x10\0\0\0AIFFjunk" : "RIFF\x10\0\0\0WAVEjunk";
    case 2: return whole.substr(0, 30);  // cut inside the format chunk
    // Twelve bytes hold just the container header (RIFF or FORM, the size, the type) and no chunk
    // after it.
    default: return whole.substr(0, 12);
    }
}

TEST(ImportBadInput, AThousandFilesOfEveryKind) {
    kmtest::TempDir dir("km-import-bad");
    const fs::path drop = dir / "drop";
    const fs::path mySounds = dir / "My Sounds";
    fs::create_directories(drop);

    // What My Sounds already holds.
    const std::map<fs::path, std::string> before = {
        {mySounds / "Kick/Kick_DnB_1001.wav", kmtest::importWavBytes(9001)},
        {mySounds / "Kick/mine.wav", kmtest::importWavBytes(9002)},
        {mySounds / "imported.json",
         "[\n  {\n    \"file\": \"Kick_DnB_1001.wav\",\n    \"confirmed\": true\n  },\n  {\n    \"file\": \"mine.wav\"\n  }\n]"},
    };
    for (const auto& [path, bytes] : before) {
        fs::create_directories(path.parent_path());
        kmtest::writeFile(path, bytes);
    }

    // Keyed by the path exactly as it is built here. The lookup by record.path further down uses
    // at(), which throws if the import hands back a path spelled differently.
    std::map<fs::path, DropKind> kinds;
    for (int i = 0; i < 1000; ++i) {
        const DropKind kind = dropKindOf(i);
        const std::string number = std::to_string(1000 + i);
        std::string name = "kick " + number + ".wav";
        std::string bytes = kmtest::importWavBytes(static_cast<std::uint64_t>(i));
        if (kind == DropKind::goodAiff) {
            name = "kick " + number + ".aif";
            bytes = kmtest::importAiffBytes(static_cast<std::uint64_t>(i));
        } else if (kind == DropKind::oddName) {
            // The bytes 0xff and 0xfe cannot occur in UTF-8, so this name breaks any step that
            // takes file names for valid text.
            name = "kick \xff\xfe " + number + ".wav";
        } else if (kind == DropKind::brokenWav) {
            bytes = brokenBytes(i, false);
        } else if (kind == DropKind::brokenAiff) {
            name = "kick " + number + ".aiff";
            bytes = brokenBytes(i, true);
        }
        kmtest::writeFile(drop / name, bytes);
        kinds[drop / name] = kind;
    }

    // The drop fills the maximum of 1000 without going over it, so a smaller count here means a
    // file was lost, not cut off.
    const std::vector<fs::path> files = km::listAudioFiles({drop}, km::kImportMaxFiles);
    ASSERT_EQ(files.size(), 1000u);

    // Files vanish while they are judged (all at the first progress call: none was judged yet
    // but the first) and after that, before they are copied.
    auto removeKind = [&](DropKind kind) {
        // The first file is spared because it has already been judged when the first removal runs,
        // so its result would not be "cannot read".
        for (const auto& [path, k] : kinds)
            if (k == kind && path != files.front()) fs::remove(path);
    };
    std::vector<km::SoundClassification> records =
        km::classifySoundFiles(files, km::rules(), nullptr, [&](std::uint64_t done) {
            // The callback runs again as judging goes on. Acting at a count of 1 deletes the files
            // once, with nearly all of them still unread.
            if (done == 1) removeKind(DropKind::goneWhileJudged);
            return true;
        });
    ASSERT_EQ(records.size(), 1000u);
    removeKind(DropKind::goneBeforeCopy);
    // Ticks what judging found usable. The files deleted just above were judged while they still
    // existed, so they are ticked too and must fail in the copy.
    for (km::SoundClassification& record : records) record.chosen = record.ok;

    std::string message;
    const int added = km::importSounds(records, mySounds, km::rules(), message);

    // A line for every file: the new name or the reason.
    int failed = 0;
    for (const km::SoundClassification& record : records) {
        const DropKind kind = kinds.at(record.path);
        const std::string name = platform::pathToUtf8(record.path.filename());
        // The two emptiness tests must differ: a record has either a new name or a reason, not
        // both and not neither.
        EXPECT_NE(record.savedName.empty(), record.problem.empty()) << name;
        // Counts the failures from the records themselves, to compare with the number in the
        // message. Files judged unusable were not ticked, so they do not count as failed copies.
        if (record.problem.rfind("copy failed: ", 0) == 0) ++failed;
        switch (kind) {
        case DropKind::goodWav:
        case DropKind::goodAiff:
        case DropKind::oddName: EXPECT_FALSE(record.savedName.empty()) << name << ": " << record.problem; break;
        case DropKind::brokenWav:
        case DropKind::brokenAiff: EXPECT_FALSE(record.ok) << name; break;
        case DropKind::goneWhileJudged:
            if (record.path != files.front()) {
                EXPECT_EQ(record.problem, "cannot read") << name;
            }
            break;
        case DropKind::goneBeforeCopy:
            EXPECT_EQ(record.problem, "copy failed: No such file or directory") << name;
            break;
        }
    }
    // Three good kinds of 100 files each. With the 100 files that vanished before the copy, the
    // message reads "300 sounds added, 100 failed".
    EXPECT_EQ(added, 300);
    EXPECT_EQ(message, std::to_string(added) + " sounds added, " + std::to_string(failed) + " failed");

    // Nothing that was there is lost; every new sound is a file of its own.
    for (const auto& [path, bytes] : before) {
        // The list is left out because the import must add to it; its two old entries are checked
        // below instead.
        if (path.filename() != "imported.json") {
            EXPECT_EQ(kmtest::readFile(path), bytes) << path;
        }
    }
    const auto list = nlohmann::json::parse(kmtest::readFile(mySounds / "imported.json"));
    ASSERT_EQ(list.size(), 2u + static_cast<std::size_t>(added));
    EXPECT_EQ(list[0]["file"], "Kick_DnB_1001.wav");
    EXPECT_EQ(list[0]["confirmed"], true);
    EXPECT_EQ(list[1]["file"], "mine.wav");
    std::set<std::string> names;
    int wavFiles = 0;
    for (const auto& entry : fs::recursive_directory_iterator(mySounds)) {
        if (entry.is_regular_file() && entry.path().extension() == ".wav") {
            ++wavFiles;
            // The insert reports false for a name already seen, so two sounds sharing a name fail
            // here even if they lie in different folders.
            EXPECT_TRUE(names.insert(entry.path().filename().string()).second);
        }
    }
    EXPECT_EQ(wavFiles, 2 + added);
}

}  // namespace
