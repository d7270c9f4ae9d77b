#include "support/editor_harness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/gfx/editor_window.h"

namespace kmtest {

namespace {

// The instrument is given the test clock whatever the options say, since idle and advance move
// time by hand.
EditingInstrument::Options instrumentOptions(const EditorHarness::Options& options) {
    EditingInstrument::Options made;
    made.api = options.api;
    made.withLibrary = options.withLibrary;
    made.ownTempFolder = options.ownTempFolder;
    made.testClock = true;
    made.firstLoopSeed = options.firstLoopSeed;
    return made;
}

}  // namespace

// The editor window of a test: it takes the control a builder attaches and hands every request of
// the control to a ControlHarness made for it.
class EditorHarness::Window : public platform::EditorWindow {
public:
    ~Window() override { closeNow(); }

    // The old harness goes first, because it refers to the control that the next line deletes.
    void attach(std::unique_ptr<platform::Control> control) override {
        ui_.reset();
        control_ = std::move(control);
        ui_ = std::make_unique<ControlHarness>(*control_);
        if (keys_) ui_->setKeyHandler(std::move(keys_));
    }
    platform::Control* control() const override { return control_.get(); }
    ControlHarness& ui() { return *ui_; }
    // The window closes: its stand-in first (it lets go of the control), then the control.
    void closeNow() {
        ui_.reset();
        control_.reset();
    }

