// The Loop to kit overlay from its draw list and through the harness: the list sized to the
// editor and scrolled by the wheel, the found sounds' rows and ticks, the Use buttons' counts, the
// genre chips; and a real job from a dropped loop to the copies in My Sounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "catalog/wav_writer.h"
#include "platform/os/standard_folders.h"
#include "rules/rulebook.h"
#include "support/draw_list.h"
#include "support/overlay_frames.h"
#include "support/loop_kit_fixtures.h"
#include "support/probe_root.h"
#include "ui/palette.h"

namespace {

namespace fs = std::filesystem;
using platform::DrawCall;
using platform::Rect;

using kmtest::foundSound;

// Puts a finished result straight into the plug-in's public state and draws one frame, so that a
// test can check the panel without audio, a worker or any waiting. The tests then read the
// recorded draw calls and hit regions, click through the harness, and look at the plug-in's fields
// for the effect. The result belongs to the plug-in and not to the editor, so a changed field
// shows after the next frame.
class KitPanel : public kmtest::LoopEditorTest {
protected:
    void SetUp() override {
        kmtest::LoopEditorTest::SetUp();
        harness().root().tourStep = -1;
    }
    // A test may end with its result still on show. It is discarded here only in the ready state;
    // a panel that was cancelled or used has left that state by itself.
    void TearDown() override {
        Kestomar& k = plugin();
        if (k.loopKitState == km::LoopKitReady) k.DiscardLoopKit();
    }

