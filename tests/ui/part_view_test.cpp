// The part view: its layout from the draw list, the selection it repairs, the tabs and the "Sound *"
// rule, the Part tab's waveform, buttons, info rows and "New rhythm" scope, and the part's drag-out.
#include <gtest/gtest.h>

#include <cmath>

#include "catalog/catalog.h"
#include "generator/bars34.h"
#include "support/draw_list.h"
#include "support/editor_harness.h"
#include "support/probe_root.h"
#include "ui/palette.h"

namespace {

using kmtest::ControlHarness;
using platform::DrawCall;
using platform::Rect;

// The tests find both handles by tooltip, so these strings must equal the texts the view
// registers, character for character.
constexpr const char* kAudioHandle = "Drag this part onto an audio track (WAV)";
constexpr const char* kMidiHandle = "Drag this part onto an instrument track (MIDI)";

// The helpers read the last recorded frame. A change to the project or the root shows in text()
// only after another frame has been drawn, which is why the tests call frame() after each change.
class PartView : public kmtest::FirstLoopEditorTest {
protected:
    static constexpr float kColumnLeft = 980.0f;  // the part view's column, left of it the other panels
    Kestomar& k() { return plugin(); }
    kmtest::EditorHarness& editor() { return harness(); }
    kmui::Root& root() { return probe(); }
    // The first text drawn in the part view's column (the part rows and bars have labels of their own).
    const DrawCall* text(std::string_view t) {
        // The callers need a match on the whole text: the star test expects "Sound" to be absent
        // while "Sound *" is drawn. Null means the column does not draw the text, and several
        // tests use that as their proof.
        for (const DrawCall* c : editor().last().textCalls(t))
            if (c->rect.left >= kColumnLeft) return c;
        return nullptr;
    }
    // Selects the first part of `role` (the loop must have one) and draws a frame.
    km::Track& show(km::Role role, int tab = 0) {
        for (km::Track& part : k().project.tracks)
            if (part.role == role) {
                // The selection is held by id, not by pointer. Both the part and the tab are set
                // before the frame, so one draw shows them together.
                root().selectedPart = part.id;
                root().partTab = tab;
                editor().ui().frame();
                return part;
            }
        // ADD_FAILURE marks the test as failed but lets it run on, so a valid reference must still
        // be returned. No frame is drawn and the selection stays as it was.
        ADD_FAILURE() << "no part of role " << int(role);
        return k().project.tracks.front();
    }
    // A part of the loop made into `role` (the first one that is not the kick).
    km::Track& partAs(km::Role role) {
        // Repeated calls in one test return the same track, with whatever the earlier calls' users
        // left in it. Only the role changes: the part is neither selected nor drawn here.
        km::Track& part = k().project.tracks.at(1);
        part.role = role;
        return part;
    }
};

TEST_F(PartView, TheColumnItsSwitchTabsAndCardSitWhereThePartViewPutsThem) {
    show(km::RoleKick);
    const auto& calls = editor().last().calls();
    bool background = false;
    // The whole frame is searched because the background's place among the calls is not fixed; one
    // fill with this exact rect and colour is enough.
    for (const DrawCall& c : calls)
        background |= c.kind == DrawCall::Kind::FillRect && c.rect == Rect(980, 72, 1280, 760) &&
                      c.color == platform::Color::rgb(0x121215);
    EXPECT_TRUE(background);
    EXPECT_EQ(editor().rectOfTooltip("The selected part"), Rect(1000, 84, 1068, 106));
    EXPECT_EQ(editor().rectOfTooltip("Master Processing: ORLO on the whole loop"), Rect(1074, 84, 1142, 106));
    EXPECT_EQ(editor().rectOfTooltip("Show the tips again"), Rect(1228, 80, 1260, 104));
    const DrawCall* title = text("Kick");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->rect, Rect(1000, 104, 1240, 142));
    EXPECT_NEAR(title->drawnSize, 38.304f, 1e-3);
    // The three tabs share the 260 wide column less 3 at either end: w is 254 / 3 = 84.67, so the
    // third tab starts at 1003 + 169.33 = 1172.33.
    const float w = (260.0f - 6.0f) / 3.0f;
    const DrawCall* processing = text("Processing");
    ASSERT_NE(processing, nullptr);
    EXPECT_NEAR(processing->rect.left, 1003.0f + 2.0f * w, 1e-3);
    EXPECT_NEAR(processing->drawnSize, 13.68f, 1e-3);
    EXPECT_EQ(kmtest::colorOf(text("Part")), kmui::colBackground);  // the tab shown
    struct Control {
        const char* tooltip;
        Rect rect;
    };
    // The three sound buttons are 30 wide with gaps of 4 (1012, 1046, 1080). The handles split the
    // column into halves: 126 + 8 + 126 = 260, the same split as "New sound" and "Lock rhythm".
    const Control controls[] = {
        {"Previous sound in this group", Rect(1012, 330, 1042, 358)},
        {"Listen", Rect(1046, 330, 1076, 358)},
        {"Next sound in this group", Rect(1080, 330, 1110, 358)},
        {kAudioHandle, Rect(1000, 628, 1126, 662)},
        {kMidiHandle, Rect(1134, 628, 1260, 662)},
    };
    for (const Control& c : controls) EXPECT_EQ(editor().rectOfTooltip(c.tooltip), c.rect) << c.tooltip;
    EXPECT_EQ(kmtest::rectOf(text("New sound")), Rect(1134, 380, 1260, 416));
    EXPECT_EQ(kmtest::rectOf(text("Lock rhythm")), Rect(1000, 424, 1126, 460));
    EXPECT_EQ(kmtest::rectOf(text("LEVEL")), Rect(1000, 478, 1120, 504));
    EXPECT_EQ(kmtest::rectOf(text("HITS IN 2 BARS")), Rect(1000, 550, 1120, 576));
    EXPECT_EQ(kmtest::rectOf(text("TAIL")), Rect(1000, 586, 1120, 612));
    // The kick cannot be removed.
    EXPECT_EQ(kmtest::rectOf(text("The kick stays on every beat.")), Rect(1000, 704, 1260, 740));
    EXPECT_EQ(text("Remove this part"), nullptr);
}

