// The editor's entry and idle step: what opening and closing the window leaves behind, when the
// idle step asks for a frame, the status toast, the onboarding tour's start, the DAW-note notices,
// and the editor's keys for tap-to-build.
#include <gtest/gtest.h>

#include "support/editor_harness.h"
#include "support/probe_root.h"

namespace {

using kmtest::EditorHarness;

// A note-on from the host, as the audio thread receives it.
void dawNote(Kestomar& k, int note) { k.ReceiveMidi(platform::MidiMessage{0, 0x90, std::uint8_t(note), 100}); }

const std::string kNoticeC5 =
    "Notes from your DAW (C5). To hear them or gate the loop with them, pick a mode on the DAW button.";

TEST(EditorEntry, BuildAttachesOneRootAndClosingForgetsIt) {
    EditorHarness editor(EditorHarness::noLibrary());
    Kestomar& k = editor.plugin();
    kmui::Root& root = editor.root();
    EXPECT_EQ(root.bounds(), platform::Rect(0, 0, 1280, 760));
    EXPECT_EQ(k.editorRoot, &root);
    ASSERT_NE(k.editor, nullptr);
    EXPECT_EQ(static_cast<KestomarUI*>(k.editor.get())->root, &root);
    EXPECT_TRUE(editor.ui().hasKeyHandler());
    // The constructor's values.
    EXPECT_EQ(root.selectedPart, "kick");
    EXPECT_EQ(root.tourStep, -2);  // decided by the first idle step
    EXPECT_EQ(root.snapStep, -1);
    EXPECT_TRUE(root.pageFollow);
    EXPECT_EQ(root.hoverIndex, -1);
    EXPECT_EQ(root.pressedIndex, -1);
    EXPECT_EQ(root.dragOutRegion, -1);
    EXPECT_EQ(root.importTypeRow, -1);
    EXPECT_EQ(root.importGenreRow, -1);
    EXPECT_TRUE(root.outputOnSeen);

    editor.close();
    EXPECT_EQ(k.editorRoot, nullptr);
    EXPECT_EQ(k.editor, nullptr);
    EXPECT_FALSE(k.editorIdle);
    k.HostIdle();  // no editor: the tick alone

    editor.reopen();
    EXPECT_EQ(k.editorRoot, &editor.root());
    EXPECT_FALSE(editor.root().mixerShown);
}

TEST(EditorEntry, AWindowThatDeletesItsRootBeforeTheHostDetachesLeavesNothingToCall) {
    EditorHarness editor(EditorHarness::noLibrary());
    Kestomar& k = editor.plugin();
    const std::shared_ptr<void> record = k.editor;
    editor.closeWindowOnly();
    EXPECT_EQ(static_cast<KestomarUI*>(record.get())->root, nullptr);
    EXPECT_EQ(k.editorRoot, nullptr);
    k.statusText = "still here";
    k.HostIdle();  // the idle hook finds no root
    EXPECT_EQ(k.statusText, "still here");
}

// With a library and a loop, as a producer meets the editor.
class IdleOnALoop : public kmtest::LoopEditorTest {};

TEST_F(IdleOnALoop, TheTourOpensOnceTheLibraryIsThereAndThenNothingDrawsFor10Seconds) {
    EditorHarness& editor = harness();
    plugin().prefs.tipsSeen = false;
    editor.idle();
    EXPECT_EQ(editor.root().tourStep, 0);
    editor.root().tourStep = -1;  // skipped: decided for this editor
    editor.idleFor(7.0);          // the first loop's toast is over
    EXPECT_EQ(editor.root().tourStep, -1);
    EXPECT_EQ(editor.idleFor(10.0), 0);
    plugin().statusText = "Saved.";
    EXPECT_EQ(editor.idleFor(0.02), 1);
}

TEST_F(IdleOnALoop, AStateTheHostRestoresWhileTheWindowIsOpenIsDrawnOnce) {
    EditorHarness& editor = harness();
    editor.root().tourStep = -1;
    editor.idleFor(7.0);
    platform::ByteChunk saved;
    ASSERT_TRUE(plugin().WriteState(saved));
    plugin().SetEnergy(plugin().project.energy == 80 ? 20 : 80, true);
    editor.idleFor(7.0);
    EXPECT_EQ(editor.idleFor(1.0), 0);
    // The host puts the saved project back: no command of the editor's, no status text.
    ASSERT_GE(plugin().ReadState(saved, 0), 0);
    plugin().statusText.clear();
    EXPECT_EQ(editor.idleFor(0.02), 1);
    EXPECT_EQ(editor.idleFor(1.0), 0);
}

TEST(EditorIdle, AStatusTextShowsFromTheNextIdleFor6Seconds) {
    EditorHarness editor(EditorHarness::noLibrary());
    Kestomar& k = editor.plugin();
    kmui::Root& root = editor.root();
    editor.idleFor(7.0);
    k.statusText = "Kit saved.";
    const int frames = editor.framesDrawn();
    editor.idle();
    EXPECT_EQ(root.statusToast, "Kit saved.");
    EXPECT_TRUE(k.statusText.empty());
    EXPECT_EQ(editor.framesDrawn(), frames + 1);
    editor.idleFor(5.9);
    EXPECT_EQ(root.statusToast, "Kit saved.");
    // A newer text replaces it and starts its own 6 s.
    k.statusText = "Kit loaded.";
    editor.idle();
    editor.idleFor(5.9);
    EXPECT_EQ(root.statusToast, "Kit loaded.");
    EXPECT_EQ(editor.idleFor(0.2), 1);
    EXPECT_TRUE(root.statusToast.empty());
}

TEST(EditorIdle, TheOnboardingTourWaitsForALibraryAndIsDecidedOnce) {
    EditorHarness editor(EditorHarness::noLibrary());
    Kestomar& k = editor.plugin();
    k.catalog.reset();  // whatever the load of a missing folder left
    k.prefs.tipsSeen = false;
    editor.reopen();
    editor.idleFor(0.5);
    EXPECT_EQ(editor.root().tourStep, -2);
    k.catalog = std::make_shared<const km::Catalog>();
    editor.idle();
    EXPECT_EQ(editor.root().tourStep, 0);
    // Tips seen: no tour in this editor, whatever comes later.
    k.catalog.reset();
    k.prefs.tipsSeen = true;
    editor.reopen();
    editor.idle();
    EXPECT_EQ(editor.root().tourStep, -1);
    k.prefs.tipsSeen = false;
    k.catalog = std::make_shared<const km::Catalog>();
    editor.idle();
    EXPECT_EQ(editor.root().tourStep, -1);
}

TEST(EditorIdle, ADawNoteInLoopModeOfAPluginGivesTheNoticeOncePerRoot) {
    EditorHarness editor(EditorHarness::noLibrary());
    Kestomar& k = editor.plugin();
    editor.idleFor(7.0);
    dawNote(k, 60);
    editor.idle();
    EXPECT_EQ(editor.root().statusToast, kNoticeC5);
    EXPECT_TRUE(editor.root().noteFlashOn);

    // Further notes flash the indicator for 0.3 s and say nothing.
    editor.idleFor(6.5);
    dawNote(k, 62);
    editor.idle();
    EXPECT_TRUE(editor.root().statusToast.empty());
    EXPECT_TRUE(editor.root().noteFlashOn);
    EXPECT_EQ(editor.idleFor(0.2), 10);  // the flash is drawn at every step while it lasts
    EXPECT_TRUE(editor.root().noteFlashOn);
    editor.idleFor(0.14);
    EXPECT_FALSE(editor.root().noteFlashOn);
    EXPECT_EQ(editor.idleFor(0.1), 0);

    // A new editor gives it again, except in tap mode or another play mode.
    editor.reopen();
    k.OpenTapMode();
    dawNote(k, 60);
    editor.idle();
    EXPECT_TRUE(editor.root().statusToast.empty());
    k.CloseTapMode();
    k.playMode = Kestomar::kPlayNotes;
    dawNote(k, 60);
    editor.idle();
    EXPECT_TRUE(editor.root().statusToast.empty());
    k.playMode = Kestomar::kPlayLoop;
    dawNote(k, 60);
    editor.idle();
    EXPECT_EQ(editor.root().statusToast, kNoticeC5);
}

TEST(EditorIdle, TheStandaloneProgramGivesNoDawNotice) {
    EditorHarness editor(EditorHarness::noLibrary(platform::ApiKind::Standalone));
    dawNote(editor.plugin(), 60);
    editor.idle();
    EXPECT_TRUE(editor.root().statusToast.empty());
    EXPECT_TRUE(editor.root().noteFlashOn);
}

TEST(EditorIdle, TheTimerRunsTheEditorOnlyInTheStandaloneProgram) {
    for (const platform::ApiKind api : {platform::ApiKind::Standalone, platform::ApiKind::Lv2}) {
        EditorHarness editor(EditorHarness::noLibrary(api));
        Kestomar& k = editor.plugin();
        // The host's idle is due every 20 ms and the timer every 50 ms: at 50 ms only the timer is.
        k.runUi(5000.0);
        k.runUi(5000.04);
        k.statusText = "From the timer";
        k.runUi(5000.05);
        const bool standalone = api == platform::ApiKind::Standalone;
        EXPECT_EQ(editor.root().statusToast, standalone ? "From the timer" : "") << platform::apiKindName(api);
        EXPECT_EQ(k.statusText.empty(), standalone);
    }
}

TEST(EditorIdle, OutputAndGateChangesRedrawOnceAndTheOlderGateSaysItOpened) {
    EditorHarness editor(EditorHarness::noLibrary());
    Kestomar& k = editor.plugin();
    editor.idleFor(7.0);
    k.param(Kestomar::kParamOutput)->set(0.0);
    EXPECT_EQ(editor.idleFor(0.02), 1);
    EXPECT_EQ(editor.idleFor(0.1), 0);
    k.param(Kestomar::kParamOutput)->set(1.0);
    k.hostBypass = true;
    EXPECT_EQ(editor.idleFor(0.1), 0);  // still off: bypassed

    k.legacyGate = true;
    k.firstNoteSeen = true;
    editor.idle();
    EXPECT_EQ(editor.root().statusToast,
              "KESTO MAR got a note: as in older versions, the loop now plays only while a DAW note plays "
              "(Gated by notes).");
}

TEST(EditorKeys, PadsTapOnceAKeyWhileTapModeIsOnAndEscapeClosesIt) {
    EditorHarness editor(EditorHarness::noLibrary());
    Kestomar& k = editor.plugin();
    using namespace platform::vk;
    EXPECT_FALSE(editor.key(kZ));  // tap mode off
    k.OpenTapMode();
    const int frames = editor.framesDrawn();
    EXPECT_TRUE(editor.key(kZ));
    EXPECT_EQ(editor.framesDrawn(), frames + 1);
    EXPECT_TRUE(editor.key(kZ));  // the key repeats: no second tap
    EXPECT_EQ(k.taps.size(), 1u);
    EXPECT_TRUE(editor.key(kZ, true));
    EXPECT_TRUE(editor.key(kZ));
    EXPECT_EQ(k.taps.size(), 2u);
    EXPECT_FALSE(editor.key(kZ, false, false, true));  // Ctrl+Z
    EXPECT_FALSE(editor.key(kX, false, false, false, true));  // Alt+X
    EXPECT_TRUE(editor.key(kX, false, true));                  // Shift does not matter
    EXPECT_FALSE(editor.key(kQ));
    EXPECT_EQ(k.taps.size(), 3u);
    EXPECT_EQ(k.taps.back().pad, 1);

    // A pad still held when tap mode closes is let go by its key-up (decision D33).
    EXPECT_TRUE(editor.key(kC));
    EXPECT_FALSE(editor.key(kEscape, true));
    EXPECT_TRUE(editor.key(kEscape));
    EXPECT_FALSE(k.tapMode.load());
    EXPECT_FALSE(editor.key(kC, true));
    k.OpenTapMode();
    EXPECT_TRUE(editor.key(kC));
    ASSERT_EQ(k.taps.size(), 1u);
    EXPECT_EQ(k.taps.back().pad, 2);
}

}  // namespace