    // Shows a result of `sounds` (and `guess`) and draws it.
    const platform::RecordingGraphics& show(std::vector<km::LoopKitSound> sounds, km::GenreGuess guess = {}) {
        Kestomar& k = plugin();
        // Starting from a fresh result keeps ticks, tempo and bars of an earlier show() out of
        // this one, as one test may call it several times.
        k.loopKitResult = km::LoopKitResult{};
        k.loopKitResult.ok = true;
        k.loopKitResult.message = "124 BPM, 2 bars, swing 54 %";
        k.loopKitResult.sounds = std::move(sounds);
        k.loopKitGuess = std::move(guess);
        // A genre picked in an earlier show() would otherwise still count as picked.
        k.loopKitGenre.clear();
        k.loopKitFileName = "Break 02.wav";
        k.loopKitState = km::LoopKitReady;
        return harness().frame();
    }
    // A confident guess whose first genre is the project's own.
    km::GenreGuess confidentGuess() {
        km::GenreGuess guess;
        guess.ok = true;
        guess.confident = true;
        guess.families = {{"House", 61}, {"Techno", 27}};
        const std::string own = plugin().project.genre;
        // The project's genre has to be in the rulebook, as the style found is used without a
        // check. Its 55 puts it ahead of the 20 given to the others.
        guess.genres.push_back({own, km::rules().findStyle(own)->name, 55});
        // Short titles: the chips leave room for the hint.
        for (const std::string& id : km::rules().styleOrder) {
            const std::string& name = km::rules().findStyle(id)->name;
            // Skipping the own genre avoids a second chip for it, and the size check stops at
            // three genres: the own one and up to two more, in the rulebook's order.
            if (id != own && name.size() <= 8 && guess.genres.size() < 3) guess.genres.push_back({id, name, 20});
        }
        return guess;
    }
    // The sounds copied into My Sounds so far.
    static int soundCopies() {
        int count = 0;
        // With the error code a My Sounds folder that does not exist yet gives an empty walk and a
        // count of 0, where the plain constructor would throw.
        std::error_code ec;
        for (const auto& entry : fs::recursive_directory_iterator(km::mySoundsFolder(), ec))
            count += entry.path().extension() == ".wav" ? 1 : 0;
        return count;
    }
    static std::vector<km::LoopKitSound> manySounds(int count) {
        std::vector<km::LoopKitSound> sounds;
        // The rows are all alike, because the layout tests depend on how many there are and not on
        // what they say.
        for (int i = 0; i < count; ++i) sounds.push_back(foundSound("KICK", "Kick_House_Classic", 4, 0, true));
        return sounds;
    }
};

TEST_F(KitPanel, TheListTakesTheRowsThatFitTheEditorAndTheWheelStopsAtItsEnd) {
    // Has families but no genres and is not marked confident, so the panel shows the line of
    // families without the chips under it.
    km::GenreGuess familiesOnly;
    familiesOnly.ok = true;
    familiesOnly.families = {{"House", 70}};
    const struct {
        const char* name;
        int sounds;
        bool families, genres;
        // Given as rows times the row height of 40. The card is 230 plus the extras plus the list:
        // 710 for 12 plain rows, 700 for 11 rows with the families, 700 for 10 rows with the genre
        // switch. One more row would make it 750, 740 and 740, which the editor does not take. An
        // empty list still keeps the height of one row.
        float listHeight;
    } cases[] = {
        {"30 sounds", 30, false, false, 12 * 40},       {"30 sounds with the genre switch", 30, true, true, 10 * 40},
        {"30 sounds with the families", 30, true, false, 11 * 40}, {"two sounds", 2, false, false, 2 * 40},
        {"no sound", 0, false, false, 1 * 40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        show(manySounds(c.sounds), c.genres ? confidentGuess() : c.families ? familiesOnly : km::GenreGuess{});
        // The line of families takes 30; with the chips the two together take 70.
        const float extra = c.genres ? 70.0f : c.families ? 30.0f : 0.0f;
        const float height = 230.0f + extra + c.listHeight;
        const Rect r = kmtest::overlayCardOf(harness().last());
        // The card is 900 wide and centred on (640, 380). With 30 plain sounds it is 710 high, so
        // it runs from 25 to 735.
        EXPECT_EQ(r, Rect(190, 380 - height / 2, 1090, 380 + height / 2));
        // For 30 plain sounds this is 25 + 130 + 0 + 22 = 177, so the list ends at 657 and the
        // rule is the one-pixel line from 657 to 658. Finding the rule there proves the list's
        // height, which the card's height alone would not.
        const float listTop = r.top + 130 + extra + 22;
        EXPECT_EQ(kmtest::callsAt(harness().last(), DrawCall::Kind::FillRect,
                                  Rect(210, listTop + c.listHeight, 1070, listTop + c.listHeight + 1))
                      .size(),
                  1u)
            << "the rule under the list";
    }

    // 30 rows of 40 in a list of 480: the wheel moves 34 a notch and stops at 720.
    kmtest::EditorHarness& editor = harness();
    show(manySounds(30));
    kmui::Root& root = editor.root();
    // A negative notch scrolls towards the end of the list.
    editor.ui().wheel(640, 380, -1.0f);
    EXPECT_FLOAT_EQ(root.kitScroll, 34.0f);
    // This asks for 34 + 30 * 34 = 1054, well past the end at 30 * 40 - 480 = 720.
    editor.ui().wheel(640, 380, -30.0f);
    editor.frame();
    EXPECT_FLOAT_EQ(root.kitScroll, 720.0f);
    // From 720 the same 30 notches back would land on -300.
    editor.ui().wheel(640, 380, 30.0f);
    EXPECT_FLOAT_EQ(root.kitScroll, 0.0f) << "never below 0";
}

TEST_F(KitPanel, WithNoSoundOnlyPlayAndCancelReact) {
    kmtest::EditorHarness& editor = harness();
    show({});
    const auto& regions = editor.root().regions;
    // Counting the regions covers the disabled buttons too: a third region would mean that
    // something else takes clicks.
    ASSERT_EQ(regions.size(), 2u);
    for (const char* label : {"Use the sounds (0)", "Use the groove", "Use both"})
        EXPECT_EQ(kmtest::textColour(editor.last(), label), kmui::colTextFaint) << label;
    editor.clickText("Cancel");
    EXPECT_EQ(plugin().loopKitState, km::LoopKitIdle);
    EXPECT_TRUE(plugin().loopKitResult.sounds.empty());
}

TEST_F(KitPanel, RowsShowHitsTicksAndWhyASoundCannotBeCopied) {
    kmtest::EditorHarness& editor = harness();
    // The two numbers are the hits heard alone and those under other hits, and the last argument
    // says whether the row has audio of its own. The four rows cover both kinds of hits, hidden
    // hits only, a sound already owned and one left out.
    km::LoopKitSound shown = foundSound("KICK", "Kick_House_Classic", 3, 2, true);
    km::LoopKitSound under = foundSound("SNARE", "Snare_House_Classic", 0, 4, false);
    km::LoopKitSound known = foundSound("CLOSED_HAT", "Closed_Hat_Main", 5, 0, true);
    // A duplicate keeps its audio, so it can still be heard, but it gets no sound tick and is not
    // counted by the Use button.
    known.duplicateOf = "Closed_Hat_Main_1";
    km::LoopKitSound vocal = foundSound("PERC", "Perc_Main", 2, 0, false);
    vocal.problem = "Vocal";
    vocal.apply = vocal.add = false;
    show({shown, under, known, vocal});
    const platform::RecordingGraphics& frame = editor.last();
    // Four rows make a card of 230 + 160 = 390, so its top is at 185 and the list starts at 337.
    // There is no guess here, so nothing is added for families or chips.
    const float top = 380 - (230 + 160) / 2.0f;
    const float listTop = top + 152;

    for (const char* text : {"3 + 2 under", "4 under others", "5", "Left out: Vocal", "Only heard under other hits",
                             "Already in your sounds", "Use the sound"})
        EXPECT_NE(frame.findText(text), nullptr) << text;
    EXPECT_EQ(editor.rectOfText(kmui::durationText(10.0)), Rect(876, listTop, 1062, listTop + 40));
    EXPECT_EQ(kmtest::textColour(frame, "Left out: Vocal"), kmui::colTextDim);
    // The left-out row has no ticks; the others their groove tick, and a sound tick only where a
    // copy can be made: four tick regions, and the two icons of the rows with audio.
    int tickRegions = 0;
    int icons = 0;
    for (const kmui::Root::HitRegion& region : editor.root().regions) {
        // Groove ticks start at x 624 and sound ticks at 844. The first three rows have a groove
        // tick and the first row alone has a sound tick, which makes the four.
        tickRegions += region.rect.left == 624 || region.rect.left == 844 ? 1 : 0;
        icons += region.tooltip == "Hear this sound" ? 1 : 0;
    }
    EXPECT_EQ(tickRegions, 4);
    EXPECT_EQ(icons, 2);

    // The sound tick of the first row: off, the button counts none; then a second copyable sound.
    editor.ui().click(900, listTop + 20);
    EXPECT_FALSE(plugin().loopKitResult.sounds[0].add);
    EXPECT_NE(editor.last().findText("Use the sounds (0)"), nullptr);
    editor.ui().click(900, listTop + 20);
    // Once it is no longer a duplicate, the hat counts as well: its own tick was on all along. The
    // frame is needed because the field was changed behind the panel's back.
    plugin().loopKitResult.sounds[2].duplicateOf.clear();
    editor.frame();
    EXPECT_NE(editor.last().findText("Use the sounds (2)"), nullptr);

    // The groove tick of the first row, off; it outlasts the editor.
    editor.ui().click(700, listTop + 20);
    EXPECT_FALSE(plugin().loopKitResult.sounds[0].apply);
    // The tick must survive since it is stored in the plug-in's result, which closing the editor
    // does not touch.
    editor.reopen();
    editor.frame();
    EXPECT_FALSE(plugin().loopKitResult.sounds[0].apply);
    // The part's name sits between the two ticks and turns faint when its groove is off.
    const auto partLabel = kmtest::callsAt(editor.last(), DrawCall::Kind::Text, Rect(656, listTop, 840, listTop + 40));
    ASSERT_EQ(partLabel.size(), 1u);
    EXPECT_EQ(partLabel[0]->text, plugin().LoopKitPartLabel(0));
    EXPECT_EQ(partLabel[0]->style.color, kmui::colTextFaint);
    // A click that arrives after the result shrank does nothing.
    const auto secondRowTick = std::find_if(editor.root().regions.begin(), editor.root().regions.end(),
                                            [&](const kmui::Root::HitRegion& r) {
                                                // Both conditions are needed: 624 picks the column
                                                // of groove ticks, and the top skips the first row,
                                                // which is 40 high.
                                                return r.rect.left == 624 && r.rect.top >= listTop + 40;
                                            });
    ASSERT_NE(secondRowTick, editor.root().regions.end());
    // No frame is drawn after this, so the regions still belong to the four rows and the iterator
    // stays valid.
    plugin().loopKitResult.sounds.resize(1);
    // The handler is called directly with its old row, so it has to check the row against the
    // present list before it touches anything.
    secondRowTick->click();  // the groove tick of a row that has gone
    EXPECT_EQ(plugin().loopKitResult.sounds.size(), 1u);
}

TEST_F(KitPanel, ThePickedGenreChipCanBeClickedAgainToKeepTheOwnGenre) {
    kmtest::EditorHarness& editor = harness();
    const km::GenreGuess guess = confidentGuess();
    show({foundSound("KICK", "Kick_House_Classic", 4, 0, true)}, guess);
    const platform::RecordingGraphics& frame = editor.last();
    EXPECT_NE(frame.findText("House 61%    Techno 27%"), nullptr);
    // The own genre's chip is recognised by the suffix, which has two spaces before the bracket.
    const DrawCall* own = frame.findText(guess.genres[0].name + "  (yours)");
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(editor.root().hitTest(own->rect.midX(), own->rect.midY()), -1) << "the own genre has no region";
    EXPECT_NE(frame.findText("Optional. Your genre stays unless you pick one."), nullptr);

    // The tooltip names the genre it would switch to, so it depends on which second genre the
    // rulebook gave the guess.
    const std::string likely = "Also likely. Use both / Use the groove then makes a new " + guess.genres[1].name + " loop";
    editor.clickTooltip(likely);
    EXPECT_EQ(plugin().loopKitGenre, guess.genres[1].id);
    EXPECT_NE(editor.last().findText("Used with Use both / Use the groove. One Undo."), nullptr);
    EXPECT_EQ(kmtest::textColour(editor.last(), guess.genres[1].name), kmui::colAccentText);
    // The same chip now has another tooltip and works as a toggle. Clicking it empties the choice,
    // which means that the own genre stays, and brings back the first hint and tooltip.
    editor.clickTooltip("Picked. Click again to keep your genre");
    EXPECT_TRUE(plugin().loopKitGenre.empty());
    EXPECT_NE(editor.last().findText("Optional. Your genre stays unless you pick one."), nullptr);
    EXPECT_NE(editor.findTooltip(likely), nullptr);
}

// Each Use button does its own part only: the groove is one undo step and closes the result; the
// sounds are copied into My Sounds on the worker and leave the loop as it was.
TEST_F(KitPanel, EachUseButtonUsesOnlyWhatItNames) {
    kmtest::EditorHarness& editor = harness();
    Kestomar& k = plugin();
    const struct {
        const char* button;
        bool groove, sounds;
    } cases[] = {{"Use the groove", true, false}, {"Use the sounds (2)", false, true}, {"Use both", true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        // The case before may have left the worker or a library load running, and a new result put
        // in the middle of that would mix the two.
        ASSERT_TRUE(editor.idleUntil([&] { return !k.LibraryLoading() && !k.loopKitBusy.load(); }));
        show({foundSound("KICK", "Kick_House_Classic", 8, 0, true), foundSound("SNARE", "Snare_House_Classic", 4, 0, true)});
        // show() begins with an empty result, so tempo and bars are set afresh in every case, and
        // the frame below lets the panel see them.
        k.loopKitResult.tempoBpm = 124.0f;
        k.loopKitResult.bars = 2;
        editor.frame();
        const std::string before = editor.instrument().text();
        const std::size_t undo = k.undoStack.size();
        const int copiesBefore = soundCopies();

        editor.clickText(c.button);
        // The groove is applied during the click itself, so its undo step can be checked at once,
        // before any waiting.
        EXPECT_EQ(k.undoStack.size(), undo + (c.groove ? 1 : 0));
        EXPECT_EQ(editor.instrument().text() != before, c.groove) << "the loop changes with the groove only";
        EXPECT_EQ(k.loopKitGrooveApplied, c.groove);
        // Without sounds the panel closes directly. With sounds it stays in the adding state until
        // the worker has finished.
        EXPECT_EQ(k.loopKitState, c.sounds ? km::LoopKitAdding : km::LoopKitIdle);
        ASSERT_TRUE(editor.idleUntil([&] { return k.loopKitState == km::LoopKitIdle && !k.loopKitBusy.load(); }));
        // Only growth is checked, so the test does not rely on how many files a sound becomes.
        EXPECT_EQ(soundCopies() > copiesBefore, c.sounds) << "copies in My Sounds";
        if (c.groove) k.Undo();
        // Holds in all three cases: after one Undo where the groove was used, and with no Undo
        // where only sounds were copied.
        EXPECT_EQ(editor.instrument().text(), before);
    }
    ASSERT_TRUE(editor.idleUntil([&] { return !k.LibraryLoading(); }));
}

TEST_F(KitPanel, ADroppedLoopIsListenedToReviewedAndUsedAsGrooveAndSounds) {
    kmtest::EditorHarness& editor = harness();
    Kestomar& k = plugin();
    const fs::path file = editor.instrument().tmp() / "Break 02.wav";
    std::string error;
    // The loop is rendered and written here, so the job runs on a real file with known hits.
    ASSERT_TRUE(km::writeWav24(file, kmtest::renderPattern(kmtest::kickSnareHatPattern(2, 120.0)), error)) << error;

    editor.drop({file.string()});
    // The job has two phases, and the user's own sounds come first. The loop is listened to once
    // the state has reached LoopKitListening.
    EXPECT_NE(editor.last().findText("LISTENING TO YOUR SOUNDS"), nullptr);
    ASSERT_TRUE(editor.idleUntil([&] { return k.loopKitState == km::LoopKitListening; }));
    EXPECT_NE(editor.last().findText("LISTENING TO THE LOOP"), nullptr);
    // The status text is printed on failure, as a job that ends without a result would say why
    // there.
    ASSERT_TRUE(editor.idleUntil([&] { return k.loopKitState == km::LoopKitReady; })) << k.statusText;
    EXPECT_NE(editor.last().findText("LOOP TO KIT"), nullptr);
    EXPECT_NE(editor.last().findText("Break 02.wav  -  " + k.loopKitResult.message), nullptr);

    // Taken after the job and before the click, so the comparison at the end covers the groove
    // alone.
    const std::string before = editor.instrument().text();
    const std::size_t undo = k.undoStack.size();
    editor.clickText("Use both");
    // The groove is in place while the sounds are still being copied, and the copying must not add
    // a second step.
    EXPECT_EQ(k.undoStack.size(), undo + 1);
    EXPECT_NE(editor.last().findText("ADDING THE SOUNDS"), nullptr);
    ASSERT_TRUE(editor.idleUntil([&] { return k.loopKitState == km::LoopKitIdle; }));
    EXPECT_GT(soundCopies(), 0);
    k.Undo();
    EXPECT_EQ(editor.instrument().text(), before) << "the groove was one undo step";
    ASSERT_TRUE(editor.idleUntil([&] { return !k.LibraryLoading(); }));
}

}  // namespace
