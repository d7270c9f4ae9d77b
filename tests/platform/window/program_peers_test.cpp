// The window as the two processes that hold it meet hostile X peers, under an Xvfb of the test's
// own and with a home of its own: the standalone program and the instrument's editor in an LV2
// host (km_lv2ui_host, playing). A drag source whose window is gone before the editor answers, a
// drop target that closes its window as the AUDIO handle is dragged onto it, drag sources that go
// after their drop, and sizes no screen has (set from outside, as any client can): each process
// lives on, stays small and draws its next frame. Without a trap, Xlib's default handler would end
// the process at the first X error. And the loop dragged onto the LV2 host's own window, served by
// the loop that calls the editor's idle, is taken while that loop keeps turning.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include "catalog/sound_measures.h"
#include "support/build_tree.h"
#include "support/child_process.h"
#include "support/demo_library_fixture.h"
#include "support/files.h"
#include "support/isolated_folders.h"
#include "support/poll.h"
#include "support/run_program.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/xdnd_peers.h"
#include "support/xvfb_display.h"

// Xlib's headers come last: they define KeyPress and None as macros.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

// Built with the standalone program and the LV2 editor's test host only.
#if defined(KM_STANDALONE_PROGRAM) && defined(KM_LV2UI_HOST)

namespace {

namespace fs = std::filesystem;

// Generous: a sanitizer build on a loaded machine starts many times slower than a user's.
constexpr double kStartSeconds = 180.0;
// The longest the LV2 host's loop may stand still while a drag is held: half the hold (3 s),
// which a drag that keeps the loop for the whole hold always exceeds. Unloaded, no turn takes
// 50 ms; the unoptimised sanitizer build, where one frame of the playing editor takes 100-250 ms,
// stretches single turns past 100 ms without anything being wrong. What the loop's thread spent
// waiting for a CPU (a loaded machine running others: several seconds beside 24 busy processes)
// is the machine's, not the loop's, and is not counted.
constexpr long long kLongestTurnMs = 1500;
// Where the holder's own drop target stands (the LV2 host's window, or another program's), clear
// of the editor's window (the standalone program centres its own).
constexpr int kTargetX = 2000, kTargetY = 1250;

enum class Holder { Standalone, Lv2Host };

std::string holderName(const ::testing::TestParamInfo<Holder>& info) {
    return info.param == Holder::Standalone ? "Standalone" : "Lv2Host";
}

// The resident memory of process `pid` in MB.
double residentMb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
    return -1.0;
}

// More than a few colours in the screen's pixels of `area` (x, y, width, height): the editor,
// not a cleared window.
bool showsAFrame(Display* d, const std::array<int, 4>& area) {
    XImage* image = XGetImage(d, DefaultRootWindow(d), area[0], area[1], unsigned(area[2]), unsigned(area[3]),
                              AllPlanes, ZPixmap);
    if (image == nullptr) return false;
    std::set<unsigned long> colours;
    for (int y = 0; y < image->height && colours.size() <= 20; y += 7)
        for (int x = 0; x < image->width; x += 7) colours.insert(XGetPixel(image, x, y));
    XDestroyImage(image);
    return colours.size() > 20;
}

// Clears `window` to its background (an Expose for its owner) and waits for the owner to paint
// it again.
bool drawsNextFrame(unsigned long window) {
    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr) return false;
    XWindowAttributes a{};
    int x = 0, y = 0;
    Window child = 0;
    bool drawn = false;
    if (XGetWindowAttributes(d, Window(window), &a) &&
        XTranslateCoordinates(d, Window(window), DefaultRootWindow(d), 0, 0, &x, &y, &child)) {
        // Its part on the screen.
        const int left = std::max(x, 0), top = std::max(y, 0);
        const int right = std::min(x + a.width, DisplayWidth(d, DefaultScreen(d)));
        const int bottom = std::min(y + a.height, DisplayHeight(d, DefaultScreen(d)));
        XClearArea(d, Window(window), 0, 0, 0, 0, True);
        XSync(d, False);
        drawn = right > left && bottom > top &&
                kmtest::holdsWithin([&] { return showsAFrame(d, {left, top, right - left, bottom - top}); }, 30.0);
    }
    XCloseDisplay(d);
    return drawn;
}

// The sanitizers' options of this process, leak checks off.
std::string withoutLeakChecks() {
    const char* options = std::getenv("ASAN_OPTIONS");
    return std::string(options != nullptr ? options : "") + ":detect_leaks=0";
}

