// The editor in the real X11 window under an Xvfb of the test's own, as a producer meets it in
// the LV2 host: screenshots of the part view's tabs, the master panel, the variations strip with
// its cards and the play-mode menu (looked at by a person, kept in the build folder); and the loop
// dragged out of the window onto an XDND peer, which receives the file from the private folder,
// a song's audio among them, rendered while the host's loop goes on.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "arrange/render_song.h"
#include "midi/offline_render.h"
#include "model/pump.h"
#include "platform/gfx/uri_list.h"
#include "platform/os/temp_dir.h"
#include "platform/window/x11_window.h"
#include "plugin/kestomar.h"
#include "support/build_tree.h"
#include "support/editing_instrument.h"
#include "support/outside_tools.h"
#include "support/run_program.h"
#include "support/window_pump.h"
#include "support/x_screen.h"
#include "support/xdnd_peers.h"
#include "support/xvfb_display.h"
#include "ui/kestomar_ui.h"
#include "ui/root.h"

namespace {

using platform::X11Window;

// The instrument (plug-in kind, the demo library and its first loop) with its editor in the real
// window; one for the suite.
class EditorWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        kmtest::initXlibThreads();
        std::string why;
        if (kmtest::xvfbDisplay(&why).empty()) return;
        kmtest::EditingInstrument::Options options = kmtest::EditingInstrument::seeded();
        options.ownTempFolder = true;
        instrument_ = new kmtest::EditingInstrument(options);
        Kestomar& k = instrument_->plugin();
        k.prefs.updatesOn = false;
        std::string error;
        window_ = X11Window::open(platform::WindowSpec{}, error).release();
        ASSERT_NE(window_, nullptr) << error;
        KestomarUI::Build(k, *window_);
        root().tourStep = -1;  // no tour over the screens
        waitForFirstFrame();
    }
    static void TearDownTestSuite() {
        delete window_;
        window_ = nullptr;
        if (instrument_ != nullptr) instrument_->plugin().DetachEditor();
        delete instrument_;
        instrument_ = nullptr;
    }
    void SetUp() override {
        ASSERT_NE(window_, nullptr) << "no X display";
    }

    static Kestomar& plugin() { return instrument_->plugin(); }
    static kmui::Root& root() { return *plugin().editorRoot; }
    // The host's idle and the window's events for `ms` milliseconds.
    static void pumpFor(int ms) { kmtest::WindowPump(plugin(), *window_, false).pump(ms); }
    // Until the server shows the editor's first frame (it is black before), at most 5 s.
    static void waitForFirstFrame() {
        std::vector<std::uint8_t> bgra;
        int width = 0;
        int height = 0;
        for (int i = 0; i < 250; ++i) {
            pumpFor(20);
            if (!window_->capture(bgra, width, height) || bgra.size() < 4) continue;
            for (std::size_t p = 4; p < bgra.size(); p += 4)
                if (bgra[p] != bgra[0] || bgra[p + 1] != bgra[1] || bgra[p + 2] != bgra[2]) return;
        }
    }
    static void shoot(const std::string& name) {
        root().setDirty();
        pumpFor(80);
        kmtest::WindowPump(plugin(), *window_, false).save(name);
    }
    // The first part of `role`, selected; null when the loop has none.
    static const km::Track* select(km::Role role) {
        for (const km::Track& part : plugin().project.tracks)
            if (part.role == role) {
                root().selectedPart = part.id;
                return &part;
            }
        return nullptr;
    }

    // The person's hand on a pressed drag handle: out of the window to the screen point (1600, 200),
    // then, once the editor's drag has begun (`dragging`), on over the target there and let go.
    static std::thread carryOntoTarget(std::atomic<bool>& dragging) {
        return std::thread([&dragging] {
            kmtest::runProgram("xdotool", {"mousemove", "1600", "200"});
            for (int i = 0; i < 500 && !dragging.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            kmtest::runProgram("xdotool", {"sleep", "0.15", "mousemove", "1605", "205", "sleep", "0.15", "mouseup", "1"});
        });
    }

    inline static kmtest::EditingInstrument* instrument_ = nullptr;
    inline static X11Window* window_ = nullptr;
};

