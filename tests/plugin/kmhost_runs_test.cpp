// kmhost playing kestomar.lv2 as a new user meets it: the transport waits until the instrument
// has its library and its loop, whatever --settle says; an instrument without sounds, an output
// it cannot write, a state file cut short and a WAV too large for its format each end in one
// line and a non-zero exit, before anything is rendered and with no file left behind. Runs as
// its own ctest in release builds (KM_KMHOST_RUNS set), as the other runs of the real bundle.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "support/build_tree.h"
#include "support/demo_library_fixture.h"
#include "support/files.h"
#include "support/isolated_folders.h"
#include "support/run_program.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kWavHeaderBytes = 44;

bool runsEnabled() { return std::getenv("KM_KMHOST_RUNS") != nullptr; }

kmtest::ProgramRun kmhost(std::vector<std::string> args) {
    setenv("LV2_PATH", KM_TEST_LV2_PATH, 1);
    args.insert(args.begin(), {"--uri", "urn:orvalis:kestomar"});
    return kmtest::runProgram(KM_KMHOST_PROGRAM, args);
}

// The WAV's samples after its header, as bytes: some of them are not zero.
bool sounds(const fs::path& wav) {
    const std::string bytes = kmtest::readFile(wav);
    return bytes.size() > kWavHeaderBytes && bytes.find_first_not_of('\0', kWavHeaderBytes) != std::string::npos;
}

// The user's own library in their Documents folder, as scripts/run leaves it; no preferences yet.
void giveTheUserTheDemoLibrary(const kmtest::IsolatedFolders& folders) {
    fs::create_directories(folders.userLibrary().parent_path());
    fs::create_directory_symlink(kmtest::demoLibrary(3), folders.userLibrary());
}

TEST(KmhostRuns, AFreshUserHearsTheLoopWithoutASettlingTime) {
    if (!runsEnabled()) GTEST_SKIP() << "runs as the ctest plugin/kmhost_runs";
    const kmtest::IsolatedFolders folders;
    giveTheUserTheDemoLibrary(folders);
    for (const std::vector<std::string>& settle : {std::vector<std::string>{}, {"--settle", "0"}}) {
        const fs::path wav = folders.root() / "o.wav";
        std::vector<std::string> args = {"--bars", "2", "--wav", wav.string()};
        args.insert(args.end(), settle.begin(), settle.end());
        const kmtest::ProgramRun run = kmhost(args);
        ASSERT_EQ(run.exit_code, 0) << run.err;
        EXPECT_TRUE(sounds(wav)) << "silent with " << ::testing::PrintToString(settle);
        EXPECT_EQ(run.out.find(" 0 MIDI messages"), std::string::npos) << run.out;
        fs::remove(wav);
    }
    // A restored loop plays from the first block too.
    const fs::path saved = folders.root() / "saved", wav = folders.root() / "restored.wav";
    ASSERT_EQ(kmhost({"--bars", "1", "--save-state", saved.string()}).exit_code, 0);
    const kmtest::ProgramRun run =
        kmhost({"--bars", "2", "--settle", "0", "--restore-state", (saved / "state.ttl").string(), "--wav", wav.string()});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_TRUE(sounds(wav));
}

TEST(KmhostRuns, WithoutSoundsItSaysSoAndWritesNothing) {
    if (!runsEnabled()) GTEST_SKIP() << "runs as the ctest plugin/kmhost_runs";
    const kmtest::IsolatedFolders folders;
    const fs::path wav = folders.root() / "o.wav", mid = folders.root() / "o.mid";
    const kmtest::ProgramRun run = kmhost({"--bars", "2", "--wav", wav.string(), "--mid", mid.string()});
    EXPECT_NE(run.exit_code, 0);
    EXPECT_EQ(run.err, "kmhost: the plug-in cannot play: KESTO MAR: no sounds to play: no usable sound in the "
                       "library folder " + folders.userLibrary().string() + "\n");
    EXPECT_FALSE(fs::exists(wav));
    EXPECT_FALSE(fs::exists(mid));
}

