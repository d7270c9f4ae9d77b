/*
 * Plays the Z, X and C keys as pads 0 to 2 while tap mode is open, and lets Esc close it; the
 * handler returns false for keys it leaves alone. The shared pad flags remember which keys are
 * down between calls.
 */
#include "ui/editor_keys.h"

#include "plugin/kestomar.h"
#include "ui/kestomar_ui.h"
#include "ui/root.h"

namespace kmui {

namespace {

int padOfKey(int vk) {
    switch (vk) {
        case platform::vk::kZ: return 0;
        case platform::vk::kX: return 1;
        case platform::vk::kC: return 2;
        default: return -1;
    }
}

}  // namespace

// The plugin is captured by reference and must outlive the handler; the editor is held weakly, so
// once it is gone redraw does nothing.
platform::KeyHandler editorKeyHandler(Kestomar& plugin, std::weak_ptr<KestomarUI> record,
                                      std::shared_ptr<PadFlags> pads) {
    return [&plugin, record = std::move(record), pads = std::move(pads)](const platform::KeyPress& key, bool keyUp) {
        const auto redraw = [&record] {
            if (const std::shared_ptr<KestomarUI> ui = record.lock(); ui && ui->root != nullptr) ui->root->setDirty();
        };
        const int pad = padOfKey(key.vk);
        // A pad key let go always clears its flag, even after tap mode closed (decision D33).
        if (pad >= 0 && keyUp) (*pads)[std::size_t(pad)] = false;
        if (!plugin.tapMode.load()) return false;
        if (pad >= 0) {
            if (key.ctrl || key.alt) return false;
            bool& held = (*pads)[std::size_t(pad)];
            // A held key repeats its key-down, so only the first one taps.
            if (!keyUp && !held) {
                held = true;
                plugin.TapPad(pad);
            }
            redraw();
            return true;
        }
        if (key.vk == platform::vk::kEscape && !keyUp) {
            plugin.CloseTapMode();
            redraw();
            return true;
        }
        return false;
    };
}

}  // namespace kmui