TEST_F(EditorWindow, ScreensOfThePartViewTheMasterPanelAndTheStrip) {
    Kestomar& k = plugin();
    ASSERT_FALSE(k.project.tracks.empty());
    k.SetPumpMode(1);
    ASSERT_FALSE(k.variationSeeds.empty());
    const km::Track* hat = select(km::RoleClosedHat);
    if (hat == nullptr) select(km::RoleKick);
    const struct {
        int tab;
        bool master;
        const char* name;
    } screens[] = {{0, false, "editor-part-tab"},
                   {1, false, "editor-sound-tab"},
                   {2, false, "editor-processing-tab"},
                   {0, true, "editor-master-panel"}};
    for (const auto& s : screens) {
        // The processing tab of a part the sidechain ducks (the kick is its key and has none).
        if (s.tab == 2)
            for (const km::Track& part : k.project.tracks)
                if (km::isPartDucked(k.project, part)) {
                    root().selectedPart = part.id;
                    break;
                }
        root().partTab = s.tab;
        root().masterMode = s.master;
        if (s.master) k.SetOrloOn(true);
        shoot(s.name);
    }
    root().masterMode = false;
    root().partTab = 0;
    // The strip's cards are in every screen; the previews exist once they were drawn.
    EXPECT_EQ(root().variationPreviews.size(), k.variationSeeds.size());
}

TEST_F(EditorWindow, ThePlayModeMenuOfThePlugIn) {
    ASSERT_TRUE(plugin().isPluginBuild());
    root().openDawMenu(platform::Rect(560, 84, 680, 118));
    shoot("editor-play-mode-menu");
    EXPECT_TRUE(window_->menu().isOpen());
    // A press outside the menu closes it without a choice.
    window_->mouseDown(20.0f, 740.0f, platform::MouseMod{true}, 100.0);
    window_->mouseUp(20.0f, 740.0f, platform::MouseMod{true});
    EXPECT_FALSE(window_->menu().isOpen());
}

TEST_F(EditorWindow, TheLoopDraggedOutReachesAPeerFromThePrivateFolder) {
    Kestomar& k = plugin();
    k.playMode = Kestomar::kPlayLoop;
    kmtest::XdndDropTarget target(1500, 100);
    shoot("editor-before-drag");
    // The MIDI handle of the strip, (852, 664) .. (966, 724); the window sits at the screen's corner.
    const std::string id = std::to_string(window_->windowId());
    const kmtest::ProgramRun down =
        kmtest::runProgram("xdotool", {"mousemove", "--window", id, "900", "694", "mousedown", "1"});
    ASSERT_EQ(down.exit_code, 0) << down.err;
    // The person moves on once the window has taken the press (slow under the sanitizers).
    for (int i = 0; i < 500 && root().pressedIndex < 0; ++i) pumpFor(10);
    ASSERT_GE(root().pressedIndex, 0);
    std::atomic<bool> dragging{false};
    std::thread person = carryOntoTarget(dragging);
    for (int i = 0; i < 500 && !root().dragOutStarted; ++i) pumpFor(10);
    dragging = true;
    for (int i = 0; i < 300 && target.received().empty(); ++i) pumpFor(10);
    person.join();
    pumpFor(60);

    const std::string received = target.received();
    const auto folder = platform::privateTempSubfolder("KESTO MAR");
    ASSERT_TRUE(folder.has_value());
    std::string uri = "file://" + folder->string() + "/KESTO MAR ";
    for (std::size_t blank = uri.find(' '); blank != std::string::npos; blank = uri.find(' ', blank))
        uri.replace(blank, 1, "%20");
    EXPECT_EQ(received.rfind(uri, 0), 0u) << received;
    EXPECT_NE(received.find("%20BPM.mid\r\n"), std::string::npos) << received;
    EXPECT_EQ(k.playMode.load(), Kestomar::kPlayOff);  // the loop is on the DAW's track now

    // The same file dropped back onto the window is our own.
    EXPECT_EQ(kmtest::xdndDropOnto(window_->windowId(), received, [] { window_->processEvents(); }), 1);
    EXPECT_EQ(k.statusText, "That is KESTO MAR's own drag: drop it on a track of your DAW.");
    shoot("editor-after-drag");
}

