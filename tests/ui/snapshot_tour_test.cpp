// The screenshot tour and its tick log through the harness on the moved clock: off without a
// folder and in the plug-in, the log's lines and their cadence, the tour's start after the first
// library, the sixteen steps with their actions and pictures (whole PNGs of the editor's size),
// and the end of the tour. The folder is read from "KM_SNAP_DIR" once per process, so all but one
// test hand it to the root directly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "model/role.h"
#include "platform/gfx/cairo_graphics.h"
#include "platform/gfx/recording_graphics.h"
#include "plugin/kestomar.h"
#include "support/editor_harness.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "ui/palette.h"

namespace {

using kmtest::EditorHarness;

std::vector<std::string> logLines(const kmtest::TempDir& dir) {
    std::ifstream in(dir / "log.txt");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

EditorHarness::Options standalone(bool withLibrary = true) {
    EditorHarness::Options options;
    options.api = platform::ApiKind::Standalone;
    options.withLibrary = withLibrary;
    return options;
}

// One pass of the host: the clock moves, the editor's idle step runs, and a frame is drawn, in
// pixels when a picture is pending (the recording back end has none to read back).
void pass(EditorHarness& h, double seconds) {
    h.advance(seconds);
    kmui::Root& root = h.root();
    root.idle();
    if (root.snapshotPath.empty()) {
        h.frame();
        return;
    }
    platform::CairoGraphics g(root.bounds().width(), root.bounds().height());
    g.beginFrame(kmui::colBackground);
    root.DrawFrame(g);
    g.endFrame();
}

// Passes until the tour reaches `step` (or a bound of passes runs out).
void runUntilStep(EditorHarness& h, int step) {
    for (int i = 0; i < 200 && h.root().snapStep < step; ++i) pass(h, 0.5);
}

// The size and colour type of a PNG as an outside reader sees it; empty when it cannot read it.
std::string pngInfo(const std::string& path) {
    const std::string script =
        "import sys,struct,zlib\n"
        "d=open(sys.argv[1],'rb').read()\n"
        "assert d[:8]==b'\\x89PNG\\r\\n\\x1a\\n'\n"
        "p=8;idat=b'';w=h=0\n"
        "while p<len(d):\n"
        " n,t=struct.unpack('>I4s',d[p:p+8]);c=d[p+8:p+8+n]\n"
        " assert zlib.crc32(t+c)==struct.unpack('>I',d[p+8+n:p+12+n])[0]\n"
        " if t==b'IHDR':w,h,b,ct=struct.unpack('>IIBB',c[:10])\n"
        " if t==b'IDAT':idat+=c\n"
        " p+=12+n\n"
        "assert t==b'IEND'\n"
        "assert len(zlib.decompress(idat))==h*(1+w*4)\n"
        "print(f'{w}x{h} ct={ct}')\n";
    const std::string command = "python3 -c \"$KM_PNG_CHECK\" '" + path + "' 2>/dev/null";
    kmtest::ScopedEnv env("KM_PNG_CHECK", script);
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return "";
    std::string out;
    char buffer[128];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
    pclose(pipe);
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

TEST(SnapshotTour, WithoutAFolderOrInThePlugInNothingHappens) {
    kmtest::TempDir dir("km-snap");
    {
        EditorHarness h(standalone());
        ASSERT_TRUE(h.root().snapFolder.empty());  // "KM_SNAP_DIR" is not set for the tests
        for (int i = 0; i < 20; ++i) pass(h, 0.5);
        EXPECT_EQ(h.root().snapStep, -1);
        EXPECT_TRUE(h.root().snapshotPath.empty());
    }
    {
        EditorHarness h;  // the plug-in, even when handed a folder
        h.root().snapFolder = dir.path().string();
        for (int i = 0; i < 20; ++i) pass(h, 0.5);
        EXPECT_EQ(h.root().snapStep, -1);
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(SnapshotTour, TheFolderComesFromTheEnvironmentInTheStandaloneProgramOnly) {
    kmtest::TempDir dir("km-snap");
    kmtest::ScopedEnv env("KM_SNAP_DIR", dir.path().string());
    // A fresh process, so that the variable is read for the first time there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            EditorHarness standaloneEditor(standalone(false));
            EditorHarness plugInEditor(EditorHarness::noLibrary());
            const bool ok = standaloneEditor.root().snapFolder == dir.path().string() &&
                            plugInEditor.root().snapFolder.empty();
            std::exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(SnapshotTour, TheLogWaitsForTheLibraryAndThenEveryTwoSeconds) {
    kmtest::TempDir dir("km-snap");
    EditorHarness h(standalone(false));
    h.root().snapFolder = dir.path().string();
    pass(h, 0.1);
    ASSERT_EQ(logLines(dir).size(), 1u);  // at once
    EXPECT_EQ(logLines(dir)[0], "tick step=-1 cat=1 loading=0 tracks=0 pending=0 draws=1");
    for (int i = 0; i < 19; ++i) pass(h, 0.5);  // at 0.1 s, then past 2.1, 4.6 and 7.1 s
    const std::vector<std::string> lines = logLines(dir);
    EXPECT_EQ(lines.size(), 4u);
    for (const std::string& line : lines) EXPECT_EQ(line.rfind("tick step=-1 cat=1 loading=0 tracks=0", 0), 0u) << line;
    EXPECT_EQ(h.root().snapStep, -1);  // no library, no loop: the tour never starts
}

TEST(SnapshotTour, SixteenStepsWithTheirActionsAndPictures) {
    kmtest::TempDir dir("km-snap");
    EditorHarness h(standalone());
    kmui::Root& root = h.root();
    Kestomar& k = h.plugin();
    root.tourStep = 0;  // the onboarding tour is open
    root.snapFolder = dir.path().string();

    pass(h, 0.02);
    EXPECT_EQ(root.snapStep, 0);
    EXPECT_EQ(root.tourStep, -1);  // closed as the walk starts
    ASSERT_EQ(logLines(dir).size(), 1u);
    EXPECT_EQ(logLines(dir)[0].rfind("tick step=-1 cat=1 loading=0 tracks=", 0), 0u) << logLines(dir)[0];
    const std::size_t partsAtStart = k.project.tracks.size();

    runUntilStep(h, 1);
    EXPECT_EQ(root.partTab, 1);
    runUntilStep(h, 2);
    EXPECT_EQ(root.partTab, 0);
    EXPECT_TRUE(root.soundMapOpen);
    runUntilStep(h, 3);
    EXPECT_FALSE(root.soundMapOpen);
    EXPECT_TRUE(k.project.song_mode);
    runUntilStep(h, 4);
    EXPECT_FALSE(k.project.song_mode);
    EXPECT_TRUE(root.mixerShown);
    runUntilStep(h, 6);
    EXPECT_EQ(root.tourStep, 7);
    runUntilStep(h, 8);
    EXPECT_TRUE(root.updateNoticeForced);
    runUntilStep(h, 10);
    EXPECT_EQ(k.project.length_bars, 4);
    EXPECT_EQ(root.stepTool, 2);
    EXPECT_TRUE(std::any_of(k.project.bar_fills.begin(), k.project.bar_fills.end(),
                            [](const km::BarFill& fill) { return fill.bar == 3 && fill.type == "snare_roll"; }));
    runUntilStep(h, 12);
    EXPECT_EQ(root.tourStep, -1);
    ASSERT_EQ(k.project.tracks.size(), partsAtStart + 4);
    const km::Role added[] = {km::RoleTom, km::RoleRide, km::RolePercHigh, km::RoleCrash};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(k.project.tracks[partsAtStart + std::size_t(i)].role, added[i]);
    EXPECT_EQ(root.barPage, 1);
    EXPECT_FALSE(root.pageFollow);
    runUntilStep(h, 14);
    EXPECT_EQ(root.stepTool, 0);
    EXPECT_NE(k.project.bars34, 0);  // bars 3-4 have their own notes
    k.SetTempo(97.0f);  // a tempo of its own: the tour's taps follow the take's, whatever it is
    runUntilStep(h, 15);
    EXPECT_TRUE(k.tapMode.load());
    k.PollTaps();
    ASSERT_EQ(k.tapGrid.stepsPerBar, 16);
    for (int step = 0; step < 16; ++step) {
        EXPECT_FLOAT_EQ(k.tapGrid.weight[0][step], step % 4 == 0 ? 1.0f : 0.0f) << "kick, step " << step;
        EXPECT_FLOAT_EQ(k.tapGrid.weight[1][step], step == 4 || step == 12 ? 1.0f : 0.0f) << "clap, step " << step;
    }

    runUntilStep(h, 16);
    ASSERT_EQ(root.snapStep, 16);
    const char* names[] = {"01-main",          "02-sound-tab",      "03-sound-map",   "04-song",
                           "05-mixer",         "06-libraries",      "07-tour-part",   "08-tour-swing",
                           "09-update",        "10-main-after",     "11-four-bars",   "12-tour-tools",
                           "13-four-bars-many", "14-song-four-bars", "15-own-bars-34", "16-tap-to-build"};
    for (const char* name : names)
        EXPECT_TRUE(std::filesystem::is_regular_file(dir / (std::string(name) + ".png"))) << name;
    std::ostringstream size;
    size << int(root.bounds().width()) << 'x' << int(root.bounds().height()) << " ct=6";
    EXPECT_EQ(pngInfo((dir / "05-mixer.png").string()), size.str());

    // Over: the frame no longer calls the walk, the log goes on.
    const std::size_t linesAtEnd = logLines(dir).size();
    root.snapLogTime = -1e9;
    platform::RecordingGraphics g;
    root.DrawFrame(g);
    EXPECT_EQ(logLines(dir).size(), linesAtEnd);
    for (int i = 0; i < 8; ++i) pass(h, 0.5);
    EXPECT_GT(logLines(dir).size(), linesAtEnd);
    EXPECT_EQ(logLines(dir).back().rfind("tick step=16 ", 0), 0u) << logLines(dir).back();
}

}  // namespace
