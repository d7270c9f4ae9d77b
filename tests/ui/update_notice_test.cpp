// The update notice against the update jobs and the local HTTPS test server, signed with a key made
// here: the offer, the download's progress and its cancel, the endings (installer open, refused,
// failed), dismissing and skipping, the product page, and the fake xdg-open that the real window's
// page opening reaches.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <limits>
#include <thread>

#include <nlohmann/json.hpp>

#include "platform/gfx/fonts.h"
#include "platform/gfx/window_core.h"
#include "platform/os/standard_folders.h"
#include "support/editor_harness.h"
#include "support/https_server.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/update_fixtures.h"
#include "ui/palette.h"
#include "update/update_settings.h"

namespace {

namespace fs = std::filesystem;
using platform::DrawCall;
using platform::Rect;

// This has to stay above kGetIt, which is built from it: such constants in one file are
// initialised in the order they are written.
const std::string kHost = km::kUpdateHost;
const std::string kGetIt = "Get it on " + kHost;

// An editor without a library whose instrument's update jobs talk to the local server.
class UpdateNotice : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // A server that does not start leaves a null pointer here and its reason in why_; SetUp
        // reports it for each test.
        server_ = kmtest::HttpsTestServer::shared(&why_);
        editor_ = new kmtest::EditorHarness(kmtest::EditorHarness::noLibrary());
    }
    static void TearDownTestSuite() {
        // The editor is the suite's own and is deleted here. The server came from shared() and is
        // left alone.
        delete editor_;
        editor_ = nullptr;
    }
    void SetUp() override {
        // A fatal failure in SetUp makes gtest skip the test's body, so the tests can use server_
        // without checking it.
        ASSERT_NE(server_, nullptr) << "no local HTTPS server: " << why_;
        // The server outlives each test, so a release published by the one before would still be
        // offered.
        fs::remove_all(server_->root() / "downloads");
        Kestomar& k = plugin();
        km::UpdateJobSettings settings;
        settings.server = kmtest::localUpdateServer(*server_);
        // The jobs accept what key_ signs: the tests publish with the same key, and its public
        // half is the trusted one.
        settings.trustedKey = key_.publicKey();
        settings.downloadFolder = dir_.path() / "update";
        // No installer is started. The call is counted, and it succeeds while openerReason_ is
        // empty; otherwise the text becomes the reason for the failure.
        settings.openInstaller = [this](const fs::path&, std::string& reason) {
            ++installersOpened_;
            reason = openerReason_;
            return openerReason_.empty();
        };
        // New jobs for each test, so no state, message or download is carried over from the last
        // one.
        k.updates = std::make_unique<km::UpdateJobs>(settings);
        // The preferences belong to the shared editor. A version skipped or a notice dismissed in
        // one test would hide the notice in the next, so they are reset before the version is
        // announced.
        k.prefs.latestVersion.clear();
        k.prefs.skipVersion.clear();
        k.prefs.updateDismissed = false;
        k.SetLatestVersion("0.9.11", "Tighter fills.");
        k.prefs.tipsSeen = true;  // no tour over the notice
        k.SavePrefs();            // as the check does
        root().tourStep = -1;
        root().updateNoticeForced = false;
        editor_->ui().openedUrls.clear();
        // Real font widths are needed, since the tests check where messages wrap and where they
        // are cut.
        editor_->last().setMeasurer(platform::fontMeasurer());
        editor_->frame();
    }

    static kmui::Root& root() { return editor_->root(); }
    static Kestomar& plugin() { return editor_->plugin(); }
    static kmtest::EditorHarness& editor() { return *editor_; }
    static const platform::RecordingGraphics& last() { return editor_->last(); }

    // Idle steps, as the host runs them, until `done` holds (at most 20 s).
    static bool idleUntil(const std::function<bool()>& done) {
        editor_->idleUntil(done, 20.0);
        editor_->idle();
        // The condition is asked once more, so running out of time gives false and the caller's
        // ASSERT fails.
        return done();
    }
    static int state() { return plugin().updates->state(); }
    // Clicks "Update now" and waits for the download's end.
    void downloadToTheEnd() {
        editor().clickText("Update now");
        // The states are ordered: checking and downloading come before kUpdateInstallerOpen, and
        // both endings, installer open and failed, are at or after it.
        ASSERT_TRUE(idleUntil([] { return state() >= km::kUpdateInstallerOpen; }));
    }

    // The panel is centred: (1280 - 500) / 2 = 390 and (760 - 230) / 2 = 265.
    static Rect panel() { return Rect(390, 265, 890, 495); }  // 500 x 230 in 1280 x 760
    // The texts of the notice's message lines (13.68 px "km-400" below the version line).
    static std::vector<const DrawCall*> messageLines() {
        // Lines count from 92 below the panel's top, which is 357 in the window. The offer has
        // further sentences down there, so its test takes just the first line.
        std::vector<const DrawCall*> lines;
        for (const DrawCall* call : last().callsOf(DrawCall::Kind::Text))
            if (call->style.fontKey == "km-400" && call->rect.top >= panel().top + 92) lines.push_back(call);
        return lines;
    }
    // The version line is drawn while checking and downloading as well, so it serves as the sign
    // of the notice. Both versions are written out: a new kRunningVersion means changing this text
    // too.
    static bool noticeShown() { return last().findText("KESTO MAR 0.9.11 is out. You have 0.9.10.") != nullptr; }

    inline static kmtest::HttpsTestServer* server_ = nullptr;
    inline static std::string why_;
    inline static kmtest::EditorHarness* editor_ = nullptr;
    // gtest makes a new fixture object for each test, so the key, the folder, the count and the
    // reason start afresh, unlike the static server and editor.
    kmtest::TestSigningKey key_{true};
    kmtest::TempDir dir_{"km_notice"};
    int installersOpened_ = 0;
    std::string openerReason_;  // empty: the installer opens
};

