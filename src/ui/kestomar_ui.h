// The editor's entry: the builder a window calls once it opens (in an LV2 host or the standalone
// program), and the idle step the instrument runs after every tick while an editor is open.
#pragma once

#include <memory>

class Kestomar;

namespace platform {
class EditorWindow;
class Plugin;
}  // namespace platform

namespace kmui {
class Root;
}

// One record per opened window: the instrument and its root view. The instrument owns it
// (`Kestomar::editor`) until the window closes; a newer window's record replaces it.
struct KestomarUI {
    Kestomar* plugin = nullptr;
    kmui::Root* root = nullptr;  // null once the window has deleted it

    // Makes the record and the root, attaches the root to `window`, installs the key handler and
    // the idle hook, and starts the background update check. User-interface thread.
    static void Build(Kestomar& plugin, platform::EditorWindow& window);
    // The generic plug-in entry (the LV2 UI's builder): `plugin` is a Kestomar.
    static void Build(platform::Plugin& plugin, platform::EditorWindow& window);

    // The editor's step after a tick: the root's idle step while the root exists.
    void Idle();

    // A root being deleted: the record and the instrument stop naming it.
    static void forgetRoot(Kestomar& plugin, kmui::Root* root);
};
