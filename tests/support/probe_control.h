// A control for the window tests that logs every event it gets, in editor coordinates, one line
// each ("down 100 200 L", "drag 110 200 10 0", "wheel 50 50 1", "key 0x5A", "drop /a b.wav", ...).
// It opens a menu on a right press and a text entry on a double-click, and drags a file out on a
// press with Shift held.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/control.h"

namespace kmtest {

class ProbeControl : public platform::Control {
public:
    ProbeControl() : platform::Control({0, 0, 1280, 760}) {
        platform::PopupMenu& sub = menu.addSubmenu("Family");
        sub.addItem("House");
        sub.addItem("Techno");
        menu.addItem("Plain");
    }

    std::vector<std::string> log;
    platform::PopupMenu menu;
    std::string dragPath;        // what a Shift press drags out, written already
    std::shared_ptr<platform::FileInMaking> dragFile;  // else this one, in the making
    // How the last drag out ended (1 taken, 0 not, 2 cancelled, 3 not started, 4 taken by an editor
    // of the program; -1 not yet).
    int dragResult = -1;
    bool useKeys = true;         // the key handler takes letters (Q is always declined)

    void installKeyHandler() {
        host()->setKeyHandler([this](const platform::KeyPress& key, bool up) {
            if (!useKeys || key.vk == platform::vk::kQ) return false;
            add("key%s 0x%02X %s", up ? "up" : "", key.vk, key.utf8);
            return true;
        });
    }

    void draw(platform::Graphics& g) override {
        g.fillRect(platform::Color::rgb(0x20242c), bounds());
        g.fillRect(platform::Color::rgb(0xe10600), {0, 0, 40, 40});
        g.fillRect(platform::Color::rgb(0x63d69b), {1240, 720, 1280, 760});
        g.text(platform::Text("", 20, platform::Color::rgb(0xededef), platform::Align::Center), "probe", {0, 0, 1280, 760});
        ++frames;
    }
    void onMouseDown(float x, float y, const platform::MouseMod& mod) override {
        add("down %.0f %.0f %s", x, y, mod.right ? "R" : "L");
        if (mod.right && host()) host()->openPopupMenu(*this, menu, {x, y, x + 1, y + 1});
        if (mod.shift && host() && (dragFile || !dragPath.empty()))
            host()->dragFileOut(*this, dragFile ? dragFile : platform::FileInMaking::whole(dragPath),
                                {x, y, x + 1, y + 1}, [this](platform::DragEnd end) { dragEnded(end); });
    }
    void onMouseUp(float x, float y, const platform::MouseMod&) override { add("up %.0f %.0f", x, y); }
    void onMouseDrag(float x, float y, float dx, float dy, const platform::MouseMod&) override {
        add("drag %.0f %.0f %.0f %.0f", x, y, dx, dy);
    }
    void onMouseDoubleClick(float x, float y, const platform::MouseMod&) override {
        add("double %.0f %.0f", x, y);
        if (host()) host()->openTextEntry(*this, {x, y, x + 120, y + 24}, platform::Text(), "120");
    }
    void onMouseWheel(float x, float y, const platform::MouseMod&, float d) override { add("wheel %.0f %.0f %.0f", x, y, d); }
    void onMouseOver(float, float, const platform::MouseMod&) override { ++hovers; }
    void onMouseOut() override { add("out"); }
    void onDrop(const std::string& path) override { add("drop %s", path.c_str()); }
    void onDropMultiple(const std::vector<std::string>& paths) override { add("drops %zu %s", paths.size(), paths[0].c_str()); }
    void onPopupMenuSelection(platform::PopupMenu* chosen, int index) override {
        add("menu %s %d", chosen == &menu ? "top" : chosen == menu.item(0).submenu.get() ? "family" : "?", index);
    }
    void onTextEntryCompletion(const std::string& text) override { add("typed %s", text.c_str()); }

    // How a drag out ended, in dragResult and as a log line ("outcome taken").
    void dragEnded(platform::DragEnd end) {
        using platform::DragEnd;
        static constexpr const char* kNames[] = {"not taken", "taken", "cancelled", "not started", "taken by an editor"};
        dragResult = end == DragEnd::Taken           ? 1
                     : end == DragEnd::Cancelled     ? 2
                     : end == DragEnd::NotStarted    ? 3
                     : end == DragEnd::TakenByEditor ? 4
                                                     : 0;
        add("outcome %s", kNames[dragResult]);
    }

    // The log's lines that start with `prefix`.
    std::vector<std::string> lines(const std::string& prefix) const {
        std::vector<std::string> found;
        for (const std::string& line : log)
            if (line.rfind(prefix, 0) == 0) found.push_back(line);
        return found;
    }

    int frames = 0;
    int hovers = 0;

private:
    template <typename... Args>
    void add(const char* format, Args... args) {
        char line[512];
        std::snprintf(line, sizeof line, format, args...);
        log.push_back(line);
        setDirty();
    }
};

}  // namespace kmtest
