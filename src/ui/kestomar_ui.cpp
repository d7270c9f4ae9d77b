#include "ui/kestomar_ui.h"

#include "platform/gfx/editor_window.h"
#include "plugin/kestomar.h"
#include "ui/editor_fonts.h"
#include "ui/editor_keys.h"
#include "ui/root.h"

void KestomarUI::Build(Kestomar& plugin, platform::EditorWindow& window) {
    auto record = std::make_shared<KestomarUI>();
    record->plugin = &plugin;
    plugin.editor = record;  // a previous record goes
    plugin.editorIdle = [weak = std::weak_ptr<KestomarUI>(record)] {
        if (const std::shared_ptr<KestomarUI> ui = weak.lock()) ui->Idle();
    };
    // The window keeps its scale within the editor's limits and sends hover events itself
    // (decision D57).
    kmui::registerFonts();

    const platform::PluginConfig& config = plugin.config();
    auto root = std::make_unique<kmui::Root>(
        platform::Rect(0.0f, 0.0f, float(config.editorWidth), float(config.editorHeight)), plugin);
    record->root = root.get();
    plugin.editorRoot = root.get();
    window.attach(std::move(root));

    window.setKeyHandler(kmui::editorKeyHandler(plugin, record, std::make_shared<kmui::PadFlags>()));
    plugin.StartUpdateCheck();
}

void KestomarUI::Build(platform::Plugin& plugin, platform::EditorWindow& window) {
    Build(static_cast<Kestomar&>(plugin), window);
}

void KestomarUI::Idle() {
    if (root != nullptr) root->idle();
}

void KestomarUI::forgetRoot(Kestomar& plugin, kmui::Root* root) {
    if (plugin.editorRoot != root) return;
    plugin.editorRoot = nullptr;
    // The instrument's record is this root's while it names the root.
    if (auto* record = static_cast<KestomarUI*>(plugin.editor.get()); record != nullptr && record->root == root)
        record->root = nullptr;
}
