// The editor's idle step, run after every tick of the instrument: it compares what the view
// shows with the copies taken at the previous step and asks for a frame only when something
// changed, so an editor with nothing playing and nothing changing draws nothing. It also shows
// the status text as a toast and gives the one-time notices about DAW notes.
#include <string>

#include "model/role.h"
#include "plugin/kestomar.h"
#include "ui/root.h"

namespace kmui {

namespace {

constexpr double kToastSeconds = 6.0;
constexpr const char* kDawNotesBefore = "Notes from your DAW (";
constexpr const char* kDawNotesAfter = "). To hear them or gate the loop with them, pick a mode on the DAW button.";
constexpr const char* kOlderGateOpened =
    "KESTO MAR got a note: as in older versions, the loop now plays only while a DAW note plays (Gated by notes).";

// Copies `now` into `seen` and says whether it changed.
template <typename T>
bool changed(T& seen, const T& now) {
    if (seen == now) return false;
    seen = now;
    return true;
}

}  // namespace

void Root::idle() {
    Kestomar& k = *plugin;
    const double now = k.steadyNow();
    bool redraw = false;

    const bool playing = k.playPosition.load() >= 0.0;
    const bool loading = k.LibraryLoading();
    if (playing || playingSeen || loading != loadingSeen || !k.statusText.empty() ||
        k.project.tracks.size() != framePartCount)
        redraw = true;

    if (changed(latestVersionSeen, k.prefs.latestVersion)) redraw = true;
    if (changed(publishSeen, k.publishCount)) redraw = true;

    snapshotTour();

    // The onboarding tour opens once the first library has loaded, or never when tips were seen.
    if (tourStep == -2) {
        if (!k.prefs.tipsSeen && k.catalog && !loading) {
            tourStep = 0;
            redraw = true;
        }
        if (tourStep == -2 && k.prefs.tipsSeen) tourStep = -1;
    }

    // DAW notes: the indicator flashes for each; the first one in Loop mode of a plug-in says how
    // to use them, once per root.
    if (changed(dawNoteCountSeen, k.dawNoteOnCount.load())) {
        noteFlashTime = now;
        noteFlashOn = true;
        redraw = true;
        if (!dawNoticeGiven && k.playMode.load() == Kestomar::kPlayLoop && k.isPluginBuild() && !k.tapMode.load()) {
            dawNoticeGiven = true;
            const std::int32_t note = k.lastDawNoteOn.load();
            k.statusText = kDawNotesBefore + (note >= 0 ? km::noteName(unsigned(note)) : std::string("-")) +
                           kDawNotesAfter;
        }
    } else if (noteFlashOn) {
        if (now - noteFlashTime >= kNoteFlashSeconds) noteFlashOn = false;
        redraw = true;
    }

    const platform::Parameter* output = k.param(Kestomar::kParamOutput);
    const bool outputOn = (output == nullptr || output->value() >= 0.5) && !k.hostBypass.load();
    if (changed(outputOnSeen, outputOn)) redraw = true;

    const bool noteHeld = k.hostNoteHeld.load();
    const bool gateOpened = k.firstNoteSeen.load();
    const bool recording = k.hostDiagnostics.load();
    if (noteHeld != dawNoteHeldSeen || gateOpened != gateNoteSeenSeen || recording != hostDiagnosticsSeen) {
        if (gateOpened && !gateNoteSeenSeen && k.legacyGate.load()) k.statusText = kOlderGateOpened;
        dawNoteHeldSeen = noteHeld;
        gateNoteSeenSeen = gateOpened;
        hostDiagnosticsSeen = recording;
        redraw = true;
    }

    if (k.soundSearch.busy()) redraw = true;

    // Checking and downloading redraw every step: the progress moves.
    const int updateState = k.updates->state();
    if (changed(updateStateSeen, updateState) || updateState == km::kUpdateChecking ||
        updateState == km::kUpdateDownloading)
        redraw = true;
    if (changed(importStateSeen, int(k.importJob.state()))) redraw = true;
    if (changed(loopKitStateSeen, k.loopKitState)) redraw = true;
    if (k.tapMode.load()) redraw = true;
    if (mixerShown && (metersMoving() || k.previewActive.load())) redraw = true;

    playingSeen = playing;
    loadingSeen = loading;

    if (!k.statusText.empty()) {
        statusToast = k.statusText;
        toastUntil = now + kToastSeconds;
        k.statusText.clear();
    }
    if (!statusToast.empty() && now > toastUntil) {
        statusToast.clear();
        redraw = true;
    }
    if (redraw) setDirty();
}

}  // namespace kmui
