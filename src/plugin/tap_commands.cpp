// Tap to build on the instrument: tap mode, the take recorded from the editor's pads and keys
// and from MIDI notes (through the tap ring), and the commands that put a take on the loop or
// build a new loop around it. User-interface thread only.
#include <algorithm>
#include <cmath>
#include <limits>

#include "catalog/library_version.h"
#include "edit/tap_build.h"
#include "edit/undo_stack.h"
#include "generator/ctx.h"
#include "model/tempo.h"
#include "plugin/kestomar.h"
#include "rules/rulebook.h"

namespace {

// Far enough in the past that a pad without a tap reports about a billion seconds in
// SecondsSinceTap, much as an index outside the pads does.
constexpr double kNoTapYet = -1e9;
constexpr double kNoPadSeconds = 1e9;
constexpr int kSnapshotAttempts = 8;
// An editor tap takes its beat from the last block only while that block is this recent.
constexpr double kSnapshotMaxAge = 0.5;
// TapPad reads its clock before the snapshot, so a block stamped in between has a slightly
// negative age; less than this much is accepted.
constexpr double kSnapshotMaxLead = 0.1;

void resetTake(Kestomar& k) {
    k.taps.clear();
    k.tapGrid = km::TapGrid{};
    k.tapsChanged = false;
    k.tapsFollowPlayback = false;
    // Unread MIDI taps go as well, or taps from before the reset could still reach the new take.
    k.tapRing.dropUnread();
    for (double& t : k.lastTapTime) t = kNoTapYet;
}

}  // namespace

void Kestomar::OpenTapMode() {
    // The take is emptied before the flag opens recording; CloseTapMode clears the flag first and
    // empties afterwards.
    resetTake(*this);
    tapMode.exchange(true);
}

void Kestomar::ClearTaps() { resetTake(*this); }

void Kestomar::CloseTapMode() {
    tapMode.exchange(false);
    resetTake(*this);
}

double Kestomar::SecondsSinceTap(int pad) const {
    if (pad < 0 || pad >= km::kTapPadCount) return kNoPadSeconds;
    return steadyNow() - lastTapTime[pad];
}

void Kestomar::RecordTap(const km::Tap& tap) {
    if (tap.pad < 0 || tap.pad >= km::kTapPadCount) return;
    if (taps.empty()) {
        // The first tap fixes the take's meter and tempo.
        const std::int32_t hostSteps = transportStepsPerBar.load();
        // The host's meter counts only for a tap that has a beat. A tap whose beat is NaN takes
        // the loop's steps per bar, or the default when there is no loop.
        tapStepsPerBar = hostSteps >= 2 && std::isfinite(tap.beat) ? hostSteps
                         : hasLoop                                  ? project.steps_per_bar
                                                                    : km::kTapGridDefaultSteps;
        const double host = hostTempo.load();
        // The host tempo is used from 20 to 400 and in the plug-in build only; otherwise the
        // loop's tempo applies, or 120 without a loop.
        tapTempo = host >= 20.0 && host <= 400.0 && isPluginBuild() ? host : hasLoop ? project.bpm : 120.0;
    }
    taps.push_back(tap);
    // Past the limit the oldest taps go in one block of half the limit, so the costly erase at the
    // front does not run on every further tap.
    if (taps.size() > kMaxTakeTaps) taps.erase(taps.begin(), taps.begin() + kMaxTakeTaps / 2);
    lastTapTime[tap.pad] = steadyNow();
    tapsChanged = true;
}

void Kestomar::TapPad(int pad) {
    if (pad < 0 || pad >= km::kTapPadCount || !tapMode.load()) return;
    const double now = steadyNow();
    // The beat stays NaN unless a steady, recent snapshot supplies one; RecordTap reads that as a
    // tap without a host position.
    km::Tap tap{pad, std::numeric_limits<double>::quiet_NaN(), now};
    // The transport snapshot under its sequence counter; the audio thread is never kept waiting.
    for (int attempt = 0; attempt < kSnapshotAttempts; ++attempt) {
        const std::uint32_t before = transportSeq.load();
        // An odd counter means the writer is in the middle of an update, and a counter that
        // changed during the reads means the three values may not belong together. Both use up one
        // of the attempts.
        if (before & 1u) continue;
        const double beat = transportBeat.load();
        const double perSecond = transportBeatsPerSecond.load();
        const double blockTime = transportTime.load();
        if (transportSeq.load() != before) continue;
        const double since = now - blockTime;
        // Carries the block's beat forward to the moment of the tap: beat 4.0 at 2 beats per
        // second, stamped 0.1 s ago, gives 4.2.
        if (std::isfinite(beat) && perSecond > 0.0 && since < kSnapshotMaxAge && since > -kSnapshotMaxLead)
            tap.beat = since * perSecond + beat;
        break;
    }
    RecordTap(tap);
    PollTaps();
}