// The window grows under a pointer that stays still (no motion reaches the editor): the tooltip
// drawn is that of the control now under the pointer, not that of the one it was on before.
TEST_F(EditorWindow, AfterAResizeTheTooltipIsThatOfTheControlUnderThePointer) {
    Kestomar& k = plugin();
    ASSERT_FALSE(k.project.tracks.empty());
    const std::string part = k.project.tracks.front().id;
    k.ToggleMute(part);
    k.ToggleMute(part);  // as it was, with Undo to offer
    root().setDirty();
    pumpFor(60);
    // One and a half times the editor's size fills the window with no band around it: a pointer
    // still at a window pixel is then over the editor's point two thirds as far from the corner.
    constexpr float kGrown = 1.5f;
    const auto tooltipAt = [](float x, float y) {
        const int hit = root().hitTest(x, y);
        return hit < 0 ? std::string() : root().regions[std::size_t(hit)].tooltip;
    };
    // Undo first, else the first control whose place after the resize is another control's.
    std::vector<kmui::Root::HitRegion> regions = root().regions;
    std::stable_partition(regions.begin(), regions.end(), [](const auto& r) { return r.tooltip == "Undo"; });
    int x = -1, y = -1;
    std::string before, after;
    for (const kmui::Root::HitRegion& region : regions) {
        const float cx = std::floor(region.rect.midX()), cy = std::floor(region.rect.midY());
        const std::string there = tooltipAt(cx / kGrown, cy / kGrown);
        if (region.tooltip.empty() || there.empty() || there == region.tooltip || tooltipAt(cx, cy) != region.tooltip)
            continue;
        x = int(cx), y = int(cy), before = region.tooltip, after = there;
        break;
    }
    ASSERT_GE(x, 0);
    SCOPED_TRACE("from \"" + before + "\" to \"" + after + "\"");
    const std::string id = std::to_string(window_->windowId());
    ASSERT_EQ(kmtest::runProgram("xdotool", {"mousemove", "--window", id, std::to_string(x), std::to_string(y)}).exit_code, 0);
    const auto tooltipShown = [] {
        const int hit = root().regionUnderPointer();
        return hit < 0 ? std::string() : root().regions[std::size_t(hit)].tooltip;
    };
    const kmtest::WindowPump host(plugin(), *window_, false);
    ASSERT_TRUE(host.pumpUntil([&] { return tooltipShown() == before; }));
    shoot("editor-tooltip-before-resize");

    ASSERT_EQ(kmtest::runProgram("xdotool", {"windowsize", id, "1920", "1140"}).exit_code, 0);
    ASSERT_TRUE(host.pumpUntil([] { return window_->pixelWidth() == 1920; }));
    ASSERT_FLOAT_EQ(window_->scale(), kGrown);
    EXPECT_TRUE(host.pumpUntil([&] { return tooltipShown() == after; })) << tooltipShown();
    EXPECT_NEAR(root().hoverPos.x, float(x) / kGrown, 1.0f);
    EXPECT_NEAR(root().hoverPos.y, float(y) / kGrown, 1.0f);
    shoot("editor-tooltip-after-resize");

    // The next tests meet the window at its first size, the pointer away from it.
    kmtest::runProgram("xdotool", {"mousemove", "2550", "1590"});
    window_->resize(1280, 760);
    EXPECT_TRUE(host.pumpUntil([] { return window_->pixelWidth() == 1280 && root().regionUnderPointer() < 0; }));
    k.Undo();
    k.Undo();
}

