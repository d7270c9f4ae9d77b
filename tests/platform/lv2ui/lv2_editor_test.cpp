// The LV2 editor of the test instrument, opened in this process on a parent window of an Xvfb of the
// tests' own, beside the plug-in instance that lilv made (the editor comes from the same module):
// why the plug-in cannot play reaches the host's log; the editor asks the host for a size
// (ui:resize) only when it chooses one itself, never in answer to a size the host gave it, and it
// never lays out larger than the host's window.
#include <dlfcn.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include "lv2_host.h"
#include "platform/click_synth/click_synth.h"
#include "platform/lv2/lv2_wrapper.h"
#include "support/build_tree.h"
#include "support/poll.h"
#include "support/run_program.h"
#include "support/xvfb_display.h"

// Xlib last: its macros.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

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

using Size = std::pair<int, int>;

// A host's side of the editor: the click synth's editor on a window of the host's own, with
// ui:resize recorded and the editor's idle run by the test.
class HostedEditor {
public:
    // Sizes the editor asked for, in order.
    std::vector<Size> asked;

    bool open(std::string& why) {
        if (!host_.load(KM_TEST_CLICK_BUNDLE, why) || !host_.instantiate(ClickSynth::kUri, 48000.0, 512, why)) return false;
        module_ = dlopen((std::string(KM_TEST_CLICK_BUNDLE) + "/km_test_click.so").c_str(), RTLD_NOW);
        const auto entry = module_ ? reinterpret_cast<LV2UI_DescriptorFunction>(dlsym(module_, "lv2ui_descriptor")) : nullptr;
        ui_ = entry ? entry(0) : nullptr;
        display_ = XOpenDisplay(nullptr);
        if (ui_ == nullptr || display_ == nullptr) {
            why = "no editor module or no display";
            return false;
        }
        parent = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1280, 760, 0, 0, 0);
        XMapWindow(display_, parent);
        XSync(display_, False);
        const LV2_Feature parentFeature{LV2_UI__parent, reinterpret_cast<void*>(parent)};
        const LV2_Feature accessFeature{LV2_INSTANCE_ACCESS_URI, host_.handle()};
        const LV2_Feature mapFeature{LV2_URID__map, &map_};
        const LV2_Feature resizeFeature{LV2_UI__resize, &resize_};
        const LV2_Feature* features[] = {&parentFeature, &accessFeature, &mapFeature, &resizeFeature, nullptr};
        LV2UI_Widget widget = nullptr;
        const auto write = [](LV2UI_Controller, std::uint32_t, std::uint32_t, std::uint32_t, const void*) {};
        editor_ = ui_->instantiate(ui_, ClickSynth::kUri, KM_TEST_CLICK_BUNDLE, write, nullptr, &widget, features);
        if (editor_ == nullptr) {
            why = "the editor did not open";
            return false;
        }
        window = reinterpret_cast<Window>(widget);
        idle_ = static_cast<const LV2UI_Idle_Interface*>(ui_->extension_data(LV2_UI__idleInterface));
        hostSide_ = static_cast<const LV2UI_Resize*>(ui_->extension_data(LV2_UI__resize));
        return idle_ != nullptr && hostSide_ != nullptr;
    }
    ~HostedEditor() {
        if (editor_ != nullptr) ui_->cleanup(editor_);
        if (display_ != nullptr) XCloseDisplay(display_);
        if (module_ != nullptr) dlclose(module_);
    }

    // Runs the editor's idle until its window is `width` x `height`; whether it got there.
    bool idleUntilSized(int width, int height) {
        return kmtest::holdsWithin(
            [&] {
                idle_->idle(editor_);
                const auto [w, h] = editorSize();
                return w == width && h == height;
            },
            10.0);
    }
    void idleFor(int ms) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < until) {
            idle_->idle(editor_);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    Size editorSize() const {
        XWindowAttributes a{};
        XGetWindowAttributes(display_, window, &a);
        return {a.width, a.height};
    }
    // The least size the editor's window names in its WM_NORMAL_HINTS.
    Size leastSize() const {
        XSizeHints hints{};
        long supplied = 0;
        XGetWMNormalHints(display_, window, &hints, &supplied);
        return (hints.flags & PMinSize) ? Size(hints.min_width, hints.min_height) : Size(0, 0);
    }
    // The host sizes its window, or tells the editor a size through the editor's ui:resize.
    void sizeHostWindow(int width, int height) {
        XResizeWindow(display_, parent, unsigned(width), unsigned(height));
        XSync(display_, False);
    }
    void tellSize(int width, int height) { hostSide_->ui_resize(editor_, width, height); }
    // A configure of the host's window that another client made up.
    void sendFalseConfigure(int width, int height) {
        XEvent e{};
        e.xconfigure.type = ConfigureNotify;
        e.xconfigure.event = parent;
        e.xconfigure.window = parent;
        e.xconfigure.width = width;
        e.xconfigure.height = height;
        XSendEvent(display_, parent, False, StructureNotifyMask, &e);
        XSync(display_, False);
    }

    Window parent = 0;
    Window window = 0;  // the editor's

private:
    static int record(LV2UI_Feature_Handle handle, int width, int height) {
        static_cast<HostedEditor*>(handle)->asked.emplace_back(width, height);
        return 0;
    }

    kmhost::Lv2Host host_;
    LV2_URID_Map map_{&host_, [](LV2_URID_Map_Handle handle, const char* uri) {
                          return static_cast<kmhost::Lv2Host*>(handle)->mapUri(uri);
                      }};
    LV2UI_Resize resize_{this, &HostedEditor::record};
    void* module_ = nullptr;
    const LV2UI_Descriptor* ui_ = nullptr;
    Display* display_ = nullptr;
    LV2UI_Handle editor_ = nullptr;
    const LV2UI_Idle_Interface* idle_ = nullptr;
    const LV2UI_Resize* hostSide_ = nullptr;
};

