// The editor: one control that covers the window and redraws everything in every frame
// (immediate mode). While a frame draws, every panel pushes a hit region for each interactive
// thing it drew; the input handlers then find the region under the mouse and run its functions.
// The root reads the instrument directly and changes it through its commands; everything a panel
// keeps between frames lives here, grouped by the panel that owns it.
//
// Panels are member functions, one source file per panel (header.cpp, loop_view.cpp, ...).
// All of this runs on the user-interface thread.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/sound_map.h"
#include "model/loop.h"
#include "platform/gfx/control.h"
#include "ui/grid_layout.h"

class Kestomar;

namespace km {
class Rules;
struct Sample;
}

namespace kmui {

class Root : public platform::Control {
public:
    // One interactive area of the current frame; a region pushed later lies on top. A region with
    // a drag function is a slider: its click waits for the release.
    struct HitRegion {
        platform::Rect rect;
        std::function<void()> click;
        std::function<void(float dy)> drag;
        std::string tooltip;
        std::function<void()> doubleClick;
    };
    struct Point {
        float x = 0.0f;
        float y = 0.0f;
    };
    // A value a drag is changing, committed on release.
    struct PendingValue {
        bool set = false;
        float value = 0.0f;
    };
    // A part's level and pan when a drag began, put back before the drag's one undo step.
    struct PartMix {
        std::string id;
        float level = 100.0f;
        float pan = 0.0f;
        bool panUser = false;
    };
    // Button looks of button().
    enum ButtonStyle : int { kNormal = 0, kPrimary = 1, kSelected = 2 };
    // Glyphs of iconButton().
    enum class IconKind { Dice, RhythmLock, SoundLock, Play, Previous, Next, Speaker };
    // One slider of the sound tab.
    struct ShapeRow {
        const char* label = "";
        std::int32_t param = 0;
        float minValue = 0.0f;
        float maxValue = 0.0f;
        bool logScale = false;
        float defaultValue = 0.0f;
        const char* tooltip = "";
    };
    // One slider of the processing tab.
    struct ProcRow {
        const char* label = "";
        std::int32_t param = 0;
        float minValue = 0.0f;
        float maxValue = 0.0f;
        float defaultValue = 0.0f;
        const char* tooltip = "";
    };
    // One tip of the onboarding tour.
    struct TourStep {
        platform::Rect target;
        const char* title = "";
        const char* text = "";
    };
    // One card of the variations strip: the loop a seed makes from the current project.
    struct VariationPreview {
        std::uint64_t seed = 0;
        km::Loop loop;
    };
    // An indexed loop offered by the use-a-loop submenus.
    struct LoopChoice {
        std::string label;
        std::string path;
    };
    using MenuActions = std::vector<std::function<void()>>;
    // What a file chooser is for: the title that says what to pick, and the place it shares with
    // the choosers that pick the same kind of thing (they open where the user last chose one).
    struct ChooserUse {
        const char* title;
        const char* place;
    };

    static constexpr int kMeterSlots = 33;  // parts 0..31 and the master
    static constexpr int kMasterMeterSlot = 32;

    Root(const platform::Rect& bounds, Kestomar& plugin);
    ~Root() override;