// One of the two processes with the editor's window, as a user of its own starts it.
class ProgramPeers : public ::testing::TestWithParam<Holder> {
protected:
    static void SetUpTestSuite() {
        kmtest::initXlibThreads();  // the drop target runs on a thread of its own
        // A program that did not survive is the test's finding: the test's own requests naming its
        // windows then fail without ending the test.
        testsHandler = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    }
    // The other tests of the process meet Xlib's own handler again.
    static void TearDownTestSuite() { XSetErrorHandler(testsHandler); }
    static inline XErrorHandler testsHandler = nullptr;
    void SetUp() override {
        ASSERT_FALSE(kmtest::xvfbDisplay(&why_).empty()) << why_;
        // No onboarding tour over the editor: the person drags the AUDIO handle at once.
        folders_.writePrefs("{\"library\": \"" + kmtest::demoLibrary(3).string() + "\", \"tips_seen\": true}");
        fs::create_directories(runtime_.path());
        fs::permissions(runtime_.path(), fs::perms::owner_all);
        kmtest::startWithDemoLibraryMeasures(3, km::soundMeasuresPath());
        const fs::path log = runtime_.path() / "program.log";
        std::string why;
        if (GetParam() == Holder::Standalone) {
            ASSERT_TRUE(program_.start(KM_STANDALONE_PROGRAM, {"--no-io"}, log, why)) << why;
            // The lock file names the window once it is up.
            const fs::path lock = runtime_.path() / "Kestomar.lock";
            kmtest::holdsWithin(
                [&] {
                    window_ = std::strtoul(kmtest::readFile(lock).c_str(), nullptr, 10);
                    return window_ != 0 || program_.waitExit(0).has_value();
                },
                kStartSeconds);
            editor_ = window_;
        } else {
            // With a drop target window of the host's own, served by its loop.
            ASSERT_TRUE(program_.start(KM_LV2UI_HOST,
                                       {"urn:orvalis:kestomar", "--serve", stopFile().string(), "--playing", "--target",
                                        std::to_string(kTargetX), std::to_string(kTargetY)},
                                       log, why))
                << why;
            kmtest::holdsWithin(
                [&] {
                    const std::string out = program_.output();
                    const auto at = out.find("window ");
                    if (at != std::string::npos && out.find('\n', at) != std::string::npos)
                        std::sscanf(out.c_str() + at, "window %lu %lu", &window_, &editor_);
                    return editor_ != 0 || program_.waitExit(0).has_value();
                },
                kStartSeconds);
        }
        ASSERT_NE(editor_, 0u) << program_.output();
        ASSERT_TRUE(drawsNextFrame(editor_)) << "the first frame";
    }
    void TearDown() override {
        if (GetParam() == Holder::Lv2Host) {
            std::ofstream(stopFile()).put('\n');
            const auto code = program_.waitExit(kStartSeconds);
            EXPECT_EQ(code, std::optional<int>(0)) << program_.output();
            EXPECT_NE(program_.output().find("served"), std::string::npos) << program_.output();
        }
        program_.stop(SIGKILL, 10.0);
        kmtest::keepDemoLibraryMeasures(3, km::soundMeasuresPath());
    }
    fs::path stopFile() const { return runtime_.path() / "stop"; }
    void expectAliveAndDrawing(const std::string& after) {
        EXPECT_FALSE(program_.waitExit(0).has_value()) << "ended after " << after << ": " << program_.output();
        EXPECT_TRUE(drawsNextFrame(editor_)) << "no frame after " << after;
    }

    std::string why_;
    kmtest::IsolatedFolders folders_;
    kmtest::TempDir runtime_{"km_runtime"};
    kmtest::ScopedEnv runtimeEnv_{"XDG_RUNTIME_DIR", runtime_.path().string()};
    kmtest::ScopedEnv lv2Path_{"LV2_PATH", KM_TEST_LV2_PATH};
    // The LV2 host as its other checks run it: what its libraries leave at exit is no leak of ours.
    kmtest::ScopedEnv asanOptions_{"ASAN_OPTIONS", withoutLeakChecks()};
    kmtest::ChildProcess program_;
    unsigned long window_ = 0;  // the window a user (or a host) sizes
    unsigned long editor_ = 0;  // the editor's own window
};

TEST_P(ProgramPeers, ADragSourceWhoseWindowIsGoneLeavesItAlive) {
    kmtest::xdndVanishingSourceOnto(editor_);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    expectAliveAndDrawing("the vanished drag source");
    // Sources that go after their drop was accepted, before the drop is done.
    using kmtest::SourceCloses;
    for (const SourceCloses when : {SourceCloses::AfterDrop, SourceCloses::OnRequest, SourceCloses::AfterData}) {
        const bool dropped = kmtest::xdndSourceClosingAfterDrop(editor_, "file:///tmp/gone.wav\r\n", when, [] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        });
        EXPECT_TRUE(dropped) << int(when);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        expectAliveAndDrawing("a drag source gone after its drop " + std::to_string(int(when)));
    }
}

