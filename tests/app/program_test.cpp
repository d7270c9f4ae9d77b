// The standalone program as a user starts it, under an X server of the test's own and with a
// home of its own: the screenshot run, a second start, and the settings file it leaves.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "support/build_tree.h"
#include "support/demo_library_fixture.h"
#include "support/files.h"
#include "support/isolated_folders.h"
#include "support/run_program.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/xvfb_display.h"

namespace {

// The PNG's size from its header; {0, 0} when the file is no PNG.
std::pair<int, int> pngSize(const std::filesystem::path& path) {
    const std::string bytes = kmtest::readFile(path);
    if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0) return {0, 0};
    const auto be32 = [&](std::size_t at) {
        return (int(std::uint8_t(bytes[at])) << 24) | (int(std::uint8_t(bytes[at + 1])) << 16) |
               (int(std::uint8_t(bytes[at + 2])) << 8) | int(std::uint8_t(bytes[at + 3]));
    };
    return {be32(16), be32(20)};
}

// A user of the test's own: folders, runtime folder (the lock) and the demo library.
class StandaloneProgram : public ::testing::Test {
protected:
    void SetUp() override {
#if defined(__SANITIZE_ADDRESS__)
        // A sanitized program takes about a minute to make its first loop; the release build runs these.
        GTEST_SKIP() << "the program's start is too slow under the sanitizers";
#endif
        if (kmtest::xvfbDisplay(&why_).empty()) GTEST_SKIP() << why_;
        std::filesystem::create_directories(folders_.systemLibrary().parent_path());
        std::filesystem::create_directory_symlink(kmtest::demoLibrary(3), folders_.systemLibrary());
        std::filesystem::create_directories(runtime_.path());
        std::filesystem::permissions(runtime_.path(), std::filesystem::perms::owner_all);
    }
    std::filesystem::path settingsFile() const { return folders_.root() / "config" / "Kestomar" / "settings.ini"; }
    kmtest::ProgramRun start(const std::vector<std::string>& args) { return kmtest::runProgram(KM_STANDALONE_PROGRAM, args); }

    std::string why_;
    kmtest::IsolatedFolders folders_;
    kmtest::TempDir runtime_{"km_runtime"};
    kmtest::ScopedEnv runtimeEnv_{"XDG_RUNTIME_DIR", runtime_.path().string()};
};

TEST_F(StandaloneProgram, AScreenshotRunPicturesTheEditorIntoAPathWithSpacesAndLeavesTheSettings) {
    // A MIDI port stored by an earlier run stays: a headless run opens none and keeps its name.
    std::filesystem::create_directories(settingsFile().parent_path());
    { std::ofstream(settingsFile()) << "[audio]\ndriver=1\nbuffer=abc\nsr=0\n[midi]\nindev=Some Keyboard 20:0\n"; }
    const kmtest::TempDir out("km shot");
    const std::filesystem::path png = out / "a dir with spaces" / "out.png";
    std::filesystem::create_directories(png.parent_path());
    const kmtest::ProgramRun run = start({"--no-io", "--screenshot", png.string()});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(pngSize(png), std::make_pair(1280, 760));
    const std::string settings = kmtest::readFile(settingsFile());
    EXPECT_NE(settings.find("driver=0\n"), std::string::npos) << settings;
    EXPECT_NE(settings.find("buffer=512\nsr=44100\n"), std::string::npos) << settings;
    EXPECT_NE(settings.find("indev=Some Keyboard 20:0\n"), std::string::npos) << settings;

    // An unwritable path: one line, exit 1, no file.
    const std::filesystem::path nowhere = out / "missing folder" / "out.png";
    const kmtest::ProgramRun failed = start({"--screenshot", nowhere.string()});
    EXPECT_EQ(failed.exit_code, 1);
    EXPECT_EQ(std::count(failed.err.begin(), failed.err.end(), '\n'), 1) << failed.err;
    EXPECT_FALSE(std::filesystem::exists(nowhere));
}

TEST_F(StandaloneProgram, ASecondStartRaisesTheFirstAndEndsAtOnce) {
    kmtest::ProgramRun first;
    std::thread running([&] { first = start({"--no-io"}); });
    // The first is up once its lock file names its window.
    const std::filesystem::path lock = runtime_.path() / "Kestomar.lock";
    for (int i = 0; i < 400 && std::atoi(kmtest::readFile(lock).c_str()) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const unsigned long window = std::strtoul(kmtest::readFile(lock).c_str(), nullptr, 10);
    ASSERT_NE(window, 0u);

    // It opens no window: it would wait for its "Please check the audio settings" answer.
    const kmtest::ProgramRun second = start({});
    EXPECT_EQ(second.exit_code, 0) << second.err;
    const kmtest::ProgramRun shot = start({"--screenshot", (runtime_ / "x.png").string()});
    EXPECT_EQ(shot.exit_code, 1);
    EXPECT_NE(shot.err.find("already running"), std::string::npos) << shot.err;
    EXPECT_FALSE(std::filesystem::exists(runtime_ / "x.png"));

    // Ctrl+Q ends the first.
    const kmtest::ProgramRun key = kmtest::runProgram(
        "xdotool", {"windowfocus", "--sync", std::to_string(window), "key", "ctrl+q"});
    EXPECT_EQ(key.exit_code, 0) << key.err;
    running.join();
    EXPECT_EQ(first.exit_code, 0) << first.err;
}

TEST_F(StandaloneProgram, WithoutADisplayAScreenshotRunSaysSoAndFails) {
    const kmtest::ScopedEnv noDisplay("DISPLAY", "");
    const kmtest::ProgramRun run = start({"--screenshot", (runtime_ / "y.png").string()});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_NE(run.err.find("display"), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(runtime_ / "y.png"));
}

}  // namespace