TEST_F(PartView, TheWaveformHasAColumnPerPixelOfItsBoxFromTheSoundsLowestAndHighestValues) {
    const km::Track& kick = show(km::RoleKick);
    // This pointer keeps the sample alive to the end of the test, so the weak reference checked
    // below can still be locked.
    const std::shared_ptr<const km::Sample> sound = k().catalog->sample(k().catalog->indexOf(kick.sample));
    ASSERT_TRUE(sound && !sound->left.empty());
    std::vector<const DrawCall*> columns;
    // The frame holds other lines too; the box limits pick out the waveform's. The half unit in
    // 306.5 leaves room for the 0.5 added to each column's lower end.
    for (const DrawCall* c : editor().last().callsOf(DrawCall::Kind::Line))
        if (c->x[0] >= 1012.0f && c->x[0] < 1248.0f && c->y[0] >= 240.0f && c->y[1] <= 306.5f) columns.push_back(c);
    // The box from 1012 to 1248 less 4 on each side leaves 228 columns, at x 1016 to 1243. This
    // has to be an ASSERT because the loop below indexes the vector by that count.
    ASSERT_EQ(columns.size(), 228u);
    const std::size_t n = sound->left.size();
    // The loudest value fills the half height. A silent sound has peak 0 and keeps scale 1, which
    // avoids a division by zero.
    const float scale = sound->peak > 0.0f ? 1.0f / sound->peak : 1.0f;
    // Steps of 19 check 12 of the 228 columns, from 0 to 209.
    for (std::size_t c = 0; c < columns.size(); c += 19) {
        // Integer arithmetic splits the samples without gaps: with n = 2280, column 19 covers
        // samples 190 to 199. For sounds shorter than 228 samples, first + 1 gives each column at
        // least one sample, and the min keeps the end inside the data.
        const std::size_t first = c * n / 228;
        const std::size_t end = std::min(n, std::max(first + 1, (c + 1) * n / 228));
        // Both start at 0, so a column reaches the centre line even when its samples all have one
        // sign.
        float low = 0.0f, high = 0.0f;
        for (std::size_t i = first; i < end; ++i)
            low = std::min(low, sound->left[i]), high = std::max(high, sound->left[i]);
        EXPECT_FLOAT_EQ(columns[c]->x[0], 1016.0f + float(c));
        // 273 is the centre line and 27.72 the half height, so a positive peak reaches 245.28. The
        // 0.5 on the lower end gives a silent column some length.
        EXPECT_NEAR(columns[c]->y[0], 273.0f - high * scale * 27.72f, 1e-3) << c;
        EXPECT_NEAR(columns[c]->y[1], 273.0f - low * scale * 27.72f + 0.5f, 1e-3) << c;
        EXPECT_EQ(columns[c]->color, kmui::roleColor(km::RoleKick));
    }
    char length[32];
    std::snprintf(length, sizeof length, "%.0f ms", sound->length_ms);
    ASSERT_NE(text(length), nullptr);

    // Kept by sound: the next frame draws the same columns from the kept ones, which hold no sound.
    EXPECT_EQ(root().waveColumns.sound.lock(), sound);
    EXPECT_EQ(root().waveColumns.id, kick.sample);
    // A planted value no drawing would compute: if it survives the next frame, the columns were
    // reused. Choosing a part with another sound must then replace it.
    root().waveColumns.high.front() = 99.0f;
    editor().ui().frame();
    EXPECT_EQ(root().waveColumns.high.front(), 99.0f);
    const km::Track& other = k().project.tracks.at(1);
    root().selectedPart = other.id;
    editor().ui().frame();
    EXPECT_EQ(root().waveColumns.id, other.sample);
    EXPECT_NE(root().waveColumns.high.front(), 99.0f);
}

