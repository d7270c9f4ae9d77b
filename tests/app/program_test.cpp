// The standalone program as a user starts it, under an X server of the test's own and with a
// home of its own: the screenshot run, a second start, the settings file it leaves, the keys of
// its window (screenshots, Preferences, quitting) and the message boxes they open.
#include <gtest/gtest.h>
#include <stb/stb_image.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <set>
#include <thread>

#include "catalog/sound_measures.h"
#include "support/build_tree.h"
#include "support/demo_library_fixture.h"
#include "support/fake_programs.h"
#include "support/files.h"
#include "support/isolated_folders.h"
#include "support/poll.h"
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
// A start refused (or ended at once: a second start, a usage error, no display) ends before any
// window or loop, within seconds even in a sanitizer build on a loaded machine; a fault that lets
// such a start run fails after this, not after kProgramSeconds.
constexpr double kRefusedSeconds = 20.0;

// The program's own waits, with room for a loaded machine unless said otherwise.
bool holdsWithin(const std::function<bool()>& done, double seconds = kProgramSeconds) {
    return kmtest::holdsWithin(done, seconds);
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

    // Starts the program and waits for its window, which its lock file (`lockAt()`, by default in
    // the runtime folder) names once it is up; 0 when the program ended without one, or when its
    // window is up but the lock file does not name it within seconds (the lock is elsewhere).
    unsigned long open(const std::vector<std::string>& args, const std::function<fs::path()>& lockAt = {}) {
        const auto lock = lockAt ? lockAt : [this] { return runtime_.path() / "Kestomar.lock"; };
        // An ended run's lock file keeps its window id: gone, so that only the new run's counts.
        std::error_code ignored;
        fs::remove(lock(), ignored);
        running_ = std::make_unique<kmtest::RunningProgram>(KM_STANDALONE_PROGRAM, args);
        unsigned long window = 0;
        int polls = 0;
        std::optional<std::chrono::steady_clock::time_point> shown;
        holdsWithin([&] {
            window = std::strtoul(kmtest::readFile(lock()).c_str(), nullptr, 10);
            if (window != 0 || running_->ended()) return true;
            // Twice a second: whether the program's window is up without its id in the lock file.
            if (!shown && ++polls % 25 == 0 && windowTitled("KESTO MAR") != 0) shown = std::chrono::steady_clock::now();
            return shown && std::chrono::steady_clock::now() - *shown > std::chrono::duration<double>(kRefusedSeconds);
        });
        return window;
    }
    // Waits for the end of a start that must end by itself (not hang), and what it printed.
    kmtest::ProgramRun ended(const std::vector<std::string>& args) {
        running_ = std::make_unique<kmtest::RunningProgram>(KM_STANDALONE_PROGRAM, args);
        if (!running_->finish(kProgramSeconds)) return {-2, "", "the program did not end"};
        return running_->run();
    }
    // The same for a start that ends before it opens a window; a program already running stays.
    static kmtest::ProgramRun refused(const std::vector<std::string>& args) {
        kmtest::RunningProgram program(KM_STANDALONE_PROGRAM, args);
        if (!program.finish(kRefusedSeconds)) return {-2, "", "the program did not end: it started"};
        return program.run();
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
    // Odd values read as defaults but stay in the file, and a MIDI port stored by an earlier run
    // stays: a headless run opens none and changes nothing.
    std::filesystem::create_directories(settingsFile().parent_path());
    const std::string stored = "[audio]\ndriver=1\nbuffer=abc\nsr=0\n[midi]\nindev=Some Keyboard 20:0\n";
    kmtest::writeFile(settingsFile(), stored);
    const kmtest::TempDir out("km shot");
    const std::filesystem::path png = out / "a dir with spaces" / "out.png";
    std::filesystem::create_directories(png.parent_path());
    const kmtest::ProgramRun run = start({"--no-io", "--screenshot", png.string()});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(pngSize(png), std::make_pair(1280, 760));
    EXPECT_EQ(kmtest::readFile(settingsFile()), stored);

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
    const kmtest::ProgramRun second = refused({});
    EXPECT_EQ(second.exit_code, 0) << second.err;
    const kmtest::ProgramRun shot = refused({"--screenshot", (runtime_ / "x.png").string()});
    EXPECT_EQ(shot.exit_code, 1);
    EXPECT_NE(shot.err.find("already running"), std::string::npos) << shot.err;
    EXPECT_FALSE(std::filesystem::exists(runtime_ / "x.png"));

    quit(window);
}

TEST_F(StandaloneProgram, WithoutADisplayAScreenshotRunSaysSoAndFails) {
    const kmtest::ScopedEnv noDisplay("DISPLAY", "");
    const kmtest::ProgramRun run = refused({"--screenshot", (runtime_ / "y.png").string()});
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

    // The private folder's name taken: the picture goes to a folder of our own in the runtime
    // folder instead.
    fs::rename(folder, tmp / "kept");
    kmtest::writeFile(folder, "not a folder");
    typeInto(window, "ctrl+shift+s");
    ASSERT_TRUE(holdsWithin([] { return windowTitled("Screenshot Saved") != 0; })) << "no offer to open it";
    EXPECT_EQ(picturesIn(runtime_ / "kestomar").size(), 1u);
    typeInto(windowTitled("Screenshot Saved"), "Escape");
    ASSERT_TRUE(holdsWithin([] { return windowTitled("Screenshot Saved") == 0; }));

    // No folder can take it (that one's name taken too, and the temporary folder gone): an error
    // box, and no picture anywhere.
    fs::rename(runtime_ / "kestomar", runtime_ / "kept");
    kmtest::writeFile(runtime_ / "kestomar", "not a folder");
    fs::rename(tmp.path(), tmp.path().string() + ".away");
    typeInto(window, "ctrl+shift+s");
    const bool errorShown = holdsWithin([] { return windowTitled("Error") != 0; });
    fs::rename(tmp.path().string() + ".away", tmp.path());
    ASSERT_TRUE(errorShown) << "no error shown";
    typeInto(windowTitled("Error"), "Return");
    ASSERT_TRUE(holdsWithin([] { return windowTitled("Error") == 0; }));
    EXPECT_EQ(picturesIn(tmp / "kept").size(), taken.size() + 1);
    EXPECT_EQ(picturesIn(runtime_ / "kept").size(), 1u);
    EXPECT_EQ(picturesIn(tmp.path()).size(), 0u);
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

// A settings file as a user keeps it: comments, keys of their own, an odd line.
std::string usersSettings() {
    return "; set by hand, keep my notes\n[audio]\noutdev=My USB Card\nlatency_note=keep me\nbuffer=abc\n"
           "this line means nothing\n\n[midi]\n# no keyboard today\nindev=off\n[mine]\ncolour=blue\n";
}

TEST_F(StandaloneProgram, ASettingsFileIsLeftAsItIsByAStartAndCtrlQThatChangeNothing) {
    std::string big = usersSettings();
    while (big.size() < 70 * 1024) big += "; a comment the user keeps, many of them make the file long\n";
    const fs::path dotfiles = folders_.root() / "dotfiles" / "kestomar.ini";
    struct Case {
        const char* what;
        std::string text;
        unsigned mode;
        bool link;
    };
    const Case cases[] = {
        {"comments and unknown keys", usersSettings(), 0644, false},
        {"unreadable", usersSettings(), 0, false},
        {"over the size kept", big, 0644, false},
        {"kept as a link", usersSettings(), 0644, true},
    };
    fs::create_directories(settingsFile().parent_path());
    fs::create_directories(dotfiles.parent_path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ignored;
        fs::remove(settingsFile(), ignored);
        const fs::path file = c.link ? dotfiles : settingsFile();
        kmtest::writeFile(file, c.text);
        fs::permissions(file, fs::perms(c.mode));
        if (c.link) fs::create_symlink(dotfiles, settingsFile());
        const unsigned long window = open({"--no-io"});
        ASSERT_NE(window, 0u) << "the program showed no window";
        quit(window);
        fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
        EXPECT_EQ(kmtest::readFile(file), c.text);
        EXPECT_EQ(fs::is_symlink(settingsFile()), c.link);
    }

    // A change (Preferences' OK against a value edited by hand since the start) goes through the
    // link to its target, in place of the changed line alone.
    const unsigned long window = open({"--no-io"});
    ASSERT_NE(window, 0u) << "the program showed no window";
    std::string edited = usersSettings();
    edited.replace(edited.find("outdev=My USB Card"), 18, "outdev=Edited Card");
    kmtest::writeFile(dotfiles, edited);
    typeInto(window, "ctrl+comma");
    ASSERT_TRUE(holdsWithin([] { return windowTitled("Preferences") != 0; })) << "no Preferences window";
    typeInto(windowTitled("Preferences"), "Return");
    EXPECT_TRUE(holdsWithin([&] { return kmtest::readFile(dotfiles) == usersSettings(); })) << kmtest::readFile(dotfiles);
    EXPECT_TRUE(fs::is_symlink(settingsFile()));
    quit(window);
}

TEST_F(StandaloneProgram, AScreenshotOntoAFifoOrADeviceNodeIsRefused) {
    const kmtest::TempDir dir("km_shot_targets");
    ASSERT_EQ(::mkfifo((dir / "fifo.png").c_str(), 0600), 0);
    // A device node of our own where we may make one (root): a mistake replaces nothing of the system's.
    fs::path device = dir / "null.png";
    if (::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) device = "/dev/null";
    // A link to a FIFO, as /dev/stdout is on a pipe: refused, and the link stays.
    fs::create_symlink(dir / "fifo.png", dir / "stdout.png");
    const struct {
        fs::path target;
        const char* named;
        fs::file_type type;
    } cases[] = {
        {dir / "fifo.png", "is a FIFO", fs::file_type::fifo},
        {device, "is a device node", fs::file_type::character},
        {dir / "stdout.png", "is a FIFO", fs::file_type::symlink},
    };
    for (const auto& c : cases) {
        const kmtest::ProgramRun run = ended({"--screenshot", c.target.string()});
        EXPECT_EQ(run.exit_code, 1) << run.err;
        EXPECT_NE(run.err.find(c.named), std::string::npos) << run.err;
        EXPECT_EQ(fs::symlink_status(c.target).type(), c.type);
    }
    EXPECT_EQ(fs::read_symlink(dir / "stdout.png"), dir / "fifo.png");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), device == "/dev/null" ? 2 : 3);

    // No path at all: a usage error, and nothing starts.
    fs::remove(runtime_ / "Kestomar.lock");
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--screenshot", ""},
                                                 std::vector<std::string>{"--no-io", "--screenshot"}}) {
        const kmtest::ProgramRun run = refused(args);
        EXPECT_EQ(run.exit_code, 2) << run.err;
        EXPECT_NE(run.err.find("--screenshot"), std::string::npos) << run.err;
        EXPECT_FALSE(fs::exists(runtime_ / "Kestomar.lock"));
    }
}

