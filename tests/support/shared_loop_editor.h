// Editors shared by every test of a program that asks for one: one for each kind (plug-in or
// standalone), on an instrument with the demo library and its first loop, made at the first
// request and closed after the last test (making one takes seconds). A test of the fixture below
// starts on a new window, with the first loop back as the project and the instrument's playing,
// DAW and job state as a fresh instrument has it (header only: it needs km_ui).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <thread>

#include "support/editor_harness.h"

namespace kmtest {

class SharedLoopEditors : public ::testing::Environment {
public:
    // The shared editor of `api`, made at the first request, and the instrument as a test finds it.
    static EditorHarness& get(platform::ApiKind api) {
        if (shared().empty()) ::testing::AddGlobalTestEnvironment(new SharedLoopEditors);
        Shared& entry = shared()[api];
        if (!entry.editor) {
            EditorHarness::Options options;
            options.api = api;
            options.ownTempFolder = true;  // drag files and exports stay in a folder of its own
            entry.editor = std::make_unique<EditorHarness>(options);
            entry.firstLoop = entry.editor->plugin().project;
            entry.catalog = entry.editor->plugin().catalog;
        }
        reset(entry);
        return *entry.editor;
    }

    // The loop the shared instrument of `api` made first.
    static const km::Loop& firstLoop(platform::ApiKind api) { return shared()[api].firstLoop; }

    void TearDown() override { shared().clear(); }

private:
    struct Shared {
        std::unique_ptr<EditorHarness> editor;
        km::Loop firstLoop;
        std::shared_ptr<const km::Catalog> catalog;
    };
    static std::map<platform::ApiKind, Shared>& shared() {
        static std::map<platform::ApiKind, Shared> editors;
        return editors;
    }

    static void reset(Shared& entry) {
        EditorHarness& editor = *entry.editor;
        Kestomar& k = editor.plugin();
        for (int i = 0; i < 10000 && (k.matchBusy.load() || k.importJob.state() != km::ImportState::none); ++i) {
            k.CancelImport();
            k.Tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        k.Tick();  // takes over what a finished worker left
        k.catalog = entry.catalog;
        k.project = entry.firstLoop;
        k.hasLoop = true;
        k.undoStack.clear();
        k.redoStack.clear();
        k.statusText.clear();
        k.loopKitState = 0;
        k.prefs.latestVersion.clear();
        k.prefs.updateDismissed = false;
        k.ownPlay = false;
        k.followingHost = false;
        k.hostTempo = 0.0;
        k.playPosition = -1.0;
        k.playMode = Kestomar::kPlayLoop;
        k.hostBypass = false;
        k.hostNoteHeld = false;
        k.legacyGate = false;
        k.firstNoteSeen = false;
        k.hostDiagnostics = false;
        k.param(Kestomar::kParamOutput)->setToDefault();
        k.PublishRenderState();
        editor.reopen();
    }
};

// A test on the shared editor of one kind.
template <platform::ApiKind Api>
class SharedLoopEditorTest : public ::testing::Test {
protected:
    SharedLoopEditorTest() : editor(SharedLoopEditors::get(Api)) {}

    Kestomar& plugin() { return editor.plugin(); }
    kmui::Root& root() { return editor.root(); }
    ControlHarness& ui() { return editor.ui(); }
    const km::Loop& firstLoop() const { return SharedLoopEditors::firstLoop(Api); }

    EditorHarness& editor;
};

}  // namespace kmtest