TEST_F(PartView, ASoundNotInTheLibraryIsAmberAndHasNoWaveformOrTail) {
    km::Track& kick = k().project.tracks.front();
    // The shown name comes from this id: the prefix up to the colon goes, underscores become
    // spaces and the first letter is a capital, which gives "No such sound".
    kick.sample = "lib3:no_such_sound";
    show(km::RoleKick);
    EXPECT_EQ(kmtest::colorOf(text("No such sound")), kmui::colAmber);
    ASSERT_NE(text("Not in this library"), nullptr);
    EXPECT_EQ(kmtest::colorOf(text("Not in this library")), kmui::colAmber);
    // The "TAIL" row needs the sound itself, so it disappears together with the waveform.
    EXPECT_EQ(text("TAIL"), nullptr);
}

TEST_F(PartView, ASelectionOfNoPartFallsBackToTheFirstAndTheMasterSideToThePart) {
    root().selectedPart = "no such part";
    root().masterMode = true;
    // With the same unknown id here, the selected and the shown part agree before the frame, so it
    // is the fallback to the first part that has to end the master mode.
    root().shownPart = "no such part";
    editor().ui().frame();
    EXPECT_EQ(root().selectedPart, k().project.tracks.front().id);
    EXPECT_FALSE(root().masterMode);
    // The chosen tab stays when another part is chosen; MASTER goes back to PART.
    editor().clickTooltip("Master Processing: ORLO on the whole loop");
    EXPECT_TRUE(root().masterMode);
    ASSERT_NE(text("Master"), nullptr);
    root().masterMode = false;
    show(km::RoleKick, 1);
    // Set only after show() has drawn the kick, so that the next frame is the one that sees a
    // different part and drops the master mode.
    root().masterMode = true;
    root().selectedPart = k().project.tracks.at(1).id;
    editor().ui().frame();
    EXPECT_FALSE(root().masterMode);
    EXPECT_EQ(root().partTab, 1);
    editor().clickTooltip("Show the tips again");
    EXPECT_EQ(root().tourStep, 0);
}

