// The LV2 editor of the test instrument, opened in this process on a parent window of an Xvfb of the
// tests' own, beside the plug-in instance that lilv made (the editor comes from the same module).
#include <dlfcn.h>

#include <string>

#include <gtest/gtest.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include "lv2_host.h"
#include "platform/click_synth/click_synth.h"
#include "platform/lv2/lv2_wrapper.h"
#include "support/build_tree.h"
#include "support/xvfb_display.h"

// Xlib last: its macros.
#include <X11/Xlib.h>

namespace {

using kmtest::ClickSynth;

// Why the plug-in cannot play reaches the host's log through the wrapper, while the editor is open
// and after it closed.
TEST(Lv2Editor, WhyThePluginCannotPlayReachesTheHostsLogWithTheEditorOpenAndClosed) {
    std::string why;
    ASSERT_FALSE(kmtest::xvfbDisplay(&why).empty()) << why;
    kmhost::Lv2Host host;
    std::string message;
    ASSERT_TRUE(host.load(KM_TEST_CLICK_BUNDLE, message)) << message;
    ASSERT_TRUE(host.instantiate(ClickSynth::kUri, 48000.0, 512, message)) << message;
    auto* synth = static_cast<ClickSynth*>(platform::lv2PluginOf(host.handle()));
    ASSERT_NE(synth, nullptr);
    const auto say = [&](const std::string& reason) {
        auto lock = synth->lockUi();
        synth->setReadiness(platform::Readiness::Unable, reason);
    };

    void* module = dlopen((std::string(KM_TEST_CLICK_BUNDLE) + "/km_test_click.so").c_str(), RTLD_NOW);
    ASSERT_NE(module, nullptr) << dlerror();
    const auto entry = reinterpret_cast<LV2UI_DescriptorFunction>(dlsym(module, "lv2ui_descriptor"));
    ASSERT_NE(entry, nullptr);
    const LV2UI_Descriptor* ui = entry(0);
    ASSERT_NE(ui, nullptr);

    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const Window parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 800, 600, 0, 0, 0);
    XSync(display, False);
    LV2_URID_Map map{&host, [](LV2_URID_Map_Handle handle, const char* uri) {
                         return static_cast<kmhost::Lv2Host*>(handle)->mapUri(uri);
                     }};
    const LV2_Feature parentFeature{LV2_UI__parent, reinterpret_cast<void*>(parent)};
    const LV2_Feature accessFeature{LV2_INSTANCE_ACCESS_URI, host.handle()};
    const LV2_Feature mapFeature{LV2_URID__map, &map};
    const LV2_Feature* features[] = {&parentFeature, &accessFeature, &mapFeature, nullptr};
    LV2UI_Widget widget = nullptr;
    const auto write = [](LV2UI_Controller, std::uint32_t, std::uint32_t, std::uint32_t, const void*) {};
    LV2UI_Handle editor = ui->instantiate(ui, ClickSynth::kUri, KM_TEST_CLICK_BUNDLE, write, nullptr, &widget, features);
    ASSERT_NE(editor, nullptr);

    say("no clicks while the editor is open");
    EXPECT_FALSE(host.waitUntilReady(0, message));
    EXPECT_EQ(message, "the plug-in cannot play: Click Synth: no clicks while the editor is open");

    ui->cleanup(editor);
    say("no clicks after the editor closed");
    EXPECT_FALSE(host.waitUntilReady(0, message));
    EXPECT_EQ(message, "the plug-in cannot play: Click Synth: no clicks after the editor closed");

    XDestroyWindow(display, parent);
    XCloseDisplay(display);
    dlclose(module);
}

}  // namespace
