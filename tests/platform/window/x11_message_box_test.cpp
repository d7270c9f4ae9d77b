// A message box of a window, under an Xvfb of the test's own and driven by xdotool as a person
// would: it opens centred on the window it belongs to, with WM_TRANSIENT_FOR naming it, at the
// smallest, default and largest sizes; meanwhile that window goes on drawing, and the key and the
// click a person gives it while the box is open are dropped, not run after the answer. Each size
// leaves a screenshot of the screen in the build folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/window/x11_window.h"
#include "support/build_tree.h"
#include "support/probe_window.h"
#include "support/run_program.h"
#include "support/x_screen.h"
#include "support/xdnd_peers.h"
#include "support/xvfb_display.h"

namespace {

using platform::MessageBoxView;

TEST(X11MessageBox, OpensCentredAboveItsWindowWhichDrawsOnAndDropsWhatIsGivenItMeanwhile) {
    kmtest::initXlibThreads();  // the person looks at the screen from a thread of its own
    std::string why;
    ASSERT_FALSE(kmtest::xvfbDisplay(&why).empty()) << why;
    const std::string title = "About KESTO MAR";
    const std::string text =
        "KESTO MAR 1.0.0\nDrum-loop generator, standalone program.\nAudio: PulseAudio (Built-in Audio Analog Stereo "
        "alsa_output.pci-0000_00_1f.3.analog-stereo.monitor.of.a.device.whose.name.goes.on.and.on)";
    // Without a round of its own meanwhile, what was given the window waits in its queue until
    // the answer: it goes then.
    const struct {
        int width, height;
        bool roundsMeanwhile;
    } cases[] = {{1180, 760, true}, {1280, 760, false}, {2360, 1520, true}};
    for (const auto& [width, height, roundsMeanwhile] : cases) {
        const std::string size = std::to_string(width) + "x" + std::to_string(height);
        SCOPED_TRACE(size);
        platform::WindowSpec spec;
        spec.width = width, spec.height = height;
        std::string error;
        const kmtest::ProbeWindow opened = kmtest::ProbeWindow::open(spec, error);
        ASSERT_TRUE(opened.window) << error;
        platform::X11Window* window = opened.window.get();
        kmtest::ProbeControl* probe = opened.probe;
        const std::string owner = std::to_string(window->windowId());

        // The pointer rests on the window, away from where the box will stand: the window hovers.
        kmtest::xdotool({"mousemove", "--window", owner, "40", "40"});
        kmtest::pumpUntil(*window, [&] { return probe->hovers > 0; });
        const std::size_t outsBefore = probe->lines("out").size();
        bool leftWhileOpen = false;

        unsigned long transientFor = 0;
        kmtest::ScreenArea box, under;
        std::thread person([&] {
            const kmtest::ProgramRun found = kmtest::runProgram("xdotool", {"search", "--sync", "--name", "^" + title + "$"});
            const unsigned long boxId = std::strtoul(found.out.c_str(), nullptr, 10);
            transientFor = kmtest::transientFor(boxId);
            box = kmtest::windowArea(boxId);
            under = kmtest::windowArea(window->windowId());
            // A key and a click for the window, away from the box; then the answer.
            kmtest::xdotool({"windowfocus", "--sync", owner, "key", "z", "mousemove", "--window", owner, "60", "60", "click", "1"});
            std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the box drawn, for the picture only
            EXPECT_TRUE(kmtest::saveScreen(under, std::filesystem::path(KM_TEST_SCREENSHOTS) / ("message-box-over-" + size + ".png")));
            kmtest::xdotool({"windowfocus", "--sync", std::to_string(boxId), "key", "Return"});
        });
        const int framesBefore = probe->frames;
        const auto meanwhile = [&] {
            // No tooltip of the window under its box.
            leftWhileOpen = leftWhileOpen || probe->lines("out").size() > outsBefore;
            if (!roundsMeanwhile) return;
            probe->setDirty();  // a window that plays draws all the time
            window->processEvents();
        };
        const auto answer = window->messageBoxOver(title, text, MessageBoxView::Buttons::Ok, meanwhile);
        person.join();
        EXPECT_EQ(answer, MessageBoxView::Answer::Ok);
        EXPECT_EQ(transientFor, window->windowId());
        EXPECT_GT(box.width, 0);
        EXPECT_NEAR(box.middleX(), under.middleX(), 1.0);
        EXPECT_NEAR(box.middleY(), under.middleY(), 1.0);
        if (roundsMeanwhile) {
            EXPECT_GT(probe->frames, framesBefore + 1) << "the window drew while the box was open";
        }
        EXPECT_TRUE(leftWhileOpen) << "the window went on hovering under its box";
        // Answered, the window hovers again where the pointer rests, which sent it no move.
        const int hoversAnswered = probe->hovers;
        kmtest::pumpUntil(*window, [&] { return probe->hovers > hoversAnswered; });
        EXPECT_GT(probe->hovers, hoversAnswered) << "the pointer's place was not found again after the box";

        // A click after the answer arrives (a right one, told apart), and it is the only one.
        kmtest::xdotool({"mousemove", "--window", owner, "80", "80", "click", "3"});
        const auto rightPresses = [&] {
            const std::vector<std::string> downs = probe->lines("down");
            return std::count_if(downs.begin(), downs.end(), [](const std::string& l) { return l.back() == 'R'; });
        };
        kmtest::pumpUntil(*window, [&] { return rightPresses() > 0; });
        EXPECT_EQ(rightPresses(), 1);
        EXPECT_EQ(probe->lines("down").size(), 1u) << "the click given while the box was open";
        EXPECT_EQ(probe->lines("key").size(), 0u) << "the key given while the box was open";
    }
}

// A press made before a box opens (a knob held when a box comes up) ends when its button is let
// go while the box is open: the control gets its release, whether the window goes on reading its
// events meanwhile or reads them after the answer.
TEST(X11MessageBox, APressMadeBeforeTheBoxOpenedEndsWhenItsButtonIsLetGoMeanwhile) {
    kmtest::initXlibThreads();
    std::string why;
    ASSERT_FALSE(kmtest::xvfbDisplay(&why).empty()) << why;
    const std::string title = "Screenshot Saved";
    for (const bool roundsMeanwhile : {true, false}) {
        SCOPED_TRACE(roundsMeanwhile ? "read meanwhile" : "read after the answer");
        std::string error;
        const kmtest::ProbeWindow opened = kmtest::ProbeWindow::open(platform::WindowSpec{}, error);
        ASSERT_TRUE(opened.window) << error;
        platform::X11Window* window = opened.window.get();
        kmtest::ProbeControl* probe = opened.probe;
        const std::string owner = std::to_string(window->windowId());
        // Held on the window, left of where the box will stand.
        kmtest::xdotool({"mousemove", "--window", owner, "200", "300", "mousedown", "1"});
        kmtest::pumpUntil(*window, [&] { return !probe->lines("down").empty(); });
        ASSERT_TRUE(window->buttonHeld());
        std::thread person([&] {
            const kmtest::ProgramRun found = kmtest::runProgram("xdotool", {"search", "--sync", "--name", "^" + title + "$"});
            const std::string box = std::to_string(std::strtoul(found.out.c_str(), nullptr, 10));
            kmtest::xdotool({"mouseup", "1", "sleep", "0.2", "windowfocus", "--sync", box, "key", "Return"});
        });
        const auto meanwhile = [&] {
            if (roundsMeanwhile) window->processEvents();
        };
        const auto answer = window->messageBoxOver(title, "Screenshot saved.", MessageBoxView::Buttons::Ok, meanwhile);
        person.join();
        EXPECT_EQ(answer, MessageBoxView::Answer::Ok);
        kmtest::pumpUntil(*window, [&] { return !probe->lines("up").empty(); }, 2.0);
        EXPECT_EQ(probe->lines("up").size(), 1u) << "the control never got its release";
        EXPECT_FALSE(window->buttonHeld()) << "the press goes on";
    }
}

}  // namespace
