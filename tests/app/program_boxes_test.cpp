// The standalone program's message boxes as a user meets them, under an X server of the test's
// own, with a home of its own and a settings file that cannot be written (a FIFO): About, the
// "Screenshot Saved" box with a long path and "Settings Not Saved" open centred on the main
// window and name it as their WM_TRANSIENT_FOR, at the smallest, default and largest sizes; a
// key and a click given to the main window while a box is open do nothing afterwards. Each box
// leaves a screenshot of the screen in the build folder.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <sstream>
#include <thread>

#include <sys/stat.h>

#include "support/build_tree.h"
#include "support/files.h"
#include "support/isolated_folders.h"
#include "support/poll.h"
#include "support/run_program.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/x_screen.h"
#include "support/xvfb_display.h"

namespace {

namespace fs = std::filesystem;

// Generous: a sanitizer build on a loaded machine starts many times slower than a user's.
constexpr double kStartSeconds = 180.0;
// A box shows within this after the key that opens it, however loaded the machine.
constexpr double kBoxSeconds = 60.0;

// The top-level windows titled exactly `title`.
std::vector<unsigned long> windowsTitled(const std::string& title) {
    const kmtest::ProgramRun found = kmtest::runProgram("xdotool", {"search", "--name", "^" + title + "$"});
    std::vector<unsigned long> ids;
    std::istringstream lines(found.out);
    for (unsigned long id = 0; lines >> id;) ids.push_back(id);
    return ids;
}

// The one window titled `title` other than `except`; 0 while there is none.
unsigned long boxTitled(const std::string& title, unsigned long except = 0) {
    for (const unsigned long id : windowsTitled(title))
        if (id != except) return id;
    return 0;
}

class ProgramBoxes : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        ASSERT_FALSE(kmtest::xvfbDisplay(&why).empty()) << why;
        folders_.writePrefs("{\"tips_seen\": true}");
        fs::create_directories(runtime_.path());
        fs::permissions(runtime_.path(), fs::perms::owner_all);
        fs::create_directories(pictures_);
        // Settings the program cannot write.
        fs::create_directories(settingsFile().parent_path());
        ASSERT_EQ(::mkfifo(settingsFile().c_str(), 0600), 0);
    }
    fs::path settingsFile() const { return folders_.root() / "config" / "Kestomar" / "settings.ini"; }

    // Starts the program; its main window once its lock file names it, 0 when it ended first.
    unsigned long start() {
        program_ = std::make_unique<kmtest::RunningProgram>(KM_STANDALONE_PROGRAM, std::vector<std::string>{"--no-io"});
        unsigned long window = 0;
        kmtest::holdsWithin([&] {
            window = std::strtoul(kmtest::readFile(runtime_ / "Kestomar.lock").c_str(), nullptr, 10);
            return window != 0 || program_->ended();
        }, kStartSeconds);
        return window;
    }
    // Keys typed into `window` ("ctrl+comma", "Escape").
    void type(unsigned long window, const std::vector<std::string>& keys) {
        std::vector<std::string> args = {"windowfocus", "--sync", std::to_string(window), "key"};
        args.insert(args.end(), keys.begin(), keys.end());
        kmtest::xdotool(args);
    }
    // The box of the main window `main` titled `title`, once it shows: centred on the main
    // window, kept above it, and photographed with it as `shot`.
    unsigned long expectBoxOver(unsigned long main, const std::string& title, const std::string& shot) {
        unsigned long box = 0;
        EXPECT_TRUE(kmtest::holdsWithin([&] { return (box = boxTitled(title, main)) != 0; }, kBoxSeconds)) << "no box " << title;
        if (box == 0) return 0;
        EXPECT_EQ(kmtest::transientFor(box), main) << title;
        const kmtest::ScreenArea area = kmtest::windowArea(box), under = kmtest::windowArea(main);
        EXPECT_NEAR(area.middleX(), under.middleX(), 1.0) << title;
        EXPECT_NEAR(area.middleY(), under.middleY(), 1.0) << title;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // its first frame, for the picture only
        EXPECT_TRUE(kmtest::saveScreen(under, fs::path(KM_TEST_SCREENSHOTS) / (shot + ".png")));
        return box;
    }
    void expectGone(unsigned long main, const std::string& title) {
        EXPECT_TRUE(kmtest::holdsWithin([&] { return boxTitled(title, main) == 0; }, kBoxSeconds)) << title << " stayed";
    }

    kmtest::IsolatedFolders folders_;
    kmtest::TempDir runtime_{"km_runtime"};
    kmtest::ScopedEnv runtimeEnv_{"XDG_RUNTIME_DIR", runtime_.path().string()};
    // The pictures go below TMPDIR: a path long enough to be wrapped in its box.
    kmtest::TempDir tmp_{"km_tmp"};
    fs::path pictures_ = tmp_ / "pictures of the long evening session with the whole band" / "take two";
    kmtest::ScopedEnv tmpEnv_{"TMPDIR", pictures_.string()};
    std::unique_ptr<kmtest::RunningProgram> program_;
};

