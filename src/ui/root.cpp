// The root view's frame and its mouse input: the frame rebuilds the hit regions while the panels
// draw; the handlers hit-test them and run their functions. A slider's drag applies a live value
// or a pending edit; the release commits it as one undoable command.
#include "ui/root.h"

#include <algorithm>
#include <cmath>

#include "plugin/kestomar.h"
#include "ui/kestomar_ui.h"
#include "ui/palette.h"

namespace kmui {

namespace {

constexpr float kShiftFineFactor = 0.1f;  // a drag with Shift held moves ten times finer
constexpr float kListScrollPerNotch = 34.0f;
constexpr float kRowsScrollPerNotch = 30.0f;
constexpr const char* kDragOutHint = "Drag it onto a track in your DAW";

// A slider's value as the whole number its command takes (halves away from zero).
int roundedInt(float value) { return std::isfinite(value) ? int(std::lround(value)) : 0; }

}  // namespace

Root::Root(const platform::Rect& bounds, Kestomar& owner) : platform::Control(bounds), plugin(&owner) {
    if (!owner.isPluginBuild()) snapFolder = snapshotFolderFromEnv();
}

Root::~Root() { KestomarUI::forgetRoot(*plugin, this); }

// ------------------------------------------------------------------------------------------------
// Frame

void Root::DrawFrame(platform::Graphics& g) {
    ++frameCounter;
    if (snapStep <= 15) snapshotTour();

    startRegions();

    g.fillRect(colBackground, platform::Rect(0.0f, 0.0f, bounds().width(), bounds().height()));
    header(g);
    loopPanel(g);
    trackPanel(g);
    variationsStrip(g);

    // At most one overlay, the first that applies; each is modal and draws its own tooltip.
    const Kestomar& k = *plugin;
    const int updateState = k.updates->state();
    if (k.loopKitState != km::LoopKitIdle)
        kitPanel(g);
    else if (k.importJob.state() != km::ImportState::none)
        importPanel(g);
    else if (k.tapMode.load())
        tapPanel(g);
    else if (soundMapOpen)
        soundMapPanel(g);
    else if (librariesOpen)
        librariesPanel(g);
    else if (dawHelpOpen)
        dawHelpPanel(g);
    else if (tourStep >= 0)
        tourPanel(g);
    else if (updateNoticeForced ||
             (!k.prefs.latestVersion.empty() && (!k.prefs.updateDismissed || updateState == km::kUpdateChecking ||
                                                      updateState == km::kUpdateDownloading)))
        updateNotice(g);
    else
        drawTooltip(g);

    framePartCount = k.project.tracks.size();
    if (!snapshotPath.empty()) takeSnapshot(g);
}

void Root::takeSnapshot(platform::Graphics& g) {
    std::vector<std::uint8_t> pixels;
    int width = 0;
    int height = 0;
    if (g.readPixels(pixels, width, height) && width > 0 && height > 0 &&
        pixels.size() >= std::size_t(width) * std::size_t(height) * 4)
        writeSnapshotImage(snapshotPath, width, height, pixels, true);
    snapshotPath.clear();
}

// ------------------------------------------------------------------------------------------------
// Hit test and mouse

void Root::startRegions() {
    hoverRectValid = hoverIndex >= 0 && hoverIndex < int(regions.size());
    hoverRect = hoverRectValid ? regions[std::size_t(hoverIndex)].rect : platform::Rect();
    regions.clear();
}

void Root::findHoverAgain() {
    hoverIndex = regionUnderPointer();
    const bool hovered = hoverIndex >= 0;
    if (hovered != hoverRectValid || (hovered && !(regions[std::size_t(hoverIndex)].rect == hoverRect))) setDirty();
}

int Root::hitTest(float x, float y) const {
    for (int i = int(regions.size()) - 1; i >= 0; --i) {
        const platform::Rect& r = regions[std::size_t(i)].rect;
        if (!r.allZero() && r.contains(x, y)) return i;
    }
    return -1;
}

int Root::pressTargetAt(float x, float y) const {
    for (int i = int(regions.size()) - 1; i >= 0; --i) {
        const HitRegion& r = regions[std::size_t(i)];
        if (!r.rect.allZero() && r.rect.contains(x, y) && (r.click || r.drag || r.doubleClick)) return i;
    }
    return -1;
}

Root::HitRegion* Root::pressedRegion() {
    if (pressedIndex < 0 || pressedIndex >= int(regions.size())) return nullptr;
    HitRegion& region = regions[std::size_t(pressedIndex)];
    // The regions were rebuilt since the press: another control may sit at that index now.
    return region.rect == pressedRect ? &region : nullptr;
}

void Root::OnPressAt(float x, float y, const platform::MouseMod& mods) {
    mouseMods = mods;
    pointerAt(x, y);
    pressedIndex = -1;
    // A drag out of the window takes the rest of its press, release included: a new press starts
    // without it.
    dragOutRegion = -1;
    dragOutStarted = false;
    const int hit = pressTargetAt(x, y);
    pressY = y;
    dragged = false;
    if (hit >= 0) {
        pressedIndex = hit;
        pressedRect = regions[std::size_t(hit)].rect;
        const HitRegion& region = regions[std::size_t(hit)];
        if (!region.drag && region.click) {
            // A copy: the click may rebuild what the region's function refers to. The press is
            // over once it ran, so the release commits nothing.
            const std::function<void()> click = region.click;
            pressedIndex = -1;
            click();
        }
    }
    setDirty();
}

void Root::keepMixAtDragStart() {
    mixAtDragStart.clear();
    for (const km::Track& part : plugin->project.tracks)
        mixAtDragStart.push_back(PartMix{part.id, part.gain_pct, part.pan, part.pan_user});
    orloAtDragStart = plugin->project.orlo_amount;
}

void Root::OnDragBy(float x, float y, float dX, float dY, const platform::MouseMod& mods) {
    hoverPos = Point{x, y};
    HitRegion* region = pressedRegion();
    if (region == nullptr || !region->drag) return;
    if (!dragged) keepMixAtDragStart();
    // No threshold of our own: the window's first drag event makes the press a drag.
    dragged = true;
    if (mods.shift) {
        dX *= kShiftFineFactor;
        dY *= kShiftFineFactor;
    }
    dragDX = dX;
    const std::function<void(float)> drag = region->drag;
    drag(dY);
    setDirty();
}

void Root::OnReleaseAt(float x, float y, const platform::MouseMod&) {
    pointerAt(x, y);
    if (const HitRegion* region = pressedRegion(); region != nullptr && region->drag && !dragged) {
        if (region->click) {
            const std::function<void()> click = region->click;
            click();
        }
        if (dragOutRegion >= 0) plugin->statusText = kDragOutHint;
    }
    // Only a drag function records a pending edit, so a drag that ran is committed even when its
    // region has gone meanwhile: a live value always gets its undo step.
    if (dragged) commitPendingEdits();
    clearPress();
    setDirty();
}

void Root::commitPendingEdits() {
    Kestomar& k = *plugin;
    const auto mixBefore = [this](const std::string& id) -> const PartMix* {
        for (const PartMix& mix : mixAtDragStart)
            if (mix.id == id) return &mix;
        return nullptr;
    };
    // Live level and pan drags: the value from before the drag goes back without undo, so that the
    // one undo step of the commit returns to it.
    if (!pendingLevelPart.empty()) {
        const PartMix* before = mixBefore(pendingLevelPart);
        km::Track* part = km::findTrack(k.project, pendingLevelPart);
        if (before != nullptr && part != nullptr) part->gain_pct = before->level;
        k.SetPartLevel(pendingLevelPart, pendingLevel, true);
    }
    if (!pendingPanPart.empty()) {
        const PartMix* before = mixBefore(pendingPanPart);
        km::Track* part = km::findTrack(k.project, pendingPanPart);
        if (before != nullptr && part != nullptr) {
            part->pan = before->pan;
            part->pan_user = before->panUser;
        }
        k.SetPartPan(pendingPanPart, pendingPan, true);
    }
    const int slider = roundedInt(pendingSliderValue);
    switch (pendingSlider) {
        case kEnergySlider: k.SetEnergy(slider, true); break;
        case kFeelSlider: k.SetFeel(slider, true); break;
        case kPumpSlider: k.SetPumpAmount(slider, true); break;
        case kRoomSlider: k.SetRoom(slider, true); break;
        default: break;
    }
    if (!pendingShapePart.empty()) k.SetPartShape(pendingShapePart, pendingShapeKind, pendingShapeValue, true);
    if (!pendingSidechainPart.empty())
        k.SetPartSidechain(pendingSidechainPart, pendingSidechainKind, pendingSidechainValue, true);
    if (pendingTempo.set) k.SetTempo(std::round(pendingTempo.value));
    if (pendingSwing.set) k.SetSwing(std::round(pendingSwing.value), true);
    switch (pendingSlider) {
        case kMixSlider: k.SetOwnShare(slider, true); break;
        case kDetailSlider: k.SetDetail(slider, true); break;
        case kMutateSlider: k.SetMutate(slider, true); break;
        case kOrloSlider:
            // The amount was live while dragging: the undo entry must hold the one before the drag.
            k.SetOrloAmount(float(orloAtDragStart), false);
            k.SetOrloAmount(float(slider), true);
            break;
        default: break;
    }
}

void Root::clearPress() {
    pressedIndex = -1;
    dragged = false;
    dragOutRegion = -1;
    dragOutStarted = false;
    pendingLevelPart.clear();
    pendingPanPart.clear();
    pendingShapePart.clear();
    pendingSidechainPart.clear();
    pendingTempo.set = false;
    pendingSwing.set = false;
    pendingSlider = kNoSlider;
    mixAtDragStart.clear();
}

void Root::OnDoubleClickAt(float x, float y, const platform::MouseMod& mods) {
    pointerAt(x, y);
    const int hit = pressTargetAt(x, y);
    if (hit >= 0 && regions[std::size_t(hit)].doubleClick) {
        pressedIndex = -1;
        const std::function<void()> doubleClick = regions[std::size_t(hit)].doubleClick;
        doubleClick();
        setDirty();
        return;
    }
    OnPressAt(x, y, mods);
}

void Root::OnWheelAt(float x, float y, const platform::MouseMod&, float d) {
    pointerAt(x, y);
    const Kestomar& k = *plugin;
    if (k.loopKitState == km::LoopKitReady) {
        kitScroll = std::max(0.0f, kitScroll - kListScrollPerNotch * d);
    } else if (k.importJob.state() == km::ImportState::listShown) {
        importScroll = std::max(0.0f, importScroll - kListScrollPerNotch * d);
    } else if (!rowsRect.empty() && rowsRect.contains(x, y)) {
        const float most = std::max(0.0f, rowsContentHeight - rowsRect.height());
        rowsScroll = std::clamp(rowsScroll - kRowsScrollPerNotch * d, 0.0f, most);
    } else {
        return;  // outside the scroll area nothing happens
    }
    setDirty();
}

void Root::pointerAt(float x, float y) {
    hoverPos = Point{x, y};
    pointerInside = true;
}

void Root::OnHoverAt(float x, float y, const platform::MouseMod&) {
    pointerAt(x, y);
    const int hit = hitTest(x, y);
    if (hit != hoverIndex) {
        hoverIndex = hit;
        setDirty();
    }
}

void Root::OnHoverEnd() {
    pointerInside = false;
    hoverIndex = -1;
    setDirty();
}

}  // namespace kmui