TEST_F(UpdateNotice, TheOfferNamesBothVersionsTheNotesAndTheHost) {
    const Rect p = panel();
    EXPECT_EQ(editor().rectOfText("UPDATE AVAILABLE"), Rect(p.left + 42, p.top + 24, p.right - 28, p.top + 56));
    const std::string version = std::string("KESTO MAR 0.9.11 is out. You have ") + km::kRunningVersion + ".";
    // The built text is compared with the written one, so a changed kRunningVersion shows up here
    // and not just as a notice that cannot be found.
    EXPECT_EQ(version, "KESTO MAR 0.9.11 is out. You have 0.9.10.");
    EXPECT_EQ(editor().rectOfText(version), Rect(p.left + 28, p.top + 66, p.right - 28, p.top + 88));
    EXPECT_EQ(editor().rectOfText("Tighter fills."), Rect(p.left + 28, p.top + 92, p.right - 28, p.top + 112));
    EXPECT_NE(last().findText("Downloaded from " + kHost + " and checked against Orvalis's signature."), nullptr);
    EXPECT_NE(last().findText("Your loops and settings stay as they are."), nullptr);

    // The button row starts at 495 - 58 = 437 and is 34 high, which leaves 24 below it.
    const float m = p.bottom - 58;
    const struct {
        const char* label;
        Rect rect;
    } buttons[] = {{"Update now", {p.left + 28, m, p.left + 170, m + 34}},
                   {"Later", {p.left + 180, m, p.left + 256, m + 34}},
                   {"Skip this version", {p.left + 266, m, p.left + 412, m + 34}},
                   {"Page", {p.left + 420, m, p.right - 28, m + 34}}};
    ASSERT_EQ(root().regions.size(), 4u) << "modal: only its buttons";
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(root().regions[i].rect, buttons[i].rect) << buttons[i].label;
        EXPECT_EQ(editor().rectOfText(buttons[i].label), buttons[i].rect);
        // Only "Page" has a tooltip; the other buttons' regions carry an empty one.
        EXPECT_EQ(root().regions[i].tooltip, i == 3 ? "Open the KESTO MAR page on " + kHost : "");
    }
    editor().hoverTooltip("Open the KESTO MAR page on " + kHost);
    EXPECT_NE(last().findText("Open the KESTO MAR page on " + kHost), nullptr) << "the notice draws its tooltip";

    // No notes, and notes longer than the panel.
    for (const std::string& notes : {std::string(), std::string(200, 'n')}) {
        // Empty notes are replaced by a general sentence. The 200 letters have no blank to wrap
        // at, so that line must be cut and end in "...".
        plugin().prefs.latestNotes = notes;
        editor().frame();
        const DrawCall* line = messageLines().front();
        if (notes.empty()) {
            EXPECT_EQ(line->text, "A new version of KESTO MAR.");
        } else {
            EXPECT_EQ(line->text.substr(line->text.size() - 3), "...");
            // 444 is the panel's width of 500 less a margin of 28 on each side.
            EXPECT_LE(platform::measureText(line->style, line->text), 444.0f);
        }
    }
}