// A library of one usable sound that the first genre finds no part for: the instrument has
// sounds but no loop with parts, so nothing is rendered as if it played.
TEST(KmhostRuns, ALibraryThatMakesNoLoopSaysSoAndWritesNothing) {
    if (!runsEnabled()) GTEST_SKIP() << "runs as the ctest plugin/kmhost_runs";
    const kmtest::IsolatedFolders folders;
    const fs::path demo = kmtest::demoLibrary(3);
    fs::path kick;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(demo))
        if (e.is_regular_file() && e.path().filename().string().starts_with("Kick_World_Asian_")) {
            kick = e.path();
            break;
        }
    ASSERT_FALSE(kick.empty()) << "no World Asian kick in " << demo;
    const fs::path library = folders.userLibrary();
    fs::create_directories(library / fs::relative(kick.parent_path(), demo));
    fs::copy_file(demo / "library.json", library / "library.json");
    fs::copy_file(kick, library / fs::relative(kick, demo));

    const fs::path wav = folders.root() / "o.wav", mid = folders.root() / "o.mid";
    const kmtest::ProgramRun run = kmhost({"--bars", "1", "--wav", wav.string(), "--mid", mid.string()});
    EXPECT_EQ(run.exit_code, 5) << run.err;
    EXPECT_EQ(run.err, "kmhost: the plug-in cannot play: KESTO MAR: no loop could be made: Tech House has no part "
                       "for its one sound in the library folder " + library.string() + "\n");
    EXPECT_FALSE(fs::exists(wav));
    EXPECT_FALSE(fs::exists(mid));
}

// A project saved on a library folder that is now an empty folder (an unmounted mount point)
// plays from the preferences' folder, as one whose folder is gone does.
TEST(KmhostRuns, AProjectWhoseLibraryIsAnEmptyFolderPlaysFromThePreferencesFolder) {
    if (!runsEnabled()) GTEST_SKIP() << "runs as the ctest plugin/kmhost_runs";
    const kmtest::IsolatedFolders folders;
    const fs::path own = folders.root() / "Mounted Library", saved = folders.root() / "saved";
    fs::create_directory_symlink(kmtest::demoLibrary(3), own);
    folders.writePrefs("{\"library\": \"" + own.string() + "\"}");
    ASSERT_EQ(kmhost({"--bars", "1", "--save-state", saved.string()}).exit_code, 0);

    fs::remove(own);
    fs::create_directory(own);
    folders.writePrefs("{\"library\": \"" + kmtest::demoLibrary(3).string() + "\"}");
    const fs::path wav = folders.root() / "o.wav";
    const kmtest::ProgramRun run =
        kmhost({"--bars", "1", "--restore-state", (saved / "state.ttl").string(), "--wav", wav.string()});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_TRUE(sounds(wav));
}

// A --wav or --mid path that is a link: a link to a file is written through and stays a link; one
// to anything else (/dev/stdout on a pipe: a FIFO) is refused before anything plays and left as it is.
TEST(KmhostRuns, OutputsThatAreLinksAreFollowedToAFileOrRefused) {
    if (!runsEnabled()) GTEST_SKIP() << "runs as the ctest plugin/kmhost_runs";
    const kmtest::IsolatedFolders folders;
    giveTheUserTheDemoLibrary(folders);
    const fs::path kept = folders.root() / "kept", fifo = folders.root() / "fifo";
    fs::create_directories(kept);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const char* option : {"--wav", "--mid"}) {
        SCOPED_TRACE(option);
        const fs::path file = kept / "out", link = folders.root() / "link";
        kmtest::writeFile(file, "old");
        fs::create_symlink(file, link);
        kmtest::ProgramRun run = kmhost({"--bars", "1", option, link.string()});
        EXPECT_EQ(run.exit_code, 0) << run.err;
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(fs::read_symlink(link), file);
        EXPECT_EQ(kmtest::readFile(file).substr(0, 4), option == std::string("--wav") ? "RIFF" : "MThd");
        EXPECT_EQ(std::distance(fs::directory_iterator(kept), {}), 1) << "no temporary file left";

        fs::remove(link);
        fs::create_symlink(fifo, link);
        run = kmhost({"--bars", "1", option, link.string()});
        EXPECT_NE(run.exit_code, 0);
        EXPECT_EQ(run.err, "kmhost: " + link.string() + ": cannot write: is a FIFO\n");
        EXPECT_EQ(fs::read_symlink(link), fifo);
        EXPECT_TRUE(fs::is_fifo(fifo));
        fs::remove(link);
    }
}

