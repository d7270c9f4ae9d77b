// The editing commands on a no-window instrument driven by the fake host: undo and redo over many
// steps, the loop settings' clamps and texts, the tempo modes and the parameters the host sees.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <thread>

#include "platform/host/host_driver.h"
#include "plugin/kestomar.h"
#include "catalog/library_version.h"
#include "generator/ctx.h"
#include "project/project_json_writer.h"
#include "support/demo_library_fixture.h"
#include "support/editing_instrument.h"
#include "support/isolated_folders.h"

namespace {

using Edit = platform::HostDriver::HostEdit;

using kmtest::EditingInstrument;

TEST(EditingUndo, UndoAndRedoOverMoreThanFiftyStepsGiveBackTheExactProjectTexts) {
    EditingInstrument instrument;
    Kestomar& k = instrument.plugin();
    ASSERT_TRUE(k.hasLoop);
    // Copies, since the comparison at the end must see whether undo and redo touched the
    // instrument's own.
    const std::vector<km::Loop> historyBefore = k.history;
    const km::Loop builtBefore = k.asBuilt;

    // texts[i]: the project after i edits, made by a mix of commands.
    std::vector<std::string> texts{instrument.text()};
    // Sixty edits are ten more than the undo stack holds. The values grow with i, so each edit
    // really changes the project.
    for (int i = 0; i < 60; ++i) {
        switch (i % 4) {
            case 0: k.SetTempo(60.0f + float(i)); break;
            case 1: k.SetDetail(i, true); break;
            case 2: k.SetSwing(float(i), true); break;
            default: k.ToggleLastBarFill(); break;
        }
        texts.push_back(instrument.text());
        // Two equal neighbours would let an undo that lands one step off go unnoticed below.
        ASSERT_NE(texts.back(), texts[texts.size() - 2]) << "edit " << i << " changed nothing";
    }
    // `texts` holds 61 entries, 0 to 60, but only the last 50 edits can be taken back.
    EXPECT_EQ(k.undoStack.size(), 50u);
    EXPECT_TRUE(k.redoStack.empty());

    // Undo 1 gives texts[59] and undo 50 gives texts[10].
    for (int step = 1; step <= 50; ++step) {
        k.Undo();
        ASSERT_EQ(instrument.text(), texts[60 - step]) << "undo " << step;
        // The limit of 50 is on both stacks together: a step moves from one to the other rather
        // than being copied.
        EXPECT_LE(k.undoStack.size() + k.redoStack.size(), 50u);
    }
    k.Undo();  // the oldest ten edits are gone
    EXPECT_EQ(instrument.text(), texts[10]);
    // The address of the published state is the witness: a new publish would put another state in
    // its place.
    const km::RenderState* published = k.renderHandover.current();
    k.Undo();
    EXPECT_EQ(k.renderHandover.current(), published) << "an empty undo stack publishes nothing";

    for (int step = 1; step <= 50; ++step) {
        k.Redo();
        ASSERT_EQ(instrument.text(), texts[10 + step]) << "redo " << step;
    }
    // With nothing left to redo, the project stays at its last edit.
    k.Redo();
    EXPECT_EQ(instrument.text(), texts[60]);

    // Back and forth over the same snapshots, then a new edit ends redo.
    k.Undo();
    // From edit 60 two undos lead to 58 and one redo to 59, which leaves just the step to 60 on
    // the redo stack.
    k.Undo();
    k.Redo();
    EXPECT_EQ(instrument.text(), texts[59]);
    EXPECT_EQ(k.redoStack.size(), 1u);
    // An edit made after an undo starts a new line of history, so the step to 60 can no longer be
    // redone.
    k.SetRoom(3, true);
    EXPECT_TRUE(k.redoStack.empty());
    const std::string afterEdit = instrument.text();
    k.Redo();
    EXPECT_EQ(instrument.text(), afterEdit);

    // Undo restores the loop only.
    EXPECT_EQ(k.history, historyBefore);
    EXPECT_EQ(k.asBuilt, builtBefore);
}

TEST(EditingUndo, AFailedEditDropsOnlyItsOwnSnapshot) {
    EditingInstrument instrument;
    Kestomar& k = instrument.plugin();
    ASSERT_TRUE(k.hasLoop);
    // An edit and its undo leave one redo step, which the failing command below will cost.
    k.SetDetail(10, true);
    k.Undo();
    ASSERT_EQ(k.redoStack.size(), 1u);
    const std::size_t before = k.undoStack.size();
    // A command that may fail takes its snapshot first; FailCommand with true then takes that one
    // off again, or the next undo would appear to do nothing. The redo step is not brought back.
    k.PushUndo();
    k.FailCommand("Kick: sample is locked", true);
    EXPECT_EQ(k.undoStack.size(), before);
    EXPECT_TRUE(k.redoStack.empty());
    EXPECT_EQ(k.statusText, "Kick: sample is locked");
    // False says that no snapshot was pushed. Taking one off regardless would lose an earlier edit
    // of the user.
    k.FailCommand("Kick: sample is locked", false);  // pushed nothing: takes nothing off
    EXPECT_EQ(k.undoStack.size(), before);
}

TEST(EditingSettings, ClampsAndSnapshotsInATable) {
    EditingInstrument instrument;
    Kestomar& k = instrument.plugin();
    ASSERT_TRUE(k.hasLoop);
    struct Case {
        const char* name;
        std::function<void(Kestomar&)> command;
        // Reads as double so that one table can hold ints and floats. A float widens exactly,
        // which is why the expected tempos that have no exact binary form are written with an f:
        // 123.4 as a double would not equal the stored float.
        std::function<double(const km::Loop&)> field;
        double expected;
        // Whether the command adds an undo step. Passing true is not enough: a value that is not
        // finite changes nothing and takes none.
        bool snapshot;
    };
    // The rows run in order on one project and some build on the row before: "swing nan" expects
    // the 0.75 left by "swing 140", "orlo inf" the 43 of "orlo 42.5" and "tempo nan" the 400 of
    // "tempo 900". Swing maps 0 to 100 onto ratios 0.5 to 0.75, so 50 gives 0.5 + 0.25 x 0.5 =
    // 0.625 and 140 is held at 100. Tempo is kept to one decimal between 20 and 400.
    const Case cases[] = {
        {"key 14", [](Kestomar& p) { p.SetKeyRoot(14); }, [](const km::Loop& l) { return l.key_root; }, 11, true},
        {"key -5", [](Kestomar& p) { p.SetKeyRoot(-5); }, [](const km::Loop& l) { return l.key_root; }, -1, true},
        {"own -7", [](Kestomar& p) { p.SetOwnShare(-7, true); }, [](const km::Loop& l) { return l.own_share; }, -1, true},
        {"own 150", [](Kestomar& p) { p.SetOwnShare(150, false); }, [](const km::Loop& l) { return l.own_share; }, 100, false},
        {"detail -1", [](Kestomar& p) { p.SetDetail(-1, true); }, [](const km::Loop& l) { return l.detail; }, 0, true},
        {"mutate 101", [](Kestomar& p) { p.SetMutate(101, false); }, [](const km::Loop& l) { return l.mutate; }, 100, false},
        {"energy 300", [](Kestomar& p) { p.SetEnergy(300, true); }, [](const km::Loop& l) { return l.energy; }, 100, true},
        {"feel -3", [](Kestomar& p) { p.SetFeel(-3, true); }, [](const km::Loop& l) { return l.feel; }, 0, true},
        {"room 77", [](Kestomar& p) { p.SetRoom(77, false); }, [](const km::Loop& l) { return l.room; }, 77, false},
        {"swing 50", [](Kestomar& p) { p.SetSwing(50.0f, true); }, [](const km::Loop& l) { return l.swing_ratio; }, 0.625, true},
        {"swing 140", [](Kestomar& p) { p.SetSwing(140.0f, false); }, [](const km::Loop& l) { return l.swing_ratio; }, 0.75, false},
        {"swing nan", [](Kestomar& p) { p.SetSwing(std::nanf(""), true); }, [](const km::Loop& l) { return l.swing_ratio; }, 0.75, false},
        {"orlo 42.5", [](Kestomar& p) { p.SetOrloAmount(42.5f, false); }, [](const km::Loop& l) { return l.orlo_amount; }, 43, false},
        {"orlo inf", [](Kestomar& p) { p.SetOrloAmount(std::numeric_limits<float>::infinity(), true); }, [](const km::Loop& l) { return l.orlo_amount; }, 43, false},
        {"orlo 250", [](Kestomar& p) { p.SetOrloAmount(250.0f, true); }, [](const km::Loop& l) { return l.orlo_amount; }, 100, true},
        {"tempo 7", [](Kestomar& p) { p.SetTempo(7.0f); }, [](const km::Loop& l) { return l.bpm; }, 20, true},
        {"tempo 123.46", [](Kestomar& p) { p.SetTempo(123.46f); }, [](const km::Loop& l) { return l.bpm; }, 123.5f, true},
        {"tempo 123.44", [](Kestomar& p) { p.SetTempo(123.44f); }, [](const km::Loop& l) { return l.bpm; }, 123.4f, true},
        {"tempo 900", [](Kestomar& p) { p.SetTempo(900.0f); }, [](const km::Loop& l) { return l.bpm; }, 400, true},
        {"tempo nan", [](Kestomar& p) { p.SetTempo(std::nanf("")); }, [](const km::Loop& l) { return l.bpm; }, 400, false},
    };
    for (const Case& c : cases) {
        // Read anew for each row because the stack grows along the table. The check for one more
        // step works only below the limit of 50; twelve rows add one.
        const std::size_t before = k.undoStack.size();
        c.command(k);
        EXPECT_EQ(c.field(k.project), c.expected) << c.name;
        EXPECT_EQ(k.undoStack.size(), before + (c.snapshot ? 1 : 0)) << c.name;
    }
}

TEST(EditingSettings, SwingKeyAndLengthEditTheParts) {
    EditingInstrument instrument;
    Kestomar& k = instrument.plugin();
    ASSERT_TRUE(k.hasLoop);
    // A reference into the project's parts, used only before the first command; later checks fetch
    // the part again.
    km::Track& kick = k.project.tracks.front();
    kick.role = km::RoleKick;
    kick.pitch = 3.0f;
    k.project.key_root = -1;
    k.SetKeyRoot(-1);
    EXPECT_EQ(k.project.tracks.front().pitch, 3.0f) << "no key before: pitches stay";
    // Setting a key and removing it returns the kick to pitch 0, not to the 3 it had before the
    // key.
    k.SetKeyRoot(4);
    k.SetKeyRoot(-1);
    EXPECT_EQ(k.project.tracks.front().pitch, 0.0f);

    // Starts with no flag set, so that those found afterwards come from SetSwing.
    for (km::Track& part : k.project.tracks)
        for (km::Note& note : part.notes) note.swing = false;
    k.SetSwing(50.0f, true);
    EXPECT_EQ(k.project.swing_ratio, 0.625f);
    // Only odd steps swing, and never in a kick part: step 3 of another part gets the flag, step 4
    // does not.
    for (const km::Track& part : k.project.tracks)
        for (const km::Note& note : part.notes)
            EXPECT_EQ(note.swing, part.role != km::RoleKick && note.step % 2 == 1) << part.id << " " << note.step;
    // Swing 0 is the straight ratio 0.5. The flags stay on the notes, so raising the swing again
    // moves the same ones.
    k.SetSwing(0.0f, true);
    EXPECT_EQ(k.project.swing_ratio, 0.5f);
    for (const km::Track& part : k.project.tracks)
        for (const km::Note& note : part.notes)
            if (note.step % 2 == 1 && part.role != km::RoleKick) {
                EXPECT_TRUE(note.swing) << "lowering clears no flag";
            }

    const int bars = k.project.bars;
    const int lengthBefore = k.project.length_bars;
    const std::size_t before = k.undoStack.size();
    // A length of 3 is refused outright and takes no snapshot.
    k.SetLoopLength(3);
    EXPECT_EQ(k.undoStack.size(), before);
    // A length the loop's bars already cover is stored as 0, a longer one as itself: with two bars
    // or more, 2 becomes 0; with one bar, 4 stays 4.
    k.SetLoopLength(bars >= 2 ? 2 : 4);
    const int stored = k.project.length_bars;
    EXPECT_EQ(stored, bars >= 2 ? 0 : 4);
    k.SetLoopLength(bars >= 2 ? 2 : 4);
    // Two equal calls add one step at most, and none if the first already found the stored value
    // in place.
    EXPECT_EQ(k.undoStack.size(), before + (stored != lengthBefore ? 1 : 0)) << "an unchanged length takes no snapshot";
    if (bars < 4) {
        k.SetLoopLength(4);
        EXPECT_EQ(k.project.length_bars, 4);
    }

    EXPECT_FALSE(k.IsKitLocked());
    k.SetKitLocked(true);
    EXPECT_TRUE(k.IsKitLocked());
    // With no parts, a plain check that every part is locked would hold; an empty kit must still
    // count as unlocked.
    k.project.tracks.clear();
    EXPECT_FALSE(k.IsKitLocked());
}

TEST(EditingSettings, StatusTextsInATable) {
    EditingInstrument instrument;
    Kestomar& k = instrument.plugin();
    ASSERT_TRUE(k.hasLoop);
    // Written straight into the project so that the table starts from known values. The tempo of
    // 123.6 is there to show that the lock text rounds it to 124.
    k.project.hat_choke = false;
    k.project.orlo_amount = 0;
    k.project.orlo_on = false;
    k.project.bpm = 123.6f;
    k.project.bpm_lock = false;
    k.project.swing_lock = false;
    struct Case {
        const char* name;
        std::function<void(Kestomar&)> command;
        const char* text;
    };
    // The order matters, as each row starts from the state the last one left: "choke off" needs
    // the choke turned on, and "swing lock again" finds the lock already set and says nothing.
    const Case cases[] = {
        {"choke on", [](Kestomar& p) { p.ToggleHatChoke(); },
         "Hat choke Live Kit: a closed hat closes the ringing open hat. New variations keep it."},
        {"choke off", [](Kestomar& p) { p.ToggleHatChoke(); },
         "Hat choke Off: open and closed hats ring on their own. New variations keep it."},
        {"orlo on", [](Kestomar& p) { p.SetOrloOn(true); }, "ORLO on (Master Processing)."},
        {"orlo off", [](Kestomar& p) { p.SetOrloOn(false); },
         "ORLO off: the mix is dry. The Amount stays for when you turn it on."},
        {"lock on", [](Kestomar& p) { p.SetTempoLock(true); }, "Tempo locked: new variations and genres keep 124 BPM."},
        {"lock off", [](Kestomar& p) { p.SetTempoLock(false); },
         "Tempo unlocked: the next new variation picks a tempo for the genre."},
        {"swing lock on", [](Kestomar& p) { p.SetSwingLock(true); }, "Swing locked: new variations keep this swing."},
        {"swing lock again", [](Kestomar& p) { p.SetSwingLock(true); }, ""},
        {"swing lock off", [](Kestomar& p) { p.SetSwingLock(false); },
         "Swing unlocked: each new variation picks a swing for the genre."},
        {"no host tempo", [](Kestomar& p) { p.SetHostSync(true); },
         "Your DAW gives no tempo yet: press Play in the DAW, then try again."},
    };
    for (const Case& c : cases) {
        // Cleared before each command, or a silent one would seem to repeat the text of the row
        // before.
        k.statusText.clear();
        c.command(k);
        EXPECT_EQ(k.statusText, c.text) << c.name;
    }
    EXPECT_TRUE(k.project.hat_choke_user);
    // The amount was 0 when ORLO was turned on, which would have been inaudible; the 25 set then
    // is still there after turning it off.
    EXPECT_EQ(k.project.orlo_amount, 25) << "turning on at 0 gives 25, turning off keeps it";
    EXPECT_EQ(k.project.orlo_algo, 2);
    // Host Sync was refused in the last row, so its flag must not have been set either.
    EXPECT_FALSE(k.project.bpm_host);
}

TEST(EditingTempo, HostSyncAutoTempoAndLock) {
    EditingInstrument instrument;
    Kestomar& k = instrument.plugin();
    ASSERT_TRUE(k.hasLoop);
    // The user's own tempo, which has to come back when Host Sync ends.
    k.SetTempo(111.0f);
    const std::size_t before = k.undoStack.size();
    // A host tempo of 0 stands for none known yet.
    k.hostTempo.store(0.0);
    k.SetHostSync(true);
    EXPECT_EQ(k.undoStack.size(), before) << "no host tempo: no snapshot";

    k.hostTempo.store(128.0);
    k.SetHostSync(true);
    EXPECT_TRUE(k.project.bpm_host);
    EXPECT_EQ(k.project.bpm, 128.0f);
    EXPECT_EQ(k.statusText, "Host Sync: KESTO MAR takes your DAW's tempo, exactly. Click DAW again for your own tempo.");
    // While the host leads, this only sets the flag; picking a tempo now would pull the loop away
    // from the host.
    k.SetAutoTempo(true);
    EXPECT_EQ(k.project.bpm, 128.0f) << "Auto Tempo keeps the host's tempo while following it";
    EXPECT_TRUE(k.project.bpm_auto);
    // The tempo from before the sync returns, 111 and not 128, and Auto Tempo stays on, as the
    // text says.
    k.SetHostSync(false);
    EXPECT_EQ(k.project.bpm, 111.0f);
    EXPECT_EQ(k.statusText, "Your own tempo again: 111 BPM, Auto Tempo.");

    k.SetHostSync(true);
    // Typing a tempo ends both Host Sync and Auto Tempo, and bpm_local is 0 again: there is no
    // earlier tempo left to return to.
    k.SetTempo(99.0f);
    EXPECT_FALSE(k.project.bpm_host) << "a typed tempo ends Host Sync";
    EXPECT_EQ(k.project.bpm_local, 0.0f);
    EXPECT_FALSE(k.project.bpm_auto);

    // Without the host, Auto Tempo may choose a tempo of its own, so only the lower limit is
    // checked.
    k.SetAutoTempo(true);
    EXPECT_TRUE(k.project.bpm_auto);
    EXPECT_GE(k.project.bpm, 20.0f);
    // A locked tempo and an automatic one exclude each other; the lock wins.
    k.SetTempoLock(true);
    EXPECT_FALSE(k.project.bpm_auto);
    EXPECT_TRUE(k.project.bpm_lock);
    // A round trip through the host's tempo keeps the lock, which the closing text names in place
    // of Auto Tempo.
    k.SetHostSync(true);
    k.SetHostSync(false);
    EXPECT_EQ(k.statusText, "Your own tempo again: " + std::to_string(std::lround(k.project.bpm)) + " BPM, locked.");

    // Parts that keep their own swing.
    EXPECT_EQ(k.CountHeldSwingParts(), 0);
    k.project.swing_ratio = 0.5f;
    k.project.tracks.front().lock_midi = true;
    // The locked part holds 0.6 while the loop is at 0.5, so it is the one part that counts.
    k.project.tracks.front().swing_held = 0.6f;
    EXPECT_EQ(k.CountHeldSwingParts(), 1);
}

TEST(EditingParameters, OutputAndOrloReachThePluginHostOnly) {
    // The same commands run under both kinds of host: the parameters follow in each, but only the
    // plugin host is told of the edits.
    for (const platform::ApiKind api : {platform::ApiKind::Lv2, platform::ApiKind::Standalone}) {
        EditingInstrument instrument(api);
        Kestomar& k = instrument.plugin();
        ASSERT_TRUE(k.hasLoop);
        const bool host = api != platform::ApiKind::Standalone;
        // Edits reported while the instrument was being set up are left out of the count.
        const std::size_t editsBefore = instrument.driver->hostEdits().size();
        const std::size_t undoBefore = k.undoStack.size();

        k.SetOutputOn(false);
        EXPECT_EQ(k.param(Kestomar::kParamOutput)->value(), 0.0);
        EXPECT_EQ(k.undoStack.size(), undoBefore) << "the Output switch takes no snapshot";

        const km::RenderState* published = k.renderHandover.current();
        // False marks a drag still under way: project and parameter follow at once, with 42.5
        // rounded to 43, but there is no undo step and no new render state for each small move.
        k.SetOrloAmount(42.5f, false);
        EXPECT_EQ(k.project.orlo_amount, 43);
        EXPECT_EQ(k.param(Kestomar::kParamOrlo)->value(), 43.0);
        EXPECT_EQ(k.renderHandover.current(), published) << "a drag does not republish";
        EXPECT_EQ(k.undoStack.size(), undoBefore);
        const std::size_t afterDrag = instrument.driver->hostEdits().size();
        k.SetOrloAmount(43.0f, false);
        EXPECT_EQ(instrument.driver->hostEdits().size(), afterDrag) << "the same amount again does nothing";

        // Copied before the drag's release below, so it covers only the Output switch and the
        // first ORLO amount; the later edits do not count towards the six.
        std::vector<Edit> edits(instrument.driver->hostEdits().begin() + std::ptrdiff_t(editsBefore),
                                instrument.driver->hostEdits().end());

        // The release of a drag: the amount from before without undo, then the final one with
        // undo, so that one undo step gives the old amount back.
        k.SetOrloAmount(0.0f, false);
        // The snapshot is taken with the amount at 0, so undoing leads there and not to the 43 the
        // drag had reached.
        k.SetOrloAmount(70.0f, true);
        EXPECT_EQ(k.undoStack.size(), undoBefore + 1);
        k.Undo();
        EXPECT_EQ(k.project.orlo_amount, 0);
        EXPECT_EQ(k.param(Kestomar::kParamOrlo)->value(), 0.0) << "the published loop sets the parameter back";
        if (!host) {
            EXPECT_TRUE(edits.empty());
            continue;
        }
        ASSERT_EQ(edits.size(), 6u);
        const Edit::Kind kinds[] = {Edit::Kind::Begin, Edit::Kind::Value, Edit::Kind::End};
        // Two edits of three calls each: 0 to 2 belong to Output, 3 to 5 to ORLO, and each value
        // stands between its begin and its end.
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(edits[i].kind, kinds[i % 3]) << i;
            EXPECT_EQ(edits[i].index, i < 3 ? Kestomar::kParamOutput : Kestomar::kParamOrlo) << i;
        }
        EXPECT_EQ(edits[1].normalized, 0.0);
        // The host sees the amount on a scale of 0 to 1: 43 of 100 is 0.43.
        EXPECT_NEAR(edits[4].normalized, 0.43, 1e-9);
    }
}

}  // namespace