TEST_F(UpdateNotice, UpdateNowChecksThenDownloadsWithItsProgressAndCancelEndsIt) {
    // The release is 1048576 bytes, sent slowly and with its last piece held back, so the download
    // cannot finish while the test looks at its progress.
    kmtest::HeldLastPiece held(kmtest::publishRelease(*server_, key_, "0.9.11", 1 << 20, /*slow=*/true));
    editor().clickText("Update now");
    const Rect p = panel();
    const float m = p.bottom - 58;
    const Rect cancel(p.right - 128, m, p.right - 28, m + 34);
    // The track is 444 wide and 8 high, between the message and the percentage.
    const Rect track(p.left + 28, p.top + 126, p.right - 28, p.top + 134);
    // The filled part is found by its colour and the track's top edge. A null result means that no
    // progress is drawn yet, which is what the checking state expects.
    const auto bar = [&]() -> const DrawCall* {
        for (const DrawCall* call : last().callsOf(DrawCall::Kind::FillRoundRect))
            if (call->color == kmui::colText && call->rect.top == track.top) return call;
        return nullptr;
    };
    // Checking and downloading share this layout and differ in the message, so both are checked
    // through here. A failed ASSERT leaves the lambda, not the test.
    const auto progressShown = [&](const char* message) {
        EXPECT_EQ(editor().rectOfText(message), Rect(p.left + 28, p.top + 96, p.right - 28, p.top + 116));
        EXPECT_NE(last().findText("Cancel"), nullptr);
        ASSERT_EQ(root().regions.size(), 1u) << "Cancel is the only control";
        EXPECT_EQ(root().regions[0].rect, cancel);
        bool trackDrawn = false;
        for (const DrawCall* call : last().callsOf(DrawCall::Kind::FillRoundRect))
            trackDrawn = trackDrawn || (call->rect == track && call->color == kmui::colWell);
        EXPECT_TRUE(trackDrawn);
    };

    // Checking: the size is not known yet.
    ASSERT_EQ(state(), km::kUpdateChecking);
    EXPECT_NE(last().findText("UPDATE AVAILABLE"), nullptr);
    progressShown("Checking the update ...");
    EXPECT_EQ(editor().rectOfText("0%"), Rect(p.left + 28, p.top + 138, p.right - 28, p.top + 156));
    ASSERT_NE(last().findText("0%"), nullptr);
    // The text's box spans the whole track, so the alignment is what puts the percentage at its
    // right end.
    EXPECT_EQ(last().findText("0%")->style.align, platform::Align::Far);
    EXPECT_EQ(bar(), nullptr) << "only the track";

    // Downloading: the bar and the percentage follow the bytes.
    ASSERT_TRUE(idleUntil([] { return plugin().updates->downloadedBytes() >= 200000; }));
    ASSERT_EQ(state(), km::kUpdateDownloading);
    editor().frame();
    progressShown("Downloading ...");
    const DrawCall* filled = bar();
    ASSERT_NE(filled, nullptr);
    const float shownWidth = filled->rect.width();
    // The wait above ends at 200000 bytes or more, about 0.19 of the release, so the bar must be
    // past 0.15. The held piece keeps it short of the full width.
    EXPECT_GT(shownWidth, 0.15f * track.width());
    EXPECT_LT(shownWidth, track.width());
    bool percentShown = false;
    // How far the download has come varies from run to run, so each possible percentage is looked
    // for and the one drawn is compared with the bar.
    for (int percent = 1; percent < 100; ++percent) {
        const DrawCall* call = last().findText(std::to_string(percent) + "%");
        if (call == nullptr) continue;
        percentShown = true;
        // The percentage is rounded down: a bar 111 wide of 444 gives 25. The added 0.001 keeps a
        // whole number from dropping by one when the division lands just under it.
        EXPECT_EQ(percent, int(100.0f * shownWidth / track.width() + 0.001f));
    }
    EXPECT_TRUE(percentShown);

    editor().clickText("Cancel");
    // A cancel ends in the same state as a failure; its message is what tells the two apart.
    ASSERT_TRUE(idleUntil([] { return state() == km::kUpdateFailed; }));
    EXPECT_NE(last().findText("UPDATE NOT INSTALLED"), nullptr);
    const std::vector<const DrawCall*> lines = messageLines();
    ASSERT_EQ(lines.size(), 1u) << "one sentence, one line";
    EXPECT_EQ(lines[0]->text, "Update cancelled.");
    EXPECT_EQ(lines[0]->color, kmui::colAmber);
    EXPECT_EQ(editor().rectOfText(kGetIt), Rect(p.left + 28, m, p.left + 230, m + 34));
    // "Close" takes the place that "Cancel" had.
    EXPECT_EQ(editor().rectOfText("Close"), cancel);
    EXPECT_EQ(installersOpened_, 0);
}

