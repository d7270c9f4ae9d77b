// Where text meets knobs, sliders, the tour's spotlight and the swing entry, and where it is cut,
// in the real window at its smallest (1180 x 760), default and largest (2360 x 1520) sizes:
// screenshots of the rows and the mixer with long sound names (and the tooltip over a cut one),
// the arrange bar, the Sound and Processing tabs with knobs at the left end, the song strip, tour
// tip 11, the import list with long file names and the open swing entry, left in the build folder
// for a person to look at.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "model/pump.h"
#include "platform/window/x11_window.h"
#include "support/editing_instrument.h"
#include "support/files.h"
#include "support/import_fixtures.h"
#include "support/temp_dir.h"
#include "support/window_pump.h"
#include "support/xvfb_display.h"
#include "ui/kestomar_ui.h"
#include "ui/root.h"

namespace {

using platform::X11Window;

constexpr const char* kLongSound = "lib3:kick_downtown_heavy_sub_with_a_long_tail_1";

TEST(TextLayoutWindow, LongNamesKnobsTheSpotlightAndTheSwingEntryAtEachSize) {
    std::string why;
    ASSERT_FALSE(kmtest::xvfbDisplay(&why).empty()) << why;
    kmtest::EditingInstrument instrument(kmtest::EditingInstrument::seeded());
    Kestomar& k = instrument.plugin();
    ASSERT_TRUE(k.hasLoop);
    k.prefs.updatesOn = false;
    k.prefs.tipsSeen = true;
    k.SetPumpMode(1);  // PUMP at 100 with its per-part mark
    // Every part's sound has a long name, and the first part its own length and swing at 0.
    for (km::Loop* loop : {&k.project, &k.renderedLoop})
        for (km::Track& part : loop->tracks) part.sample = kLongSound;
    std::string ducked;
    for (const km::Track& part : k.project.tracks)
        if (km::isPartDucked(k.project, part)) ducked = part.id;

    kmtest::TempDir dir("km-text-layout-window");
    for (int i = 1; i <= 3; ++i)
        kmtest::writeFile(dir / ("HatClosed_take_Hat_Closed_Heavy_" + std::to_string(i) + "_from_the_long_session.wav"),
                          kmtest::importWavBytes(std::uint64_t(i)));

    const struct {
        int width, height;
    } sizes[] = {{1180, 760}, {1280, 760}, {2360, 1520}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(size.width);
        platform::WindowSpec spec;
        spec.width = size.width;
        spec.height = size.height;
        std::string error;
        std::unique_ptr<X11Window> window = X11Window::open(spec, error);
        ASSERT_NE(window, nullptr) << error;
        KestomarUI::Build(k, *window);
        kmui::Root& root = *k.editorRoot;
        root.tourStep = -1;
        const kmtest::WindowPump host(k, *window, false);
        const auto shoot = [&](const char* screen) {
            root.setDirty();
            EXPECT_TRUE(host.pumpUntil([&] { return !root.isDirty(); })) << screen;
            host.pump(60);  // the server shows what the window sent
            char name[96];
            std::snprintf(name, sizeof name, "text-%s-%dx%d", screen, size.width, size.height);
            host.save(name);
        };

        root.selectedPart = k.project.tracks.front().id;
        shoot("rows-arrange-bar");
        root.partTab = 1;
        shoot("sound-tab");
        if (!ducked.empty()) {
            root.selectedPart = ducked;
            for (km::Track& part : k.project.tracks)
                if (part.id == ducked) part.pump.amount = 0.0f;
        }
        root.partTab = 2;
        shoot("processing-tab");
        root.partTab = 0;
        root.mixerShown = true;
        shoot("mixer");
        // The pointer over a strip's cut sound name shows it whole.
        const std::string whole = kmui::displaySoundName(kLongSound);
        for (const kmui::Root::HitRegion& region : root.regions)
            if (region.tooltip == whole) {
                root.OnHoverAt(region.rect.midX(), region.rect.midY(), platform::MouseMod{});
                break;
            }
        EXPECT_EQ(root.regionUnderPointer() >= 0 ? root.regions[std::size_t(root.regionUnderPointer())].tooltip : "",
                  whole);
        shoot("mixer-tooltip");
        root.OnHoverEnd();
        root.mixerShown = false;
        k.ToggleSongMode();
        shoot("song-strip");
        k.ToggleSongMode();
        root.tourStep = 10;
        shoot("tour-11");
        root.tourStep = -1;

        k.StartImport({dir.path().string()});
        EXPECT_TRUE(host.pumpUntil([&] { return k.importJob.state() == km::ImportState::listShown; }, 60000));
        shoot("import-list");
        k.CancelImport();

        // The swing value typed: the entry goes with the window.
        root.setDirty();
        EXPECT_TRUE(host.pumpUntil([&] { return !root.isDirty(); }));
        root.OnDoubleClickAt(820.0f, 36.0f, platform::MouseMod{true});
        root.OnHoverEnd();
        EXPECT_EQ(root.entryTarget, kmui::Root::kEntrySwing);
        shoot("swing-entry");

        window.reset();
        k.DetachEditor();
    }
}

}  // namespace
