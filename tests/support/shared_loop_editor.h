// Editors shared by every test of a program that asks for one: one for each kind (plug-in or
// standalone), on an instrument with the demo library and its first loop, made at the first
// request and closed after the last test (making one takes seconds). A test of the fixture below
// starts on a new window, with the first loop back as the project and the instrument's playing,
// DAW and job state as a fresh instrument has it (header only: it needs km_ui).
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>

#include "support/editor_harness.h"
#include "support/first_loop_state.h"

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
            entry.first.emplace(entry.editor->plugin());
        }
        reset(entry);
        return *entry.editor;
    }

    // The loop the shared instrument of `api` made first.
    static const km::Loop& firstLoop(platform::ApiKind api) { return shared()[api].first->project(); }

    void TearDown() override { shared().clear(); }

private:
    struct Shared {
        std::unique_ptr<EditorHarness> editor;
        std::optional<FirstLoopState> first;
    };
    static std::map<platform::ApiKind, Shared>& shared() {
        static std::map<platform::ApiKind, Shared> editors;
        return editors;
    }

    static void reset(Shared& entry) {
        entry.first->restore(entry.editor->plugin());
        entry.editor->reopen();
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
