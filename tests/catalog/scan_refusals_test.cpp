// The library scan under a hostile folder: sounds no loop could use are refused with their
// reason and never reach a group; entries the walk cannot read are skipped, counted and named,
// and the rest of the folder still loads.
#include <sys/stat.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

#include <gtest/gtest.h>

#include "catalog/folder_scan.h"
#include "support/audio_fixtures.h"
#include "support/files.h"
#include "support/fixture_rulebooks.h"
#include "support/sound_library.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using kmtest::Bytes;

// Among the catalog's warnings and the files it refused.
bool hasWarningWith(const km::Catalog& catalog, const std::string& start, const std::string& part) {
    // Both text lists are searched in one loop. A text matches when it begins with `start` (rfind
    // at position 0 tests only the beginning) and holds `part` anywhere. An empty `part` is found
    // in any text, so passing "" checks only that the file was named, whatever the reason.
    for (const auto* texts : {&catalog.warnings, &catalog.refused.names})
        for (const std::string& w : *texts)
            if (w.rfind(start, 0) == 0 && w.find(part) != std::string::npos) return true;
    return false;
}

// Each test gets its own empty library folder and catalog. It fills the folder first and calls
// scan() once afterwards, so the counts it checks come from a single pass.
class HostileScan : public ::testing::Test {
protected:
    HostileScan() : rules(kmtest::readRulebook(kmtest::baseRulebookFixture())) {}

    void scan() { km::scanSoundFolder(catalog, library.path(), rules.allGroups(), rules, km::ScanKind::library); }

    void writeBytes(const std::string& relative, const Bytes& bytes) {
        fs::create_directories((library.path() / relative).parent_path());
        kmtest::writeFile(library.path() / relative, bytes);
    }

    km::Rules rules;
    kmtest::TempDir library;
    km::Catalog catalog;
};

TEST_F(HostileScan, UnusableSoundsAreRefusedWithTheirReason) {
    kmtest::writeOneShot(library.path(), "Kick/kick_house_classic_1.wav", 1);

    // One NaN among three finite values. The bits are copied with memcpy, so the NaN reaches the
    // file as it is; converting its value to an integer would be undefined.
    Bytes nanData;
    for (float v : {0.5f, std::numeric_limits<float>::quiet_NaN(), -0.25f, 0.1f}) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        kmtest::appendLe32(nanData, bits);
    }
    // One byte per frame at 1000 frames a second makes 40000 bytes last 40 s, past the 30 s limit.
    // The rate is the lowest one in the accepted range, so the refusal can only name the length.
    const Bytes fortySeconds(40000, 0x80);  // 8-bit mono at 1000 Hz

    struct Case {
        const char* file;
        Bytes bytes;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"kick_house_classic_2.wav", kmtest::wavPcm(1, 2, 44100, 16, {}), "no audio frames"},
        {"kick_house_classic_3.wav", kmtest::wavPcm(1, 65535, 44100, 16, {}), ""},
        {"kick_house_classic_4.wav", kmtest::wavPcm(1, 1, 1, 16, Bytes(88200, 0)), "sample rate 1 Hz is outside 1000..768000 Hz"},
        {"kick_house_classic_5.wav", kmtest::wavPcm(1, 1, 2147483647u, 16, Bytes(200, 0)),
         "sample rate 2147483647 Hz is outside 1000..768000 Hz"},
        {"kick_house_classic_6.wav", kmtest::wavPcm(1, 1, 1000, 8, fortySeconds), "40.0 s long, longer than a one-shot (30.0 s)"},
        {"kick_house_classic_7.wav", kmtest::wavPcm(3, 1, 44100, 32, nanData), "holds samples that are not finite numbers"},
    };
    for (const Case& c : cases) writeBytes(std::string("Kick/") + c.file, c.bytes);
    // Cut inside its header: nothing usable is left.
    Bytes cut = kmtest::wavPcm(1, 2, 44100, 16, Bytes(4000, 1));
    cut.resize(44);
    writeBytes("Kick/kick_house_classic_8.wav", cut);

    scan();

    // Stops the test here when the count is wrong, because the next line reads entries[0].
    ASSERT_EQ(catalog.entries.size(), 1u);
    EXPECT_EQ(catalog.entries[0].id, "kick_house_classic_1");
    EXPECT_EQ(catalog.countInGroup("Kick_House_Classic"), 1) << "refused sounds never reach a group";
    EXPECT_EQ(catalog.group_counts.at("Kick_House_Classic"), 1);
    for (const Case& c : cases)
        EXPECT_TRUE(hasWarningWith(catalog, std::string("Kick/") + c.file + ": ", c.reason)) << c.file;
    EXPECT_TRUE(hasWarningWith(catalog, "Kick/kick_house_classic_8.wav: ", ""));
}

