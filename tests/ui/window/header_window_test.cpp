// The header and the loop view in the real window, under an Xvfb of the test's own: clicks sent
// through xdotool reach the tempo's plus button and the Mixer tab, the screen shows the header's
// red NEW VARIATION, and screenshots of each state a new user meets are left in the build folder
// (no library, loading, BUILD, a two-bar loop in both kinds, bars 3-4 of a four-bar loop, a song).
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "platform/window/x11_window.h"
#include "support/build_tree.h"
#include "support/editing_instrument.h"
#include "support/held_library_load.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/window_pixels.h"
#include "support/window_pump.h"
#include "support/xvfb_display.h"
#include "ui/kestomar_ui.h"
#include "ui/root.h"

namespace {

using platform::X11Window;

// The editor of an instrument in a window of its own, pumped as a host would.
class HeaderWindow {
public:
    explicit HeaderWindow(kmtest::EditingInstrument& instrument) : instrument_(instrument) {
        Kestomar& k = instrument_.plugin();
        k.prefs.updatesOn = false;
        k.prefs.tipsSeen = true;  // no onboarding tour over the screen
        platform::WindowSpec spec;
        spec.width = 1280;
        spec.height = 760;
        std::string error;
        window_ = X11Window::open(spec, error);
        EXPECT_NE(window_, nullptr) << error;
        if (window_) KestomarUI::Build(k, *window_);
    }
    ~HeaderWindow() {
        window_.reset();
        instrument_.plugin().DetachEditor();
    }

    bool open() const { return window_ != nullptr; }
    kmui::Root& root() { return *instrument_.plugin().editorRoot; }

    kmtest::WindowPump host() { return kmtest::WindowPump(instrument_.plugin(), *window_, true); }
    void pump(int ms) { host().pump(ms); }
    bool pumpUntil(const std::function<bool()>& done, int ms) { return host().pumpUntil(done, ms); }
    void shoot(const std::string& name) {
        // The first frames of a new window take the X server a while: wait for the header.
        EXPECT_TRUE(pumpUntil([this] { return pixelAt(2, 2) == 0x121215u; }, 20000)) << name;
        pump(80);
        host().save("header-" + name);
    }
    // A click through the X server at an editor point (the window is at the editor's own size).
    void click(float x, float y) {
        const kmtest::ProgramRun run =
            kmtest::runProgram("xdotool", {"mousemove", "--window", std::to_string(window_->windowId()),
                                           std::to_string(int(x)), std::to_string(int(y)), "click", "1"});
        EXPECT_EQ(run.exit_code, 0) << run.err;
    }
    std::uint32_t pixelAt(int x, int y) { return kmtest::windowPixel(*window_, x, y); }

private:
    kmtest::EditingInstrument& instrument_;
    std::unique_ptr<X11Window> window_;
};

TEST(HeaderWindowTest, WithoutALibraryAndWhileItLoads) {
    std::string why;
    ASSERT_FALSE(kmtest::xvfbDisplay(&why).empty()) << why;
    kmtest::EditingInstrument::Options options;
    options.withLibrary = false;
    kmtest::EditingInstrument instrument(options);
    Kestomar& k = instrument.plugin();
    for (int i = 0; i < 5000 && k.LibraryLoading(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    k.Tick();
    HeaderWindow window(instrument);
    ASSERT_TRUE(window.open());
    window.shoot("no-library");

    kmtest::TempDir folder("km_window_loading");
    kmtest::HeldLibraryLoad load(k, folder.path().string());
    window.shoot("loading");
    EXPECT_TRUE(k.LibraryLoading());
    load.release();
    EXPECT_TRUE(window.pumpUntil([&] { return !k.LibraryLoading(); }, 5000));
}

TEST(HeaderWindowTest, BuildThenTheLoopsOfThePlugIn) {
    std::string why;
    ASSERT_FALSE(kmtest::xvfbDisplay(&why).empty()) << why;
    kmtest::EditingInstrument instrument(kmtest::EditingInstrument::seeded());
    Kestomar& k = instrument.plugin();
    ASSERT_TRUE(k.hasLoop);
    const km::Loop first = k.project;
    k.project = km::Loop{};
    k.hasLoop = false;
    HeaderWindow window(instrument);
    ASSERT_TRUE(window.open());
    window.shoot("build");

    k.project = first;
    k.hasLoop = true;
    k.PublishRenderState();
    window.pump(60);
    EXPECT_TRUE(window.pumpUntil([&] { return window.pixelAt(1080, 20) == 0xe10600u; }, 5000))
        << std::hex << window.pixelAt(1080, 20);  // NEW VARIATION, red with a library
    const float bpm = k.project.bpm;
    window.click(684, 36);  // the tempo's plus
    EXPECT_TRUE(window.pumpUntil([&] { return k.project.bpm == bpm + 1.0f; }, 5000)) << k.project.bpm;
    k.playPosition = 3.0;
    k.ownPlay = true;
    window.shoot("two-bar-loop-plugin");

    k.SetLoopLength(4);
    k.playPosition = 9.5;  // bar 3: the page follows
    window.pump(60);
    EXPECT_EQ(window.root().barPage, 1);
    window.shoot("bars-3-4");

    k.ToggleSongMode();
    k.playPosition = 42.0;  // bar 11 of the song
    window.shoot("song-mode");

    window.click(152, 101);  // the Mixer tab
    EXPECT_TRUE(window.pumpUntil([&] { return window.root().mixerShown; }, 5000));
    k.ownPlay = false;
}

TEST(HeaderWindowTest, TheStandaloneLayout) {
    std::string why;
    ASSERT_FALSE(kmtest::xvfbDisplay(&why).empty()) << why;
    kmtest::EditingInstrument instrument(kmtest::EditingInstrument::seeded(platform::ApiKind::Standalone));
    Kestomar& k = instrument.plugin();
    ASSERT_TRUE(k.hasLoop);
    HeaderWindow window(instrument);
    ASSERT_TRUE(window.open());
    k.statusText = "Saved.";  // short enough for the status line between Tap and the library
    window.shoot("two-bar-loop-standalone");
}

}  // namespace
