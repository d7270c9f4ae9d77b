#include "platform/lv2ui/lv2_editor.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include <lv2/instance-access/instance-access.h>

#include "platform/lv2/lv2_ports.h"
#include "platform/lv2/lv2_turtle.h"
#include "platform/window/x11_window.h"

namespace platform {

namespace {

const Lv2Entry* gEditorEntry = nullptr;
EditorBuilder gBuild = nullptr;

// Tells the host about parameters the editor changes, through their control ports.
class PortWriter : public HostLink {
public:
    PortWriter(Plugin& plugin, LV2UI_Write_Function write, LV2UI_Controller controller)
        : plugin_(plugin), write_(write), controller_(controller),
          firstParam_(lv2PortLayout(plugin.config()).firstParam) {}

    void beginEdit(int) override {}
    void endEdit(int) override {}
    void noteNamesChanged() override {}
    void setNormalized(int index, double normalized) override {
        const Parameter* param = plugin_.param(index);
        if (param == nullptr || write_ == nullptr) return;
        const float value = float(param->fromNormalized(normalized));
        write_(controller_, std::uint32_t(firstParam_ + index), sizeof value, 0, &value);
    }

private:
    Plugin& plugin_;
    LV2UI_Write_Function write_;
    LV2UI_Controller controller_;
    int firstParam_;
};

struct Editor {
    Plugin* plugin = nullptr;
    std::unique_ptr<PortWriter> writer;
    std::unique_ptr<X11Window> window;
    const LV2UI_Resize* resize = nullptr;
};

void refuse(const char* reason) { std::fprintf(stderr, "LV2 editor: %s\n", reason); }

LV2UI_Handle instantiate(const LV2UI_Descriptor*, const char*, const char*, LV2UI_Write_Function write,
                         LV2UI_Controller controller, LV2UI_Widget* widget, const LV2_Feature* const* features) {
    void* parent = nullptr;
    LV2_Handle instance = nullptr;
    bool instanceAccess = false;
    const LV2UI_Resize* resize = nullptr;
    for (int i = 0; features != nullptr && features[i] != nullptr; ++i) {
        const char* uri = features[i]->URI;
        if (std::strcmp(uri, LV2_UI__parent) == 0) parent = features[i]->data;
        else if (std::strcmp(uri, LV2_INSTANCE_ACCESS_URI) == 0) instance = features[i]->data, instanceAccess = true;
        else if (std::strcmp(uri, LV2_UI__resize) == 0) resize = static_cast<const LV2UI_Resize*>(features[i]->data);
    }
    if (!instanceAccess || instance == nullptr) {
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
    editor->writer = std::make_unique<PortWriter>(*plugin, write, controller);
    plugin->setHostLink(editor->writer.get());
    gBuild(*plugin, *editor->window);
    if (resize != nullptr) {
        resize->ui_resize(resize->handle, editor->window->pixelWidth(), editor->window->pixelHeight());
        editor->window->setSizeListener([resize](int w, int h) { resize->ui_resize(resize->handle, w, h); });
    }
    *widget = reinterpret_cast<LV2UI_Widget>(editor->window->windowId());
    return editor.release();
}

void cleanup(LV2UI_Handle handle) {
    std::unique_ptr<Editor> editor(static_cast<Editor*>(handle));
    auto lock = editor->plugin->lockUi();
    editor->plugin->setHostLink(nullptr);
    editor->window.reset();  // deletes the editor's control
    editor->plugin->DetachEditor();
}

void portEvent(LV2UI_Handle, std::uint32_t, std::uint32_t, std::uint32_t, const void*) {
    // The editor reads parameter values from the plug-in object itself.
}

int idle(LV2UI_Handle handle) {
    auto* editor = static_cast<Editor*>(handle);
    auto lock = editor->plugin->lockUi();
    return editor->window->processEvents() ? 0 : 1;
}

int hostResized(LV2UI_Feature_Handle handle, int width, int height) {
    auto* editor = static_cast<Editor*>(handle);
    auto lock = editor->plugin->lockUi();
    editor->window->resize(width, height);
    return 0;
}

const void* extensionData(const char* uri) {
    static const LV2UI_Idle_Interface idleInterface{idle};
    static const LV2UI_Resize resizeInterface{nullptr, hostResized};
    if (std::strcmp(uri, LV2_UI__idleInterface) == 0) return &idleInterface;
    if (std::strcmp(uri, LV2_UI__resize) == 0) return &resizeInterface;
    return nullptr;
}

}  // namespace

const LV2UI_Descriptor* lv2EditorDescriptor(std::uint32_t index, const Lv2Entry& entry, EditorBuilder build) {
    static const std::string uri = lv2UiUri(entry.config());
    static const LV2UI_Descriptor descriptor{uri.c_str(), instantiate, cleanup, portEvent, extensionData};
    gEditorEntry = &entry;
    gBuild = build;
    return index == 0 ? &descriptor : nullptr;
}

}  // namespace platform
