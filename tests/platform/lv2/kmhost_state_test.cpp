// kmhost's --save-state folder as its other outputs are written: a link planted at state.ttl or
// manifest.ttl is refused before anything plays, in one line and exit 2, and left as it is (lilv
// would open a FIFO and wait for a reader forever, and crash on a loop of links); a save replaces
// the state saved before in that folder whole, and restores. kmhost runs as a child with a
// deadline, so a hang fails the test instead of stopping it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "support/build_tree.h"
#include "support/files.h"
#include "support/run_program.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr double kDeadlineSeconds = 20.0;  // a one-bar render takes well under a second

// kmhost on the test instrument, one bar, ended within the deadline.
kmtest::ProgramRun kmhostOnClick(std::vector<std::string> args) {
    const kmtest::ScopedEnv lv2Path("LV2_PATH", KM_TEST_LV2_PATH);
    // lilv leaves its world to the exit, as the other kmhost checks allow in sanitizer builds.
    const kmtest::ScopedEnv noLeakCheck("ASAN_OPTIONS", "detect_leaks=0");
    args.insert(args.begin(), {"--uri", "urn:kestomar:test:click", "--bars", "1"});
    kmtest::RunningProgram kmhost(KM_KMHOST_PROGRAM, args);
    EXPECT_TRUE(kmhost.finish(kDeadlineSeconds)) << "kmhost did not end within " << kDeadlineSeconds << " s";
    return kmhost.run();
}

// The level port's value a state file holds.
std::string savedLevel(const fs::path& stateFile) {
    const std::string text = kmtest::readFile(stateFile);
    std::smatch found;
    const std::regex level(R"(lv2:symbol "level" ;\s*pset:value ([0-9.]+))");
    return std::regex_search(text, found, level) ? found[1].str() : "none";
}

TEST(KmhostState, LinksPlantedInTheStateFolderAreRefusedBeforeAnythingPlays) {
    kmtest::TempDir dir("km_kmhost_state");
    const fs::path saved = dir / "saved", fifo = dir / "fifo", loop = dir / "to manifest", wav = dir / "o.wav";
    fs::create_directory(saved);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        const char* what;
        fs::path link;
        fs::path to;
        std::string why;
    } cases[] = {
        {"state.ttl a link to a FIFO", saved / "state.ttl", fifo, "is a FIFO"},
        {"manifest.ttl in a loop of links", saved / "manifest.ttl", loop,
         std::make_error_code(std::errc::too_many_symbolic_link_levels).message()},
    };
    fs::create_symlink(saved / "manifest.ttl", loop);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::create_symlink(c.to, c.link);
        const kmtest::ProgramRun run = kmhostOnClick({"--wav", wav.string(), "--save-state", saved.string()});
        EXPECT_EQ(run.exit_code, 2);
        EXPECT_EQ(run.err, "kmhost: cannot save the state: " + c.link.string() + ": " + c.why + "\n");
        EXPECT_EQ(fs::read_symlink(c.link), c.to);
        EXPECT_FALSE(fs::exists(wav)) << "nothing is rendered for a state that cannot be saved";
        fs::remove(c.link);
    }
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(fs::read_symlink(loop), saved / "manifest.ttl");
    EXPECT_TRUE(fs::is_empty(saved));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 3) << "no temporary folder left";
}

TEST(KmhostState, ASaveReplacesTheStateSavedBeforeWholeAndRestores) {
    kmtest::TempDir dir("km_kmhost_state");
    const fs::path saved = dir / "saved", again = dir / "again";
    for (const char* level : {"0.25", "0.5"}) {
        const std::string set = std::string("level=") + level + "@0";
        const kmtest::ProgramRun run = kmhostOnClick({"--set", set, "--save-state", saved.string()});
        ASSERT_EQ(run.exit_code, 0) << run.err;
        EXPECT_EQ(savedLevel(saved / "state.ttl"), level);
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(saved), {}), 2) << "state.ttl and manifest.ttl alone";
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 1) << "no temporary or old folder left";

    const kmtest::ProgramRun run =
        kmhostOnClick({"--restore-state", (saved / "state.ttl").string(), "--save-state", again.string()});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(savedLevel(again / "state.ttl"), "0.5");
    EXPECT_EQ(kmtest::readFile(again / "state.ttl"), kmtest::readFile(saved / "state.ttl"));
}

TEST(KmhostState, AStateFileLargerThanAnyPlugInWritesIsRefusedUnread) {
    kmtest::TempDir dir("km_kmhost_state");
    const fs::path state = dir / "state.ttl", wav = dir / "o.wav";
    // A whole Turtle file would be read through before a refusal: a sparse one costs no disk.
    kmtest::writeFile(state, "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n");
    fs::resize_file(state, std::uintmax_t(200) << 20);
    const kmtest::ProgramRun run = kmhostOnClick({"--restore-state", state.string(), "--wav", wav.string()});
    EXPECT_EQ(run.exit_code, 4) << run.err;
    EXPECT_NE(run.err.find("holds 209715200 bytes, more than kmhost restores"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(wav)) << "nothing plays";
}

}  // namespace