TEST_F(HostileScan, AHugeSparseFileIsRefusedFromItsHeader) {
    // A 4 GB WAV that holds almost nothing on disk: decoding it would need 32 GB of floats.
    Bytes header = kmtest::wavPcm(1, 2, 44100, 16, {});
    // 4294967040 bytes at 4 bytes a frame (two 16-bit channels) are 1073741760 frames, about 24348
    // s at 44100 Hz.
    const std::uint32_t dataBytes = 0xFFFFFF00u;
    // The data size sits in bytes 40 to 43 of the header, low byte first: 00 FF FF FF.
    header[40] = static_cast<std::uint8_t>(dataBytes);
    header[41] = static_cast<std::uint8_t>(dataBytes >> 8);
    header[42] = static_cast<std::uint8_t>(dataBytes >> 16);
    header[43] = static_cast<std::uint8_t>(dataBytes >> 24);
    writeBytes("Kick/kick_house_classic_9.wav", header);
    std::error_code ec;
    // Growing the file to header plus announced data makes its size agree with the header, so it
    // is refused for its length and not as a file cut short.
    fs::resize_file(library.path() / "Kick/kick_house_classic_9.wav", std::uint64_t{44} + dataBytes, ec);
    if (ec) GTEST_SKIP() << "this file system cannot hold a sparse 4 GB file: " << ec.message();

    scan();

    EXPECT_TRUE(catalog.entries.empty());
    EXPECT_TRUE(hasWarningWith(catalog, "Kick/kick_house_classic_9.wav: ", "longer than a one-shot")) << ::testing::PrintToString(catalog.refused.names);
}

TEST_F(HostileScan, EntriesTheWalkCannotReadAreSkippedNamedAndCounted) {
    kmtest::writeOneShot(library.path(), "Kick/kick_house_classic_1.wav", 1);
    kmtest::writeOneShot(library.path(), "Kick/deeper/kick_house_classic_2.wav", 2);
    fs::create_symlink("nowhere.wav", library.path() / "Kick/kick_house_classic_3.wav");
    fs::create_symlink("kick_house_classic_4.wav", library.path() / "Kick/kick_house_classic_4.wav");  // itself
    // Opening a pipe for reading normally blocks until a writer comes, so the scan has to judge
    // this entry by its type; trying to read it could hang the test.
    ASSERT_EQ(::mkfifo((library.path() / "Kick/kick_house_classic_5.wav").c_str(), 0600), 0);
    fs::create_directory_symlink(library.path(), library.path() / "Kick/loop");  // never entered

    scan();

    EXPECT_EQ(catalog.entries.size(), 2u);
    // The three are the dangling link, the link to itself and the pipe. The folder link points
    // back at the library root and is not counted; following it would meet the same sounds again
    // and again.
    EXPECT_EQ(catalog.skipped_count, 3);
    // Skipped entries are named by their full path, while refused sounds are named relative to the
    // library folder.
    const std::string base = library.path().string() + "/Kick/";
    EXPECT_TRUE(hasWarningWith(catalog, base + "kick_house_classic_3.wav: ", "broken link"));
    EXPECT_TRUE(hasWarningWith(catalog, base + "kick_house_classic_4.wav: ", "broken link"));
    EXPECT_TRUE(hasWarningWith(catalog, base + "kick_house_classic_5.wav: ", "not a regular file"));
}

TEST_F(HostileScan, FoldersDeletedDuringTheScanNeverEndIt) {
    // Folder f0 holds sound 1, f1 holds sound 2 and so on, so looking up an id tells what became
    // of one folder.
    constexpr int kFolders = 240;
    for (int i = 0; i < kFolders; ++i)
        kmtest::writeOneShot(library.path(), "Kick/f" + std::to_string(i) + "/kick_house_classic_" + std::to_string(i + 1) + ".wav",
                             static_cast<std::uint64_t>(i + 1));
    // Every odd folder goes while the scan runs; the even ones stay.
    std::atomic<bool> go{false};
    std::thread remover([&] {
        while (!go.load()) std::this_thread::yield();
        // Starts at 239 and steps by two, so the 120 odd folders go, from f239 down to f1.
        for (int i = kFolders - 1; i >= 0; i -= 2) {
            // Errors go into `ec` and are dropped: an exception leaving the thread function would
            // end the whole test program.
            std::error_code ec;
            fs::remove_all(library.path() / ("Kick/f" + std::to_string(i)), ec);
        }
    });
    go = true;
    scan();
    // The thread uses `library` and `go` by reference, so it must finish before they are
    // destroyed, and before the counts are taken.
    remover.join();

    for (int i = 0; i < kFolders; i += 2)
        EXPECT_GE(catalog.indexOf("kick_house_classic_" + std::to_string(i + 1)), 0) << "kept folder f" << i;
    // A removed folder either loaded before it went, was skipped by the walk, or its file was
    // refused as unreadable: each one is accounted for.
    int loadedOdd = 0;
    // Adds 1 for each odd folder whose sound was loaded; indexOf gives a negative number for an
    // unknown id.
    for (int i = 1; i < kFolders; i += 2) loadedOdd += catalog.indexOf("kick_house_classic_" + std::to_string(i + 1)) >= 0;
    EXPECT_LE(static_cast<std::size_t>(kFolders / 2 + loadedOdd), catalog.entries.size());
    // With 30 odd sounds loaded there must be exactly 120 + 30 = 150 entries, so no sound is
    // listed twice.
    EXPECT_EQ(catalog.entries.size(), static_cast<std::size_t>(kFolders / 2 + loadedOdd));
}

}  // namespace
