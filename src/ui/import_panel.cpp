// The import overlay: a progress card while dropped files are judged or copied, and the list the
// user edits before anything is copied into My Sounds: each file's type, genres, pitch, length and
// how its type was found, the files that are no clean single hits under LEFT OUT, and the row
// menus of type and genres. Only the rows in view are drawn; every click finds its file again by
// index and does nothing when the list changed meanwhile.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "analysis/genre_suggestions.h"
#include "library/import_listing.h"
#include "platform/os/paths.h"
#include "plugin/kestomar.h"
#include "rules/rulebook.h"
#include "ui/overlay_card.h"
#include "ui/palette.h"
#include "ui/root.h"
#include "ui/scroll_list.h"

namespace kmui {

namespace {

using km::SoundClassification;

constexpr Color kEvenRow = Color::rgb(0x16161a);

constexpr float kImportWidth = 1120.0f;
constexpr float kImportHeight = 620.0f;
constexpr float kImportRowHeight = 34.0f;
// A control with this much height or less inside the list gets no region, so a sliver at the
// list's edge can't be clicked.
constexpr float kRegionMinVisible = 4.0f;
constexpr float kThumbMinHeight = 30.0f;
constexpr std::size_t kSummaryLinesShown = 4;
// The panel's width less 28 on each side: 1120 - 56.
constexpr float kSummaryWidth = 1064.0f;
constexpr float kNameWidth = 266.0f;
// The type button is 222 wide; 8 before the text and 22 for the arrow leave 192.
constexpr float kTypeLabelWidth = 192.0f;
// The genre button is 236 wide; 22 for the arrow and 18 before the text when the red dot is drawn
// leave 196. Without the dot the text has 10 more to spare.
constexpr float kGenresLabelWidth = 196.0f;
// The reason starts 340 from the panel's left, so this ends it at 928, 8 short of the row's
// button. Without a button it may run to 1092, which is 28 from the right edge.
constexpr float kLeftOutWithButton = 588.0f;
constexpr float kLeftOutAlone = 752.0f;
constexpr int kSureConfidence = 50;

// The role categories of the type menu, in the order the menu lists them.
constexpr const char* kTypeMenuCategories[] = {"KICK",     "CLAP",   "SNARE", "SNAP",  "CLOSED_HAT", "OPEN_HAT",
                                               "SHAKER",   "RIDE",   "CRASH", "PERC",  "TOM"};

// The cast matters for bytes above 127: where char is signed they would reach tolower as negative
// values, for which it is not defined.
std::string lowerAscii(std::string text) {
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The rows above LEFT OUT: up to the first file left out, unless a file after it is usable by a
// type the user did not choose (then the list is one list).
std::size_t listSplit(const std::vector<SoundClassification>& files) {
    // With files ok, ok, not, not the split is 2. If the last one is ok with foundBy "you", the
    // split stays 2 and its row keeps its place under the heading; only a file directly below the
    // heading moves the heading past it when it becomes ok.
    std::size_t split = 0;
    while (split < files.size() && files[split].ok) ++split;
    for (std::size_t i = split; i < files.size(); ++i)
        if (files[i].ok && files[i].foundBy != "you") return files.size();
    return split;
}

// The summary's first `most` lines on one line, "..." after them when there are more.
std::string summaryLine(const std::vector<SoundClassification>& files, std::size_t most) {
    const std::vector<std::string> lines = km::importSummaryLines(files);
    // The short and the full summary both become this single space when there are no lines, so
    // they still compare as equal.
    if (lines.empty()) return " ";
    std::string text;
    for (std::size_t i = 0; i < lines.size() && i < most; ++i) text += (i == 0 ? "" : "   ") + lines[i];
    if (lines.size() > most) text += "   ...";
    return text;
}

std::string countLine(const km::ImportJob& job, std::size_t files, int usable, int leftOut) {
    if (files == 0) return job.emptyListText();
    char text[200];
    // The part about files left out is dropped when there are none, rather than reading "0 left
    // out".
    if (leftOut > 0)
        std::snprintf(text, sizeof text,
                      "%zu files, %d usable as single hits, %d left out. Click a type or the genres to change them.",
                      files, usable, leftOut);
    else
        std::snprintf(text, sizeof text, "%zu files, %d usable as single hits. Click a type or the genres to change them.",
                      files, usable);
    return text;
}

// Needs at least one genre, since front() on an empty list is undefined; importRow tests for that
// first. Three genres give the first one's name and "  +2". A genre the rulebook doesn't know
// shows its id.
std::string genresLabel(const SoundClassification& file) {
    const km::Style* first = km::rules().findStyle(file.genres.front());
    std::string label = first != nullptr ? first->name : file.genres.front();
    if (file.genres.size() >= 2) label += "  +" + std::to_string(file.genres.size() - 1);
    return label;
}

// The confidence is shown just for types that were worked out; a choice by the user carries no
// percentage.
std::string foundByText(const SoundClassification& file) {
    if (file.foundBy == "you") return "your choice";
    return file.foundBy + ", " + std::to_string(file.confidence) + "%";
}

// Later reasons replace earlier ones: a duplicate wins over a loop, and a loop over the general
// reason. That general reason is leftOut, or problem when leftOut is empty or only says "Corrupt".
std::string leftOutText(const SoundClassification& file) {
    std::string text = !file.leftOut.empty() && file.leftOut != "Corrupt" ? file.leftOut : file.problem;
    if (file.loop) {
        char tempo[48] = "";
        // A tempo of 0 leaves the brackets out altogether; 127.6 would read " (128 BPM)".
        if (file.bpm > 0.0f) std::snprintf(tempo, sizeof tempo, " (%.0f BPM)", double(file.bpm));
        text = std::string("Loop") + tempo + " - cut it into a kit with Loop to kit";
    }
    if (!file.duplicateOf.empty()) text = "Already there: " + file.duplicateOf;
    return text;
}

// The small triangle of a button that opens a menu.
void menuArrow(platform::Graphics& g, const platform::Rect& button) {
    // The arrow takes the strip from 16 to 8 before the right edge, inside the 22 that both menu
    // buttons keep free of text.
    const float cy = button.midY();
    g.fillTriangle(colTextDim, button.right - 16.0f, cy - 2.0f, button.right - 8.0f, cy - 2.0f, button.right - 12.0f,
                   cy + 3.0f);
}

}  // namespace

void Root::importPanel(platform::Graphics& g) {
    // Emptied before anything is drawn, so what was registered earlier in the frame no longer
    // reacts under the overlay.
    regions.clear();
    const platform::Rect area(0.0f, 0.0f, bounds().width(), bounds().height());
    Kestomar& k = *plugin;

    // The list is touched only in the listShown state. Every other state gets the card and
    // returns, with the "ADDING" title for all but classifying.
    if (k.importJob.state() != km::ImportState::listShown) {
        progressCard(g, area,
                     k.importJob.state() == km::ImportState::classifying ? "LISTENING TO YOUR SOUNDS"
                                                                         : "ADDING YOUR SOUNDS",
                     "Type, pitch and length are worked out from each file.");
        return;
    }

    // This reference serves the drawing alone. The click handlers below ask the job for its list
    // again, because they run after this call has ended.
    std::vector<SoundClassification>& files = k.importJob.list();
    int usable = 0;
    int ticked = 0;
    for (const SoundClassification& f : files) {
        usable += f.ok ? 1 : 0;
        // A file counts as ticked only if it is also usable, so a leftover tick on an unusable
        // file neither enables Add nor raises its number.
        ticked += f.ok && f.chosen ? 1 : 0;
    }
    const int leftOut = int(files.size()) - usable;

    const platform::Rect panel = centredIn(area, kImportWidth, kImportHeight);
    const float L = panel.left, T = panel.top, R = panel.right, B = panel.bottom;
    overlayFrame(g, panel, kOverlayShade, "ADD YOUR SOUNDS", R - 28.0f);
    g.text(platform::Text("km-500", 13.0f, colText), countLine(k.importJob, files.size(), usable, leftOut),
           platform::Rect(L + 28.0f, T + 62.0f, R - 28.0f, T + 84.0f));
    const std::string summary = fitText(g, "km-400", 12.0f, summaryLine(files, kSummaryLinesShown), kSummaryWidth);
    const platform::Rect summaryRect(L + 28.0f, T + 84.0f, R - 28.0f, T + 104.0f);
    g.text(platform::Text("km-400", 12.0f, colTextSecondary), summary, summaryRect);
    // The region gets both the shortened line and the summary with the higher limit of
    // files.size(), so text lost to the four-line limit or to the fitting can still be read.
    wholeTextRegion(summaryRect, summary, summaryLine(files, files.size()));
    g.text(platform::Text("km-400", 12.0f, colTextDim),
           "Copies go to Documents / KESTO MAR / My Sounds. Your original files are not changed. Genres you set "
           "decide where a sound plays.",
           platform::Rect(L + 28.0f, T + 104.0f, R - 28.0f, T + 122.0f));

    const platform::Text heading("km-500", 12.0f, colTextFaint);
    // These lefts follow the columns importRow draws. "Type" at 340 and "Fits genres" at 568 sit 8
    // inside their buttons, in line with the button text, so moving a column means changing both
    // places.
    const struct {
        const char* text;
        float left, right;
    } headings[] = {{"File", L + 60.0f, L + 330.0f},         {"Type", L + 340.0f, L + 558.0f},
                    {"Fits genres", L + 568.0f, L + 800.0f}, {"Pitch", L + 810.0f, L + 862.0f},
                    {"Length", L + 872.0f, L + 934.0f},      {"Found by", L + 944.0f, R - 20.0f}};
    for (const auto& h : headings) g.text(heading, h.text, platform::Rect(h.left, T + 132.0f, h.right, T + 150.0f));
    g.fillRect(colBorder, platform::Rect(L + 20.0f, T + 153.0f, R - 20.0f, T + 154.0f));

    // The list: the files, and the LEFT OUT heading in a slot of its own.
    const platform::Rect list(L + 20.0f, T + 154.0f, R - 20.0f, B - 72.0f);
    // The heading takes the slot numbered split and pushes the files after it down by one. Ten
    // files with a split of 7 make 11 slots: files 0 to 6 in slots 0 to 6, the heading in slot 7
    // and file 7 in slot 8. When split equals the number of files there is no heading.
    const std::size_t split = listSplit(files);
    const bool leftOutSection = split < files.size();
    const std::size_t slots = files.size() + (leftOutSection ? 1 : 0);
    const ScrollList scroll{list, kImportRowHeight, float(slots) * kImportRowHeight};
    // The scroll position outlives the frame while the list's height may not, so it is brought
    // into range before any row position is worked out from it.
    importScroll = scroll.clamped(importScroll);

    // Rows at the top and bottom edge are drawn whole and cut by this clip. It has to be popped
    // before the thumb and the buttons, which lie outside the rows.
    g.pushClip(list);
    if (leftOutSection && scroll.shows(scroll.rowTop(split, importScroll))) {
        const float y = scroll.rowTop(split, importScroll);
        g.fillRect(colBorder, platform::Rect(L + 20.0f, y + 33.0f, R - 20.0f, y + 34.0f));
        // Counts the rows under the heading, including a file there that became usable by the
        // user's choice, so it can be higher than the number left out in the line at the top.
        g.text(platform::Text("km-600", 12.0f, colTextDim), "LEFT OUT (" + std::to_string(files.size() - split) + ")",
               platform::Rect(L + 30.0f, y + 8.0f, L + 330.0f, y + 34.0f));
        g.text(platform::Text("km-400", 12.0f, colTextFaint), "Not clean single hits. Choose a type to add one anyway.",
               platform::Rect(L + 340.0f, y + 8.0f, R - 28.0f, y + 34.0f));
    }
    // Rows: only those in view, found by their slot.
    for (std::size_t slot = scroll.firstShown(importScroll); slot < slots; ++slot) {
        const float y = scroll.rowTop(slot, importScroll);
        if (y > list.bottom) break;
        if (!scroll.shows(y) || (leftOutSection && slot == split)) continue;
        // Turns the slot back into a file index; past the heading it is one less, so slot 8 with a
        // split of 7 is file 7.
        const std::size_t i = leftOutSection && slot > split ? slot - 1 : slot;
        importRow(g, list, int(i), y);
    }
    g.popClip();

    if (scroll.overflows())
        g.fillRoundRect(colControlHover, scroll.thumb(importScroll, R - 24.0f, R - 20.0f, kThumbMinHeight), 2.0f);
    g.fillRect(colBorder, platform::Rect(L + 20.0f, B - 72.0f, R - 20.0f, B - 71.0f));

    // With nothing ticked the label reads "Add 0 sounds" and the button is passed ticked > 0 as
    // false.
    const std::string add = ticked == 1 ? std::string("Add 1 sound") : "Add " + std::to_string(ticked) + " sounds";
    button(g, platform::Rect(R - 208.0f, B - 56.0f, R - 28.0f, B - 20.0f), add, [this] { plugin->StartImportWrite(); },
           kPrimary, false, ticked > 0, "");
    button(g, platform::Rect(R - 312.0f, B - 56.0f, R - 218.0f, B - 20.0f), "Cancel", [this] { plugin->CancelImport(); },
           kNormal, false, true, "");
    button(g, platform::Rect(L + 28.0f, B - 56.0f, L + 140.0f, B - 20.0f), "Tick all",
           [this] {
               // Unusable files are skipped here, whereas "Untick all" clears the tick of every
               // file, usable or not.
               for (SoundClassification& f : plugin->importJob.list())
                   if (f.ok) f.chosen = true;
           },
           kNormal, false, usable > 0, "");
    button(g, platform::Rect(L + 148.0f, B - 56.0f, L + 260.0f, B - 20.0f), "Untick all",
           [this] {
               for (SoundClassification& f : plugin->importJob.list()) f.chosen = false;
           },
           kNormal, false, ticked > 0, "");
    // Drawn last so that no row or button covers it.
    drawTooltip(g);
}

// Draws one file's row with its top at y, which may lie above the list. The index is the file's
// place in the job's list, not its slot, and must be in range. A usable file gets a tick box, type
// and genre buttons and its figures; any other gets the reason it was left out and at most one
// button.
void Root::importRow(platform::Graphics& g, const platform::Rect& list, int index, float y) {
    const SoundClassification& file = plugin->importJob.list()[std::size_t(index)];
    // The list is inset by 20 on both sides, so this gives back the panel's edges that the column
    // offsets count from.
    const float L = list.left - 20.0f;
    const float R = list.right + 20.0f;
    const float cy = y + kImportRowHeight / 2.0f;
    // A control of the row reacts through the part of it inside the list.
    const auto listButton = [&](const platform::Rect& r, std::function<void()> click, const std::string& tooltip) {
        // The full button is drawn and left to the clip, but hover and clicks use the visible
        // part. Otherwise a button scrolled half out of the list would react over the headings or
        // the bottom buttons.
        const platform::Rect shown = r.intersect(list);
        const bool enough = shown.height() > kRegionMinVisible;
        g.fillRoundRect(enough && isHovered(shown) ? colControlHover : colControl, r, 5.0f);
        if (enough) addRegion(shown, std::move(click), tooltip);
    };

    // A cut text of the row is read whole where it shows in the list.
    const auto wholeInList = [&](const platform::Rect& r, const std::string& shown, const std::string& whole) {
        const platform::Rect visible = r.intersect(list);
        if (visible.height() > kRegionMinVisible) wholeTextRegion(visible, shown, whole);
    };

    // The stripes go by file index, so the slot of the LEFT OUT heading doesn't shift them.
    if (index % 2 == 0) g.fillRect(kEvenRow, platform::Rect(L + 20.0f, y, R - 20.0f, y + kImportRowHeight));
    // A click comes after the drawing, when the list may have become shorter. The handlers
    // therefore carry the index, test it against the list of that moment and do nothing when it is
    // past the end.
    const auto stillThere = [this](int i) { return i >= 0 && i < int(plugin->importJob.list().size()); };

    if (file.ok) {
        tickBox(g, platform::Rect(L + 30.0f, cy - 8.0f, L + 46.0f, cy + 8.0f), file.chosen, true);
        // The clickable area is the full row height and 34 wide, more than the 16 by 16 box, which
        // makes the tick easier to hit.
        const platform::Rect tickArea = platform::Rect(L + 20.0f, y, L + 54.0f, y + kImportRowHeight).intersect(list);
        if (tickArea.height() > kRegionMinVisible)
            addRegion(tickArea,
                      [this, index, stillThere] {
                          if (!stillThere(index)) return;
                          SoundClassification& f = plugin->importJob.list()[std::size_t(index)];
                          f.chosen = !f.chosen;
                      },
                      "");
    }
    const std::string name = fitText(g, "km-500", 12.0f, file.fileName, kNameWidth);
    const platform::Rect nameRect(L + 60.0f, y, L + 330.0f, y + kImportRowHeight);
    g.text(platform::Text("km-500", 12.0f, file.ok ? colText : colTextDim), name, nameRect);
    wholeInList(nameRect, name, file.fileName);

    const platform::Text buttonText("km-600", 12.0f, colText);
    if (!file.ok) {
        // Decides both how wide the reason may be and whether the row goes on to draw a button.
        const bool hasButton = file.canAddAnyway || file.loop;
        const std::string why = leftOutText(file);
        const std::string shownWhy = fitText(g, "km-400", 12.0f, why, hasButton ? kLeftOutWithButton : kLeftOutAlone);
        const platform::Rect whyRect(L + 340.0f, y, R - 28.0f, y + kImportRowHeight);
        g.text(platform::Text("km-400", 12.0f, colAmber), shownWhy, whyRect);
        wholeInList(whyRect, shownWhy, why);  // the row's button, pushed later, keeps its clicks
        if (!hasButton) return;
        const platform::Rect r(L + 936.0f, y + 5.0f, R - 30.0f, y + 29.0f);
        // A loop offers the kit even when canAddAnyway is set too, since this is tested first.
        if (file.loop) {
            listButton(r,
                       [this, index, stillThere] {
                           if (!stillThere(index)) return;
                           // The path is copied into its own string before CancelImport, so
                           // StartLoopToKit doesn't depend on what the import list holds by then.
                           const std::string path = platform::pathToUtf8(plugin->importJob.list()[std::size_t(index)].path);
                           plugin->CancelImport();
                           kitScroll = 0.0f;
                           plugin->StartLoopToKit(path);
                       },
                       "");
        } else {
            // The same menu as for a usable file's type; the button's rectangle is captured by
            // value because the menu is placed against it at the click.
            listButton(r, [this, index, r] { openImportTypeMenu(index, r); }, "Add it anyway: choose what it is");
        }
        platform::Text centred = buttonText;
        centred.align = platform::Align::Center;
        g.text(centred, file.loop ? "Loop to kit" : "Add as...", r);
        return;
    }

    const platform::Rect type(L + 332.0f, y + 5.0f, L + 554.0f, y + 29.0f);
    const std::string typeLabel = km::roleDisplayName(file.category) + "  /  " + shortSoundName(file.group);
    const std::string shownType = fitText(g, "km-600", 12.0f, typeLabel, kTypeLabelWidth);
    listButton(type, [this, index, type] { openImportTypeMenu(index, type); }, wholeTextTip(shownType, typeLabel));
    // Has to come after listButton, which fills the button's background and would paint over the
    // text.
    g.text(buttonText, shownType, platform::Rect(type.left + 8.0f, type.top, type.right - 22.0f, type.bottom));
    menuArrow(g, type);

    const platform::Rect genres(L + 560.0f, y + 5.0f, L + 796.0f, y + 29.0f);
    // The empty case is caught here because genresLabel can't take it.
    const std::string genresText = file.genres.empty() ? std::string("No genre - won't play") : genresLabel(file);
    const std::string shownGenres = fitText(g, "km-600", 12.0f, genresText, kGenresLabelWidth);
    listButton(genres, [this, index, genres] { openImportGenreMenu(index, genres); },
               wholeTextTip(shownGenres, genresText, "Where this sound may play. A red dot: set by you"));
    // The dot covers 7 to 13 from the button's left, so the text below starts at 18 instead of 8.
    if (file.genresByUser) g.fillCircle(colAccent, genres.left + 10.0f, cy, 3.0f);
    platform::Text genreText = buttonText;
    if (file.genres.empty()) genreText.color = colAmber;
    g.text(genreText, shownGenres,
           platform::Rect(genres.left + (file.genresByUser ? 18.0f : 8.0f), genres.top, genres.right - 22.0f,
                          genres.bottom));
    menuArrow(g, genres);

    const platform::Text figures("km-num", 12.0f, colTextSecondary);
    g.text(figures, file.note.empty() ? std::string("-") : file.note,
           platform::Rect(L + 810.0f, y, L + 862.0f, y + kImportRowHeight));
    g.text(figures, durationText(file.lengthMs), platform::Rect(L + 872.0f, y, L + 934.0f, y + kImportRowHeight));
    // Confidence below 50 turns the text amber, which marks the types worth checking by ear.
    g.text(platform::Text("km-400", 12.0f, file.confidence >= kSureConfidence ? colTextDim : colAmber),
           foundByText(file), platform::Rect(L + 944.0f, y, R - 28.0f, y + kImportRowHeight));
}

// ------------------------------------------------------------------------------------------------
// The row menus; their choices come back through OnPopupMenuSelection.

void Root::openImportTypeMenu(int row, const platform::Rect& anchor) {
    // The menu and its map are cleared together, as the map's keys are the addresses of the menu's
    // submenus and would point at nothing after a rebuild.
    importTypeMenu.clear();
    importTypeGroups.clear();
    importTypeRow = row;
    const km::Rules& rules = plugin->CurrentRules();
    for (const char* category : kTypeMenuCategories) {
        const auto groups = rules.inventory.find(category);
        // A category without an inventory entry gets no submenu, so the menu can be shorter than
        // the table.
        if (groups == rules.inventory.end()) continue;
        platform::PopupMenu& submenu = importTypeMenu.addSubmenu(km::roleDisplayName(category));
        std::vector<std::string>& ids = importTypeGroups[&submenu];
        for (const auto& [group, soundCount] : groups->second) {
            submenu.addItem(shortSoundName(group));
            // Pushed once for each item added, so an item's position in the submenu is also its
            // position in ids. The item shows the short name while ids keeps the full group;
            // skipping one without the other would pair names with the wrong groups.
            ids.push_back(group);
        }
    }
    openMenu(importTypeMenu, anchor);
}

void Root::openImportGenreMenu(int row, const platform::Rect& anchor) {
    const std::vector<SoundClassification>& files = plugin->importJob.list();
    // Tested before anything is cleared, so a row that is gone leaves the menu, its ids and
    // importGenreRow as they were.
    if (row < 0 || row >= int(files.size())) return;
    importGenreMenu.clear();
    importGenreIds.clear();
    importGenreRow = row;
    const SoundClassification& file = files[std::size_t(row)];
    const km::Rules& rules = plugin->CurrentRules();

    const std::string group = shortSoundName(file.group);
    // Worked out only for the number in the first item's label; the suggestion limit is passed in,
    // so the count follows that limit too.
    const std::size_t suggested =
        km::suggestGenresForSound(rules, file.category, file.group, km::kGenreSuggestionLimit).size();
    // These four items get no entry in importGenreIds, which covers just the genres in the
    // submenus.
    importGenreMenu.addItem("Suggested for " + group + " (" + std::to_string(suggested) + ")");
    importGenreMenu.addItem("Same genres for every " + group + " sound here");
    importGenreMenu.addItem("Same genres for every " + lowerAscii(km::roleDisplayName(file.category)) + " here");
    importGenreMenu.addItem("All genres");
    importGenreMenu.addSeparator();

    // The families in the order their first genre has in the rulebook, each with its genres.
    std::vector<std::pair<std::string, std::vector<const km::Style*>>> families;
    // Genres in the order A, B, C with groups X, Y, X become X with A and C, then Y with B. Each
    // is filed under style->group alone, unlike in the header's genre menu, so a ticked genre
    // isn't counted in two families.
    for (const std::string& id : rules.styleOrder) {
        const km::Style* style = rules.findStyle(id);
        if (style == nullptr) continue;
        auto family = std::find_if(families.begin(), families.end(),
                                   [&](const auto& entry) { return entry.first == style->group; });
        // The iterator is taken from insert because adding to the vector may move its entries and
        // leave the old one invalid.
        if (family == families.end()) family = families.insert(families.end(), {style->group, {}});
        family->second.push_back(style);
    }
    const auto chosen = [&](const std::string& id) {
        return std::find(file.genres.begin(), file.genres.end(), id) != file.genres.end();
    };
    for (const auto& [family, styles] : families) {
        // The family label carries the number of its genres this file has, such as "  (2)", so
        // they can be found without opening each submenu.
        const auto checked = std::count_if(styles.begin(), styles.end(), [&](const km::Style* s) { return chosen(s->id); });
        platform::PopupMenu& submenu =
            importGenreMenu.addSubmenu(checked > 0 ? family + "  (" + std::to_string(checked) + ")" : family);
        std::vector<std::string>& ids = importGenreIds[&submenu];
        for (const km::Style* style : styles) {
            submenu.addItem(style->name, chosen(style->id));
            // Kept in step with the items, as in the type menu: the position in the submenu finds
            // the genre's id.
            ids.push_back(style->id);
        }
    }
    openMenu(importGenreMenu, anchor);
}

}  // namespace kmui