    // ---- The window's hooks, forwarded to the handlers below ----------------------------------
    void draw(platform::Graphics& g) override {
        DrawFrame(g);
        findHoverAgain();
    }
    void onMouseDown(float x, float y, const platform::MouseMod& mod) override { OnPressAt(x, y, mod); }
    void onMouseUp(float x, float y, const platform::MouseMod& mod) override { OnReleaseAt(x, y, mod); }
    void onMouseDrag(float x, float y, float dx, float dy, const platform::MouseMod& mod) override {
        OnDragBy(x, y, dx, dy, mod);
    }
    void onMouseDoubleClick(float x, float y, const platform::MouseMod& mod) override { OnDoubleClickAt(x, y, mod); }
    void onMouseWheel(float x, float y, const platform::MouseMod& mod, float d) override { OnWheelAt(x, y, mod, d); }
    void onMouseOver(float x, float y, const platform::MouseMod& mod) override { OnHoverAt(x, y, mod); }
    void onMouseOut() override { OnHoverEnd(); }
    void onDrop(const std::string& path) override { OnPathDropped(path.c_str()); }
    void onDropMultiple(const std::vector<std::string>& paths) override { OnPathsDropped(paths); }
    void onPopupMenuSelection(platform::PopupMenu* menu, int index) override { OnPopupMenuSelection(menu, index); }
    void onTextEntryCompletion(const std::string& text) override { OnTextEntered(text.c_str(), 0); }

    // ==== Frame, hit regions and input (root.cpp) ================================================
    // Virtual only so that a test's root can draw a staged panel or extra regions inside the real
    // frame step (draw), which finds the hover again after it.
    virtual void DrawFrame(platform::Graphics& g);
    void OnPressAt(float x, float y, const platform::MouseMod& mods);
    void OnDragBy(float x, float y, float dX, float dY, const platform::MouseMod& mods);
    void OnReleaseAt(float x, float y, const platform::MouseMod& mods);
    void OnDoubleClickAt(float x, float y, const platform::MouseMod& mods);
    // `d`: wheel notches, positive away from the user.
    void OnWheelAt(float x, float y, const platform::MouseMod& mods, float d);
    void OnHoverAt(float x, float y, const platform::MouseMod& mods);
    void OnHoverEnd();
    // The pointer is over the window at (x, y).
    void pointerAt(float x, float y);
    // The topmost region of this frame under (x, y); -1 when none.
    int hitTest(float x, float y) const;
    // The topmost region under (x, y) that takes a press: one that only shows a text's whole
    // (a tooltip and nothing else) lets the press through to what lies beneath it.
    int pressTargetAt(float x, float y) const;
    // The topmost region of this frame under the pointer; -1 when none or the pointer is away.
    int regionUnderPointer() const { return pointerInside ? hitTest(hoverPos.x, hoverPos.y) : -1; }
    // A frame's start: the hover look is the region under the pointer in the last frame; then the
    // regions are built anew.
    void startRegions();
    // A frame's end: the region under the pointer is found again by position, since a click or a
    // panel may have put another control under a still pointer; when its rectangle is not the one
    // this frame drew hovered, another frame is asked for.
    void findHoverAgain();
    // Whether `r` is the rectangle of the region the mouse was over in the last drawn frame: the
    // hover look of a control.
    bool isHovered(const platform::Rect& r) const { return hoverRectValid && hoverRect == r; }

    Kestomar* plugin;
    std::vector<HitRegion> regions;
    int hoverIndex = -1;  // the region under the pointer in the last frame's regions
    int pressedIndex = -1;
    platform::Rect pressedRect;  // the pressed region's rectangle: the press acts only while it is unchanged
    float pressY = 0.0f;
    bool dragged = false;
    Point hoverPos;              // where the pointer was last seen
    bool pointerInside = false;  // over the window since its last move, press or release
    platform::MouseMod mouseMods;  // of the last press; clicks read its right-button flag
    float dragDX = 0.0f;           // horizontal movement of the last drag step (x 0.1 with Shift)
    // The hovered region's rectangle as the last frame drew it (the regions are rebuilt while the
    // next frame draws).
    platform::Rect hoverRect;
    bool hoverRectValid = false;