// ------------------------------------------------------------------------------------------------
// Building from the take

void Kestomar::ApplyTapsToLoop() {
    if (!hasLoop || tapGrid.tapCount < 1) {
        statusText = km::kTapFewHitsText;
        return;
    }
    // Pushed before the fit is handed the project, so the undo step is taken from the loop without
    // the taps.
    PushUndo();
    std::string missing, message;
    const std::vector<std::string> changed = km::fitTapsToLoop(project, tapGrid, &missing, &message);
    if (changed.empty()) {
        FailCommand(message.empty() ? km::kTapHalfBarsText : message, true);
        return;
    }
    ResolvePartSounds();
    PublishRenderState();
    std::string labels;
    for (const std::string& id : changed) {
        const km::Track* part = km::findTrack(project, id);
        if (!part) continue;
        if (!labels.empty()) labels += ", ";
        labels += km::roleLabel(part->role);
    }
    statusText = "Your taps are on " + labels + " (locked, so new variations keep them)";
    if (!missing.empty()) statusText += ". No part for " + missing;
}

void Kestomar::BuildFromTaps() {
    if (!catalog) return;
    if (tapGrid.tapCount < 1) {
        statusText = km::kTapFewHitsText;
        return;
    }
    const km::Rules& rules = km::rulesForCatalog(*catalog);
    const km::Style* style = rules.findStyle(hasLoop ? project.genre : std::string(kFirstGenre));
    if (!style) return;
    km::Ctx context;
    context.rules = &rules;
    context.style = style;
    context.catalog = catalog.get();
    float tempo = 0.0f;
    // Rounded to a whole tempo, so 123.6 becomes 124. Zero means that the take has no tempo, and
    // the tempo step further down is then skipped.
    if (tapTempo > 0.0) tempo = static_cast<float>(std::clamp(std::round(tapTempo), 20.0, 400.0));
    const km::TapBuildResult result =
        km::buildLoopFromTaps(context, hasLoop ? &project : nullptr, tapGrid, km::timeAndRandomSeed(), tempo);
    if (!result.ok) {
        statusText = result.message;
        return;
    }
    // Reached only once the build has succeeded: a refused take returns above with the project and
    // the undo history as they were.
    PushUndo();
    const bool hadLoop = hasLoop;
    // Copied before the project is overwritten, because the tempo modes, the carried settings and
    // the history entry below all need the old loop.
    const km::Loop previous = hadLoop ? project : km::Loop{};
    project = result.loop;
    if (hadLoop) {
        // The user's tempo and swing modes survive the build.
        project.bpm_lock = previous.bpm_lock;
        project.bpm_host = previous.bpm_host;
        project.bpm_local = previous.bpm_local;
        project.swing_lock = previous.swing_lock;
    }
    // Runs after the modes are restored, since the branch depends on the bpm_host of the old loop,
    // not on that of the built one.
    if (tempo > 0.0f) {
        if (project.bpm_host)
            project.bpm = tempo;
        else
            km::setLoopBpm(project, tempo);
    }
    hasLoop = true;
    keptProjectText.clear();
    if (hadLoop) CarryLoopSettings(previous);
    asBuilt = project;
    RefreshVariationSeeds();
    ResolvePartSounds();
    PublishRenderState();
    PushHistory(hadLoop ? &previous : nullptr);
    statusText = style->name + " built around your taps. Build again for another take";
    if (!result.missingPads.empty()) statusText += ". No part for " + result.missingPads;
}

std::string Kestomar::CurrentGenreTitle() const {
    const km::Style* style = km::rules().findStyle(hasLoop ? project.genre : std::string(kFirstGenre));
    return style ? style->name : std::string();
}
