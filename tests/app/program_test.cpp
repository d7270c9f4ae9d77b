// The standalone program as a user starts it, under an X server of the test's own and with a
// home of its own: the screenshot run, a second start, the settings file it leaves, the keys of
// its window (screenshots, Preferences, quitting) and the message boxes they open.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <thread>

#include "catalog/sound_measures.h"
#include "support/build_tree.h"
#include "support/demo_library_fixture.h"
#include "support/fake_programs.h"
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

namespace fs = std::filesystem;

// Generous: a sanitizer build on a loaded machine starts many times slower than a user's.
constexpr double kProgramSeconds = 180.0;

// Polls every 20 ms until `done` holds or `seconds` pass; whether it held.
bool holdsWithin(const std::function<bool()>& done, double seconds = kProgramSeconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// The top-level window titled exactly `title`; 0 when there is none.
unsigned long windowTitled(const std::string& title) {
    const kmtest::ProgramRun found = kmtest::runProgram("xdotool", {"search", "--name", "^" + title + "$"});
    return found.exit_code == 0 ? std::strtoul(found.out.c_str(), nullptr, 10) : 0;
}

// Focuses `window` and types `keys` into it ("ctrl+shift+s", "Return").
void typeInto(unsigned long window, const std::string& keys) {
    const kmtest::ProgramRun typed =
        kmtest::runProgram("xdotool", {"windowfocus", "--sync", std::to_string(window), "key", keys});
    EXPECT_EQ(typed.exit_code, 0) << typed.err;
}

// A user of the test's own: folders, runtime folder (the lock) and the demo library.
class StandaloneProgram : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(kmtest::xvfbDisplay(&why_).empty()) << why_;
        // The library by its own path: the measures kept for its sounds are keyed by it.
        folders_.writePrefs("{\"library\": \"" + kmtest::demoLibrary(3).string() + "\"}");
        std::filesystem::create_directories(runtime_.path());
        std::filesystem::permissions(runtime_.path(), std::filesystem::perms::owner_all);
        // The demo library's sounds as an earlier run measured them (a sanitizer build takes most
        // of a minute to measure them again), as on a user's second start.
        kmtest::startWithDemoLibraryMeasures(3, km::soundMeasuresPath());
    }
    void TearDown() override {
        running_.reset();  // a test that failed half-way leaves its program running: killed here
        kmtest::keepDemoLibraryMeasures(3, km::soundMeasuresPath());
    }
    std::filesystem::path settingsFile() const { return folders_.root() / "config" / "Kestomar" / "settings.ini"; }
    kmtest::ProgramRun start(const std::vector<std::string>& args) { return kmtest::runProgram(KM_STANDALONE_PROGRAM, args); }

    // Starts the program and waits for its window, which its lock file names once it is up;
    // 0 when the program ended without one.
    unsigned long open(const std::vector<std::string>& args) {
        running_ = std::make_unique<kmtest::RunningProgram>(KM_STANDALONE_PROGRAM, args);
        const fs::path lock = runtime_.path() / "Kestomar.lock";
        unsigned long window = 0;
        holdsWithin([&] {
            window = std::strtoul(kmtest::readFile(lock).c_str(), nullptr, 10);
            return window != 0 || running_->ended();
        });
        return window;
    }
    // Ctrl+Q in `window`: the program ends with 0.
    void quit(unsigned long window) {
        typeInto(window, "ctrl+q");
        ASSERT_TRUE(running_->finish(kProgramSeconds)) << "the program did not end";
        EXPECT_EQ(running_->run().exit_code, 0) << running_->run().err;
    }

    std::string why_;
    kmtest::IsolatedFolders folders_;
    kmtest::TempDir runtime_{"km_runtime"};
    kmtest::ScopedEnv runtimeEnv_{"XDG_RUNTIME_DIR", runtime_.path().string()};
    std::unique_ptr<kmtest::RunningProgram> running_;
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
    const unsigned long window = open({"--no-io"});
    ASSERT_NE(window, 0u) << "the first start showed no window";

    // It opens no window: it would wait for its "Please check the audio settings" answer.
    const kmtest::ProgramRun second = start({});
    EXPECT_EQ(second.exit_code, 0) << second.err;
    const kmtest::ProgramRun shot = start({"--screenshot", (runtime_ / "x.png").string()});
    EXPECT_EQ(shot.exit_code, 1);
    EXPECT_NE(shot.err.find("already running"), std::string::npos) << shot.err;
    EXPECT_FALSE(std::filesystem::exists(runtime_ / "x.png"));

    quit(window);
}

TEST_F(StandaloneProgram, WithoutADisplayAScreenshotRunSaysSoAndFails) {
    const kmtest::ScopedEnv noDisplay("DISPLAY", "");
    const kmtest::ProgramRun run = start({"--screenshot", (runtime_ / "y.png").string()});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_NE(run.err.find("display"), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(runtime_ / "y.png"));
}

// The name of a picture taken at `when`, in local time.
std::string pictureName(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    char stamp[32] = {};
    std::strftime(stamp, sizeof stamp, "%Y%m%d_%H%M%S", &local);
    return std::string("KESTO MAR_screenshot_") + stamp + ".png";
}

// The pictures in `folder` (other private files left out).
std::set<fs::path> picturesIn(const fs::path& folder) {
    std::set<fs::path> found;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error))
        if (entry.path().filename().string().rfind("KESTO MAR_screenshot_", 0) == 0) found.insert(entry.path());
    return found;
}