TEST_F(StandaloneProgram, AnythingButAFileAtTheLockPathStopsTheStartWithTheReason) {
    const fs::path lock = runtime_ / "Kestomar.lock";
    kmtest::writeFile(runtime_ / "elsewhere", "");
    const struct {
        const char* named;
        std::function<void()> plant;
    } cases[] = {
        {"is a FIFO", [&] { ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0); }},
        {"is a folder", [&] { fs::create_directory(lock); }},
        {"is a symbolic link", [&] { fs::create_symlink(runtime_ / "elsewhere", lock); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.named);
        c.plant();
        // Twice: the second start meets the same thing and does not hang either.
        for (int start = 0; start < 2; ++start) {
            const kmtest::ProgramRun run = refused({"--no-io"});
            ASSERT_EQ(run.exit_code, 1) << run.err;
            EXPECT_NE(run.err.find(c.named), std::string::npos) << run.err;
            EXPECT_NE(run.err.find(lock.string()), std::string::npos) << run.err;
        }
        std::error_code ignored;
        fs::remove(lock, ignored);
    }
}

// A lock file the program cannot open (the runtime folder is a file here, which stops root too;
// a read-only lock file does the same to a user): the lock moves to the private temporary folder,
// where a second start finds it. Where no folder can hold a lock, the program says so and runs.
TEST_F(StandaloneProgram, ALockPathThatCannotBeOpenedMovesTheLockAndKeepsOneProgram) {
    const kmtest::TempDir tmp("km_tmp");
    const kmtest::ScopedEnv tmpEnv("TMPDIR", tmp.path().string());
    kmtest::writeFile(runtime_ / "not a folder", "");
    const kmtest::ScopedEnv fileRuntime("XDG_RUNTIME_DIR", (runtime_ / "not a folder").string());
    const fs::path moved = tmp / ("kestomar-" + std::to_string(::geteuid())) / "Kestomar.lock";
    const unsigned long window = open({"--no-io"}, [&] { return moved; });
    ASSERT_NE(window, 0u) << "the program showed no window, or its lock is not in the private folder";
    const kmtest::ProgramRun second = refused({"--no-io"});
    EXPECT_EQ(second.exit_code, 0) << second.err;
    EXPECT_EQ(second.err, "");
    quit(window);

    fs::remove_all(tmp / ("kestomar-" + std::to_string(::geteuid())));
    const kmtest::ScopedEnv fileTmp("TMPDIR", (runtime_ / "not a folder").string());
    const fs::path png = tmp / "shot.png";
    const kmtest::ProgramRun run = ended({"--screenshot", png.string()});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err, "Kestomar: running without the single-instance lock: cannot open " +
                           (runtime_ / "not a folder" / "Kestomar.lock").string() +
                           ": Not a directory; no private temporary folder\n");
    EXPECT_EQ(pngSize(png), std::make_pair(1280, 760));
}