TEST_F(PartView, SoundStarsWhatTheUserSetAndProcessingDotsADuckedPart) {
    struct Case {
        const char* what;
        km::Role role;
        void (*set)(km::Track&);
        bool star;
    };
    // "Sound *" marks a departure from the neutral values, so one changed field is enough. The two
    // reverse roles are listed because their role alone must not count as a change.
    const Case cases[] = {
        {"neutral reverse clap", km::RoleReverseClap, [](km::Track&) {}, false},
        {"neutral reverse hat", km::RoleReverseHat, [](km::Track&) {}, false},
        {"kick with reverb 10", km::RoleKick, [](km::Track& t) { t.reverb = 10.0f; }, true},
        {"pitched clap", km::RoleClap, [](km::Track& t) { t.pitch = 1.0f; }, true},
        {"variation 40", km::RoleClap, [](km::Track& t) { t.variation = 40; }, true},
        {"own length 3", km::RoleClap, [](km::Track& t) { t.length_steps = 3; }, true},
        {"neutral clap", km::RoleClap, [](km::Track&) {}, false},
    };
    for (const Case& c : cases) {
        km::Track& part = partAs(c.role);
        // Every case works on the same track, so all these fields go back to neutral first;
        // otherwise a reverb or pitch from an earlier case would star the next one. Neutral is not
        // always zero: variation is 50, decay 100, and the filters stand at 20000 and 20.
        part.reverb = 0.0f, part.pitch = 0.0f, part.variation = 50, part.length_steps = 0, part.swing_pct = 0.0f;
        part.decay_pct = 100.0f, part.lowpass_hz = 20000.0f, part.highpass_hz = 20.0f, part.drive = 0.0f;
        part.layer.clear();
        c.set(part);
        root().selectedPart = part.id;
        editor().ui().frame();
        // Exactly one of the two labels may be drawn, so both are checked.
        EXPECT_EQ(text("Sound *") != nullptr, c.star) << c.what;
        EXPECT_EQ(text("Sound") != nullptr, !c.star) << c.what;
    }

    // The dot: per-part processing and a ducked part; never for global PUMP.
    km::Track& part = partAs(km::RoleClosedHat);
    part.pump.on = true;
    part.pump.amount = 60.0f;
    root().selectedPart = part.id;
    const auto dot = [&] {
        // The dot has no text or tooltip, so its radius and centre height identify it.
        for (const DrawCall* c : editor().last().callsOf(DrawCall::Kind::FillCircle))
            if (c->radius == 2.5f && c->y[0] == 158.0f) return c;
        // The cast gives both returns the same type; a bare nullptr would break the lambda's
        // return type deduction.
        return static_cast<const DrawCall*>(nullptr);
    };
    // The part's own pump is already on here, so the missing dot shows that the project's switch
    // decides first.
    k().project.per_part_processing = 0;
    editor().ui().frame();
    EXPECT_EQ(dot(), nullptr);
    k().project.per_part_processing = 1;
    editor().ui().frame();
    ASSERT_NE(dot(), nullptr);
    EXPECT_EQ(kmtest::colorOf(dot()), kmui::colAccent);
    // Tab 2 is Processing. Once it is the tab shown, its dot takes colBackground, like the label
    // of a shown tab.
    root().partTab = 2;
    editor().ui().frame();
    EXPECT_EQ(kmtest::colorOf(dot()), kmui::colBackground);
}