TEST_F(UpdateNotice, AReleaseWithoutALinuxInstallerOffersTheProductPage) {
    // The manifest is signed with the trusted key and names the offered version, so the job ends
    // because there is an entry for "win" and none for Linux.
    kmtest::publishManifest(*server_, key_, R"({"product": "kestomar", "version": "0.9.11", "win": {}})");
    downloadToTheEnd();
    ASSERT_EQ(state(), km::kUpdateFailed);
    const std::string& message = plugin().updates->message();
    EXPECT_EQ(message, "This update can't be installed automatically (no installer for this system). Get it from the page.");
    const std::vector<const DrawCall*> lines = messageLines();
    ASSERT_EQ(lines.size(), 2u);
    // The first line keeps the blank it was wrapped at, so joining the two gives the message back
    // exactly, with nothing put between them.
    EXPECT_EQ(lines[0]->text + lines[1]->text, message) << "wrapped once, nothing cut";
    EXPECT_EQ(lines[0]->text.back(), ' ');
    EXPECT_LE(platform::measureText(lines[0]->style, lines[0]->text), 444.0f);
    EXPECT_EQ(lines[1]->rect.top, panel().top + 116);

    // The primary button: the product page, then the notice goes. The pointer that clicked
    // "Update now" would be on it: it leaves, and the button shows its own colour.
    editor().ui().leave();
    bool primary = false;
    // The button's fill must have the accent colour and the very rectangle in which its label is
    // drawn.
    for (const DrawCall* call : last().callsOf(DrawCall::Kind::FillRoundRect))
        primary = primary || (call->color == kmui::colAccent && call->rect == editor().rectOfText(kGetIt));
    EXPECT_TRUE(primary);
    editor().clickText(kGetIt);
    // The harness keeps the address in openedUrls, so no browser is involved here.
    EXPECT_EQ(editor().ui().openedUrls, std::vector<std::string>{km::kProductPage});
    // Opening the page from a failed update also dismisses the notice. "Page" in the offer leaves
    // it open.
    EXPECT_TRUE(plugin().prefs.updateDismissed);
    EXPECT_EQ(last().findText("UPDATE NOT INSTALLED"), nullptr);
}

TEST_F(UpdateNotice, TheEndingsOfADownloadAndALongMessage) {
    // Installed: the installer opens, the notice says so with Close only.
    kmtest::publishRelease(*server_, key_, "0.9.11", 5000);
    downloadToTheEnd();
    ASSERT_EQ(state(), km::kUpdateInstallerOpen) << plugin().updates->message();
    EXPECT_EQ(installersOpened_, 1);
    EXPECT_NE(last().findText("INSTALLER OPEN"), nullptr);
    // A good ending uses the secondary text colour; the cancelled update above has its message in
    // amber.
    EXPECT_EQ(messageLines().front()->color, kmui::colTextSecondary);
    EXPECT_EQ(last().findText(kGetIt), nullptr);
    ASSERT_EQ(root().regions.size(), 1u);
    editor().clickText("Close");
    EXPECT_FALSE(noticeShown());

    // A message longer than two lines: wrapped once at a blank, the rest cut with "...".
    plugin().prefs.updateDismissed = false;  // as the header's update button brings it back
    // The dismissal and the finished job both have to go before the frame, or there would be no
    // "Update now" for downloadToTheEnd to click.
    plugin().updates->clearFinished();
    editor().frame();
    // A reason that is not empty makes openInstaller return false, so the download itself
    // succeeds, the job still ends as failed, and its message is too long for two lines.
    openerReason_ = "the desktop has no program for this kind of file, and every other way to open it was tried in "
                    "turn without any luck at all, so here is a reason far too long for two lines of the notice";
    downloadToTheEnd();
    ASSERT_EQ(state(), km::kUpdateFailed);
    const std::string& message = plugin().updates->message();
    const std::vector<const DrawCall*> lines = messageLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(message.substr(0, lines[0]->text.size()), lines[0]->text);
    EXPECT_EQ(lines[0]->text.back(), ' ');
    const std::string& second = lines[1]->text;
    ASSERT_EQ(second.substr(second.size() - 3), "...");
    // Without its "...", the second line must go on exactly where the first one ended: no word is
    // lost or repeated at the wrap.
    EXPECT_EQ(message.substr(lines[0]->text.size(), second.size() - 3), second.substr(0, second.size() - 3));
    EXPECT_LE(platform::measureText(lines[1]->style, second), 444.0f);
}

