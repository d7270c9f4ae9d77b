// kmhost's outputs each on their own: one that fails during the render or at its end (a full disk,
// a file-size limit) is told with its reason, leaves no temporary file, and the others are written
// whole all the same; exit 2 when a file failed, 1 when only the state save did. Two options
// naming one file, through a bind mount too, are refused before anything plays; a folder moved
// during the render keeps no temporary file. The test instrument, one bar at 8 kHz: a beat note a
// quarter note, 8 MIDI messages, a WAV of 96,044 bytes.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/build_tree.h"
#include "support/child_process.h"
#include "support/files.h"
#include "support/mount_namespace.h"
#include "support/run_program.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

// Named: the suite is built in batches of files, whose unnamed namespaces are one.
namespace kmhost_outputs {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Only a hang reaches it: a one-bar render takes well under a second, the sanitizer build's 20
// bars at a frame a block about 1.5 s, five times that beside a busy machine.
constexpr double kDeadlineSeconds = 120.0;
constexpr std::uintmax_t kWavBytes = 44 + 16000 * 6;
constexpr std::size_t kMidiMessages = 8;

// `program` with `args` (kmhost's appended), ended within the deadline.
kmtest::ProgramRun runWithKmhost(const std::string& program, std::vector<std::string> args,
                                 const std::vector<std::string>& kmhostArgs) {
    const kmtest::ScopedEnv lv2Path("LV2_PATH", KM_TEST_LV2_PATH);
    const kmtest::ScopedEnv noLeakCheck("ASAN_OPTIONS", "detect_leaks=0");
    args.insert(args.end(), {KM_KMHOST_PROGRAM, "--uri", "urn:kestomar:test:click", "--bars", "1", "--rate", "8000"});
    args.insert(args.end(), kmhostArgs.begin(), kmhostArgs.end());
    kmtest::RunningProgram run(program, args);
    EXPECT_TRUE(run.finish(kDeadlineSeconds)) << program << " did not end within " << kDeadlineSeconds << " s";
    return run.run();
}

kmtest::ProgramRun kmhost(const std::vector<std::string>& args) {
    return runWithKmhost("/usr/bin/env", {}, args);
}

// The outputs written whole: the WAV at its length, the MIDI file's track as long as it says,
// the text a line a message.
void expectWhole(const fs::path& file) {
    SCOPED_TRACE(file.string());
    const std::string bytes = kmtest::readFile(file);
    if (file.extension() == ".wav") {
        EXPECT_EQ(bytes.size(), kWavBytes);
        EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    } else if (file.extension() == ".mid") {
        ASSERT_GT(bytes.size(), 22u);
        EXPECT_EQ(bytes.substr(0, 4), "MThd");
        const auto at = [&](std::size_t i) { return std::size_t(static_cast<unsigned char>(bytes[i])); };
        EXPECT_EQ(at(18) << 24 | at(19) << 16 | at(20) << 8 | at(21), bytes.size() - 22) << "the track's length";
        EXPECT_EQ(bytes.substr(bytes.size() - 3), "\xFF\x2F\0"s) << "the track's end";
    } else {
        EXPECT_EQ(std::size_t(std::count(bytes.begin(), bytes.end(), '\n')), kMidiMessages);
    }
}

// What kmhost does with some outputs on a tmpfs filled to its last byte, in a mount namespace
// of its own (nothing stays mounted whatever becomes of the test); `left` gets the names left
// on it. Needs the right to mount: none (and a skip) elsewhere.
struct FullDisk {
    fs::path mountPoint;
    fs::path listing;

    static bool canMount(const fs::path& at) {
        try {
            const kmtest::ProgramRun probe = kmtest::runProgram(
                "unshare", {"--mount", "sh", "-c", "mount -t tmpfs -o size=4k kmprobe \"$0\"", at.string()});
            return probe.exit_code == 0;
        } catch (const std::runtime_error&) {
            return false;  // no unshare
        }
    }

