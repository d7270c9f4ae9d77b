/*
 * Opens a plug-in's editor in an X11 window inside the host's parent window and carries the
 * editor's parameter changes to the host. The editor works on the plug-in object itself, reached
 * through instance-access, so it must run in the same process as the instance. While it is open, a
 * PortWriter stands in for the wrapper's host link: edits leave through it as control port writes,
 * and cleanup puts the wrapper's link back. Window events are handled in the host's idle calls,
 * under the plug-in's UI lock.
 */
#include "platform/lv2ui/lv2_editor.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <lv2/core/lv2_util.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/log/logger.h>

#include "platform/lv2/lv2_ports.h"
#include "platform/lv2/lv2_turtle.h"
#include "platform/window/x11_window.h"

namespace platform {

namespace {

// Both are set by lv2EditorDescriptor, and instantiate refuses while either is null. The entry is
// kept by address, so it must outlive the descriptor's use.
const Lv2Entry* gEditorEntry = nullptr;
EditorBuilder gBuild = nullptr;

// Tells the host about parameters the editor changes, through their control ports, and with
// ui:touch when a change begins and ends. While a mouse button is held the touch stays on, so a
// host records a drag as one gesture; it ends at the first idle after the release. Why the plug-in
// cannot play still goes through the wrapper's link, to the host's log.
class PortWriter : public HostLink {
public:
    PortWriter(Plugin& plugin, HostLink* wrapper, const X11Window& window, LV2UI_Write_Function write,
               LV2UI_Controller controller, const LV2UI_Touch* touch)
        : plugin_(plugin), wrapper_(wrapper), window_(window), write_(write), controller_(controller), touch_(touch),
          firstParam_(lv2PortLayout(plugin.config()).firstParam), touched_(std::size_t(plugin.paramCount()), false) {}

    // A repeated begin for a touched parameter is dropped, so the host sees one touch per gesture.
    // Ports are counted from the first parameter port: with firstParam_ at 4, index 2 touches port
    // 6.
    void beginEdit(int index) override {
        if (index < 0 || index >= int(touched_.size()) || touched_[std::size_t(index)]) return;
        touched_[std::size_t(index)] = true;
        if (touch_ != nullptr) touch_->touch(touch_->handle, std::uint32_t(firstParam_ + index), true);
    }
    // With a button down the flag stays set, so further begin and end pairs of the same drag send
    // nothing to the host; releaseAll ends the gesture later. With no button down the touch ends
    // here.
    void endEdit(int index) override {
        if (!window_.buttonHeld()) release(index);
    }
    void noteNamesChanged() override {}
    void readinessChanged(Readiness readiness, const std::string& reason) override {
        if (wrapper_ != nullptr) wrapper_->readinessChanged(readiness, reason);
    }
    HostLink* wrapper() const { return wrapper_; }
    // Control ports carry plain values, so the normalized one is converted first. Protocol 0 means
    // a single float, which is why the size is that of a float. The wrapper's readControls later
    // compares the port with the parameter and automates it only when the two differ.
    void setNormalized(int index, double normalized) override {
        const Parameter* param = plugin_.param(index);
        if (param == nullptr || write_ == nullptr) return;
        const float value = float(param->fromNormalized(normalized));
        write_(controller_, std::uint32_t(firstParam_ + index), sizeof value, 0, &value);
    }

    // Ends the gestures of a press that is over (or of an editor that closes).
    void releaseAll(bool closing) {
        // A closing editor gets no further idle call to end its gestures, so the held button is
        // ignored then.
        if (!closing && window_.buttonHeld()) return;
        for (int i = 0; i < int(touched_.size()); ++i) release(i);
    }

private:
    // Clearing the flag before telling the host pairs each touch with one release, and lets
    // releaseAll call this for untouched parameters too.
    void release(int index) {
        if (index < 0 || index >= int(touched_.size()) || !touched_[std::size_t(index)]) return;
        touched_[std::size_t(index)] = false;
        if (touch_ != nullptr) touch_->touch(touch_->handle, std::uint32_t(firstParam_ + index), false);
    }