// The lock's folder chosen by a user of the test's own: another user made our private folder first.
TEST_F(StandaloneProgram, AnotherUsersPrivateFolderDoesNotSwitchTheLockOff) {
    if (::geteuid() != 0) GTEST_SKIP() << "handing a folder to another user needs root";
    const kmtest::TempDir tmp("km_tmp");
    const kmtest::ScopedEnv tmpEnv("TMPDIR", tmp.path().string());
    const kmtest::ScopedEnv noRuntime("XDG_RUNTIME_DIR", "");
    const fs::path theirs = tmp / ("kestomar-" + std::to_string(::geteuid()));
    fs::create_directory(theirs);
    ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
    // Our stand-in is the folder with a random suffix the program makes.
    const auto ourLock = [&] {
        std::error_code error;
        for (const fs::directory_entry& e : fs::directory_iterator(tmp.path(), error))
            if (e.path() != theirs && e.path().filename().string().starts_with(theirs.filename().string() + "-"))
                return e.path() / "Kestomar.lock";
        return fs::path();
    };
    const unsigned long window = open({"--no-io"}, ourLock);
    ASSERT_NE(window, 0u) << "the program showed no window, or its lock is not in a folder of its own";

    const kmtest::ProgramRun shot = refused({"--screenshot", (tmp / "x.png").string()});
    EXPECT_EQ(shot.exit_code, 1);
    EXPECT_NE(shot.err.find("already running"), std::string::npos) << shot.err;
    EXPECT_FALSE(fs::exists(tmp / "x.png"));
    EXPECT_TRUE(fs::is_empty(theirs));
    quit(window);
}