    kmtest::ProgramRun run(const std::vector<std::string>& args) const {
        const char* script =
            "full=$1 listing=$2; shift 2\n"
            "mount -t tmpfs -o size=64k kmfull \"$full\" || exit 99\n"
            "head -c 1048576 /dev/zero >\"$full/filler\" 2>/dev/null\n"
            "\"$@\"; code=$?\n"
            "ls -A \"$full\" >\"$listing\"\n"
            "exit $code\n";
        return runWithKmhost("unshare", {"--mount", "sh", "-c", script, "sh", mountPoint.string(), listing.string()},
                             args);
    }
    std::string left() const { return kmtest::readFile(listing); }
};

// A file on the full disk fails, the WAV while it is rendered, the MIDI file, its text and the
// state at the end: each is told, nothing of it is left, and the others are written whole.
TEST(KmhostOutputs, AnOutputOnAFullDiskTakesNothingFromTheOthers) {
    kmtest::TempDir dir("km_kmhost_full");
    const FullDisk disk{dir / "full", dir / "listing"};
    fs::create_directory(disk.mountPoint);
    if (!FullDisk::canMount(disk.mountPoint)) {
        GTEST_SKIP() << "cannot mount a tmpfs in a mount namespace of its own (needs root and unshare)";
    }

    const fs::path full = disk.mountPoint, healthy = dir / "healthy";
    const std::string noSpace = ": write failed: No space left on device\n";
    const struct {
        const char* what;
        std::vector<std::string> args;
        int exitCode;
        std::string err;
        std::vector<std::string> written;
    } cases[] = {
        {"the WAV", {"--wav", full / "o.wav", "--mid", healthy / "o.mid", "--midi-text", healthy / "o.txt"}, 2,
         "kmhost: " + (full / "o.wav").string() + noSpace, {"o.mid", "o.txt"}},
        {"the MIDI file at the end", {"--wav", healthy / "o.wav", "--mid", full / "o.mid", "--midi-text", healthy / "o.txt"},
         2, "kmhost: " + (full / "o.mid").string() + noSpace, {"o.txt", "o.wav"}},
        {"the MIDI text", {"--wav", healthy / "o.wav", "--mid", healthy / "o.mid", "--midi-text", full / "o.txt"}, 2,
         "kmhost: " + (full / "o.txt").string() + noSpace, {"o.mid", "o.wav"}},
        {"the state alone", {"--wav", healthy / "o.wav", "--mid", healthy / "o.mid", "--save-state", full / "saved"}, 1,
         "kmhost: cannot write the state into " + (full / "saved").string() + "\n", {"o.mid", "o.wav"}},
        {"the state and the MIDI file",
         {"--wav", healthy / "o.wav", "--mid", full / "o.mid", "--save-state", full / "saved"}, 2,
         "kmhost: " + (full / "o.mid").string() + noSpace + "kmhost: cannot write the state into " +
             (full / "saved").string() + "\n",
         {"o.wav"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::create_directory(healthy);
        const kmtest::ProgramRun run = disk.run(c.args);
        EXPECT_EQ(run.exit_code, c.exitCode);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(disk.left(), "filler\n") << "nothing but the filler on the full disk";
        EXPECT_EQ(kmtest::entryNames(healthy), c.written);
        for (const std::string& name : kmtest::entryNames(healthy)) expectWhole(healthy / name);
        fs::remove_all(healthy);
    }
}

// Under a file-size limit (ulimit -f: blocks of 512 bytes) a write past it fails as on a full
// disk, told, instead of the signal ending kmhost with its temporary files left beside the
// targets. 4 blocks hold the MIDI file and its text, not the WAV; 1 block not the state either.
TEST(KmhostOutputs, AFileSizeLimitFailsTheWritesPastItAlone) {
    kmtest::TempDir dir("km_kmhost_limit");
    const fs::path wav = dir / "o.wav", mid = dir / "o.mid", text = dir / "o.txt", saved = dir / "saved";
    const std::string tooLarge = "kmhost: " + wav.string() + ": write failed: File too large\n";
    const struct {
        const char* blocks;
        int exitCode;
        std::string err;
        std::vector<std::string> written;
    } cases[] = {
        {"4", 2, tooLarge, {"o.mid", "o.txt", "saved"}},
        {"1", 2, tooLarge + "kmhost: cannot write the state into " + saved.string() + "\n", {"o.mid", "o.txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("ulimit -f ") + c.blocks);
        const kmtest::ProgramRun run = runWithKmhost(
            "sh", {"-c", "ulimit -f \"$0\" && exec \"$@\"", c.blocks},
            {"--wav", wav.string(), "--mid", mid.string(), "--midi-text", text.string(), "--save-state", saved.string()});
        EXPECT_EQ(run.exit_code, c.exitCode);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(kmtest::entryNames(dir.path()), c.written) << "no temporary file or folder left";
        expectWhole(mid);
        expectWhole(text);
        fs::remove_all(saved);
        fs::remove(mid);
        fs::remove(text);
    }
}

// Two options naming one file, however spelt, are refused before anything plays: exit 2, the
// reason, and nothing written or changed. A state file named by --restore-state stays as it is.
TEST(KmhostOutputs, TwoOptionsNamingOneFileAreRefusedBeforeAnythingPlays) {
    kmtest::TempDir dir("km_kmhost_shared");
    const fs::path x = dir / "x", sub = dir / "sub", kept = dir / "kept", hard = dir / "hard", link = dir / "link",
                   saved = dir / "saved";
    fs::create_directory(sub);
    kmtest::writeFile(kept, "mine");
    fs::create_hard_link(kept, hard);
    fs::create_symlink("kept", link);
    ASSERT_EQ(kmhost({"--save-state", saved.string()}).exit_code, 0);
    const std::string state = kmtest::readFile(saved / "state.ttl");
    const std::vector<std::string> before = kmtest::entryNames(dir.path());
    const std::string relative = fs::relative(x, fs::current_path()).string();

    const struct {
        const char* what;
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {"one new path twice", {"--wav", x.string(), "--mid", x.string()},
         "--wav " + x.string() + " and --mid " + x.string() + " name one file"},
        {"through a folder and back", {"--wav", x.string(), "--midi-text", (sub / ".." / "x").string()},
         "--wav " + x.string() + " and --midi-text " + (sub / ".." / "x").string() + " name one file"},
        {"relative and absolute", {"--mid", relative, "--midi-text", x.string()},
         "--mid " + relative + " and --midi-text " + x.string() + " name one file"},
        {"a link and its file", {"--mid", link.string(), "--wav", kept.string()},
         "--wav " + kept.string() + " and --mid " + link.string() + " name one file"},
        {"two hard links", {"--wav", kept.string(), "--mid", hard.string()},
         "--wav " + kept.string() + " and --mid " + hard.string() + " name one file"},
        {"the state file restored", {"--restore-state", (saved / "state.ttl").string(), "--midi-text", (saved / "state.ttl").string()},
         "--midi-text " + (saved / "state.ttl").string() + " is the state file --restore-state reads"},
        {"a file in the state folder", {"--wav", (saved / "o.wav").string(), "--save-state", saved.string()},
         "--wav " + (saved / "o.wav").string() + " lies in the --save-state folder " + saved.string() +
             ", which the save replaces whole"},
        {"the state folder itself, new", {"--wav", (dir / "new").string(), "--save-state", (dir / "new/").string()},
         "--wav " + (dir / "new").string() + " lies in the --save-state folder " + (dir / "new/").string() +
             ", which the save replaces whole"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const kmtest::ProgramRun run = kmhost(c.args);
        EXPECT_EQ(run.exit_code, 2);
        EXPECT_EQ(run.err, "kmhost: " + c.err + "\n");
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(kmtest::entryNames(dir.path()), before);
        EXPECT_EQ(kmtest::readFile(kept), "mine");
        EXPECT_EQ(kmtest::readFile(saved / "state.ttl"), state);
    }
    // Restoring from the folder the state is saved into stays allowed: the save replaces it after.
    const kmtest::ProgramRun again =
        kmhost({"--restore-state", (saved / "state.ttl").string(), "--save-state", saved.string()});
    EXPECT_EQ(again.exit_code, 0) << again.err;
}

// With every output failing (a file-size limit of nothing), each is told on its own line, in the
// order they failed, and kmhost ends with exit 2 whether or not a state was to be saved; nothing is
// left behind.
TEST(KmhostOutputs, EveryOutputFailingIsToldFileByFile) {
    kmtest::TempDir dir("km_kmhost_all_fail");
    const fs::path wav = dir / "o.wav", mid = dir / "o.mid", text = dir / "o.txt", saved = dir / "saved";
    const std::string tooLarge = ": write failed: File too large\n";
    const std::string each = "kmhost: " + wav.string() + tooLarge + "kmhost: " + mid.string() + tooLarge +
                             "kmhost: " + text.string() + tooLarge;
    const struct {
        const char* what;
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {"without a state to save", {}, each},
        {"with a state to save", {"--save-state", saved.string()},
         each + "kmhost: cannot write the state into " + saved.string() + "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = {"--wav", wav.string(), "--mid", mid.string(), "--midi-text", text.string()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const kmtest::ProgramRun run = runWithKmhost("sh", {"-c", "ulimit -f 0 && exec \"$@\"", "sh"}, args);
        EXPECT_EQ(run.exit_code, 2);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(kmtest::entryNames(dir.path()).empty()) << "no file or temporary file left";
    }
}

// Decision D62: the outputs' folders are told apart by what they are, not by their paths: two
// outputs naming a file not made yet through a bind mount (one folder seen at two places) are one
// file, and a file in the --save-state folder is seen through it too. Needs a mount namespace.
TEST(KmhostOutputs, TwoPathsThroughABindMountAreOneFile) {
    kmtest::TempDir dir("km_kmhost_bind");
    const fs::path real = dir / "real", seen = dir / "seen";
    fs::create_directory(real);
    fs::create_directory(seen);
    std::string why;
    const kmtest::ScopedEnv lv2Path("LV2_PATH", KM_TEST_LV2_PATH);
    const kmtest::ScopedEnv noLeakCheck("ASAN_OPTIONS", "detect_leaks=0");
    const std::optional<std::string> answer = kmtest::inOwnMountNamespace(
        [&] {
            kmtest::bindMount(real, seen);
            std::string text;
            for (const std::vector<std::string>& outputs :
                 {std::vector<std::string>{"--wav", (real / "x").string(), "--mid", (seen / "x").string()},
                  std::vector<std::string>{"--wav", (seen / "saved" / "o.wav").string(), "--save-state",
                                           (real / "saved").string()}}) {
                std::vector<std::string> args = {"--uri", "urn:kestomar:test:click", "--bars", "1", "--rate", "8000"};
                args.insert(args.end(), outputs.begin(), outputs.end());
                const kmtest::ProgramRun run = kmtest::runProgram(KM_KMHOST_PROGRAM, args);
                text += std::to_string(run.exit_code) + " " + run.err;
            }
            for (const std::string& name : kmtest::entryNames(real)) text += "left: " + name + "\n";
            return text;
        },
        why);
    if (!answer) GTEST_SKIP() << why;
    EXPECT_EQ(*answer, "2 kmhost: --wav " + (real / "x").string() + " and --mid " + (seen / "x").string() +
                           " name one file\n"
                           "2 kmhost: --wav " + (seen / "saved" / "o.wav").string() + " lies in the --save-state folder " +
                           (real / "saved").string() + ", which the save replaces whole\n");
}

// An output's folder moved while kmhost renders into it keeps no temporary file: its files are made
// in the folder held open, and put in place only while their path still leads there (exit 2, a line
// each). The same when a new folder takes the old one's path: the path leads to another folder, on
// the same file system, which gets nothing. kmhost is stopped once its temporary files are there,
// the folder moved (and a new one made at its path), and let go on.
TEST(KmhostOutputs, AFolderMovedDuringTheRenderKeepsNoTemporaryFile) {
    kmtest::TempDir dir("km_kmhost_moved");
    const fs::path out = dir / "out", moved = dir / "moved";
    const kmtest::ScopedEnv lv2Path("LV2_PATH", KM_TEST_LV2_PATH);
    const kmtest::ScopedEnv noLeakCheck("ASAN_OPTIONS", "detect_leaks=0");
    for (const bool replaced : {false, true}) {
        SCOPED_TRACE(replaced ? "a new folder made at its path" : "nothing left at its path");
        bool checked = false;
        // Longer renders until one is still running once stopped (a slow machine needs none of them).
        for (const char* bars : {"20", "200", "2000", "20000"}) {
            SCOPED_TRACE(std::string(bars) + " bars");
            fs::remove_all(out);
            fs::remove_all(moved);
            fs::create_directory(out);
            kmtest::ChildProcess kmhost;
            std::string why;
            ASSERT_TRUE(kmhost.start(KM_KMHOST_PROGRAM,
                                     {"--uri", "urn:kestomar:test:click", "--bars", bars, "--rate", "8000", "--block", "1",
                                      "--midi-text", (out / "o.txt").string(), "--mid", (out / "o.mid").string()},
                                     dir / "log", why))
                << why;
            while (kmtest::entryNames(out).size() < 2 && !kmhost.waitExit(0.001)) {
            }
            ::kill(kmhost.pid(), SIGSTOP);
            const std::vector<std::string> made = kmtest::entryNames(out);
            const bool rendering = made.size() == 2 && made[0].ends_with(".tmp") && made[1].ends_with(".tmp");
            if (rendering) {
                fs::rename(out, moved);
                if (replaced) fs::create_directory(out);
            }
            ::kill(kmhost.pid(), SIGCONT);
            const std::optional<int> code = kmhost.waitExit(kDeadlineSeconds);
            if (!rendering) continue;
            EXPECT_EQ(code, 2);
            const std::string lost = ": write failed: its folder was moved or replaced while it was written\n";
            EXPECT_EQ(kmhost.output(), "kmhost: " + (out / "o.mid").string() + lost + "kmhost: " + (out / "o.txt").string() + lost);
            EXPECT_TRUE(kmtest::entryNames(moved).empty()) << "no temporary file in the moved folder";
            if (replaced) {
                EXPECT_TRUE(kmtest::entryNames(out).empty()) << "nothing in the new folder at its path";
            } else {
                EXPECT_FALSE(fs::exists(out));
            }
            checked = true;
            break;
        }
        EXPECT_TRUE(checked) << "every render ended before it could be stopped";
    }
}

}  // namespace
}  // namespace kmhost_outputs