// A host's own window is served on the thread that runs the editor, between the editor's rounds
// of events: the loop and a part dragged onto it are taken while the host's loop goes on.
TEST_F(EditorWindow, TheLoopAndAPartDraggedOntoATargetServedOnTheEditorsThreadAreTaken) {
    Kestomar& k = plugin();
    kmtest::XdndDropTarget target(1500, 100, false, kmtest::XdndDropTarget::Served::ByCaller);
    kmtest::WindowPump host(k, *window_, false);
    host.everyRound = [&target] { target.serve(); };
    ASSERT_NE(select(km::RoleKick), nullptr);
    root().partTab = 0;
    root().masterMode = false;
    root().setDirty();
    host.pump(60);
    const platform::Rect part = [] {
        for (const kmui::Root::HitRegion& region : root().regions)
            if (region.tooltip == "Drag this part onto an instrument track (MIDI)") return region.rect;
        return platform::Rect();
    }();
    ASSERT_FALSE(part.allZero()) << "no part handle";
    const struct {
        const char* what;
        platform::Rect handle;
        std::int32_t modeAfter;
        const char* status;  // after the drop (null: anything but the refusal)
    } drags[] = {{"the loop's MIDI", platform::Rect(852, 664, 966, 724), Kestomar::kPlayOff,
                  "The loop is on your track, so KESTO MAR no longer plays with the DAW. Turn it back on with Plays with DAW."},
                 {"a part's MIDI", part, Kestomar::kPlayLoop, nullptr}};
    std::string previous;
    for (const auto& drag : drags) {
        SCOPED_TRACE(drag.what);
        k.playMode = Kestomar::kPlayLoop;
        k.statusText.clear();
        root().statusToast.clear();
        const std::string id = std::to_string(window_->windowId());
        kmtest::runProgram("xdotool", {"mousemove", "--window", id, std::to_string(int(drag.handle.midX())),
                                       std::to_string(int(drag.handle.midY())), "mousedown", "1"});
        host.pumpUntil([] { return root().pressedIndex >= 0; });
        std::atomic<bool> dragging{false};
        std::thread person = carryOntoTarget(dragging);
        host.pumpUntil([] { return root().dragOutStarted; });
        dragging = true;
        host.pumpUntil([&] { return target.received() != previous; });
        person.join();
        host.pump(60);

        const std::string received = target.received();
        previous = received;
        EXPECT_EQ(received.rfind("file://", 0), 0u) << received;
        EXPECT_NE(received.find("%20BPM"), std::string::npos) << received;
        EXPECT_EQ(received.substr(received.size() - std::min<std::size_t>(received.size(), 6)), ".mid\r\n");
        EXPECT_EQ(k.playMode.load(), drag.modeAfter);
        // The host's idle has moved the status into the toast.
        if (drag.status != nullptr) {
            EXPECT_EQ(root().statusToast, drag.status);
        }
        EXPECT_NE(root().statusToast, "Your system didn't start the drag. Use Export.");
    }
    shoot("editor-after-drags-onto-its-own-thread");
}

// A drag that ran and was let go where nothing takes files (the bare screen) or over the editor
// itself ends with nothing said: the user saw where it fell. The play mode stays.
TEST_F(EditorWindow, ADragLetGoOverNothingOrTheEditorSaysNothing) {
    Kestomar& k = plugin();
    const kmtest::WindowPump host(k, *window_, false);
    const std::string id = std::to_string(window_->windowId());
    const kmtest::ScreenArea editor = kmtest::windowArea(window_->windowId());
    const struct {
        const char* where;
        int x, y;  // on the screen
    } ends[] = {{"the bare screen", 2000, 1300}, {"the editor itself", editor.x + 400, editor.y + 300}};
    for (const auto& end : ends) {
        SCOPED_TRACE(end.where);
        k.playMode = Kestomar::kPlayLoop;
        k.statusText.clear();
        root().statusToast.clear();
        // The AUDIO handle of the strip, (730, 664) .. (844, 724): its file says nothing as it starts.
        kmtest::runProgram("xdotool", {"mousemove", "--window", id, "787", "694", "mousedown", "1"});
        ASSERT_TRUE(host.pumpUntil([] { return root().pressedIndex >= 0 && !root().dragOutStarted; }));
        kmtest::runProgram("xdotool", {"mousemove", "--window", id, "700", "600"});
        ASSERT_TRUE(host.pumpUntil([] { return root().dragOutStarted; }));
        ASSERT_FALSE(kmtest::pointerFree()) << "the drag holds the pointer";
        kmtest::runProgram("xdotool", {"mousemove", std::to_string(end.x), std::to_string(end.y), "sleep", "0.1",
                                       "mousemove", std::to_string(end.x + 5), std::to_string(end.y + 5), "sleep", "0.1",
                                       "mouseup", "1"});
        // The drag is over once it lets go of the pointer; the host's idle then shows what it said.
        ASSERT_TRUE(host.pumpUntil(kmtest::pointerFree));
        host.pump(100);
        EXPECT_EQ(k.statusText, "");
        EXPECT_EQ(root().statusToast, "");
        EXPECT_EQ(k.playMode.load(), Kestomar::kPlayLoop);
    }
    kmtest::runProgram("xdotool", {"mousemove", "2550", "1590"});
    host.pump(60);
}