    Plugin& plugin_;
    HostLink* wrapper_;
    const X11Window& window_;
    LV2UI_Write_Function write_;
    LV2UI_Controller controller_;
    const LV2UI_Touch* touch_;
    int firstParam_;
    std::vector<bool> touched_;
};

// The writer refers to the window and the plug-in holds a bare pointer to the writer, so cleanup
// must unhook the link before these members go.
struct Editor {
    Plugin* plugin = nullptr;
    std::unique_ptr<PortWriter> writer;
    std::unique_ptr<X11Window> window;
    const LV2UI_Resize* resize = nullptr;
};

LV2UI_Handle instantiate(const LV2UI_Descriptor*, const char*, const char*, LV2UI_Write_Function write,
                         LV2UI_Controller controller, LV2UI_Widget* widget, const LV2_Feature* const* features) {
    void* parent = nullptr;
    void* instance = nullptr;
    LV2UI_Resize* resize = nullptr;
    LV2UI_Touch* touch = nullptr;
    LV2_URID_Map* map = nullptr;
    LV2_Log_Log* log = nullptr;
    // Each feature is queried as optional, so a missing one leaves its pointer null and the checks
    // below can log their own reason.
    lv2_features_query(features, LV2_UI__parent, &parent, false, LV2_INSTANCE_ACCESS_URI, &instance, false,
                       LV2_UI__resize, &resize, false, LV2_UI__touch, &touch, false, LV2_URID__map, &map, false,
                       LV2_LOG__log, &log, false, nullptr);
    // Messages go to the host's log; stderr only when it offers none.
    LV2_Log_Logger logger{};
    lv2_log_logger_init(&logger, map, log);
    const auto refuse = [&logger](const char* reason) { lv2_log_error(&logger, "LV2 editor: %s\n", reason); };
    if (instance == nullptr) {
        refuse("the host offers no instance-access; this editor needs the plug-in object");
        return nullptr;
    }
    if (parent == nullptr) {
        refuse("the host offers no parent window (ui:parent)");
        return nullptr;
    }
    Plugin* plugin = lv2PluginOf(instance);
    if (plugin == nullptr || gEditorEntry == nullptr || gBuild == nullptr) {
        refuse("no plug-in instance to edit");
        return nullptr;
    }
    const PluginConfig& config = plugin->config();
    WindowSpec spec;
    spec.parent = reinterpret_cast<unsigned long>(parent);
    spec.title = config.pluginName;
    // Both sizes must be positive to count; otherwise the spec keeps its own base size.
    if (config.editorWidth > 0 && config.editorHeight > 0) {
        spec.baseWidth = float(config.editorWidth);
        spec.baseHeight = float(config.editorHeight);
    }
    spec.minWidth = config.minEditorWidth, spec.minHeight = config.minEditorHeight;
    spec.maxWidth = config.maxEditorWidth, spec.maxHeight = config.maxEditorHeight;
    auto editor = std::make_unique<Editor>();
    editor->plugin = plugin;
    editor->resize = resize;
    auto lock = plugin->lockUi();
    std::string error;
    editor->window = X11Window::open(spec, error);
    if (!editor->window) {
        refuse(error.c_str());
        return nullptr;
    }
    // The window must be open first, since the writer keeps a reference to it. The wrapper's link
    // is handed over here so that readiness messages still reach it and cleanup can restore it.
    editor->writer =
        std::make_unique<PortWriter>(*plugin, lv2HostLinkOf(instance), *editor->window, write, controller, touch);
    plugin->setHostLink(editor->writer.get());
    gBuild(*plugin, *editor->window);
    // The host learns the opening size directly, then later changes through the listener. The
    // listener keeps the host's resize pointer, which must stay valid as long as the window.
    if (resize != nullptr) {
        resize->ui_resize(resize->handle, editor->window->pixelWidth(), editor->window->pixelHeight());
        editor->window->setSizeListener([resize](int w, int h) { resize->ui_resize(resize->handle, w, h); });
    }
    *widget = reinterpret_cast<LV2UI_Widget>(editor->window->windowId());
    // Ownership passes to the host, which gives the editor back through cleanup.
    return editor.release();
}

// The order matters: open gestures end while the writer still exists, the wrapper's link returns
// before the writer is destroyed, and the plug-in is told to detach once the window is gone. The
// lock is declared after the editor pointer, so it is released before the Editor itself is
// deleted. The plug-in instance must still be alive here.
void cleanup(LV2UI_Handle handle) {
    std::unique_ptr<Editor> editor(static_cast<Editor*>(handle));
    auto lock = editor->plugin->lockUi();
    editor->writer->releaseAll(true);
    editor->plugin->setHostLink(editor->writer->wrapper());
    editor->window.reset();  // deletes the editor's control
    editor->plugin->DetachEditor();
}

void portEvent(LV2UI_Handle, std::uint32_t, std::uint32_t, std::uint32_t, const void*) {
    // The editor reads parameter values from the plug-in object itself.
}

// Events are processed first, so releaseAll judges the button after them. A nonzero result tells
// the host that the window has closed.
int idle(LV2UI_Handle handle) {
    auto* editor = static_cast<Editor*>(handle);
    auto lock = editor->plugin->lockUi();
    const bool open = editor->window->processEvents();
    editor->writer->releaseAll(false);
    return open ? 0 : 1;
}

// The host passes the editor's own handle here, not the null handle stored in resizeInterface.
int hostResized(LV2UI_Feature_Handle handle, int width, int height) {
    auto* editor = static_cast<Editor*>(handle);
    auto lock = editor->plugin->lockUi();
    editor->window->resize(width, height);
    return 0;
}

// The interfaces are static because the host keeps the returned pointers after the call.
const void* extensionData(const char* uri) {
    static const LV2UI_Idle_Interface idleInterface{idle};
    static const LV2UI_Resize resizeInterface{nullptr, hostResized};
    if (std::strcmp(uri, LV2_UI__idleInterface) == 0) return &idleInterface;
    if (std::strcmp(uri, LV2_UI__resize) == 0) return &resizeInterface;
    return nullptr;
}

}  // namespace

// The URI and descriptor are built once, from the first entry passed in; the descriptor points
// into the static string, which must therefore come first. The two globals are replaced on each
// call, whatever the index.
const LV2UI_Descriptor* lv2EditorDescriptor(std::uint32_t index, const Lv2Entry& entry, EditorBuilder build) {
    static const std::string uri = lv2UiUri(entry.config());
    static const LV2UI_Descriptor descriptor{uri.c_str(), instantiate, cleanup, portEvent, extensionData};
    gEditorEntry = &entry;
    gBuild = build;
    return index == 0 ? &descriptor : nullptr;
}

}  // namespace platform