    void openPopupMenu(platform::Control& control, platform::PopupMenu& menu, const platform::Rect& anchor) override {
        ui_->openPopupMenu(control, menu, anchor);
    }
    void openTextEntry(platform::Control& control, const platform::Rect& r, const platform::Text& style,
                       const std::string& initial) override {
        ui_->openTextEntry(control, r, style, initial);
    }
    platform::Dialogs& dialogs() override { return ui_->dialogs(); }
    bool openUrl(const std::string& url) override { return ui_->openUrl(url); }
    void dragFileOut(platform::Control& control, std::shared_ptr<const platform::FileInMaking> file,
                     const platform::Rect& from, platform::DragDone done) override {
        ui_->dragFileOut(control, std::move(file), from, std::move(done));
    }
    // A builder may set the handler before it attaches a control. With no harness to take it yet,
    // the handler waits in keys_ until attach passes it on.
    void setKeyHandler(platform::KeyHandler handler) override {
        if (ui_)
            ui_->setKeyHandler(std::move(handler));
        else
            keys_ = std::move(handler);
    }

private:
    std::unique_ptr<platform::Control> control_;
    std::unique_ptr<ControlHarness> ui_;
    platform::KeyHandler keys_;
};

// The instrument is made from the member options_, which is declared before it and so is already
// filled; the parameter has been moved from by then.
EditorHarness::EditorHarness(Options options)
    : options_(std::move(options)), instrument_(instrumentOptions(options_)) {
    if (!options_.updateCheck) plugin().prefs.updatesOn = false;
    // Every editor starts with the instrument's first library load over (without a library, the
    // load of a missing folder), so that nothing arrives from it while a test runs.
    for (int i = 0; i < 20000 && plugin().LibraryLoading(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    plugin().Tick();
    open();
}

EditorHarness::~EditorHarness() { close(); }

// The window owns the root, while editorRoot and editorIdle borrow it, so the plain pointer is
// taken before attach receives the ownership.
void EditorHarness::open() {
    window_ = std::make_unique<Window>();
    Kestomar& k = plugin();
    if (options_.makeRoot) {
        std::unique_ptr<kmui::Root> made = options_.makeRoot(k);
        kmui::Root* root = made.get();
        window_->attach(std::move(made));
        k.editorRoot = root;
        k.editorIdle = [root] { root->idle(); };
    } else {
        KestomarUI::Build(k, *window_);
    }
    ui().settle();
}

// A second call does nothing, so the destructor may follow an explicit close. After
// closeWindowOnly the Window object is still there, empty, and this call goes on to detach the
// editor.
void EditorHarness::close() {
    if (!window_) return;
    window_->closeNow();
    plugin().DetachEditor();
    window_.reset();
}

// After closeWindowOnly the window exists without a control, hence both checks.
bool EditorHarness::isOpen() const { return window_ != nullptr && window_->control() != nullptr; }

void EditorHarness::closeWindowOnly() {
    if (window_) window_->closeNow();
}

void EditorHarness::reopen() {
    close();
    open();
}

// Needs an open editor. The cast holds because what gets attached here is a kmui::Root.
kmui::Root& EditorHarness::root() { return static_cast<kmui::Root&>(*window_->control()); }

ControlHarness& EditorHarness::ui() { return window_->ui(); }

// The clock moves first so that the tick sees the new time, and the pump comes last so that a
// frame asked for in this step is drawn in it.
void EditorHarness::idle(double seconds) {
    advance(seconds);
    plugin().HostIdle();
    ui().pump();
}

int EditorHarness::idleFor(double seconds, double step) {
    const int before = framesDrawn();
    // Rounds to the nearest count, so a quotient just under a whole number loses no step: 0.5
    // seconds at 0.02 make 25 steps, 0.005 seconds make none.
    const int steps = int(seconds / step + 0.5);
    for (int i = 0; i < steps; ++i) idle(step);
    return framesDrawn() - before;
}

// The limit is real time because workers do not follow the test clock, which still moves on by
// 0.02 seconds a pass. A condition that holds at the start costs no idle step.
bool EditorHarness::idleUntil(const std::function<bool()>& done, double wallSeconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(wallSeconds);
    while (!done() && std::chrono::steady_clock::now() < end) {
        idle();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
}

int EditorHarness::regionWithTooltip(std::string_view tooltip) {
    const auto& regions = root().regions;
    // Searches from the back, so of several regions with one tooltip the last added wins. The size
    // becomes an int before the subtraction, so an empty list starts at -1 and the loop is
    // skipped.
    for (int i = int(regions.size()) - 1; i >= 0; --i)
        if (regions[std::size_t(i)].tooltip == tooltip) return i;
    return -1;
}

// The pointer leads into the root's own list, so use it before the regions change.
const kmui::Root::HitRegion* EditorHarness::findTooltip(std::string_view tooltip) {
    const int index = regionWithTooltip(tooltip);
    return index < 0 ? nullptr : &root().regions[std::size_t(index)];
}

std::vector<std::string> EditorHarness::tooltips() {
    std::vector<std::string> found;
    for (const kmui::Root::HitRegion& region : root().regions)
        if (!region.tooltip.empty()) found.push_back(region.tooltip);
    return found;
}

platform::Rect EditorHarness::rectOfTooltip(std::string_view tooltip) {
    const kmui::Root::HitRegion* region = findTooltip(tooltip);
    // A failed expectation does not end the test, so a rectangle must still be returned, and a
    // mouse helper goes on with its centre.
    EXPECT_NE(region, nullptr) << "no region with the tooltip \"" << tooltip << "\"";
    return region != nullptr ? region->rect : platform::Rect();
}

platform::Rect EditorHarness::rectOfText(std::string_view text) {
    // Looks at the frame already drawn and draws none, so a change shows up here after the next
    // frame.
    const platform::DrawCall* call = last().findText(text);
    EXPECT_NE(call, nullptr) << "no text \"" << text << "\" in the last frame";
    return call != nullptr ? call->rect : platform::Rect();
}

void EditorHarness::clickTooltip(std::string_view tooltip, platform::MouseMod mod) {
    const platform::Rect r = rectOfTooltip(tooltip);
    ui().click(r.midX(), r.midY(), mod);
}

void EditorHarness::clickText(std::string_view text, platform::MouseMod mod) {
    const platform::Rect r = rectOfText(text);
    ui().click(r.midX(), r.midY(), mod);
}

void EditorHarness::doubleClickTooltip(std::string_view tooltip) {
    const platform::Rect r = rectOfTooltip(tooltip);
    ui().doubleClick(r.midX(), r.midY());
}

void EditorHarness::doubleClickText(std::string_view text) {
    const platform::Rect r = rectOfText(text);
    ui().doubleClick(r.midX(), r.midY());
}

void EditorHarness::dragTooltip(std::string_view tooltip, float dx, float dy, int steps, platform::MouseMod mod) {
    const platform::Rect r = rectOfTooltip(tooltip);
    ui().drag(r.midX(), r.midY(), dx, dy, steps, mod);
}

void EditorHarness::dragText(std::string_view text, float dx, float dy, int steps, platform::MouseMod mod) {
    const platform::Rect r = rectOfText(text);
    ui().drag(r.midX(), r.midY(), dx, dy, steps, mod);
}

void EditorHarness::hoverTooltip(std::string_view tooltip) {
    const platform::Rect r = rectOfTooltip(tooltip);
    ui().hover(r.midX(), r.midY());
}

}  // namespace kmtest