// The mean brightness of the picture's header right of the genre box (the tour dims it).
double headerBrightness(const fs::path& png) {
    const std::string bytes = kmtest::readFile(png);
    int w = 0, h = 0, channels = 0;
    unsigned char* rgb = stbi_load_from_memory(reinterpret_cast<const unsigned char*>(bytes.data()), int(bytes.size()),
                                               &w, &h, &channels, 3);
    if (rgb == nullptr) return -1.0;
    double sum = 0.0;
    int count = 0;
    for (int y = 0; y < std::min(h, 70); ++y)
        for (int x = 740; x < w; ++x, ++count) sum += rgb[3 * (y * w + x)] + rgb[3 * (y * w + x) + 1] + rgb[3 * (y * w + x) + 2];
    stbi_image_free(rgb);
    return count > 0 ? sum / count : -1.0;
}

TEST_F(StandaloneProgram, AScreenshotRunPicturesTheLoopWithoutTheTourAndLeavesTheTipsUnseen) {
    const kmtest::TempDir out("km_shot_tour");
    const std::string library = "\"library\": \"" + kmtest::demoLibrary(3).string() + "\"";
    // Tips seen: no tour in any case; the picture to compare with.
    folders_.writePrefs("{" + library + ", \"tips_seen\": true}");
    ASSERT_EQ(start({"--screenshot", (out / "seen.png").string()}).exit_code, 0);
    // A newcomer: the tour would open on the first loop.
    folders_.writePrefs("{" + library + "}");
    const kmtest::ProgramRun run = start({"--screenshot", (out / "new.png").string()});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const double seen = headerBrightness(out / "seen.png");
    const double fresh = headerBrightness(out / "new.png");
    ASSERT_GT(seen, 0.0);
    EXPECT_GT(fresh, 0.8 * seen) << "the header is dimmed: the tour covers the picture";
    const std::string prefs = kmtest::readFile(folders_.prefsFile());
    EXPECT_EQ(prefs.find("\"tips_seen\": true"), std::string::npos) << prefs;
}

}  // namespace