TEST_F(StandaloneProgram, CtrlShiftSSavesAPictureUnderANameOfItsOwnAndYesOpensIt) {
    kmtest::FakePrograms fake(kmtest::FakePrograms::Path::Before);
    fake.add("xdg-open");
    const kmtest::TempDir tmp("km_tmp");
    const kmtest::ScopedEnv tmpEnv("TMPDIR", tmp.path().string());
    const fs::path folder = tmp / ("kestomar-" + std::to_string(::geteuid()));
    const unsigned long window = open({"--no-io"});
    ASSERT_NE(window, 0u) << "the program showed no window";

    // The first picture is named after its second; "No" opens nothing.
    const std::time_t before = std::time(nullptr);
    typeInto(window, "ctrl+shift+s");
    ASSERT_TRUE(holdsWithin([] { return windowTitled("Screenshot Saved") != 0; })) << "no offer to open it";
    const std::time_t after = std::time(nullptr);
    const std::set<fs::path> firstOnly = picturesIn(folder);
    ASSERT_EQ(firstOnly.size(), 1u);
    const fs::path first = *firstOnly.begin();
    bool named = false;
    for (std::time_t t = before; t <= after; ++t) named = named || first.filename() == pictureName(t);
    EXPECT_TRUE(named) << first;
    EXPECT_EQ(pngSize(first), std::make_pair(1280, 760));
    typeInto(windowTitled("Screenshot Saved"), "Escape");
    ASSERT_TRUE(holdsWithin([] { return windowTitled("Screenshot Saved") == 0; }));

    // Every name of the next minutes is taken: the second picture finds one of its own and
    // replaces none; "Yes" hands it, alone, to xdg-open.
    std::set<fs::path> taken = firstOnly;
    const std::time_t now = std::time(nullptr);
    for (std::time_t t = now; t < now + 300; ++t) {
        const fs::path planted = folder / pictureName(t);
        if (taken.insert(planted).second) kmtest::writeFile(planted, "taken");
    }
    const std::string firstBytes = kmtest::readFile(first);
    typeInto(window, "ctrl+shift+s");
    ASSERT_TRUE(holdsWithin([] { return windowTitled("Screenshot Saved") != 0; })) << "no offer to open it";
    std::vector<fs::path> added;
    for (const fs::path& p : picturesIn(folder))
        if (!taken.count(p)) added.push_back(p);
    ASSERT_EQ(added.size(), 1u) << "the second picture has no file of its own";
    const fs::path second = added.front();
    EXPECT_TRUE(std::regex_match(second.filename().string(), std::regex("KESTO MAR_screenshot_[0-9]{8}_[0-9]{6}_[0-9]+\\.png")))
        << second;
    EXPECT_EQ(pngSize(second), std::make_pair(1280, 760));
    EXPECT_EQ(kmtest::readFile(first), firstBytes);
    int replaced = 0;
    for (const fs::path& p : taken) replaced += p != first && kmtest::readFile(p) != "taken";
    EXPECT_EQ(replaced, 0);
    typeInto(windowTitled("Screenshot Saved"), "Return");
    ASSERT_TRUE(holdsWithin([&] { return !fake.runs("xdg-open").empty(); })) << "Yes opened nothing";
    EXPECT_EQ(fake.runs("xdg-open"), std::vector<std::vector<std::string>>{{second.string()}});

    // A private folder that cannot take the picture: an error box, and no picture anywhere.
    fs::rename(folder, tmp / "kept");
    kmtest::writeFile(folder, "not a folder");
    typeInto(window, "ctrl+shift+s");
    ASSERT_TRUE(holdsWithin([] { return windowTitled("Error") != 0; })) << "no error shown";
    typeInto(windowTitled("Error"), "Return");
    ASSERT_TRUE(holdsWithin([] { return windowTitled("Error") == 0; }));
    EXPECT_EQ(picturesIn(tmp / "kept").size(), taken.size() + 1);
    EXPECT_EQ(kmtest::readFile(folder), "not a folder");

    quit(window);
}

TEST_F(StandaloneProgram, PreferencesOkWritesTheSettingsFileAndCancelLeavesIt) {
    const unsigned long window = open({"--no-io"});
    ASSERT_NE(window, 0u) << "the program showed no window";
    // A value changed by hand after the start shows whether the program wrote the file again.
    const std::string written = kmtest::readFile(settingsFile());
    const std::size_t buffer = written.find("buffer=512\n");
    ASSERT_NE(buffer, std::string::npos) << written;
    std::string edited = written;
    edited.replace(buffer, 10, "buffer=256");
    kmtest::writeFile(settingsFile(), edited);

    typeInto(window, "ctrl+comma");
    ASSERT_TRUE(holdsWithin([] { return windowTitled("Preferences") != 0; })) << "no Preferences window";
    typeInto(windowTitled("Preferences"), "Escape");
    ASSERT_TRUE(holdsWithin([] { return windowTitled("Preferences") == 0; }));
    EXPECT_EQ(kmtest::readFile(settingsFile()), edited);

    typeInto(window, "ctrl+comma");
    ASSERT_TRUE(holdsWithin([] { return windowTitled("Preferences") != 0; })) << "no Preferences window";
    typeInto(windowTitled("Preferences"), "Return");
    EXPECT_TRUE(holdsWithin([&] { return kmtest::readFile(settingsFile()) == written; })) << kmtest::readFile(settingsFile());

    quit(window);
}

}  // namespace