    // ---- Pending edits of a slider drag, committed as one undo step on release --------------
    std::string pendingLevelPart;  // empty: nothing pending
    float pendingLevel = 0.0f;     // percent
    std::string pendingPanPart;
    float pendingPan = 0.0f;  // -1..1
    std::string pendingShapePart;
    std::int32_t pendingShapeKind = 0;
    float pendingShapeValue = 0.0f;
    float pendingShapeTrack = 0.0f;  // where the drag is on the slider's track (0..1), unrounded
    std::string pendingSidechainPart;
    std::int32_t pendingSidechainKind = 2;
    float pendingSidechainValue = 0.0f;
    // The loop-wide slider a drag changes (pendingSlider); the numbers are kept as they are.
    enum SliderKind : std::int32_t {
        kNoSlider = 0,
        kEnergySlider = 1,
        kFeelSlider = 2,
        kPumpSlider = 3,
        kRoomSlider = 4,
        kMixSlider = 5,
        kDetailSlider = 6,
        kMutateSlider = 7,
        kOrloSlider = 8,  // the master panel's ORLO amount
    };
    std::int32_t pendingSlider = kNoSlider;
    float pendingSliderValue = 0.0f;  // 0..100
    std::int32_t orloAtDragStart = 0;
    PendingValue pendingTempo;  // BPM
    PendingValue pendingSwing;  // percent
    // The parts' levels and pans when the current drag began (live level and pan drags).
    std::vector<PartMix> mixAtDragStart;

    // ---- Drag-out handles (part view, variations strip) --------------------------------------
    int dragOutRegion = -1;  // index of the pressed drag-out handle's region
    bool dragOutStarted = false;
    // Drags `file` (null: it could not be prepared; it may still be in the making) out of the
    // window from `from`; `taken` runs once a target took it. When no drag runs, no target took
    // the file or it failed, the status line says so; a drag the user cancelled says nothing. A
    // file no drag needs any more is given up (variations_strip.cpp).
    void dragOut(const std::shared_ptr<platform::FileInMaking>& file, const platform::Rect& from,
                 std::function<void()> taken = {});

    // ==== Editor idle step (root_idle.cpp) =======================================================
    // Marks the view dirty when something it shows changed and moves the status text into the toast.
    void idle();

    std::string statusToast;
    double toastUntil = 0.0;  // steady seconds
    bool playingSeen = false;
    bool loadingSeen = false;
    std::string latestVersionSeen;
    std::uint32_t dawNoteCountSeen = 0;
    // A DAW note lights the play-mode indicator this long.
    static constexpr double kNoteFlashSeconds = 0.3;
    double noteFlashTime = 0.0;
    bool noteFlashOn = false;
    bool dawNoticeGiven = false;
    bool outputOnSeen = true;
    bool dawNoteHeldSeen = false;
    bool gateNoteSeenSeen = false;
    bool hostDiagnosticsSeen = false;
    int updateStateSeen = 0;
    int importStateSeen = 0;
    int loopKitStateSeen = 0;
    std::size_t framePartCount = 0;  // parts of the project loop when the last frame was drawn
    std::uint64_t publishSeen = 0;

    // ==== Drops, menus, text entry and choosers (root_menus.cpp) =================================
    void OnPathDropped(const char* path);
    void OnPathsDropped(const std::vector<std::string>& paths);
    void OnPopupMenuSelection(platform::PopupMenu* menu, int index);
    void OnTextEntered(const char* text, int valueIndex);
    // The file chooser for a drum loop: Loop to kit (`toKit`) or Match a loop.
    void pickLoopFile(bool toKit);
    // The import genre menu and its family submenus; false when the choice is not one of theirs.
    bool applyImportChoice(platform::PopupMenu* menu, int index);
    // Action menus: an item and its action (empty when disabled), a separator and an empty action.
    void addMenuItem(platform::PopupMenu& menu, MenuActions& actions, const std::string& text,
                     std::function<void()> action, bool checked, bool enabled);
    void addMenuSeparator(platform::PopupMenu& menu, MenuActions& actions);
    // Shows `menu` at `anchor`; its choice comes back through OnPopupMenuSelection.
    void openMenu(platform::PopupMenu& menu, const platform::Rect& anchor);
    // The choosers open where the user last chose for the same place this session (while that
    // folder is there), else in `otherwise`, the Documents folder or the home folder, the first
    // that is there. The folder chooser: `done` gets a non-empty folder.
    void chooseFolder(const ChooserUse& use, std::function<void(const std::string&)> done,
                      const std::string& otherwise = "");
    // The file chooser for one file to open with these extensions ("wav aif aiff").
    void chooseFile(const ChooserUse& use, const std::string& extensions, std::function<void(const std::string&)> done);
    // A save chooser proposing `fileName`.
    void chooseSaveFile(const ChooserUse& use, const std::string& extensions, const std::string& fileName,
                        std::function<void(const std::string&)> done);
    // A one-line text entry over `r` that sets `target` (entryTarget) when Enter completes it.
    void openTextEntry(int target, const platform::Rect& r, const platform::Text& style, const std::string& initial);

