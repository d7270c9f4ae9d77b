// The part rows and the mixer in the real window, under an Xvfb of the test's own: a click sent
// through xdotool edits the step under it, the screen shows the rows' colours, and screenshots of
// both pages of a busy four-bar loop and of the playing mixer are left in the build folder.
#include <gtest/gtest.h>

#include <functional>

#include "generator/bars34.h"
#include "platform/window/x11_window.h"
#include "support/build_tree.h"
#include "support/editing_instrument.h"
#include "support/busy_loop.h"
#include "support/probe_root.h"
#include "support/run_program.h"
#include "support/window_pixels.h"
#include "support/window_pump.h"
#include "support/xvfb_display.h"
#include "ui/editor_fonts.h"

namespace {

using platform::X11Window;

TEST(PartRowsWindow, AClickReachesItsStepAndTheScreenShowsBothPagesAndThePlayingMixer) {
    std::string why;
    ASSERT_FALSE(kmtest::xvfbDisplay(&why).empty()) << why;
    kmtest::EditingInstrument instrument(kmtest::EditingInstrument::seeded());
    Kestomar& k = instrument.plugin();
    ASSERT_TRUE(k.hasLoop);
    kmui::registerFonts();

    // A ten-part four-bar loop: muted, soloed and locked parts, fills, a chance and a roll.
    kmtest::makeBusyLoop(k, 10);
    ASSERT_EQ(k.project.tracks.size(), 10u);
    k.SetBarFill(1, "snare_roll");
    k.SetBarFill(3, "tom_run");
    for (const auto& [part, kind] : {std::pair{4, km::ops::kStepChance}, std::pair{5, km::ops::kStepRoll}}) {
        const km::Track& t = k.project.tracks[std::size_t(part)];
        // Copies: the command replaces the project's parts.
        const std::string id = t.id;
        if (!t.notes.empty()) k.EditStep(id, t.notes.front().step, kind);
    }
    k.PublishRenderState();
    k.playPosition = 5.0;  // the playhead on step 20

    platform::WindowSpec spec;
    spec.width = 1280;
    spec.height = 760;
    std::string error;
    std::unique_ptr<X11Window> window = X11Window::open(spec, error);
    ASSERT_NE(window, nullptr) << error;
    auto made = std::make_unique<kmtest::ProbeRoot>(platform::Rect(0, 0, 1280, 760), k);
    kmtest::ProbeRoot* root = made.get();
    window->attach(std::move(made));
    k.editorRoot = root;
    k.editorIdle = [root] { root->idle(); };
    root->tourStep = -1;
    kmtest::WindowPump host(k, *window, true);
    const auto pumpUntil = [&](const std::function<bool()>& done, int ms) { return host.pumpUntil(done, ms); };
    const auto shoot = [&](const std::string& name) {
        host.pump(60);
        host.save(name);
    };
    // The muted second row's M toggle is amber on the screen.
    EXPECT_TRUE(pumpUntil([&] { return kmtest::windowPixel(*window, 312, 174 + 38 + 19) == 0xe8b04bu; }, 5000))
        << std::hex << kmtest::windowPixel(*window, 312, 174 + 38 + 19);

    // A click on an empty step of the first row, through the X server.
    const km::Loop& shown = root->shownLoop();
    const std::string id = k.project.tracks[0].id;
    const km::GridLayout grid(shown.bars * shown.steps_per_bar, shown.bars, shown.steps_per_bar, shown.beat_steps,
                              376.0f, 896.0f, true, 38.0f, 0);
    int empty = -1;
    for (int step = 1; step < grid.visibleCells && empty < 0; ++step)
        if (km::noteAtStep(k.project, id, step) == nullptr && km::findFillHit(k.fillHits, id, step) == nullptr)
            empty = step;
    ASSERT_GE(empty, 0);
    const int x = int(grid.cellX(empty) + grid.cellWidth() / 2.0f);
    const kmtest::ProgramRun click = kmtest::runProgram(
        "xdotool", {"mousemove", "--window", std::to_string(window->windowId()), std::to_string(x), "193", "click", "1"});
    ASSERT_EQ(click.exit_code, 0) << click.err;
    EXPECT_TRUE(pumpUntil([&] { return km::noteAtStep(k.project, id, empty) != nullptr; }, 5000)) << "step " << empty;

    // The last row's sound is one the library lacks: amber.
    const std::size_t last = root->visibleParts().back();
    k.project.tracks[last].sample = "lib3:a_sound_no_library_has";
    k.renderedLoop.tracks[last].sample = k.project.tracks[last].sample;
    shoot("rows-bars-1-2");
    root->barPage = 1;
    shoot("rows-bars-3-4");

    root->mixerShown = true;
    const std::string soloed = k.project.tracks[2].id;
    k.ToggleSolo(soloed);  // every part sounds
    k.ownPlay = true;
    host.everyRound = [&] { instrument.driver->process(480); };  // the host plays
    // The meters move once the played blocks reach them; a loaded machine takes longer.
    EXPECT_TRUE(host.pumpUntil([&] { return root->metersMoving(); }, 10000));
    host.everyRound = nullptr;
    shoot("mixer-playing");
    k.ownPlay = false;

    window.reset();
    k.DetachEditor();
}

}  // namespace
