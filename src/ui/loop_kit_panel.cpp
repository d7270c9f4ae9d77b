// The Loop to kit overlay: a progress card while the loop is analysed or its sounds are copied,
// and the review of a result: the found sounds with their closest library sound, which of them
// give their groove to the loop's parts and which are copied into My Sounds, and an optional
// switch to a guessed genre. The ticks live in the instrument's result, so they outlast the editor.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "analysis/pad_classes.h"
#include "plugin/kestomar.h"
#include "ui/overlay_card.h"
#include "ui/palette.h"
#include "ui/root.h"
#include "ui/scroll_list.h"

namespace kmui {

namespace {

constexpr Color kEvenRow = Color::rgb(0x16161a);

constexpr float kResultWidth = 900.0f;
// draw adds the genre section and the rows to this, and also uses it to work out how many rows
// fit, so a change to the fixed parts must be made here as well.
constexpr float kLoopKitFixedHeight = 230.0f;  // everything of the result form but the genre section and the list
constexpr float kFrameMargin = 40.0f;   // kept free between the result form and the editor's edges
constexpr float kRowHeight = 40.0f;
// The lower bound wins over the free margin: in a very low editor the list still gets three rows,
// even if the card then comes closer to the edges than kFrameMargin.
constexpr int kFewestRows = 3;
constexpr int kMostRows = 12;
constexpr float kFamiliesExtra = 30.0f;
// Replaces kFamiliesExtra and is not added to it, as the chips appear only together with the
// families line. The chips end at T + 188, and 70 moves the headings from T + 130 to T + 200.
constexpr float kGenresExtra = 70.0f;
// The text widths here are tied to the columns of a card 900 wide: this one is 900 less 28 on each
// side, and kSoundTextWidth is the 186 between L + 686 and R - 28.
constexpr float kSummaryWidth = 844.0f;
constexpr float kFamiliesWidth = 724.0f;
constexpr float kChipTitleWidth = 170.0f;
constexpr float kChipPadding = 28.0f;
constexpr float kChipMaxWidth = 240.0f;
constexpr float kChipGap = 8.0f;
constexpr float kDetailWidth = 264.0f;
constexpr float kSoundTextWidth = 186.0f;
// The play button is given its full rectangle, not the visible part, so this limit leaves less
// than 6 units of it outside the list when a row is half scrolled away.
constexpr float kPlayIconMinVisible = 20.0f;  // of the play icon's 26 units
constexpr float kRegionMinVisible = 4.0f;
constexpr float kThumbMinHeight = 30.0f;

// The left channel stands for the whole sample; the right one isn't looked at.
bool hasAudio(const km::Sample& sample) { return !sample.left.empty(); }

// The found sound carries a groove into the loop.
bool givesGroove(const km::LoopKitSound& s) { return s.apply && !s.steps.empty() && s.problem.empty(); }
// The found sound is copied into My Sounds.
bool givesSound(const km::LoopKitSound& s) { return s.add && hasAudio(s.sample) && s.duplicateOf.empty(); }

// Five hits alone give "5", three layered ones alone "3 under others", and both together "5 + 3
// under". With neither, the first case applies and the text is "0".
std::string hitsText(const km::LoopKitSound& s) {
    char text[64];
    if (s.layerCount == 0)
        std::snprintf(text, sizeof text, "%d", s.hitCount);
    else if (s.hitCount == 0)
        std::snprintf(text, sizeof text, "%d under others", s.layerCount);
    else
        std::snprintf(text, sizeof text, "%d + %d under", s.hitCount, s.layerCount);
    return text;
}

// Two families come out as "House 62%    Techno 21%": the gap goes in front of each entry but the
// first, and an empty list gives an empty text.
std::string familiesText(const std::vector<km::FamilyScore>& families) {
    std::string text;
    for (const km::FamilyScore& f : families) {
        if (!text.empty()) text += "    ";
        text += f.family + " " + std::to_string(f.percent) + "%";
    }
    return text;
}

// The part of `r` inside the list, as a region when more than a sliver of it shows.
bool visiblePart(const platform::Rect& r, const platform::Rect& list, platform::Rect& visible) {
    // `visible` is written even when the answer is false, so callers use it only after a true.
    visible = r.intersect(list);
    return visible.height() > kRegionMinVisible;
}


// Draws the review of a Loop to kit result in a frame; the Root's members are its state.
class KitReview {
public:
    // Holds references into the root and the instrument and lives for a single draw. Click
    // handlers must therefore capture the root and plain values, not `this`, which is gone when
    // they run.
    KitReview(Root& root, platform::Graphics& g)
        : root_(root), g_(g), k_(*root.plugin), sounds_(k_.loopKitResult.sounds), guess_(k_.loopKitGuess) {}