    // Genre menu (header)
    platform::PopupMenu genreMenu;
    std::vector<platform::PopupMenu*> genreSubmenus;  // owned by genreMenu's items
    std::map<const platform::PopupMenu*, std::vector<std::string>> genreSubmenuIds;
    // Add-part menu (loop view)
    platform::PopupMenu addPartMenu;
    std::vector<int> addPartRoles;
    // Fill menu of a bar (tool row)
    platform::PopupMenu fillMenu;
    // Sounds menu (library button) and page-edits menu (tool row)
    platform::PopupMenu soundsMenu;
    platform::PopupMenu pageEditsMenu;
    // Root-note menu (kit bar)
    platform::PopupMenu keyMenu;
    // Use-a-loop menu (loop view); the submenus are null while no indexed loop exists
    platform::PopupMenu useLoopMenu;
    platform::PopupMenu* matchLoopsMenu = nullptr;
    platform::PopupMenu* kitLoopsMenu = nullptr;
    std::vector<LoopChoice> loopChoices;
    // Action menus: play mode and diagnostics (loop view), PUMP (arrange bar)
    platform::PopupMenu dawMenu;
    MenuActions dawMenuActions;
    platform::PopupMenu diagMenu;
    MenuActions diagMenuActions;
    platform::PopupMenu pumpMenu;
    MenuActions pumpMenuActions;
    // Import menus of a row (import panel)
    platform::PopupMenu importTypeMenu;
    std::map<const platform::PopupMenu*, std::vector<std::string>> importTypeGroups;
    int importTypeRow = -1;
    platform::PopupMenu importGenreMenu;
    std::map<const platform::PopupMenu*, std::vector<std::string>> importGenreIds;
    int importGenreRow = -1;
    // What the open text entry sets (entryTarget).
    enum EntryTarget : int { kEntryTempo = 0, kEntrySwing = 1, kEntryOrlo = 2 };
    int entryTarget = kEntryTempo;

