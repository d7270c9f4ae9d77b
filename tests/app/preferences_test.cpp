// The Preferences window as a person meets it: each row's list, OK keeping the choices, Cancel
// and Escape keeping nothing; and a picture of it in the build folder.
#include <gtest/gtest.h>

#include "app/preferences.h"
#include "platform/gfx/cairo_graphics.h"
#include "platform/gfx/png_file.h"
#include "support/build_tree.h"
#include "support/control_harness.h"
#include "support/draw_list.h"
#include "ui/editor_fonts.h"

namespace {

// The tests work a PreferencesView through a control harness: they click the middle of rectangles
// the view itself reports, pick list entries by their text, then read result() and settings(). The
// devices come from the made-up lists below and the starting values from a default Settings, so
// expected texts can be written out literally. Rows are addressed by number: 0 is the audio
// system, 1 the output device, 2 the sample rate, 3 the buffer, 4 the MIDI input and 5 its
// channel. A row's list has to be opened by a click before an entry can be chosen from it.
app::DeviceChoices someDevices() {
    return {"ALSA", {"HDA Intel PCH: ALC892 Analog (hw:0,0)", "USB Audio (hw:1,0)"}, {"Midi Through:Port-0 14:0"},
            {"Midi Through:Port-0 14:0"}};
}

TEST(Preferences, EachListChoosesAndOkKeepsTheChoices) {
    app::PreferencesView view(app::Settings(), someDevices());
    kmtest::ControlHarness harness(view, app::PreferencesView::kWidth, view.height());
    // The box is asked from the view at each click, so the test holds no coordinates of its own; a
    // reordering of the rows would still break the numbers passed here.
    const auto clickBox = [&](int row) {
        const platform::Rect box = view.valueBox(row);
        harness.click(box.midX(), box.midY());
    };
    clickBox(1);
    ASSERT_TRUE(harness.choose("USB Audio (hw:1,0)"));
    clickBox(2);
    ASSERT_TRUE(harness.choose("48000"));
    clickBox(3);
    ASSERT_TRUE(harness.choose("128"));
    clickBox(4);
    ASSERT_TRUE(harness.choose("Midi Through:Port-0 14:0"));
    clickBox(5);
    ASSERT_TRUE(harness.choose("10"));
    clickBox(0);  // the audio system is shown, not chosen
    EXPECT_FALSE(harness.choose("ALSA"));
    // Five choices have been made by now, and none of them may close the window: only a button or
    // key ends it.
    EXPECT_EQ(view.result(), app::PreferencesView::Result::Open);
    harness.click(view.okButton().midX(), view.okButton().midY());
    EXPECT_EQ(view.result(), app::PreferencesView::Result::Ok);
    const app::Settings& s = view.settings();
    EXPECT_EQ(s.outputDevice, "USB Audio (hw:1,0)");
    EXPECT_EQ(s.sampleRate, 48000);
    EXPECT_EQ(s.buffer, 128);
    EXPECT_EQ(s.midiInput, "Midi Through:Port-0 14:0");
    EXPECT_EQ(s.midiInChannel, 10);
    // This row was never clicked, so it keeps its default even though the device lists offer an
    // output port.
    EXPECT_EQ(s.midiOutput, "off");

    // The picture, to look at.
    kmui::registerFonts();
    platform::CairoGraphics g(app::PreferencesView::kWidth, view.height());
    g.beginFrame(platform::Color::rgb(0));
    view.draw(g);
    g.endFrame();
    std::vector<std::uint8_t> pixels;
    int w = 0, h = 0;
    // The size passed to the PNG writer comes from this call, so a failed read has to stop the
    // test here.
    ASSERT_TRUE(g.readPixels(pixels, w, h));
    std::filesystem::create_directories(KM_TEST_SCREENSHOTS);
    EXPECT_TRUE(platform::writePng(std::filesystem::path(KM_TEST_SCREENSHOTS) / "standalone_preferences.png", w, h,
                                   pixels.data()));
}

TEST(Preferences, TheRateAndBufferShownAreTheStreamsWithTheStoredChoiceWhereTheyDiffer) {
    const app::Settings stored;  // 44100 and 512
    const struct {
        int rate, buffer;
        const char* rateShown;
        const char* bufferShown;
    } cases[] = {
        {48000, 1024, "48000 (stored: 44100)", "1024 (stored: 512)"},
        {44100, 512, "44100", "512"},
        {0, 0, "44100", "512"},  // nothing runs: the stored choice
    };
    // With 48000 running and 44100 stored, the row shows both; with equal numbers, or 0 for no
    // stream, it shows the stored one alone.
    for (const auto& c : cases) {
        app::DeviceChoices choices = someDevices();
        choices.runningRate = c.rate;
        choices.runningBuffer = c.buffer;
        app::PreferencesView view(stored, choices);
        kmtest::ControlHarness harness(view, app::PreferencesView::kWidth, view.height());
        platform::RecordingGraphics& frame = harness.frame();
        // Comparing the whole list also fails on a second text drawn inside the box.
        EXPECT_EQ(kmtest::textsInside(frame, view.valueBox(2)), std::vector<std::string>{c.rateShown});
        EXPECT_EQ(kmtest::textsInside(frame, view.valueBox(3)), std::vector<std::string>{c.bufferShown});
        // The list still marks the stored choice, and a choice is kept as such.
        harness.click(view.valueBox(2).midX(), view.valueBox(2).midY());
        ASSERT_TRUE(harness.menuOpen());
        int checked = -1;
        for (int i = 0; i < harness.openMenu()->size(); ++i)
            if (harness.openMenu()->item(i).checked) checked = i;
        // Still -1 if no entry is checked, which must not reach item() below.
        ASSERT_GE(checked, 0);
        EXPECT_EQ(harness.openMenu()->item(checked).text, "44100");
        ASSERT_TRUE(harness.choose("96000"));
        EXPECT_EQ(view.settings().sampleRate, 96000);
    }
}

TEST(Preferences, CancelAndEscapeKeepNothing) {
    app::PreferencesView view(app::Settings(), someDevices());
    kmtest::ControlHarness harness(view, app::PreferencesView::kWidth, view.height());
    harness.click(view.valueBox(2).midX(), view.valueBox(2).midY());
    ASSERT_TRUE(harness.choose("96000"));
    harness.click(view.cancelButton().midX(), view.cancelButton().midY());
    EXPECT_EQ(view.result(), app::PreferencesView::Result::Cancel);

    // A fresh view, since the first one already holds Cancel and could not show what Escape does.
    app::PreferencesView other(app::Settings(), someDevices());
    EXPECT_TRUE(other.key(platform::KeyPress{platform::vk::kEscape}, false));
    EXPECT_EQ(other.result(), app::PreferencesView::Result::Cancel);
}

}  // namespace