TEST_F(UpdateNotice, ADismissedNoticeStaysWhileTheDownloadRunsAndGoesAfter) {
    // The held piece keeps the job from running through the downloading state before the loop
    // below has seen it.
    kmtest::HeldLastPiece held(kmtest::publishRelease(*server_, key_, "0.9.11", 300000, /*slow=*/true));
    editor().clickText("Update now");
    // With false the notice is dismissed without skipping the version. That alone must not hide a
    // download still in progress.
    plugin().DismissUpdate(false);
    for (int s : {km::kUpdateChecking, km::kUpdateDownloading}) {
        ASSERT_TRUE(idleUntil([s] { return state() == s; }));
        editor().frame();
        EXPECT_TRUE(noticeShown()) << "state " << s;
    }
    // Letting the last piece go lets the job end, and from then on the earlier dismissal counts.
    held.letGo();
    ASSERT_TRUE(idleUntil([] { return state() >= km::kUpdateInstallerOpen; }));
    editor().frame();
    EXPECT_FALSE(noticeShown());
}

TEST_F(UpdateNotice, LaterHidesItForNowAndSkipForThisVersionAfterARestart) {
    // The preferences are replaced by defaults and read back from disk while the editor is closed,
    // so the new editor knows just what was saved.
    const auto restart = [] {
        editor().close();
        plugin().prefs = km::Preferences();
        plugin().LoadPrefs();
        editor().reopen();
        editor().frame();
    };
    editor().clickText("Later");
    EXPECT_FALSE(noticeShown());
    restart();
    // SetUp saved the announced version, so the notice returns after the restart without a new
    // check. The dismissal itself was not saved.
    EXPECT_TRUE(noticeShown()) << "Later is not remembered";

    editor().clickText("Skip this version");
    EXPECT_FALSE(noticeShown());
    std::ifstream saved(km::prefsPath());
    EXPECT_EQ(nlohmann::json::parse(saved)["skip_version"], "0.9.11");
    restart();
    // The version is still known after the restart, so the notice is missing because of the skip
    // and not for want of something to announce.
    EXPECT_EQ(plugin().prefs.latestVersion, "0.9.11");
    EXPECT_FALSE(noticeShown());
}

TEST_F(UpdateNotice, PageOpensTheProductPageAndForcedWithoutAVersionItAnnouncesASample) {
    editor().clickText("Page");
    EXPECT_EQ(editor().ui().openedUrls, std::vector<std::string>{km::kProductPage});
    EXPECT_TRUE(noticeShown()) << "the notice stays";

    plugin().prefs.latestVersion.clear();
    editor().frame();
    EXPECT_EQ(last().findText("UPDATE AVAILABLE"), nullptr) << "no version, no notice";
    // Forcing works without an announced version: the notice then names a sample, 0.6.2, although
    // it is older than the running version.
    root().updateNoticeForced = true;
    editor().frame();
    EXPECT_NE(last().findText("KESTO MAR 0.6.2 is out. You have 0.9.10."), nullptr);
}

TEST(UpdateNoticeProgress, TheShareDoneIsZeroWhileTheTotalIsUnknownAndNeverPastOne) {
    constexpr std::uint64_t kMost = std::numeric_limits<std::uint64_t>::max();
    // A total of 0 gives 0 instead of a division by it, and 1500 of 1000 is held at 1. The two
    // cases with kMost try the ends of the range: one byte of kMost is so small that it counts as
    // 0 here.
    const struct {
        std::uint64_t received, total;
        float fraction;
    } cases[] = {{0, 0, 0.0f},      {5000, 0, 0.0f}, {0, 1000, 0.0f},  {250, 1000, 0.25f},
                 {1000, 1000, 1.0f}, {1500, 1000, 1.0f}, {kMost, 1, 1.0f}, {1, kMost, 0.0f}};
    for (const auto& c : cases)
        EXPECT_NEAR(kmui::downloadFraction(c.received, c.total), c.fraction, 1e-6) << c.received << " of " << c.total;
}

