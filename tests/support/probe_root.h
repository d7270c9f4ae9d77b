// An editor root for tests of the root's own input handling: after the frame the panels drew,
// it pushes the probe regions a test gives it (on top of everything), built anew each frame so
// that a test can move or drop them between frames (header only: it needs km_ui).
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "support/editor_harness.h"
#include "ui/root.h"

namespace kmtest {

class ProbeRoot : public kmui::Root {
public:
    using kmui::Root::Root;

    void draw(platform::Graphics& g) override {
        kmui::Root::draw(g);
        if (probes) probes(*this);
    }

    // Pushes this frame's probe regions.
    std::function<void(ProbeRoot&)> probes;

    // Harness options whose root is a ProbeRoot; `made` names it once it exists.
    static EditorHarness::Options options(ProbeRoot*& made, EditorHarness::Options base = {}) {
        base.makeRoot = [&made](Kestomar& plugin) {
            auto root = std::make_unique<ProbeRoot>(platform::Rect(0.0f, 0.0f, 1280.0f, 760.0f), plugin);
            made = root.get();
            return std::unique_ptr<kmui::Root>(std::move(root));
        };
        return base;
    }
};

}  // namespace kmtest
