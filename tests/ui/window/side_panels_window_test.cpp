// The DAW help, the tour and the update notice in the real window, under an Xvfb of the test's
// own: clicks sent through xdotool reach the help's Close, the tour's Next and the notice's
// Update now and Cancel, and screenshots are left in the build folder: the help, every tip of the
// tour in the plug-in and in the standalone program, and the notice in each of its states (the
// update jobs talk to the local HTTPS test server).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "platform/window/x11_window.h"
#include "support/build_tree.h"
#include "support/editing_instrument.h"
#include "support/https_server.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/update_fixtures.h"
#include "support/window_pump.h"
#include "support/xvfb_display.h"
#include "ui/kestomar_ui.h"
#include "ui/palette.h"
#include "ui/root.h"

namespace {

using platform::Rect;
using platform::X11Window;

// The editor of an instrument in a window of its own at the editor's size, pumped as a host would.
class PanelWindow {
public:
    explicit PanelWindow(kmtest::EditingInstrument& instrument) : instrument_(instrument) {
        Kestomar& k = plugin();
        k.prefs.updatesOn = false;
        k.prefs.tipsSeen = true;
        std::string error;
        window_ = X11Window::open(platform::WindowSpec{}, error);
        EXPECT_NE(window_, nullptr) << error;
        if (!window_) return;
        KestomarUI::Build(k, *window_);
        root().tourStep = -1;
    }
    ~PanelWindow() {
        window_.reset();
        plugin().DetachEditor();
    }

    bool open() const { return window_ != nullptr; }
    Kestomar& plugin() { return instrument_.plugin(); }
    kmui::Root& root() { return *plugin().editorRoot; }

    kmtest::WindowPump host() { return kmtest::WindowPump(plugin(), *window_, false); }
    bool pumpUntil(const std::function<bool()>& done) { return host().pumpUntil(done); }
    // The window's pixel at an editor point, as RGB.
    std::uint32_t pixelAt(float x, float y) {
        std::vector<std::uint8_t> bgra;
        int width = 0;
        int height = 0;
        if (!window_->capture(bgra, width, height) || int(x) >= width || int(y) >= height) return 0xFFFFFFFFu;
        const std::uint8_t* p = &bgra[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4];
        return (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[1]) << 8) | p[0];
    }
    // The overlay's first button, as this frame placed it (a cut text's region, which only has a
    // tooltip, is none).
    Rect firstButton() {
        root().setDirty();
        const auto button = [&] {
            return std::find_if(root().regions.begin(), root().regions.end(),
                                [](const kmui::Root::HitRegion& r) { return bool(r.click); });
        };
        EXPECT_TRUE(pumpUntil([&] { return button() != root().regions.end() && !root().isDirty(); }))
            << "no frame drawn";
        return button() == root().regions.end() ? Rect() : button()->rect;
    }
    // A screenshot once the screen shows the panel: its fill at `x` on the first button's line.
    void shoot(const std::string& name, float panelLeft) {
        const Rect button = firstButton();
        EXPECT_TRUE(pumpUntil([&] { return pixelAt(panelLeft + 8, button.midY()) == kmui::colPanel.hex(); })) << name;
        host().save("panels-" + name);
    }
    // A click through the X server at the middle of `r`.
    void click(const Rect& r) {
        const kmtest::ProgramRun run = kmtest::runProgram(
            "xdotool", {"mousemove", "--window", std::to_string(window_->windowId()), std::to_string(int(r.midX())),
                        std::to_string(int(r.midY())), "click", "1"});
        EXPECT_EQ(run.exit_code, 0) << run.err;
    }

    // The tour's tips, each shot; a click on Next goes from the first to the second.
    void shootTour(const std::string& kind) {
        for (int step = 0; step < 15; ++step) {
            root().tourStep = step;
            char name[32];
            std::snprintf(name, sizeof name, "tour-%s-%02d", kind.c_str(), step + 1);
            shoot(name, firstButton().left - 18);  // Skip sits 18 inside the bubble
        }
        root().tourStep = 0;
        const Rect next = firstButton();
        click(root().regions.back().rect);
        EXPECT_TRUE(pumpUntil([&] { return root().tourStep == 1; })) << "Next, clicked at " << next.left;
        root().tourStep = -1;
    }

private:
    kmtest::EditingInstrument& instrument_;
    std::unique_ptr<X11Window> window_;
};