TEST(KmhostRuns, BadOutputsAndStateFilesFailBeforeAnythingPlays) {
    if (!runsEnabled()) GTEST_SKIP() << "runs as the ctest plugin/kmhost_runs";
    // No library: a render that got as far as the instrument would fail for its lack of sounds.
    const kmtest::IsolatedFolders folders;
    const fs::path missing = folders.root() / "no folder" / "o.wav";
    kmtest::ProgramRun run = kmhost({"--bars", "2", "--wav", missing.string()});
    EXPECT_NE(run.exit_code, 0);
    EXPECT_EQ(run.err, "kmhost: " + missing.string() + ": cannot write: No such file or directory\n");

    // 10,000 bars at 48 kHz pass the WAV format's 4 GiB: refused from the arguments.
    const fs::path big = folders.root() / "big.wav";
    run = kmhost({"--bars", "10000", "--wav", big.string()});
    EXPECT_NE(run.exit_code, 0);
    EXPECT_NE(run.err.find("too long for a WAV file"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(big));

    // A saved state cut short, and one whose chunk literal is left open.
    giveTheUserTheDemoLibrary(folders);
    ASSERT_EQ(kmhost({"--bars", "1", "--save-state", (folders.root() / "saved").string()}).exit_code, 0);
    const std::string ttl = kmtest::readFile(folders.root() / "saved" / "state.ttl");
    const fs::path wav = folders.root() / "o.wav";
    for (const std::string& broken : {ttl.substr(0, ttl.size() / 2), ttl.substr(0, ttl.rfind('"'))}) {
        const fs::path file = folders.root() / "broken.ttl";
        kmtest::writeFile(file, broken);
        run = kmhost({"--bars", "1", "--restore-state", file.string(), "--wav", wav.string()});
        EXPECT_NE(run.exit_code, 0);
        EXPECT_NE(run.err.find("state not restored: the state file " + file.string() + " is not whole Turtle"),
                  std::string::npos)
            << run.err;
        EXPECT_FALSE(fs::exists(wav));
    }
}

// Every output is checked before anything plays: for each option a FIFO, a device (/dev/full), a
// path under a regular file, and for the files also a name ending in a separator and a missing
// folder (a state's folders are made, and its name may end in one), refused with its reason and
// exit 2. No library: a run that got as far as the instrument would fail for its lack of sounds.
TEST(KmhostRuns, EveryOutputIsCheckedBeforeAnythingPlays) {
    if (!runsEnabled()) GTEST_SKIP() << "runs as the ctest plugin/kmhost_runs";
    const kmtest::IsolatedFolders folders;
    const fs::path fifo = folders.root() / "fifo", file = folders.root() / "a file";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    kmtest::writeFile(file, "mine");
    const std::vector<std::string> before = kmtest::entryNames(folders.root());
    const struct {
        const char* what;
        fs::path path;
        std::string reason;
        bool forFilesOnly;
    } targets[] = {
        {"a FIFO", fifo, "is a FIFO", false},
        {"/dev/full", "/dev/full", "is a device node", false},
        {"under a file", file / "out", "Not a directory", false},
        {"a trailing separator", folders.root().string() + "/out/", "No such file or directory", true},
        {"a missing folder", folders.root() / "no folder" / "out", "No such file or directory", true},
    };
    for (const char* option : {"--wav", "--mid", "--midi-text", "--save-state"}) {
        const bool state = option == std::string("--save-state");
        for (const auto& target : targets) {
            if (state && target.forFilesOnly) continue;
            SCOPED_TRACE(std::string(option) + " " + target.what);
            const kmtest::ProgramRun run = kmhost({"--bars", "1", option, target.path.string()});
            EXPECT_EQ(run.exit_code, 2);
            EXPECT_EQ(run.err, state ? "kmhost: cannot save the state: " + target.path.string() + ": " + target.reason + "\n"
                                     : "kmhost: " + target.path.string() + ": cannot write: " + target.reason + "\n");
            EXPECT_EQ(kmtest::entryNames(folders.root()), before);
        }
    }
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(kmtest::readFile(file), "mine");
}

// An option that names a file or folder given an empty path, as a script's unset variable gives
// it: one line that names the option and exit 2, before anything plays. The user has sounds, so a
// run that took the empty path for no path would play and end well.
TEST(KmhostRuns, AnEmptyPathIsRefusedNamingItsOption) {
    if (!runsEnabled()) GTEST_SKIP() << "runs as the ctest plugin/kmhost_runs";
    const kmtest::IsolatedFolders folders;
    giveTheUserTheDemoLibrary(folders);
    for (const char* option : {"--bundle", "--wav", "--mid", "--midi-text", "--restore-state", "--save-state"}) {
        const kmtest::ProgramRun run = kmhost({"--bars", "1", option, ""});
        EXPECT_EQ(run.exit_code, 2) << option;
        EXPECT_EQ(run.err, "kmhost: empty path after " + std::string(option) + "\n") << option;
        EXPECT_EQ(run.out, "") << option;
    }
}

}  // namespace