TEST_P(ProgramPeers, ATargetThatClosesOnEnterFailsTheAudioDragAndLeavesItAlive) {
    kmtest::XdndDropTarget closing(2000, 100, true);
    // The AUDIO handle at (730..844, 664..724) of the editor, at 1280 x 760; the first loop may
    // still be in the making, so the person tries again until the drag reached the target.
    for (int attempt = 0; attempt < 8 && !closing.entered(); ++attempt) {
        kmtest::xdotool({"mousemove", "--window", std::to_string(editor_), "787", "694", "mousedown", "1", "mousemove", "2100",
                 "200", "sleep", "1", "mousemove", "2105", "205", "sleep", "0.3", "mousemove", "2110", "210", "sleep",
                 "0.3", "mouseup", "1"});
        kmtest::holdsWithin([&] { return closing.entered() || program_.waitExit(0).has_value(); }, 10.0);
    }
    ASSERT_TRUE(closing.entered()) << "the drag never reached the target";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    expectAliveAndDrawing("the closed drop target");
}

// The steady clock's seconds, as the LV2 host prints them.
double steadyNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The loop's MIDI dragged from the editor onto a window served by the loop that also calls the
// editor's idle (the LV2 host's own window), or onto another program's window (the standalone
// program): the target takes it, and the host's loop keeps turning while the button is held.
TEST_P(ProgramPeers, TheLoopDraggedOntoTheHostsOwnWindowIsTakenWhileTheHostsLoopRuns) {
    const bool lv2 = GetParam() == Holder::Lv2Host;
    std::optional<kmtest::XdndDropTarget> otherProgram;
    if (!lv2) otherProgram.emplace(kTargetX, kTargetY);
    const auto received = [&] {
        if (!lv2) return otherProgram->received();
        const std::string out = program_.output();
        const auto at = out.find("dropped ");
        return at == std::string::npos ? std::string() : out.substr(at + 8, out.find('\n', at) - at - 8);
    };
    // The MIDI handle at (852..966, 664..724) of the editor; the first loop may still be in the
    // making, so the person tries again until the drop arrived.
    const std::string x = std::to_string(kTargetX + 100), y = std::to_string(kTargetY + 100);
    double heldFrom = 0.0, heldUntil = 0.0;
    for (int attempt = 0; attempt < 8 && received().empty(); ++attempt) {
        heldFrom = steadyNow();
        kmtest::xdotool({"mousemove", "--window", std::to_string(editor_), "909", "694", "mousedown", "1", "mousemove", x, y,
                 "sleep", "2.4", "mousemove_relative", "5", "5", "sleep", "0.3", "mousemove_relative", "5", "5", "sleep",
                 "0.3", "mouseup", "1"});
        heldUntil = steadyNow();
        kmtest::holdsWithin([&] { return !received().empty() || program_.waitExit(0).has_value(); }, 10.0);
    }
    const std::string uri = received();
    EXPECT_EQ(uri.rfind("file://", 0), 0u) << program_.output();
    EXPECT_NE(uri.find("%20BPM.mid"), std::string::npos) << uri;
    if (!lv2) return;
    // Every pause of the host's loop that touches the hold of the drag that arrived.
    std::istringstream lines(program_.output());
    for (std::string line; std::getline(lines, line);) {
        long long ms = 0, waiting = 0;
        double end = 0.0;
        if (line.rfind("turn gap ", 0) != 0) continue;
        if (std::sscanf(line.c_str(), "turn gap %lld ms until %lf, %lld ms waiting for a CPU", &ms, &end, &waiting) != 3) {
            ADD_FAILURE() << "the host printed a turn gap it does not measure: " << line;
            continue;
        }
        if (end > heldFrom && end - double(ms) / 1000.0 < heldUntil) {
            EXPECT_LE(ms - waiting, kLongestTurnMs) << "the host's loop stood still during the hold: " << line;
        }
    }
}

TEST_P(ProgramPeers, SizesNoScreenHasLeaveItAliveAndSmall) {
    std::vector<unsigned long> sized = {editor_};
    if (window_ != editor_) sized.push_back(window_);  // the host's window too
    for (const unsigned long id : sized)
        for (const auto& [width, height] : {std::pair{40000, 100}, std::pair{65535, 65535}}) {
            const std::string what = std::to_string(width) + "x" + std::to_string(height) + " of " + std::to_string(id);
            kmtest::xdotool({"windowsize", std::to_string(id), std::to_string(width), std::to_string(height)});
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            EXPECT_FALSE(program_.waitExit(0).has_value()) << "ended at " << what << ": " << program_.output();
            EXPECT_LT(residentMb(program_.pid()), 400.0) << what;
            for (const unsigned long back : sized) kmtest::xdotool({"windowsize", std::to_string(back), "1280", "760"});
            expectAliveAndDrawing(what);
        }
}

INSTANTIATE_TEST_SUITE_P(BothHolders, ProgramPeers, ::testing::Values(Holder::Standalone, Holder::Lv2Host), holderName);

}  // namespace

#endif