namespace {

TEST(EditingContext, FirstGenreWithoutALoopAndANewContextForANewCatalog) {
    EditingInstrument instrument;
    Kestomar& k = instrument.plugin();
    ASSERT_TRUE(k.hasLoop);
    // Taken from the first catalog and used only while that one is still installed.
    const km::Rules& rules = km::rulesForCatalog(*k.catalog);
    ASSERT_FALSE(rules.styleOrder.empty());

    // The project still has its genre, but without a loop it is passed over: the context takes the
    // first style in the order and an own share of -1.
    k.hasLoop = false;  // as before the first loop
    const km::Ctx* ctx = nullptr;
    ASSERT_TRUE(k.CurrentCtx(&ctx));
    EXPECT_EQ(ctx->style, rules.findStyle(rules.styleOrder.front()));
    EXPECT_EQ(ctx->own_share, -1);

    k.hasLoop = true;
    k.project.own_share = 40;
    // With a loop, genre and own share come from the project; the second call must not hand back
    // the context made for the first.
    ASSERT_TRUE(k.CurrentCtx(&ctx));
    EXPECT_EQ(ctx->style, rules.findStyle(k.project.genre));
    EXPECT_EQ(ctx->own_share, 40);

    // Another catalog object: the context is built anew for the same genre.
    k.catalog = std::make_shared<const km::Catalog>();
    // The genre is unchanged, so only the different catalog can call for a new context. Keeping
    // the old one would leave it pointing at a catalog that may already be gone.
    ASSERT_TRUE(k.CurrentCtx(&ctx));
    EXPECT_EQ(ctx->catalog, k.catalog.get());

    k.project.genre = "no_such_genre";
    // Starts as null to show that a failed call leaves the caller's pointer alone, so the result
    // must be checked before the pointer is used.
    const km::Ctx* untouched = nullptr;
    EXPECT_FALSE(k.CurrentCtx(&untouched));
    EXPECT_EQ(untouched, nullptr);
}

}  // namespace