TEST_F(ProgramBoxes, BoxesOpenCentredAboveTheMainWindowWhichWaitsMeanwhile) {
    const unsigned long main = start();
    ASSERT_NE(main, 0u) << "the program showed no window";
    const std::string id = std::to_string(main);

    // Help > About from the F10 menu, by keys.
    type(main, {"F10", "Down", "Down", "Right", "Down", "Return"});
    const unsigned long about = expectBoxOver(main, "KESTO MAR", "program-about-1280x760");
    ASSERT_NE(about, 0u);
    // Preferences' key and a click for the main window, while About is open; then OK.
    type(main, {"ctrl+comma"});
    kmtest::xdotool({"mousemove", "--window", id, "100", "100", "click", "1"});
    type(about, {"Return"});
    expectGone(main, "KESTO MAR");
    // The next key's box shows, and Preferences never did.
    type(main, {"ctrl+shift+s"});
    ASSERT_TRUE(kmtest::holdsWithin([] { return boxTitled("Screenshot Saved") != 0 || boxTitled("Preferences") != 0; }, kBoxSeconds));
    EXPECT_EQ(boxTitled("Preferences"), 0u) << "the key given while About was open opened Preferences";
    type(boxTitled("Screenshot Saved"), {"Escape"});
    expectGone(main, "Screenshot Saved");

    // "Screenshot Saved", with its long path, at the smallest, default and largest sizes.
    for (const auto& [width, height] : {std::pair{1180, 760}, std::pair{1280, 760}, std::pair{2360, 1520}}) {
        const std::string size = std::to_string(width) + "x" + std::to_string(height);
        SCOPED_TRACE(size);
        kmtest::xdotool({"windowmove", id, "0", "0", "windowsize", id, std::to_string(width), std::to_string(height)});
        ASSERT_TRUE(kmtest::holdsWithin([&] { return kmtest::windowArea(main).width == width; }, kBoxSeconds));
        type(main, {"ctrl+shift+s"});
        const unsigned long saved = expectBoxOver(main, "Screenshot Saved", "program-screenshot-saved-" + size);
        ASSERT_NE(saved, 0u);
        type(saved, {"Escape"});
        expectGone(main, "Screenshot Saved");
    }

    // Preferences is the main window's too, and the main window waits on it as on a box: the
    // screenshot's key given meanwhile does nothing once it is cancelled.
    type(main, {"ctrl+comma"});
    const unsigned long preferences = expectBoxOver(main, "Preferences", "program-preferences");
    ASSERT_NE(preferences, 0u) << "no Preferences window";
    type(main, {"ctrl+shift+s"});
    type(preferences, {"Escape"});
    expectGone(main, "Preferences");
    type(main, {"ctrl+comma"});
    ASSERT_TRUE(kmtest::holdsWithin([] { return boxTitled("Preferences") != 0 || boxTitled("Screenshot Saved") != 0; }, kBoxSeconds));
    EXPECT_EQ(boxTitled("Screenshot Saved"), 0u) << "the key given while Preferences was open saved a screenshot";
    // Its OK cannot be written into a FIFO: the box says so.
    ASSERT_TRUE(kmtest::holdsWithin([] { return boxTitled("Preferences") != 0; }, kBoxSeconds)) << "no Preferences window";
    type(boxTitled("Preferences"), {"Return"});
    const unsigned long notSaved = expectBoxOver(main, "Settings Not Saved", "program-settings-not-saved");
    ASSERT_NE(notSaved, 0u);
    type(notSaved, {"Return"});
    expectGone(main, "Settings Not Saved");
    struct stat entry {};
    EXPECT_TRUE(::stat(settingsFile().c_str(), &entry) == 0 && S_ISFIFO(entry.st_mode));

    type(main, {"ctrl+q"});
    ASSERT_TRUE(program_->finish(kStartSeconds)) << "the program did not end";
    EXPECT_EQ(program_->run().exit_code, 0) << program_->run().err;
}

}  // namespace