    // ==== Common widgets (widgets.cpp) ===========================================================
    void addRegion(const platform::Rect& r, std::function<void()> click, const std::string& tooltip);
    // The regions from index `from` on take clicks only inside `area` (a list scrolled partly out
    // of its window); those wholly outside go.
    void clipRegions(std::size_t from, const platform::Rect& area);
    void drawTooltip(platform::Graphics& g);
    // A labelled box of the header, (x, 16, x + width, 56); pushes no region.
    platform::Rect headerBox(platform::Graphics& g, float x, float width, const char* label, bool hoverable);
    // `text`, cut by whole characters with "..." to fit `maxWidth` at the key's drawn size.
    std::string fitText(platform::Graphics& g, const char* fontKey, float size, std::string text, float maxWidth);
    // The largest size, from the style's own down to three quarters of it in half steps, at which
    // `text` fits `maxWidth` (the smallest when none does).
    float fittingSize(platform::Graphics& g, platform::Text style, const std::string& text, float maxWidth);
    // A label drawn in `r` at its fitting size; cut with "..." only below the smallest. Returns what
    // was drawn.
    std::string fittedLabel(platform::Graphics& g, platform::Text style, const std::string& text,
                            const platform::Rect& r);
    // A text cut by fitText is read whole in the tooltip where it is drawn: the tooltip there is
    // `whole` followed by `tooltip` (the control's own) when `shown` was cut from it, else `tooltip`.
    static std::string wholeTextTip(const std::string& shown, const std::string& whole,
                                    const std::string& tooltip = {});
    // Where a cut text lies on no control: a region over `r` with the whole text as its tooltip
    // (none when nothing was cut).
    void wholeTextRegion(const platform::Rect& r, const std::string& shown, const std::string& whole);
    void button(platform::Graphics& g, const platform::Rect& r, const std::string& label, std::function<void()> click,
                int style, bool selected, bool enabled, const std::string& tooltip);
    // The header's previous (-1) and next (+1) loop-history arrows.
    void historyArrow(platform::Graphics& g, const platform::Rect& r, int direction, bool hasParts);
    // The header's undo or redo button left of `rightEdge`, which moves 48 to the left; returns it.
    float undoRedoButton(platform::Graphics& g, bool redo, float& rightEdge);
    void openSoundMap(const std::string& partId, bool second);

    // ==== Shared widgets (shared_widgets.cpp) ====================================================
    // "Kick", "Kick 2": the role's label, numbered from the second part of a role in the project.
    std::string partLabel(const km::Track& part) const;
    void iconButton(platform::Graphics& g, const platform::Rect& r, IconKind kind, bool active,
                    std::function<void()> click, const std::string& tooltip);

    // ==== Header bar (header.cpp) ================================================================
    void header(platform::Graphics& g);
    // Fills the genre menu with one submenu per genre family and opens it at the genre box.
    void openGenreMenu(const platform::Rect& anchor);

    // ==== Tempo and swing boxes (tempo_swing_boxes.cpp) ==========================================
    void tempoBox(platform::Graphics& g, bool hasParts);
    void swingBox(platform::Graphics& g, bool hasParts);

    // ==== Loop view (loop_view.cpp) ==============================================================
    void loopPanel(platform::Graphics& g);
    // The loop view above its rows: the control row, the tool row, the overview or song display
    // and the bar numbers. Returns whether the status toast goes to the bottom notice.
    bool loopControls(platform::Graphics& g);
    // The step grid of the shown loop on `page`, as the loop view lays it out.
    km::GridLayout loopGrid(int page) const;
    // The step of the shown loop that plays now; -1 while nothing plays.
    int playheadStep() const;
    // Where the loop view puts the library button in this build.
    platform::Rect libraryButtonRect() const;

    bool mixerShown = false;
    platform::Rect rowsRect;        // the part rows area of the last frame (all 0: none)
    float rowsScroll = 0.0f;        // clamped every frame
    float rowsContentHeight = 0.0f;  // 0 while the mixer is shown

    // ==== Library button and tool row (tool_row.cpp) =============================================
    void libraryButton(platform::Graphics& g, const platform::Rect& r);
    void followPlayhead();
    void toolRow(platform::Graphics& g, const platform::Rect& r, bool hasParts);

    // The step tool (stepTool); two to four hits and chance have the step edits' numbers.
    enum StepToolKind : int { kHitTool = 0, kTwoHitsTool = 1, kThreeHitsTool = 2, kFourHitsTool = 3, kChanceTool = 4 };
    int stepTool = kHitTool;
    int barPage = 0;   // 0 bars 1-2, 1 bars 3-4
    bool pageFollow = true;
    int fillBar = -1;  // outside 0..bars-1: the last bar
    int fillMenuBar = 0;

    // ==== Loop-view actions and file choosers (loop_actions.cpp) =================================
    void openAddPartMenu(const platform::Rect& anchor);
    void openUseLoopMenu(const platform::Rect& anchor);
    void openSoundsMenu(const platform::Rect& anchor);
    void exportLoop();

