// The editor without a window, for tests: an instrument with its own folders, the demo library
// and its first loop, made again from a fixed seed (kmtest::EditingInstrument, plug-in or
// standalone kind, on a steady clock the test moves), and the editor that KestomarUI::Build makes
// for it, attached to a window stand-in (kmtest::ControlHarness) that draws into a recording back
// end.
//
// The instrument's first library load is over when the editor opens. A test finds controls as a
// person would, by their tooltip or by the text drawn on them, and clicks, drags, types, chooses
// menu items, answers choosers and drops files; idle steps run the host's idle hook (the
// instrument's tick, then the editor's idle step) on the moved clock, and the window draws a
// frame whenever the editor asked for one.
#pragma once

#include <functional>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/control_harness.h"
#include "support/editing_instrument.h"
#include "ui/kestomar_ui.h"
#include "ui/root.h"

namespace kmtest {

class EditorHarness {
public:
    using RootMaker = std::function<std::unique_ptr<kmui::Root>(Kestomar&)>;
    struct Options {
        platform::ApiKind api = platform::ApiKind::Lv2;  // Standalone for the standalone program
        bool withLibrary = true;    // else no library and no loop
        bool ownTempFolder = false;  // TMPDIR in a folder of the instrument's own
        bool updateCheck = false;    // else updates are switched off before the editor opens
        // The first loop is made again from this seed (kFirstLoopSeed); none keeps it random.
        std::optional<std::uint64_t> firstLoopSeed = kFirstLoopSeed;
        // Makes the root in place of KestomarUI::Build, for tests that draw probe regions of their
        // own: the harness attaches it and runs its idle step (no record, no key handler).
        RootMaker makeRoot;
    };

    // Options of an editor on an instrument without a library (quick to make).
    static Options noLibrary(platform::ApiKind api = platform::ApiKind::Lv2) {
        Options options;
        options.api = api;
        options.withLibrary = false;
        return options;
    }

    EditorHarness() : EditorHarness(Options{}) {}
    explicit EditorHarness(Options options);
    ~EditorHarness();
    EditorHarness(const EditorHarness&) = delete;
    EditorHarness& operator=(const EditorHarness&) = delete;

    Kestomar& plugin() { return instrument_.plugin(); }
    EditingInstrument& instrument() { return instrument_; }
    kmui::Root& root();
    // The window: mouse, wheel, keys, menus, text entry, choosers and drops at their lowest level.
    ControlHarness& ui();

    // ---- Frames -------------------------------------------------------------------------------
    platform::RecordingGraphics& frame() { return ui().frame(); }  // draws one now
    platform::RecordingGraphics& last() { return ui().last(); }
    int framesDrawn() { return ui().framesDrawn(); }

    // ---- Clock and idle -----------------------------------------------------------------------
    double now() const { return instrument_.clock.load(); }
    void advance(double seconds) { instrument_.clock = instrument_.clock.load() + seconds; }
    // One idle step of the host: the clock moves by `seconds`, the instrument's host-idle hook
    // runs (its tick, then the editor's idle step), and a frame is drawn when one was asked for.
    void idle(double seconds = 0.02);
    // Idle steps of `step` seconds until `seconds` have passed; the frames drawn meanwhile.
    int idleFor(double seconds, double step = 0.02);
    // Idle steps until `done` holds (a worker's end), with a short sleep between them, for at most
    // `wallSeconds` of real time (the workers are far slower under the sanitizers); `done` after.
    bool idleUntil(const std::function<bool()>& done, double wallSeconds = 120.0);

    // ---- Finding controls ---------------------------------------------------------------------
    // The topmost region of the current frame with this tooltip; -1 when none.
    int regionWithTooltip(std::string_view tooltip);
    const kmui::Root::HitRegion* findTooltip(std::string_view tooltip);
    std::vector<std::string> tooltips();
    // A region's rectangle (a failed expectation and an all-zero rectangle when there is none).
    platform::Rect rectOfTooltip(std::string_view tooltip);
    // The rectangle of the first text drawn as `text` in the last frame (failed expectation when
    // none is drawn).
    platform::Rect rectOfText(std::string_view text);

    // ---- Mouse, at the centre of a control found by its tooltip or its drawn text -------------
    void clickTooltip(std::string_view tooltip, platform::MouseMod mod = ControlHarness::kLeft);
    void clickText(std::string_view text, platform::MouseMod mod = ControlHarness::kLeft);
    void doubleClickTooltip(std::string_view tooltip);
    void doubleClickText(std::string_view text);
    // Press, `steps` drag events adding up to (dx, dy), release.
    void dragTooltip(std::string_view tooltip, float dx, float dy, int steps = 4,
                     platform::MouseMod mod = ControlHarness::kLeft);
    void dragText(std::string_view text, float dx, float dy, int steps = 4,
                  platform::MouseMod mod = ControlHarness::kLeft);
    void hoverTooltip(std::string_view tooltip);

    // ---- Menus, typing, choosers, drops, keys (see ControlHarness) ---------------------------
    bool choose(std::initializer_list<std::string> path) { return ui().choose(path); }
    bool choose(const std::string& text) { return ui().choose(text); }
    std::vector<std::string> menuTexts() { return ui().menuTexts(); }
    bool type(const std::string& text) { return ui().type(text); }
    bool answerChooser(const std::string& path) { return ui().answerChooser(path); }
    void drop(const std::vector<std::string>& paths) { ui().drop(paths); }
    bool key(int vk, bool keyUp = false, bool shift = false, bool ctrl = false, bool alt = false) {
        return ui().key(vk, keyUp, shift, ctrl, alt);
    }

    // ---- The window's life --------------------------------------------------------------------
    // Closes the window as a host does: the window deletes the root, then the instrument forgets
    // the editor.
    void close();
    // Only the window closes and deletes its root; the host has not told the instrument yet.
    void closeWindowOnly();
    // Closes the window (when open) and opens a new one with a new root.
    void reopen();
    bool isOpen() const;

private:
    class Window;
    void open();

    Options options_;
    EditingInstrument instrument_;
    std::unique_ptr<Window> window_;
};

}  // namespace kmtest