TEST_F(PartView, TheLevelRowAndAValueTooWideForItsRow) {
    km::Track& part = partAs(km::RoleClap);
    root().selectedPart = part.id;
    // The level is 20 * log10(gain / 100): 200 gives 6.02, shown as 6.0. A gain of 0.04 would be
    // about -68 dB and is held at the -60 floor, as is 0, which has no finite logarithm.
    const struct {
        float gain;
        const char* text;
    } levels[] = {{100.0f, "0.0 dB"}, {200.0f, "6.0 dB"}, {0.0f, "-60.0 dB"}, {0.04f, "-60.0 dB"}};
    for (const auto& l : levels) {
        part.gain_pct = l.gain;
        editor().ui().frame();
        EXPECT_NE(text(l.text), nullptr) << l.gain;
    }

    // The rhythm's value: the large size while it fits, else the small one, cut only when needed.
    platform::RecordingGraphics& g = editor().last();
    const float width = 260.0f - 90.0f;
    const auto fits = [&](const std::string& t, float size) {
        return g.measureText(platform::Text("km-num", size, kmui::colText), t) <= width;
    };
    std::string middle = "a";
    while (fits(middle, 15.0f)) middle += "a";
    // The loop stops at the first text too wide for size 15, one letter over the limit. It must
    // still fit at 12, or the uncut small case would not be tested.
    ASSERT_TRUE(fits(middle, 12.0f));
    std::string wide = middle;
    while (fits(wide, 12.0f)) wide += "a";
    part.rhythm = middle;
    editor().ui().frame();
    // The row draws the display form of the rhythm's name, so the lookup has to use that form and
    // not the raw string.
    const std::string shown = kmui::displaySoundName(middle);
    ASSERT_NE(text(shown), nullptr);
    // This is the small size: 12 * 1.14 = 13.68. At the same factor, size 15 would be drawn at
    // 17.1.
    EXPECT_NEAR(text(shown)->drawnSize, 13.68f, 1e-3);
    EXPECT_EQ(text(shown)->style.align, platform::Align::Far);
    part.rhythm = wide;
    editor().ui().frame();
    bool cut = false;
    // Where the text gets cut is not known here, so the row is found by its top edge. The size
    // check comes before substr, which would throw on a position past the end.
    for (const DrawCall* c : editor().last().callsOf(DrawCall::Kind::Text))
        cut |= c->rect.top == 514.0f && c->text.size() > 3 && c->text.substr(c->text.size() - 3) == "...";
    EXPECT_TRUE(cut);
}

TEST_F(PartView, LockedSoundsDisableTheirButtonsButNotPreviousAndNext) {
    km::Track& part = partAs(km::RoleClap);
    part.lock_sample = true;
    root().selectedPart = part.id;
    editor().ui().frame();
    EXPECT_EQ(kmtest::colorOf(text("Another sound")), kmui::colTextFaint);
    EXPECT_EQ(kmtest::colorOf(text("New sound")), kmui::colTextFaint);
    // A disabled button must have no clickable region. Its label's rect is the button's rect, so
    // comparing region rects with it is enough.
    for (const char* disabled : {"Another sound", "New sound"})
        for (const auto& region : root().regions) EXPECT_NE(region.rect, kmtest::rectOf(text(disabled))) << disabled;
    EXPECT_EQ(kmtest::colorOf(text("Sound locked")), kmui::colAccentText);
    ASSERT_NE(text("Remove this part"), nullptr);
    // The button still reacts under the lock, but the command answers with a message.
    editor().clickTooltip("Next sound in this group");
    EXPECT_EQ(k().statusText, km::roleLabel(km::RoleClap) + std::string(": sample is locked"));
}

TEST_F(PartView, NewRhythmAsksForThePageShownWhileBarsThreeAndFourAreTheirOwn) {
    k().SetLoopLength(4);
    k().SetBars34Follow(false);
    ASSERT_GT(km::bars34Start(k().project), 0);
    ASSERT_NE(k().project.bars34, 0);
    // Taken after the loop commands, because a command that replaces the loop would leave an
    // earlier reference dangling.
    km::Track& part = partAs(km::RoleClap);
    root().selectedPart = part.id;
    struct Case {
        int page;
        int ownLength;
        const char* tooltip;
    };
    // Page 0 is bars 1-2 and page 1 bars 3-4. A part with its own length of 3 steps gets a rhythm
    // for every bar even though page 1 is shown.
    const Case cases[] = {
        {1, 0, "A new rhythm for this part in bars 3-4 only (bars 1-2 stay)"},
        {0, 0, "A new rhythm for this part in bars 1-2 only (its bars 3-4 stay)"},
        {1, 3, "A new rhythm for this part in every bar"},
    };
    for (const Case& c : cases) {
        root().barPage = c.page;
        part.length_steps = c.ownLength;
        editor().ui().frame();
        EXPECT_GE(editor().regionWithTooltip(c.tooltip), 0) << c.tooltip;
    }
    k().SetBars34Follow(true);  // replaces the loop: the part is found again
    root().barPage = 1;
    // The last case left an own length of 3, which alone would give the "every bar" tooltip.
    // Clearing it makes following bars the only cause.
    k().project.tracks.at(1).length_steps = 0;
    editor().ui().frame();
    EXPECT_GE(editor().regionWithTooltip("A new rhythm for this part in every bar"), 0);
}