    // ==== Part rows (part_rows.cpp) ==============================================================
    void row(platform::Graphics& g, const km::Track& part, float top, int playheadStep, const km::GridLayout& grid);

    std::string selectedPart = "kick";

    // ==== Bar overview and the tool row's actions (bar_overview.cpp) =============================
    void overview(platform::Graphics& g, const platform::Rect& r, const km::GridLayout& grid);
    // Shows bars 1-2 (0) or 3-4 (1) and stops following the playhead.
    void showPage(int page);
    // The Follow button: following toggles, and when on the playing page shows at once.
    void toggleFollowPage();
    // "Copy 1-2": bars 3-4 become a copy of bars 1-2, shown whatever the outcome.
    void copyBarsOntoThreeFour();
    // The bars 3-4 link: a click flips `following`; a right-click opens the page-edits menu.
    void bars34LinkClick(bool following, const platform::Rect& anchor);
    void openPageEditsMenu(const platform::Rect& anchor);
    // The fill menu of bar `bar` (0-based); its choice applies to that bar.
    void openFillMenu(int bar, const platform::Rect& anchor);

    // ==== Mixer view (mixer_view.cpp) ============================================================
    void mixerView(platform::Graphics& g, const platform::Rect& area);
    // The loop the loop view shows: the rendered copy while it has the project's parts, else the
    // project.
    const km::Loop& shownLoop() const;
    // Indices into the project's parts of the parts that get a row or strip.
    std::vector<std::size_t> visibleParts();
    // dB, -90 for silence; -1 reads the master slot.
    float meterLevel(int partIndex);
    bool metersMoving();

    std::array<float, kMeterSlots> meterHold{};
    std::array<double, kMeterSlots> meterReadTime{};

    // ==== Arrange bar and PUMP menu (arrange_bar.cpp) ============================================
    void arrangeBar(platform::Graphics& g, const platform::Rect& area, bool enabled);
    void openPumpMenu(const platform::Rect& anchor);
    // One loop-wide slider of the arrange and kit bars; its drag sets pendingSlider to `kind`.
    struct BarSlider {
        const char* label = "";
        float labelWidth = 0.0f;
        std::int32_t kind = kNoSlider;
        int value = 0;                          // the loop's; a negative value shows as 0
        const char* valueText = nullptr;        // shown for a negative value while no drag is pending
        bool active = true;
        const char* tooltip = "";
        std::function<void(int)> command = {};  // the slider's command with an undo step
        int defaultValue = 0;                   // what a double-click sets
        std::function<void()> click = {};       // at the release of a press that did not move
    };
    enum class BarLook { Arrange, Kit };
    // Draws `slider` at x in the bar `area`, adds its region while it is active and the bar is
    // enabled, and returns the x of the next slider.
    float barSlider(platform::Graphics& g, const platform::Rect& area, float x, const BarSlider& slider, bool enabled,
                    BarLook look);

    // ==== Kit bar (kit_bar.cpp) ==================================================================
    void kitBar(platform::Graphics& g, const platform::Rect& area, bool enabled);
    void openKeyMenu(const platform::Rect& anchor);

    // ==== Play-mode and diagnostics menus (play_mode_menus.cpp) ==================================
    void openDawMenu(const platform::Rect& anchor);
    void openDiagMenu(const platform::Rect& anchor);
    void pickMidiFile();

    // ==== Part view (part_view.cpp) ==============================================================
    void trackPanel(platform::Graphics& g);

    std::string shownPart;  // the part the part view showed last frame
    bool masterMode = false;
    enum PartTab : int { kPartTab = 0, kSoundTab = 1, kProcessingTab = 2 };
    int partTab = kPartTab;
    // The waveform's lowest and highest value per column of the sound it showed last, kept while
    // the same loaded sound is shown at the same width. Held weakly: a sound may keep its whole
    // catalog alive.
    struct WaveColumns {
        std::weak_ptr<const km::Sample> sound;
        std::string id;
        std::vector<float> low;
        std::vector<float> high;
    };
    WaveColumns waveColumns;
    const WaveColumns& waveformOf(const std::shared_ptr<const km::Sample>& sound, int columns);