// A folder first on PATH whose programs write their name and arguments, one line each, into a log.
class RecordingPrograms {
public:
    // path_ is built from dir_, so dir_ has to stay declared first: members are made in that order
    // and destroyed in reverse, so PATH's override ends before the folder does.
    RecordingPrograms() : path_("PATH", (dir_.path() / "bin").string() + ":/usr/bin:/bin") {
        fs::create_directories(dir_.path() / "bin");
        // Other openers, browsers and shells are recorded too, so a start by way of one of them
        // would leave a line of its own. The scripts name /bin/sh in full and so do not run the
        // recorded "sh".
        for (const char* name : {"xdg-open", "x-www-browser", "sensible-browser", "gio", "sh", "bash", "firefox"}) {
            const fs::path file = dir_.path() / "bin" / name;
            // The line is written with one printf, so a reader never sees half of it.
            std::ofstream(file) << "#!/bin/sh\nline='" << name << "'\nfor a in \"$@\"; do line=\"$line [$a]\"; done\n"
                                << "printf '%s\\n' \"$line\" >> '" << log().string() << "'\n";
            // A new file is not executable, and without this right the programs here could not be
            // started.
            fs::permissions(file, fs::perms::owner_all);
        }
    }
    fs::path log() const { return dir_.path() / "started.log"; }
    // The log once `lines` lines are in it (or 2 s have passed).
    std::vector<std::string> started(std::size_t lines) const {
        std::vector<std::string> got;
        for (int i = 0; i < 400; ++i) {
            got.clear();
            std::ifstream in(log());
            // A last line without its newline sets eof and is left out, so a line still being
            // written waits for the next round.
            for (std::string line; std::getline(in, line) && !in.eof();) got.push_back(line);  // whole lines only
            // started(0) is satisfied by the first read and returns what is there without waiting;
            // other counts allow 400 rounds of 5 ms.
            if (got.size() >= lines) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return got;
    }

private:
    kmtest::TempDir dir_{"km_fake_xdg_open"};
    kmtest::ScopedEnv path_;
};

// In a window core, whose page opening is the platform's: "Page" and "Get it on ..." start xdg-open
// with one argument, the product page, and nothing else starts.
TEST_F(UpdateNotice, PageAndGetItOnStartXdgOpenWithTheProductPageAlone) {
    ASSERT_EQ(std::string(km::kProductPage).rfind("https://", 0), 0u);
    RecordingPrograms programs;
    platform::WindowCore window(1280.0f, 760.0f, platform::fontMeasurer());
    // The shared editor is closed before the same plug-in is built into this window, and it is
    // reopened at the end for the next test.
    editor().close();
    KestomarUI::Build(plugin(), window);
    platform::RecordingGraphics g;
    g.setMeasurer(platform::fontMeasurer());
    double seconds = 100.0;
    // Each click draws a new frame first, since the notice and its labels change with the update's
    // state, and then presses the middle of the label's box.
    const auto click = [&](const std::string& label) {
        g.clear();
        window.drawFrame(g, seconds);
        const DrawCall* call = g.findText(label);
        ASSERT_NE(call, nullptr) << label;
        seconds += 1.0;  // no double-click
        window.mouseDown(call->rect.midX(), call->rect.midY(), kmtest::ControlHarness::kLeft, seconds);
        window.mouseUp(call->rect.midX(), call->rect.midY(), kmtest::ControlHarness::kLeft);
    };
    // The scripts put each argument in brackets of its own, so a second argument, or an address
    // split at a blank, would give a different line.
    const std::string opened = std::string("xdg-open [") + km::kProductPage + "]";
    click("Page");
    EXPECT_EQ(programs.started(1), std::vector<std::string>{opened});

    kmtest::publishManifest(*server_, key_, R"({"product": "kestomar", "version": "0.9.11", "win": {}})");
    plugin().StartUpdateDownload();
    // This window has no host to run its idle steps, so the test calls Tick itself, 4000 times at
    // most with 2 ms between. If the update has not ended by then, the click below does not find
    // its label.
    for (int i = 0; i < 4000 && state() < km::kUpdateInstallerOpen; ++i) {
        plugin().Tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    click(kGetIt);
    EXPECT_EQ(programs.started(2), (std::vector<std::string>{opened, opened}));
    // A program started by mistake gets 100 ms to write its line before the log is read for the
    // last time.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(programs.started(0).size(), 2u) << "nothing else started";
    // The window is local to this test, so it and the plug-in are parted before it goes, and only
    // then does the shared editor take the plug-in back.
    window.detach();
    plugin().DetachEditor();
    editor().reopen();
}

}  // namespace