TEST(SidePanelsWindow, TheHelpAndTheTourOfThePlugIn) {
    std::string why;
    ASSERT_FALSE(kmtest::xvfbDisplay(&why).empty()) << why;
    kmtest::EditingInstrument instrument(kmtest::EditingInstrument::seeded());
    PanelWindow window(instrument);
    ASSERT_TRUE(window.open());

    window.root().dawHelpOpen = true;
    const Rect close = window.firstButton();
    window.shoot("daw-help", close.right + 28 - 860);
    window.click(close);
    EXPECT_TRUE(window.pumpUntil([&] { return !window.root().dawHelpOpen; }));

    window.shootTour("plugin");
}

TEST(SidePanelsWindow, TheTourOfTheStandaloneProgram) {
    std::string why;
    ASSERT_FALSE(kmtest::xvfbDisplay(&why).empty()) << why;
    // Without a library: the tips that differ from the plug-in's sit on the loop view's buttons.
    kmtest::EditingInstrument::Options options;
    options.api = platform::ApiKind::Standalone;
    options.withLibrary = false;
    kmtest::EditingInstrument instrument(options);
    PanelWindow window(instrument);
    ASSERT_TRUE(window.open());
    window.shootTour("standalone");
}

TEST(SidePanelsWindow, TheUpdateNoticeInEachState) {
    std::string why;
    ASSERT_FALSE(kmtest::xvfbDisplay(&why).empty()) << why;
    kmtest::HttpsTestServer* server = kmtest::HttpsTestServer::shared(&why);
    ASSERT_NE(server, nullptr) << "no local HTTPS server: " << why;
    kmtest::EditingInstrument::Options options;
    options.withLibrary = false;
    kmtest::EditingInstrument instrument(options);
    PanelWindow window(instrument);
    ASSERT_TRUE(window.open());
    Kestomar& k = instrument.plugin();

    const kmtest::TestSigningKey key(true);
    kmtest::TempDir dir("km_notice_window");
    std::filesystem::remove_all(server->root() / "downloads");
    // `answering`: else the server takes the request and says nothing until the client gives up.
    const auto useJobs = [&](bool answering) {
        km::UpdateJobSettings settings;
        settings.server = kmtest::localUpdateServer(*server);
        if (!answering) settings.server.baseUrl += "/silent?then=";
        settings.trustedKey = key.publicKey();
        settings.downloadFolder = dir.path() / "update";
        settings.openInstaller = [](const std::filesystem::path&, std::string&) { return true; };
        k.updates = std::make_unique<km::UpdateJobs>(settings);
    };
    const auto state = [&] { return k.updates->state(); };
    const auto panelLeft = [&] { return window.root().bounds().midX() - 250; };
    const auto updateNow = [&] {
        k.updates->clearFinished();  // as the header's update button brings the offer back
        k.prefs.updateDismissed = false;
        window.click(window.firstButton());
    };

    useJobs(false);
    k.SetLatestVersion("0.9.11", "Tighter fills, a tom run that follows the toms, and the kit bar remembers its key.");
    window.shoot("notice-0-available", panelLeft());
    updateNow();
    EXPECT_TRUE(window.pumpUntil([&] { return state() == km::kUpdateChecking; }));
    window.shoot("notice-1-checking", panelLeft());

    useJobs(true);
    // The download still runs when the shot is taken and Cancel clicked, however busy the machine:
    // the server holds its last piece until then.
    kmtest::HeldLastPiece held(kmtest::publishRelease(*server, key, "0.9.11", 4 << 20, /*slow=*/true));
    updateNow();
    EXPECT_TRUE(window.pumpUntil([&] { return k.updates->downloadedBytes() > 400000; }));
    EXPECT_EQ(state(), km::kUpdateDownloading);
    window.shoot("notice-2-downloading", panelLeft());
    window.click(window.firstButton());  // Cancel
    EXPECT_TRUE(window.pumpUntil([&] { return state() == km::kUpdateFailed; }));
    held.letGo();
    EXPECT_EQ(k.updates->message(), "Update cancelled.");
    window.shoot("notice-4-cancelled", panelLeft());

    kmtest::publishRelease(*server, key, "0.9.11", 5000);
    updateNow();
    EXPECT_TRUE(window.pumpUntil([&] { return state() == km::kUpdateInstallerOpen; }));
    window.shoot("notice-3-installer-open", panelLeft());

    kmtest::publishManifest(*server, key, R"({"product": "kestomar", "version": "0.9.12", "win": {}})");
    updateNow();
    EXPECT_TRUE(window.pumpUntil([&] { return state() == km::kUpdateFailed; }));
    window.shoot("notice-4-no-linux-installer", panelLeft());
}

}  // namespace