    void draw(const platform::Rect& area);

private:
    // The file, the message and the two notes on what Groove and Sound do.
    void intro();
    // "Sounds like" with the guessed families and, when the guess is sure, the genre chips.
    void genreSection(bool showGenres);
    void genreChips();
    // The column headings above the table's list, its top at `top`.
    void headings(float top);
    // Row `i` of the table at `y`: the found sound, its hits, and its groove and sound columns.
    void soundRow(int i, float y, const platform::Rect& list);
    // The groove and sound columns of a row that is not left out, with the ticks' regions.
    void ticks(int i, float y, const platform::Rect& list);
    // Takes the counts made at the start of draw, which decide what can be applied.
    void actions(int grooveCount, int soundCount);

    // The order of these members matters: they are initialised as declared, and sounds_ and guess_
    // are both taken from k_.
    Root& root_;
    platform::Graphics& g_;
    Kestomar& k_;
    std::vector<km::LoopKitSound>& sounds_;
    const km::GenreGuess& guess_;
    const platform::Text label_{"km-500", 12.0f, colTextFaint};  // the section and column labels
    // Set by draw once the card is placed. The other methods measure from these edges, so they
    // can't be called before that.
    float L_ = 0.0f;  // the card's edges
    float T_ = 0.0f;
    float R_ = 0.0f;
    float B_ = 0.0f;
};

// Sizes the card from the guess and the number of sounds, then draws from top to bottom: frame,
// intro, genre section, table, buttons. The counts and the scroll position are settled before the
// parts that depend on them.
void KitReview::draw(const platform::Rect& area) {
    const int count = int(sounds_.size());
    int grooveCount = 0;
    int soundCount = 0;
    // Goes through all the sounds, including rows scrolled out of view, so the buttons reflect the
    // whole result.
    for (const km::LoopKitSound& s : sounds_) {
        grooveCount += givesGroove(s) ? 1 : 0;
        soundCount += givesSound(s) ? 1 : 0;
    }

    // The size of the form: the genre section when the guess has one, and as many rows as fit.
    const bool showFamilies = guess_.ok && !guess_.families.empty();
    // Chips need a confident guess, whereas the families line is shown for an unsure one too.
    const bool showGenres = showFamilies && guess_.confident && !guess_.genres.empty();
    const float extra = showGenres ? kGenresExtra : showFamilies ? kFamiliesExtra : 0.0f;
    // In an editor 700 high with the chips shown, (700 - 40 - 230 - 70) / 40 gives 9 rows.
    // Rounding down keeps a partial row from pushing the card into the margin.
    const int fitting = std::clamp(int(std::floor((area.height() - kFrameMargin - kLoopKitFixedHeight - extra) / kRowHeight)),
                                   kFewestRows, kMostRows);
    // With 9 rows fitting, 5 sounds make the list 200 high, and 20 sounds make it 360 high with
    // the rest reached by scrolling. An empty result keeps the height of one row.
    const float listH = kRowHeight * float(std::min(std::max(count, 1), fitting));

    const platform::Rect card = centredIn(area, kResultWidth, kLoopKitFixedHeight + extra + listH);
    L_ = card.left;
    T_ = card.top;
    R_ = card.right;
    B_ = card.bottom;
    root_.overlayFrame(g_, card, kOverlayShade, "LOOP TO KIT", R_ - 200.0f);
    root_.button(g_, platform::Rect(R_ - 178.0f, T_ + 24.0f, R_ - 28.0f, T_ + 56.0f), "Play the loop",
                 [&root = root_] { root.plugin->AuditionLoopKitSound(-1); }, Root::kNormal, false, true, "");
    intro();
    if (showFamilies) genreSection(showGenres);

    // The table of found sounds.
    const float H0 = T_ + 130.0f + extra;
    headings(H0);
    const platform::Rect list(L_ + 20.0f, H0 + 22.0f, R_ - 20.0f, H0 + 22.0f + listH);
    const ScrollList scroll{list, kRowHeight, kRowHeight * float(count)};
    // The position lives in the root from frame to frame, while the number of sounds and the
    // editor's height may change. It is brought back into range and stored before any row is
    // placed by it.
    root_.kitScroll = scroll.clamped(root_.kitScroll);
    g_.pushClip(list);
    for (int i = 0; i < count; ++i) {
        const float y = scroll.rowTop(std::size_t(i), root_.kitScroll);
        // Rows outside the list are skipped entirely, so they leave no click regions behind
        // either.
        if (scroll.shows(y)) soundRow(i, y, list);
    }
    g_.popClip();
    // This line lies just below the list, so it has to come after popClip or it would be cut away.
    g_.fillRect(colBorder, platform::Rect(L_ + 20.0f, list.bottom, R_ - 20.0f, list.bottom + 1.0f));
    if (scroll.overflows())
        g_.fillRoundRect(colControlHover, scroll.thumb(root_.kitScroll, R_ - 24.0f, R_ - 20.0f, kThumbMinHeight), 2.0f);

    actions(grooveCount, soundCount);
    // Comes last so that the tooltip isn't covered by the card's own parts.
    root_.drawTooltip(g_);
}

// The file name and message are joined into one line and shortened to fit; the region over it is
// given both the short and the full text.
void KitReview::intro() {
    const std::string summary = k_.loopKitFileName + "  -  " + k_.loopKitResult.message;
    const std::string shownSummary = root_.fitText(g_, "km-500", 13.0f, summary, kSummaryWidth);
    const platform::Rect summaryRect(L_ + 28.0f, T_ + 62.0f, R_ - 28.0f, T_ + 84.0f);
    g_.text(platform::Text("km-500", 13.0f, colText), shownSummary, summaryRect);
    root_.wholeTextRegion(summaryRect, shownSummary, summary);
    const platform::Text note("km-400", 12.0f, colTextDim);
    g_.text(note,
            "Groove: the rhythm goes onto the matching parts, quantised to 16ths with the loop's swing. Undo takes "
            "it back.",
            platform::Rect(L_ + 28.0f, T_ + 84.0f, R_ - 28.0f, T_ + 102.0f));
    g_.text(note, "Sound: the cleanest hit is copied to My Sounds. Your file is not changed.",
            platform::Rect(L_ + 28.0f, T_ + 102.0f, R_ - 28.0f, T_ + 120.0f));
}

// Relies on the room that draw reserved through `extra`: the families line sits at T + 128, where
// the headings would otherwise begin.
void KitReview::genreSection(bool showGenres) {
    g_.text(label_, "Sounds like", platform::Rect(L_ + 28.0f, T_ + 128.0f, L_ + 120.0f, T_ + 150.0f));
    const std::string families = familiesText(guess_.families);
    const std::string shownFamilies = root_.fitText(g_, "km-600", 13.0f, families, kFamiliesWidth);
    const platform::Rect familiesRect(L_ + 120.0f, T_ + 128.0f, R_ - 28.0f, T_ + 150.0f);
    g_.text(platform::Text("km-600", 13.0f, colText), shownFamilies, familiesRect);
    root_.wholeTextRegion(familiesRect, shownFamilies, families);
    if (showGenres) genreChips();
}

// Places the chips one after another, each as wide as its text, and puts the hint into the space
// left after the last one.
void KitReview::genreChips() {
    g_.text(label_, "Switch genre", platform::Rect(L_ + 28.0f, T_ + 158.0f, L_ + 120.0f, T_ + 188.0f));
    const platform::Text chipText("km-600", 13.0f, colText);
    float x = L_ + 120.0f;
    for (std::size_t i = 0; i < guess_.genres.size(); ++i) {
        const km::GenreScore& genre = guess_.genres[i];
        // The loop's present genre is marked "(yours)" and can't be clicked. It is also kept from
        // showing as picked, even if its id equals loopKitGenre.
        const bool own = genre.id == k_.project.genre;
        const bool picked = !own && genre.id == k_.loopKitGenre;
        // The name is shortened before "(yours)" is added, so a long name can't push that mark out
        // of the text.
        const std::string title = root_.fitText(g_, "km-600", 13.0f, genre.name, kChipTitleWidth);
        const std::string chip = own ? title + "  (yours)" : title;
        // A text 90 wide makes a chip of 118, and the next one starts 126 further on. Long texts
        // stop at 240.
        const float width = std::min(g_.measureText(chipText, chip) + kChipPadding, kChipMaxWidth);
        const std::string tooltip =
            picked ? std::string("Picked. Click again to keep your genre")
                   : std::string(i == 0 ? "Best guess" : "Also likely") +
                         ". Use both / Use the groove then makes a new " + genre.name + " loop";
        const platform::Rect r(x, T_ + 158.0f, x + width, T_ + 188.0f);
        // The id is copied because `genre` refers into the guess, which may have been replaced by
        // the time of a click. Picking and taking back send the same id, so telling them apart is
        // left to SetLoopKitGenre.
        root_.button(g_, r, chip, [&root = root_, id = genre.id] { root.plugin->SetLoopKitGenre(id); },
                     Root::kSelected, picked, !own, Root::wholeTextTip(title, genre.name, tooltip));
        if (own) root_.wholeTextRegion(r, title, genre.name);  // the own genre's chip takes no click
        x += width + kChipGap;
    }
    // An empty loopKitGenre means that no switch was picked; the hint's words and colour both
    // follow from it.
    const bool anyPicked = !k_.loopKitGenre.empty();
    const std::string hint = anyPicked ? "Used with Use both / Use the groove. One Undo."
                                       : "Optional. Your genre stays unless you pick one.";
    const platform::Text hintStyle("km-400", 12.0f, anyPicked ? colTextSecondary : colTextDim);
    // The hint is left out whole when it doesn't fit before the card's right margin. It is
    // measured in the style it is drawn with, as another weight would give another width.
    if (g_.measureText(hintStyle, hint) <= R_ - 28.0f - x - kChipGap)
        g_.text(hintStyle, hint, platform::Rect(x + kChipGap, T_ + 158.0f, R_ - 28.0f, T_ + 188.0f));
}

// The offsets 72, 350, 440 and 660 are those soundRow and ticks use for their columns, so a column
// has to be moved in both places.
void KitReview::headings(float top) {
    g_.text(label_, "Found", platform::Rect(L_ + 72.0f, top, L_ + 340.0f, top + 18.0f));
    g_.text(label_, "Hits", platform::Rect(L_ + 350.0f, top, L_ + 430.0f, top + 18.0f));
    g_.text(label_, "Groove into", platform::Rect(L_ + 440.0f, top, L_ + 650.0f, top + 18.0f));
    g_.text(label_, "Sound", platform::Rect(L_ + 660.0f, top, R_ - 20.0f, top + 18.0f));
    g_.fillRect(colBorder, platform::Rect(L_ + 20.0f, top + 21.0f, R_ - 20.0f, top + 22.0f));
}

// Draws at full row height and leaves the cutting to the clip set by draw. Click and hover areas
// don't come under that clip, which is why `list` is passed in to trim them.
void KitReview::soundRow(int i, float y, const platform::Rect& list) {
    const float yc = y + kRowHeight / 2.0f;
    const km::LoopKitSound& s = sounds_[std::size_t(i)];
    // A sound with a problem stays in the table with a dimmed name and the reason as its detail,
    // but gets no ticks.
    const bool leftOut = !s.problem.empty();
    // The stripe goes by the sound's index, not its place on screen, so it moves with its row when
    // scrolling.
    if (i % 2 == 0) g_.fillRect(kEvenRow, platform::Rect(L_ + 20.0f, y, R_ - 20.0f, y + kRowHeight));

    const platform::Rect play(L_ + 28.0f, yc - 13.0f, L_ + 54.0f, yc + 13.0f);
    if (hasAudio(s.sample) && play.intersect(list).height() > kPlayIconMinVisible)
        root_.iconButton(g_, play, Root::IconKind::Play, false,
                         [&root = root_, i] { root.plugin->AuditionLoopKitSound(i); }, "Hear this sound");

    platform::Text name("km-600", 13.0f, colText);
    if (leftOut) name.color = colTextDim;
    g_.text(name, km::percDisplayName(s.role, s.group), platform::Rect(L_ + 72.0f, y + 3.0f, L_ + 340.0f, y + 23.0f));
    std::string detail;
    if (leftOut) {
        detail = "Left out: " + s.problem;
    } else {
        detail = shortSoundName(s.group);
        // A confidence of zero is left out, so the row doesn't show a "0%".
        if (s.confidence != 0) detail += "  " + std::to_string(s.confidence) + "%";
    }
    const std::string shownDetail = leftOut ? detail : root_.fitText(g_, "km-400", 12.0f, detail, kDetailWidth);
    const platform::Rect detailRect(L_ + 72.0f, y + 18.0f, L_ + 340.0f, y + 36.0f);
    g_.text(platform::Text("km-400", 12.0f, colTextDim), shownDetail, detailRect);
    platform::Rect visible;
    if (visiblePart(detailRect, list, visible)) root_.wholeTextRegion(visible, shownDetail, detail);
    const std::string hits = hitsText(s);
    const platform::Rect hitsRect(L_ + 350.0f, y, L_ + 430.0f, y + kRowHeight);
    const std::string shownHits =
        root_.fittedLabel(g_, platform::Text("km-num", 12.0f, colTextSecondary), hits, hitsRect);
    if (visiblePart(hitsRect, list, visible)) root_.wholeTextRegion(visible, shownHits, hits);
    if (!leftOut) ticks(i, y, list);
}

// Draws the two boxes and then lays the regions that switch them. The boxes themselves take no
// handler; a click anywhere in the visible part of a column counts.
void KitReview::ticks(int i, float y, const platform::Rect& list) {
    const float yc = y + kRowHeight / 2.0f;
    const km::LoopKitSound& s = sounds_[std::size_t(i)];
    // The groove column.
    const bool grooveOn = !s.steps.empty();
    // The box shows `apply` as stored, even where there are no steps and it is drawn as disabled.
    // givesGroove checks the steps as well, so such a tick isn't counted.
    root_.tickBox(g_, platform::Rect(L_ + 440.0f, yc - 8.0f, L_ + 456.0f, yc + 8.0f), s.apply, grooveOn);
    g_.text(platform::Text("km-400", 12.0f, s.apply ? colTextSecondary : colTextFaint), k_.LoopKitPartLabel(i),
            platform::Rect(L_ + 466.0f, y, L_ + 650.0f, y + kRowHeight));
    // The sound column.
    const bool soundOn = hasAudio(s.sample) && s.duplicateOf.empty();
    // Unlike the groove box, a stored tick is hidden when the sound can't be added, which matches
    // what givesSound counts.
    const bool soundTicked = s.add && soundOn;
    root_.tickBox(g_, platform::Rect(L_ + 660.0f, yc - 8.0f, L_ + 676.0f, yc + 8.0f), soundTicked, soundOn);
    // When the sound can't be added, a duplicate is named first; what remains is a sound without
    // audio of its own.
    const std::string soundText = soundOn                    ? durationText(s.sample.length_ms)
                                  : !s.duplicateOf.empty() ? std::string("Already in your sounds")
                                                           : std::string("Only heard under other hits");
    const std::string shownSound = root_.fitText(g_, "km-400", 12.0f, soundText, kSoundTextWidth);
    g_.text(platform::Text("km-400", 12.0f, soundTicked ? colTextSecondary : colTextFaint), shownSound,
            platform::Rect(L_ + 686.0f, y, R_ - 28.0f, y + kRowHeight));

    // The ticks' regions: the visible part of the row, found again by index when clicked.
    const auto toggle = [&root = root_, i](bool km::LoopKitSound::*tick) {
        return [&root, i, tick] {
            // The list is fetched again and the index checked at the click, because the result may
            // have been replaced by a shorter one since the row was drawn. A stored reference to
            // the sound could then point to freed memory.
            std::vector<km::LoopKitSound>& found = root.plugin->loopKitResult.sounds;
            if (i < int(found.size())) found[std::size_t(i)].*tick = !(found[std::size_t(i)].*tick);
        };
    };
    platform::Rect visible;
    // The groove region ends at L + 646 and the sound region starts at L + 654, so a click can't
    // fall into both columns.
    if (grooveOn && visiblePart(platform::Rect(L_ + 434.0f, y, L_ + 646.0f, y + kRowHeight), list, visible))
        root_.addRegion(visible, toggle(&km::LoopKitSound::apply), "");
    const platform::Rect soundColumn(L_ + 654.0f, y, R_ - 20.0f, y + kRowHeight);
    // One region serves both the click and the full text here. A sound that can't be added goes to
    // the branch below and gets the text alone.
    if (soundOn && visiblePart(soundColumn, list, visible))
        root_.addRegion(visible, toggle(&km::LoopKitSound::add), Root::wholeTextTip(shownSound, soundText));
    else if (visiblePart(soundColumn, list, visible))
        root_.wholeTextRegion(visible, shownSound, soundText);
}

// The first argument of ApplyLoopKit stands for the groove and the second for the sounds. Each
// button is enabled by the count of what it would apply.
void KitReview::actions(int grooveCount, int soundCount) {
    Root& root = root_;
    root_.button(g_, platform::Rect(L_ + 28.0f, B_ - 56.0f, L_ + 128.0f, B_ - 20.0f), "Cancel",
                 [&root] { root.plugin->DiscardLoopKit(); }, Root::kNormal, false, true, "");
    // One sound gives "Use the sound", three give "Use the sounds (3)". Zero gives "(0)" on a
    // disabled button.
    const std::string useSounds =
        soundCount == 1 ? std::string("Use the sound") : "Use the sounds (" + std::to_string(soundCount) + ")";
    root_.button(g_, platform::Rect(R_ - 488.0f, B_ - 56.0f, R_ - 328.0f, B_ - 20.0f), useSounds,
                 [&root] { root.plugin->ApplyLoopKit(false, true); }, Root::kNormal, false, soundCount > 0, "");
    root_.button(g_, platform::Rect(R_ - 318.0f, B_ - 56.0f, R_ - 178.0f, B_ - 20.0f), "Use the groove",
                 [&root] { root.plugin->ApplyLoopKit(true, false); }, Root::kNormal, false, grooveCount > 0, "");
    // Needs at least one of each kind, though they may come from different rows; with just one
    // kind ticked, its own button remains.
    root_.button(g_, platform::Rect(R_ - 168.0f, B_ - 56.0f, R_ - 28.0f, B_ - 20.0f), "Use both",
                 [&root] { root.plugin->ApplyLoopKit(true, true); }, Root::kPrimary, false,
                 grooveCount > 0 && soundCount > 0, "");
}

}  // namespace

// Drops the regions collected so far in this frame, so the controls under the overlay take no
// clicks. This has to happen before the card adds its own.
void Root::kitPanel(platform::Graphics& g) {
    regions.clear();
    const platform::Rect area(0.0f, 0.0f, bounds().width(), bounds().height());
    // Each state but ready gets the progress card, and the adding state changes just its words.
    // The result is therefore not read here until it is complete.
    if (plugin->loopKitState != km::LoopKitReady) {
        const bool adding = plugin->loopKitState == km::LoopKitAdding;
        progressCard(g, area, adding ? "ADDING THE SOUNDS" : "LISTENING TO THE LOOP",
                     adding ? "Copies go to Documents / KESTO MAR / My Sounds."
                            : "Tempo, hits and sounds are worked out from the file.");
        return;
    }
    // The review object is a temporary that ends with this statement; what must last until the
    // next frame, such as the scroll position and the ticks, is kept in the root and the
    // instrument.
    KitReview(*this, g).draw(area);
}

}  // namespace kmui