    // ==== Sound tab (sound_tab.cpp) ==============================================================
    void soundTab(platform::Graphics& g, const km::Track& part, float x, float r);
    void shapeSlider(platform::Graphics& g, const km::Track& part, const ShapeRow& row, float x, float r, float y);

    // ==== Processing tab and timing row (processing_tab.cpp) =====================================
    void procTab(platform::Graphics& g, const km::Track& part, float x, float r);
    void procSlider(platform::Graphics& g, const km::Track& part, const ProcRow& row, float x, float r, float y);
    void timingRow(platform::Graphics& g, const km::Track& part, float x, float r, float y);

    // ==== Master panel (master_panel.cpp) ========================================================
    void masterPanel(platform::Graphics& g, float x0, float x1);

    // ==== Variations strip and drag-out (variations_strip.cpp) ===================================
    void variationsStrip(platform::Graphics& g);

    std::vector<VariationPreview> variationPreviews;

    // ==== Overlays: at most one a frame, each modal ==============================================
    void kitPanel(platform::Graphics& g);         // loop_kit_panel.cpp
    void importPanel(platform::Graphics& g);      // import_panel.cpp
    // One file's row of the import list, its top at `y`; its controls react inside `list`.
    void importRow(platform::Graphics& g, const platform::Rect& list, int index, float y);
    void openImportTypeMenu(int row, const platform::Rect& anchor);
    void openImportGenreMenu(int row, const platform::Rect& anchor);
    void tapPanel(platform::Graphics& g);         // tap_panel.cpp
    void soundMapPanel(platform::Graphics& g);    // sound_map_panel.cpp
    // A dot's click: the part's main or second sound becomes `soundId` (unless the main sound is
    // locked), and the sound plays.
    void pickMapSound(const std::string& partId, const std::string& soundId, bool second);
    void librariesPanel(platform::Graphics& g);   // libraries_panel.cpp
    // The chosen sound folders, saved at once: a new one joins (at most 32, each once); a removed
    // one goes with every copy of it.
    void addLibraryFolder(const std::string& folder);
    void removeLibraryFolder(const std::string& folder);
    // The overlays' common start (overlay_frame.cpp): empties the regions (modal), dims the window
    // with black at `dimAlpha`, draws the panel with its accent bar and its title, which ends at
    // `titleRight`.
    void overlayFrame(platform::Graphics& g, const platform::Rect& panel, int dimAlpha, const std::string& title,
                      float titleRight);
    void dawHelpPanel(platform::Graphics& g);     // daw_help_panel.cpp
    // Lines of `paragraph` that fit `maxWidth` (daw_help_panel.cpp).
    std::vector<std::string> wrapParagraph(platform::Graphics& g, const char* fontKey, float size,
                                           const std::string& paragraph, float maxWidth);
    void tourPanel(platform::Graphics& g);        // tour_panel.cpp
    std::vector<TourStep> tourSteps();
    void updateNotice(platform::Graphics& g);     // update_notice.cpp