TEST_F(PartView, APartDragWritesOneFilePerPressAndSaysWhenItCannot) {
    km::Track& clap = partAs(km::RoleClap);
    root().selectedPart = clap.id;
    // partAs() wrote the role straight into the project, so the render state is published by hand
    // before anything is dragged.
    k().PublishRenderState();
    editor().ui().frame();
    ControlHarness& ui = editor().ui();
    ui.draggedOut.clear();
    k().playMode = Kestomar::kPlayLoop;

    const Rect midi = editor().rectOfTooltip(kMidiHandle);
    ui.press(midi.midX(), midi.midY());
    // Six moves of one unit within a single press, each starting where the last one ended; they
    // must still give one file, not one per move.
    for (int i = 0; i < 6; ++i) ui.dragBy(midi.midX() + float(i), midi.midY(), 1.0f, 0.0f);
    ui.release(midi.midX() + 6.0f, midi.midY());
    ASSERT_EQ(ui.draggedOut.size(), 1u);
    EXPECT_NE(ui.draggedOut.front().find(" Clap "), std::string::npos) << ui.draggedOut.front();
    EXPECT_EQ(ui.draggedOut.front().substr(ui.draggedOut.front().size() - 4), ".mid");
    EXPECT_EQ(k().playMode.load(), Kestomar::kPlayLoop);  // a part's drag leaves the play mode

    editor().clickTooltip(kAudioHandle);  // a click writes nothing
    EXPECT_EQ(ui.draggedOut.size(), 1u);
    EXPECT_EQ(k().statusText, "Drag it onto a track in your DAW");

    // A drag that ran and fell where nothing took it says nothing; one the system did not start
    // points to Export.
    k().statusText.clear();
    // The harness records the file however the drag ends, so the count rises for NotTaken and
    // NotStarted too; only the message differs.
    ui.dragOutEnd = platform::DragEnd::NotTaken;
    editor().dragTooltip(kAudioHandle, 12.0f, 0.0f);
    EXPECT_EQ(ui.draggedOut.size(), 2u);
    EXPECT_EQ(k().statusText, "");
    ui.dragOutEnd = platform::DragEnd::NotStarted;
    editor().dragTooltip(kAudioHandle, 12.0f, 0.0f);
    ui.dragOutEnd = platform::DragEnd::Taken;
    EXPECT_EQ(ui.draggedOut.size(), 3u);
    EXPECT_EQ(ui.draggedOut.back().substr(ui.draggedOut.back().size() - 4), ".wav");
    EXPECT_EQ(k().statusText, "Your system didn't start the drag. Use Export.");

    const std::shared_ptr<const km::Catalog> catalog = k().catalog;
    // The local pointer keeps the catalog alive while the plug-in has none, and it is put back
    // before the checks so that the rest runs with sounds again.
    k().catalog = nullptr;  // nothing can be written without sounds
    editor().ui().frame();  // as the window draws it: the header and the variations lose their controls
    editor().dragTooltip(kMidiHandle, 12.0f, 0.0f);
    k().catalog = catalog;
    // Still 3: a file that could not be prepared never reaches the system's drag.
    EXPECT_EQ(ui.draggedOut.size(), 3u);
    EXPECT_EQ(k().statusText, "Couldn't prepare the file. Try Export.");
}

}  // namespace
