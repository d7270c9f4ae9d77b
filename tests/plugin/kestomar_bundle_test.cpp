// kestomar.lv2 as a host loads it: kmhost (on Debian's lilv) instantiates the bundle, restores
// a state saved from a real project and saves it again, byte for byte.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "plugin/kestomar.h"
#include "support/build_tree.h"
#include "support/demo_library_fixture.h"
#include "support/files.h"
#include "support/lv2_state_ttl.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/update_fixtures.h"

namespace {

namespace fs = std::filesystem;

const char* const kUri = "urn:orvalis:kestomar";

TEST(KestomarBundle, KmhostRestoresASavedProjectAndSavesTheSameBytes) {
    kmtest::TempDir dir("km_bundle");
    const fs::path library = kmtest::demoLibrary(3);
    setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    setenv("XDG_DOCUMENTS_DIR", (dir / "docs").c_str(), 1);
    setenv("KM_SYSTEM_DATA_DIR", (dir / "system").c_str(), 1);
    setenv("LV2_PATH", KM_TEST_LV2_PATH, 1);
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    fs::create_directories(dir / "data" / "Kestomar");
    kmtest::writeFile(dir / "data" / "Kestomar" / "prefs.json", "{\"library\": \"" + library.string() + "\"}");

    // A state with a whole project in it, made in-process.
    platform::ByteChunk chunk;
    {
        Kestomar plugin;
        for (int i = 0; i < 6000 && !plugin.hasLoop; ++i) {
            plugin.Tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_TRUE(plugin.hasLoop);
        ASSERT_TRUE(plugin.WriteState(chunk));
    }

    // kmhost's own state file, with our chunk put in its place.
    const fs::path first = dir / "first", again = dir / "again";
    const auto run = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"--uri", kUri, "--bars", "1"});
        return kmtest::runProgram(KM_KMHOST_PROGRAM, args);
    };
    const kmtest::ProgramRun made = run({"--save-state", first.string()});
    ASSERT_EQ(made.exit_code, 0) << made.err;
    std::string ttl = kmtest::readFile(first / "state.ttl");
    const std::string saved = kmtest::stateLiteral(ttl);
    ASSERT_FALSE(saved.empty()) << ttl;
    const std::string ours = kmtest::base64Encode(km::Bytes(chunk.data(), chunk.data() + chunk.size()));
    ttl.replace(ttl.find(saved), saved.size(), "\"" + ours + "\"");
    kmtest::writeFile(dir / "restore.ttl", ttl);

    const kmtest::ProgramRun restored = run({"--restore-state", (dir / "restore.ttl").string(), "--save-state", again.string()});
    ASSERT_EQ(restored.exit_code, 0) << restored.err;
    EXPECT_EQ(kmtest::stateChunkText(kmtest::readFile(again / "state.ttl")), ours);
}

}  // namespace
