// The sound libraries overlay: the folders whose single hits may join loops, the usual sample
// folders found on this computer, the indexing of the chosen folders with its progress, and the
// switch that uses them or not. Changes to the list are saved at once; indexing starts only when
// asked.
#include <algorithm>
#include <cstdio>

#include "library/suggested_folders.h"
#include "plugin/kestomar.h"
#include "update/prefs.h"
#include "ui/overlay_card.h"
#include "ui/palette.h"
#include "ui/root.h"

namespace kmui {

namespace {

constexpr Color kOfferedRow = Color::rgb(0x16161a);

constexpr float kLibrariesWidth = 820.0f;
// The panel's height is held between these two. One row's space in each section gives 34 + 34 +
// 260 = 328, which is raised to 340.
constexpr float kLowest = 340.0f;
constexpr float kHighest = 600.0f;
constexpr float kLibrariesFixedHeight = 260.0f;
constexpr float kRowPitch = 34.0f;
constexpr float kBottomRowTop = 64.0f;  // the bottom row's buttons, above the panel's bottom
constexpr float kListGap = 6.0f;        // between the folder rows and the bottom row
// Eight chosen and five offered rows would ask for 34 * 13 + 260 = 702, more than the 600 allowed,
// so a full list relies on the clip in librariesPanel.
constexpr std::size_t kChosenShown = 8;
constexpr std::size_t kOfferedShown = 5;
// The text starts 12 in from the row's left and stops 100 before its right, so 112 would do; the
// other 8 are spare.
constexpr float kFolderTextInset = 120.0f;  // the row minus the text's margin and its button
// The space between L + 360 and R - 170 at a panel width of 820. It has to follow if the panel's
// width or those offsets change.
constexpr float kReportWidth = 290.0f;
// The length of the progress track from L + 360 to R - 140 at the same panel width. The filled
// part is scaled by it, so a mismatch would end the bar short of the track or beyond it.
constexpr float kTrackWidth = 320.0f;

// Compares the strings exactly, so two spellings of one path count as two folders.
bool listed(const std::vector<std::string>& folders, const std::string& folder) {
    return std::find(folders.begin(), folders.end(), folder) != folders.end();
}

}  // namespace

// Draws the whole overlay afresh in each frame from the preferences and the state of the sound
// search. Rows are placed with a running y inside a clip, and the bottom row is fixed to the
// panel's lower edge.
void Root::librariesPanel(platform::Graphics& g) {
    const platform::Rect area(0.0f, 0.0f, bounds().width(), bounds().height());
    Kestomar& k = *plugin;

    // The usual folders are looked for when the panel opens, and kept once one is found.
    if (offeredFolders.empty() && librariesFrame + 1 != frameCounter) offeredFolders = km::suggestedSoundFolders();
    // Has to come after the test above, which takes a gap in the frame numbers as a new opening.
    // Drawn in frame 41, the panel sees 41 + 1 = 42 in the next one and doesn't search again, even
    // if nothing was found; opened again in frame 90, it does.
    librariesFrame = frameCounter;
    const std::vector<std::string> chosen = k.prefs.libraryFolders;
    std::vector<std::string> offered;
    // Folders already chosen are skipped, and offeredFolders itself is left alone, so a folder
    // removed from the chosen list can turn up here again.
    for (const std::string& folder : offeredFolders)
        if (offered.size() < kOfferedShown && !listed(chosen, folder)) offered.push_back(folder);
    // Chosen folders past the eighth stay in the preferences without a row; they move up into view
    // as earlier ones are removed.
    const std::size_t c = std::min(chosen.size(), kChosenShown);
    const std::size_t f = offered.size();
    // Asked once per frame, so the row buttons, "Add folder..." and the bottom row agree even if
    // the search ends while the panel is being drawn.
    const bool indexing = k.soundSearch.busy();

    // An empty section still counts as one row because a note is drawn in its place. Three chosen
    // and two offered folders give 34 * 5 + 260 = 430.
    const float height = std::clamp(kRowPitch * float(std::max<std::size_t>(c, 1)) +
                                        kRowPitch * float(std::max<std::size_t>(f, 1)) + kLibrariesFixedHeight,
                                    kLowest, kHighest);
    const platform::Rect panel = centredIn(area, kLibrariesWidth, height);
    const float L = panel.left, T = panel.top, R = panel.right, B = panel.bottom;
    overlayFrame(g, panel, kOverlayShade, "USE MY SOUND LIBRARIES", R - 160.0f);
    button(g, platform::Rect(R - 120.0f, T + 24.0f, R - 28.0f, T + 56.0f), "Close", [this] { librariesOpen = false; },
           kNormal, false, true, "");
    const platform::Text dim("km-400", 12.0f, colTextDim);
    g.text(dim, "KESTO MAR listens to the sound folders you choose, where they are. Nothing is copied or uploaded.",
           platform::Rect(L + 28.0f, T + 62.0f, R - 28.0f, T + 80.0f));
    g.text(dim,
           "Single hits KESTO MAR is sure about join your loops by type and genre. Loops and unsure files stay out.",
           platform::Rect(L + 28.0f, T + 80.0f, R - 28.0f, T + 98.0f));

    const platform::Text heading("km-600", 12.0f, colTextSecondary);
    const platform::Text note("km-500", 12.0f, colTextDim);
    g.text(heading, "YOUR FOLDERS", platform::Rect(L + 28.0f, T + 114.0f, L + 300.0f, T + 132.0f));
    float y = T + 136.0f;
    // Rows that reach the bottom row are cut above it; its buttons, pushed later, take the clicks there.
    const platform::Rect listArea(L, T, R, B - kBottomRowTop - kListGap);
    // Holds for both sections and the notes between them, and must be undone by popClip before the
    // bottom row is drawn, which lies outside this area.
    g.pushClip(listArea);
    // One folder's row with its button; `chosenRow` picks the look and the button.
    const auto folderRow = [&](const std::string& folder, bool chosenRow) {
        const platform::Rect row(L + 28.0f, y, R - 28.0f, y + 30.0f);
        g.fillRoundRect(chosenRow ? colControl : kOfferedRow, row, 6.0f);
        const std::string shown = fitText(g, "km-500", 12.0f, folder, row.width() - kFolderTextInset);
        const platform::Rect text(row.left + 12.0f, row.top, row.right - 100.0f, row.bottom);
        g.text(platform::Text("km-500", 12.0f, chosenRow ? colText : colTextSecondary), shown, text);
        // The clip cuts only the drawing, so the region is cut to the same area by hand; a row
        // wholly below it gets none.
        if (const platform::Rect visible = text.intersect(listArea); !visible.empty())
            wholeTextRegion(visible, shown, folder);
        // Without these buttons the list can't be changed from its rows while the search is
        // running. "Add folder..." is left out below for the same reason.
        if (!indexing) {
            const platform::Rect r(row.right - 90.0f, row.top + 3.0f, row.right - 4.0f, row.bottom - 3.0f);
            // The folder is captured by value: the reference points into vectors local to this
            // frame, which are gone by the time of a click.
            if (chosenRow)
                button(g, r, "Remove", [this, folder] { removeLibraryFolder(folder); }, kNormal, false, true, "");
            else
                button(g, r, "Add", [this, folder] { addLibraryFolder(folder); }, kNormal, false, true, "");
        }
        y += kRowPitch;
    };
    if (chosen.empty()) {
        g.text(note, "None yet. Add one of the folders found on this computer, or any folder.",
               platform::Rect(L + 28.0f, y, R - 28.0f, y + 26.0f));
        y += 30.0f;
    }
    for (std::size_t i = 0; i < c; ++i) folderRow(chosen[i], true);

    g.text(heading, "FOUND ON THIS COMPUTER", platform::Rect(L + 28.0f, y + 6.0f, L + 300.0f, y + 24.0f));
    y += 28.0f;
    for (const std::string& folder : offered) folderRow(folder, false);
    if (offered.empty())
        g.text(note, "No usual sample folders here (FL Studio Packs, Splice, Ableton). Add any folder.",
               platform::Rect(L + 28.0f, y, R - 28.0f, y + 26.0f));
    g.popClip();

    // The bottom row: choosing, the switch, the indexing.
    if (!indexing)
        button(g, platform::Rect(L + 28.0f, B - kBottomRowTop, L + 168.0f, B - 30.0f), "Add folder...",
               [this] {
                   chooseFolder({"Choose a sample folder to add to your libraries", "sound folders"},
                                [this](const std::string& folder) { addLibraryFolder(folder); });
               },
               kNormal, false, true, "");
    const bool used = k.useLibraries;
    button(g, platform::Rect(L + 178.0f, B - kBottomRowTop, L + 340.0f, B - 30.0f), used ? "Used in loops" : "Not used",
           [this] {
               // The flag is flipped on the live object at the click and saved at once. The
               // library is then loaded again so that the change reaches the sounds, unless a load
               // is already running, which keeps two from running side by side.
               Kestomar& owner = *plugin;
               owner.useLibraries = !owner.useLibraries;
               owner.SavePrefs();
               if (!owner.LibraryLoading()) owner.LoadLibraryAsync(owner.libraryFolder);
           },
           kSelected, used, true,
           used ? "On: sure hits from these folders can be picked. Click to stop using them"
                : "Off: the folders stay indexed but are not used");
    const platform::Text progress("km-500", 12.0f, colTextSecondary);
    if (indexing) {
        // The two counters are read one after the other while the search goes on, so `done` is
        // capped at `total` and the bar can't grow past its track.
        const std::uint64_t total = k.soundSearch.total();
        const std::uint64_t done = std::min(k.soundSearch.progress(), total);
        g.fillRoundRect(colWell, platform::Rect(L + 360.0f, B - 51.0f, R - 140.0f, B - 43.0f), 4.0f);
        char text[64];
        // A total of zero means the files aren't counted yet, and the test also keeps the division
        // from running on zero. With 50 of 200 files done the filled part is 320 * 50 / 200 = 80
        // wide.
        if (total > 0) {
            const float filled = kTrackWidth * float(done) / float(total);
            g.fillRoundRect(colText, platform::Rect(L + 360.0f, B - 51.0f, L + 360.0f + filled, B - 43.0f), 4.0f);
            std::snprintf(text, sizeof text, "%zu of %zu files", std::size_t(done), std::size_t(total));
        } else {
            std::snprintf(text, sizeof text, "Looking for files ...");
        }
        g.text(progress, text, platform::Rect(L + 360.0f, B - 70.0f, R - 140.0f, B - 54.0f));
        // This is a request: the progress view stays until busy() turns false in a later frame.
        button(g, platform::Rect(R - 128.0f, B - kBottomRowTop, R - 28.0f, B - 30.0f), "Stop",
               [this] { plugin->soundSearch.requestStop(); }, kNormal, false, true, "");
    } else {
        const std::string report = k.soundSearch.status();
        const std::string shownReport = fitText(g, "km-500", 12.0f, report, kReportWidth);
        const platform::Rect reportRect(L + 360.0f, B - kBottomRowTop, R - 170.0f, B - 30.0f);
        g.text(progress, shownReport, reportRect);
        wholeTextRegion(reportRect, shownReport, report);
        // Disabled while no folder is chosen, since there would be nothing to index.
        button(g, platform::Rect(R - 160.0f, B - kBottomRowTop, R - 28.0f, B - 30.0f), "Index now",
               [this] { plugin->StartIndexing(); }, kPrimary, false, !chosen.empty(), "");
    }
    // Drawn last so that the tooltip lies above the panel and its buttons.
    drawTooltip(g);
}

// A folder already listed, or one beyond kMaxLibraryFolders, leaves the list as it was, without a
// message. The preferences are written in either case, and no indexing is started.
void Root::addLibraryFolder(const std::string& folder) {
    Kestomar& k = *plugin;
    std::vector<std::string>& folders = k.prefs.libraryFolders;
    if (!listed(folders, folder) && folders.size() < km::kMaxLibraryFolders) folders.push_back(folder);
    k.SavePrefs();
}

// Removes each entry equal to the folder and does nothing if there is none. The argument must not
// refer to an element of the list itself, because erasing moves the elements while they are still
// being compared; the row's button passes its own copy.
void Root::removeLibraryFolder(const std::string& folder) {
    Kestomar& k = *plugin;
    std::erase(k.prefs.libraryFolders, folder);
    k.SavePrefs();
}

}  // namespace kmui