// jalv.gtk3 (suil) takes each ui:resize as its window's least size: an answer to the host's own
// size would keep its window from ever shrinking. The least size the editor's window hints is
// what such a host reads instead.
TEST(Lv2Editor, AsksTheHostForASizeOnlyWhenItChoosesOneAndNeverLaysOutLargerThanTheHostsWindow) {
    std::string why;
    ASSERT_FALSE(kmtest::xvfbDisplay(&why).empty()) << why;
    HostedEditor editor;
    ASSERT_TRUE(editor.open(why)) << why;
    ASSERT_TRUE(editor.idleUntilSized(1280, 760));
    EXPECT_EQ(editor.asked, (std::vector<Size>{{1280, 760}})) << "its opening size";
    EXPECT_EQ(editor.leastSize(), Size(1180, 760));

    // The host sizes its window and tells the editor sizes: the editor follows, within the
    // host's window, and asks for nothing.
    const struct {
        bool told;  // through the editor's ui:resize, else by sizing the host's window
        Size size, shown;
    } given[] = {{false, {1600, 950}, {1600, 950}}, {false, {2360, 1520}, {2360, 1520}}, {false, {1180, 760}, {1180, 760}},
                 {false, {2600, 1600}, {2360, 1520}}, {true, {1600, 950}, {1600, 950}},
                 {false, {1280, 760}, {1280, 760}}, {true, {2360, 1520}, {1280, 760}}};
    for (const auto& g : given) {
        SCOPED_TRACE(std::to_string(g.size.first) + "x" + std::to_string(g.size.second) + (g.told ? " told" : ""));
        if (g.told) editor.tellSize(g.size.first, g.size.second);
        else editor.sizeHostWindow(g.size.first, g.size.second);
        EXPECT_TRUE(editor.idleUntilSized(g.shown.first, g.shown.second));
        editor.idleFor(60);
        EXPECT_EQ(editor.editorSize(), g.shown);
    }
    // A size no screen has, made up by another client for the host's window of 1280 x 760.
    editor.sendFalseConfigure(65535, 65535);
    editor.idleFor(150);
    EXPECT_EQ(editor.editorSize(), Size(1280, 760));
    EXPECT_EQ(editor.asked.size(), 1u) << "asked in answer to a size it was given";

    // The corner resizer is the editor's own choice: it asks for each size while held, with the
    // size as its least, and once let go its least is the smallest again.
    const std::string id = std::to_string(editor.window);
    kmtest::xdotool({"mousemove", "--window", id, "1276", "756", "mousedown", "1", "mousemove_relative", "--", "320", "10"});
    EXPECT_TRUE(editor.idleUntilSized(1600, 950));
    EXPECT_EQ(editor.leastSize(), Size(1600, 950)) << "held";
    ASSERT_GE(editor.asked.size(), 2u);
    EXPECT_EQ(editor.asked.back(), Size(1600, 950));
    const std::size_t whileHeld = editor.asked.size();
    kmtest::xdotool({"mouseup", "1"});
    EXPECT_TRUE(kmtest::holdsWithin(
        [&] {
            editor.idleFor(20);
            return editor.leastSize() == Size(1180, 760);
        },
        10.0));
    EXPECT_EQ(editor.asked.size(), whileHeld + 1) << "once more when let go, for the host to read the least size again";
    EXPECT_EQ(editor.asked.back(), Size(1600, 950));
}

}  // namespace
