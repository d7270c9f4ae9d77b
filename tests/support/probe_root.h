// An editor root for tests of the root's own input handling: after the frame the panels drew, and
// before the root's own draw() finds the hover again, it pushes the probe regions a test gives it
// (on top of everything), built anew each frame so that a test can move or drop them between
// frames; or it draws only the one panel a test stages. And a fixture that shares one instrument
// with its first loop among the tests of a suite (header only: it needs km_ui).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "support/editor_harness.h"
#include "support/first_loop_state.h"
#include "ui/root.h"

namespace kmtest {

class ProbeRoot : public kmui::Root {
public:
    using kmui::Root::Root;

    // The frame inside the root's own draw(), which then finds the hover again as in the window.
    void DrawFrame(platform::Graphics& g) override {
        if (stage) {
            // The frame's start as the root makes it: the hover look comes from the last frame.
            startRegions();
            stage(*this, g);
        } else {
            kmui::Root::DrawFrame(g);
        }
        if (probes) probes(*this);
    }

    // Pushes this frame's probe regions.
    std::function<void(ProbeRoot&)> probes;
    // When set, the frame draws only this in place of the whole editor: the panel a test looks
    // at, with its own draw list and regions.
    std::function<void(ProbeRoot&, platform::Graphics&)> stage;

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

// The tests of a suite share one instrument with its demo library and first loop (slow to make,
// above all under the sanitizers); each test starts on a new window with a new ProbeRoot, after
// the workers an earlier test started have finished.
class LoopEditorTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        EditorHarness::Options options;
        options.ownTempFolder = true;  // drag files go into a folder of the suite's own
        editor_ = new EditorHarness(ProbeRoot::options(probe_, options));
    }
    static void TearDownTestSuite() {
        delete editor_;
        editor_ = nullptr;
    }
    void SetUp() override {
        Kestomar& k = editor_->plugin();
        for (int i = 0; i < 10000 && (k.matchBusy.load() || k.importJob.state() != km::ImportState::none); ++i) {
            k.CancelImport();
            k.Tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_FALSE(k.matchBusy.load());
        k.Tick();  // takes over what a finished worker left
        editor_->reopen();
        k.statusText.clear();
    }

    static EditorHarness& harness() { return *editor_; }
    static ProbeRoot& probe() { return *probe_; }
    static Kestomar& plugin() { return editor_->plugin(); }

private:
    inline static EditorHarness* editor_ = nullptr;
    inline static ProbeRoot* probe_ = nullptr;
};

// As LoopEditorTest, and every test starts on the suite's first loop again (FirstLoopState: its
// history and variation seeds, nothing to undo or redo, nothing playing) with the tour closed.
class FirstLoopEditorTest : public LoopEditorTest {
protected:
    static void SetUpTestSuite() {
        LoopEditorTest::SetUpTestSuite();
        first_.reset();
    }
    void SetUp() override {
        LoopEditorTest::SetUp();
        Kestomar& k = plugin();
        if (!first_) first_.emplace(k);
        first_->restore(k);
        probe().tourStep = -1;
    }

private:
    inline static std::optional<FirstLoopState> first_;
};

}  // namespace kmtest