    float kitScroll = 0.0f;    // Loop to kit list
    float importScroll = 0.0f;  // import list
    bool soundMapOpen = false;
    bool soundMapSecond = false;  // the map picks the part's second (layer) sound
    std::vector<km::SoundMapPoint> soundMapCache;
    std::string soundMapCacheKey;
    bool librariesOpen = false;
    std::vector<std::string> offeredFolders;
    int librariesFrame = -2;  // the frame that last drew the libraries panel
    bool dawHelpOpen = false;
    int tourStep = -2;  // -2 undecided, -1 no tour, 0.. the tip shown
    bool updateNoticeForced = false;
    // Lines wrapParagraph made, kept so that the fixed texts of the help and the tour are measured
    // blank by blank only in their first frame. The paragraph's measured width is part of the key:
    // another measurer wraps again.
    struct WrapKey {
        std::string fontKey;
        float size = 0.0f;
        float maxWidth = 0.0f;
        float width = 0.0f;
        std::string paragraph;
        auto operator<=>(const WrapKey&) const = default;
    };
    std::map<WrapKey, std::vector<std::string>> wrappedLines;

    // ==== Short sound names (short_sound_names.cpp) ==============================================
    void tickBox(platform::Graphics& g, const platform::Rect& r, bool checked, bool enabled);

    // ==== Screenshot tour and tick log (snapshot_tour.cpp) =======================================
    void snapshotTour();

    int frameCounter = 0;
    int snapStep = -1;  // -1 not started, 0..15 the state to capture, 16 finished
    double snapNextTime = 0.0;
    std::string snapshotPath;  // the pending screenshot; empty when none
    bool snapRequested = false;
    // The folder of the pictures and the log: "KM_SNAP_DIR" in the standalone program, else empty
    // (the tour and the log are off).
    std::string snapFolder;
    double snapLogTime = -std::numeric_limits<double>::infinity();  // the first call logs at once

private:
    // The pressed region of this frame, while it still has the rectangle it had when pressed.
    HitRegion* pressedRegion();
    void keepMixAtDragStart();
    void commitPendingEdits();
    void clearPress();
    void takeSnapshot(platform::Graphics& g);
    // Opens a chooser for `use` whose non-empty answer (the path, else the file name) goes to
    // `done`; the answer's folder is remembered for the chooser's place. While another chooser
    // is open, or when none can open, the status line says so.
    void openChooser(const ChooserUse& use, platform::Dialogs::Request request, const std::string& otherwise,
                     std::function<void(const std::string&)> done);

    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// How many bytes of `text` the first line of a wrap takes at `maxWidth`: all of it when it fits,
// else the longest start that ends in a blank and fits, else all of it (a first word wider than
// the width is never split). Only the blank breaks a line (daw_help_panel.cpp).
std::size_t wrapCut(platform::Graphics& g, const platform::Text& style, std::string_view text, float maxWidth);

// The share of a download done, 0..1: 0 while the total is unknown, never past 1 (update_notice.cpp).
float downloadFraction(std::uint64_t received, std::uint64_t total);

// Whether a path names a MIDI file: ".mid" or ".midi" in any case, after at least one character.
bool isMidiPath(std::string path);

// The monotonic high-resolution clock in seconds.
double nowSeconds();

// "Deep kick, sub layer" for lib3:deep_kick+sub_layer.
std::string displaySoundName(const std::string& ref);

// Texts of the sound tab, processing tab and lists (sound_tab.cpp, processing_tab.cpp,
// short_sound_names.cpp).
std::string shapeValueText(int kind, float value);
// `bpm`: the tempo the release's milliseconds are counted at.
std::string procValueText(int kind, float value, float bpm = 120.0f);
// Sound settings beyond the shaping of the sound itself: reverb, own length, own swing, variation.
bool hasSoundSettings(const km::Track& part);
std::string shortSoundName(const std::string& name);
// The same from `base` (the built-in rulebook above; its library-3 variant holds the labels).
std::string shortSoundName(const std::string& name, const km::Rules& base);
std::string durationText(double milliseconds);

// "KM_SNAP_DIR", read at the first call and kept for the life of the process.
std::string snapshotFolderFromEnv();

// Writes a screenshot the frame read back (BGRA, premultiplied); false when nothing was written.
bool writeSnapshotImage(const std::string& path, int width, int height, const std::vector<std::uint8_t>& bgra,
                        bool premultiplied);

}  // namespace kmui