// A song (52 bars) dragged as audio onto a target the host serves on the editor's thread: the drag
// starts at once and the song is rendered on a worker while the pointer moves and after the
// release, and the host's loop keeps turning all the while. The turns are counted, not timed: a
// loaded machine slows the loop and the render alike, while a render on the loop's thread would
// leave it no turn. The target receives the file's name only once the file is whole, and it holds
// the whole song.
TEST_F(EditorWindow, ASongDraggedAsAudioKeepsTheHostsLoopTurningAndArrivesWhole) {
    Kestomar& k = plugin();
    if (!k.project.song_mode) k.ToggleSongMode();
    const km::Loop song = km::renderSong(k.project);
    ASSERT_EQ(song.bars, 52);
    kmtest::XdndDropTarget target(1500, 100, false, kmtest::XdndDropTarget::Served::ByCaller);
    kmtest::WindowPump host(k, *window_, false);
    bool pressed = false;
    bool dragBegun = false;
    bool renderingWhenTheDragBegan = false;
    int turnsWhileRendering = 0;  // from the drag's start until the file is whole
    std::string path;  // the file the target received, as it arrived
    std::uintmax_t sizeOnArrival = 0;
    host.everyRound = [&] {
        const bool rendering = k.dragRenders.workers() > 0 && path.empty();
        if (pressed && !dragBegun && root().dragOutStarted) {
            dragBegun = true;
            renderingWhenTheDragBegan = rendering;
        }
        if (dragBegun && rendering) ++turnsWhileRendering;
        target.serve();
        const platform::DroppedFiles files = platform::readFileUriList(target.received());
        if (path.empty() && !files.paths.empty()) {
            path = files.paths.front();
            std::error_code error;
            sizeOnArrival = std::filesystem::file_size(path, error);
        }
    };
    root().setDirty();
    host.pump(60);

    // The AUDIO handle of the strip, (730, 664) .. (844, 724).
    const std::string id = std::to_string(window_->windowId());
    kmtest::runProgram("xdotool", {"mousemove", "--window", id, "787", "694", "mousedown", "1"});
    // A drag before took its press's release: the new press is the one that starts without a drag.
    ASSERT_TRUE(host.pumpUntil([] { return root().pressedIndex >= 0 && !root().dragOutStarted; }));
    pressed = true;
    std::atomic<bool> dragging{false};
    std::thread person = carryOntoTarget(dragging);
    host.pumpUntil([] { return root().dragOutStarted; });
    dragging = true;
    // The render takes seconds here, many more under the sanitizers.
    EXPECT_TRUE(host.pumpUntil([&] { return !path.empty(); }, 300000)) << "nothing arrived";
    person.join();
    host.pump(60);

    EXPECT_TRUE(renderingWhenTheDragBegan) << "the song was rendered before the drag began";
    EXPECT_GE(turnsWhileRendering, 20) << "the host's loop stood still while the song was rendered";
    const int rate = k.sampleRate() > 8000.0 ? int(k.sampleRate()) : 48000;
    ASSERT_TRUE(kmtest::soxInstalled()) << "sox is not installed (scripts/deps --tests installs it)";
    EXPECT_TRUE(kmtest::soxSeesStereo24(path, rate, km::offlineRenderFrames(song, rate)));
    std::error_code error;
    EXPECT_EQ(sizeOnArrival, std::filesystem::file_size(path, error))
        << "the file was not whole when its name went out";
    EXPECT_NE(root().statusToast, "Your system didn't start the drag. Use Export.");
    EXPECT_NE(root().statusToast, "Couldn't prepare the file. Try Export.");
    shoot("editor-after-song-drag");
    k.ToggleSongMode();
    k.playMode = Kestomar::kPlayLoop;
}

}  // namespace
