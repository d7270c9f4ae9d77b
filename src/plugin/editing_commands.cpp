// The editing commands of Kestomar: undo and redo, loop settings, tempo and swing modes. Each
// follows the command frame: guard, snapshot, edit, part sounds, publication, status line.
#include <cmath>

#include "edit/loop_settings.h"
#include "edit/undo_stack.h"
#include "generator/style_tempo.h"
#include "model/tempo.h"
#include "plugin/kestomar.h"
#include "rules/rulebook.h"

namespace {

// A 0..100 slider of the loop: a snapshot only when asked; the sounds follow when `sounds`.
void setLoopSlider(Kestomar& plugin, int km::Loop::*field, int value, bool undo, bool sounds) {
    // Sliders without a loop do nothing, so the callers need no guard of their own.
    if (!plugin.hasLoop) return;
    // The snapshot must come before the write, or undo would bring back the new value.
    if (undo) plugin.PushUndo();
    plugin.project.*field = value;
    if (sounds) plugin.ResolvePartSounds();
    plugin.PublishRenderState();
}

// An always-undone edit that changes which sounds fit the loop.
template <typename Edit>
void editWithSounds(Kestomar& plugin, Edit edit) {
    // Has no guard: callers check hasLoop first, and return early on a change that would do
    // nothing if it should not cost an undo step.
    plugin.PushUndo();
    edit(plugin.project);
    plugin.ResolvePartSounds();
    plugin.PublishRenderState();
}

}  // namespace

// ------------------------------------------------------------------------------------------------
// Undo and redo

void Kestomar::Undo() {
    // When there is no step to take, the sounds and the published state stay as they are.
    if (!km::stepUndoStack(undoStack, redoStack, project)) return;
    ResolvePartSounds();
    PublishRenderState();
}

void Kestomar::Redo() {
    // The same step as Undo with the two stacks swapped.
    if (!km::stepUndoStack(redoStack, undoStack, project)) return;
    ResolvePartSounds();
    PublishRenderState();
}

void Kestomar::FailCommand(const std::string& message, bool pushedUndo) {
    statusText = message;
    // Pass true only after this command's own PushUndo; otherwise the snapshot dropped would
    // belong to an earlier command.
    if (pushedUndo) km::dropUndoSnapshot(undoStack);
}

// ------------------------------------------------------------------------------------------------
// Loop settings

void Kestomar::SetKeyRoot(int root) {
    if (!hasLoop) return;
    editWithSounds(*this, [root](km::Loop& loop) { km::applyKeyRoot(loop, root); });
}

void Kestomar::SetOwnShare(int share, bool undo) {
    setLoopSlider(*this, &km::Loop::own_share, km::clampOwnShare(share), undo, false);
}

void Kestomar::SetDetail(int value, bool undo) {
    setLoopSlider(*this, &km::Loop::detail, km::clampPercentValue(value), undo, false);
}

void Kestomar::SetMutate(int value, bool undo) {
    setLoopSlider(*this, &km::Loop::mutate, km::clampPercentValue(value), undo, false);
}

void Kestomar::SetEnergy(int value, bool undo) {
    // `undo` also decides about the sounds: a call without a snapshot publishes the new value but
    // keeps the sounds the parts have. SetFeel does the same.
    setLoopSlider(*this, &km::Loop::energy, km::clampPercentValue(value), undo, undo);
}

void Kestomar::SetFeel(int value, bool undo) {
    setLoopSlider(*this, &km::Loop::feel, km::clampPercentValue(value), undo, undo);
}

void Kestomar::SetRoom(int value, bool undo) {
    setLoopSlider(*this, &km::Loop::room, km::clampPercentValue(value), undo, false);
}

void Kestomar::SetKitLocked(bool locked) {
    if (!hasLoop) return;
    editWithSounds(*this, [locked](km::Loop& loop) {
        for (km::Track& part : loop.tracks) part.lock_sample = locked;
    });
}

bool Kestomar::IsKitLocked() const {
    // Without this, a loop with no parts would count as locked, as the search below would find no
    // unlocked part.
    if (project.tracks.empty()) return false;
    for (const km::Track& part : project.tracks)
        if (!part.lock_sample) return false;
    return true;
}

void Kestomar::SetLoopLength(int bars) {
    if (!hasLoop) return;
    const int value = km::loopLengthValue(project, bars);
    // A negative value is a refused length. Both cases leave before the snapshot, so neither adds
    // an undo step.
    if (value < 0 || value == project.length_bars) return;
    editWithSounds(*this, [value](km::Loop& loop) { loop.length_bars = value; });
}

void Kestomar::ToggleLastBarFill() {
    if (!hasLoop) return;
    editWithSounds(*this, [](km::Loop& loop) { loop.last_bar_fill = !loop.last_bar_fill; });
}

void Kestomar::ToggleHatChoke() {
    if (!hasLoop) return;
    editWithSounds(*this, [](km::Loop& loop) { km::ops::setHatChoke(loop, !loop.hat_choke); });
    // Read after the edit, so the text names the new state.
    statusText = km::hatChokeText(project.hat_choke);
}

void Kestomar::ToggleSongMode() {
    if (!hasLoop) return;
    editWithSounds(*this, [](km::Loop& loop) { loop.song_mode = !loop.song_mode; });
}

void Kestomar::SetSwing(float percent, bool undo) {
    // NaN and infinity are turned away before the snapshot and never reach the project.
    if (!std::isfinite(percent) || !hasLoop) return;
    if (undo) PushUndo();
    km::applySwingPercent(project, percent);
    PublishRenderState();
}

// Goes through the parameter alone: the project does not change, so there is no snapshot and no
// publication.
void Kestomar::SetOutputOn(bool on) { SetParameterFromUI(kParamOutput, on ? 1.0 : 0.0); }

void Kestomar::SetOrloAmount(float percent, bool undo) {
    if (!std::isfinite(percent) || !hasLoop) return;
    const int amount = km::orloAmountOf(percent);
    if (!undo) {
        // A drag in progress: the parameter carries the amount to the audio thread.
        if (amount == project.orlo_amount) return;
        // The project is kept in step with the parameter here, though nothing is published until a
        // call that does so.
        project.orlo_amount = amount;
        project.orlo_algo = km::kOrloEditAlgorithm;
        SetParameterFromUI(kParamOrlo, amount);
        return;
    }
    // The snapshot holds the amount as it stands now, including what earlier calls without `undo`
    // wrote. To undo a whole drag, the call with `undo` has to come before its other steps. An
    // unchanged amount still takes a snapshot here.
    PushUndo();
    project.orlo_amount = amount;
    project.orlo_algo = km::kOrloEditAlgorithm;
    SetParameterFromUI(kParamOrlo, amount);
    ResolvePartSounds();
    PublishRenderState();
}

void Kestomar::SetOrloOn(bool on) {
    if (!hasLoop || on == project.orlo_on) return;
    PushUndo();
    project.orlo_on = on;
    // Switching on at amount 0 would change nothing audible, so the default amount goes to both
    // the project and the parameter. An amount of 40 stays 40, and switching off keeps the amount
    // for the next time.
    if (on && project.orlo_amount < 1) {
        project.orlo_amount = km::kOrloOnDefaultAmount;
        SetParameterFromUI(kParamOrlo, km::kOrloOnDefaultAmount);
    }
    project.orlo_algo = km::kOrloEditAlgorithm;
    ResolvePartSounds();
    PublishRenderState();
    statusText = km::orloOnText(on);
}

// ------------------------------------------------------------------------------------------------
// Tempo and swing modes

void Kestomar::SetTempo(float bpm) {
    if (!hasLoop || !std::isfinite(bpm)) return;
    // There is no check for an equal tempo, so setting the same one again still adds an undo step.
    editWithSounds(*this, [bpm](km::Loop& loop) { km::setLoopBpm(loop, bpm); });
}

void Kestomar::SetAutoTempo(bool on) {
    if (!hasLoop || on == project.bpm_auto) return;
    const km::Style* style = km::rules().findStyle(project.genre);
    const std::uint64_t seed = km::timeAndRandomSeed();
    // Capturing by reference is enough, because the edit runs before editWithSounds returns.
    editWithSounds(*this, [&](km::Loop& loop) { km::setAutoTempo(loop, on, style, seed); });
}

void Kestomar::SetTempoLock(bool on) {
    if (!hasLoop || on == project.bpm_lock) return;
    editWithSounds(*this, [on](km::Loop& loop) { km::setTempoLock(loop, on); });
    statusText = km::tempoLockText(on, project.bpm);
}

void Kestomar::SetHostSync(bool on) {
    if (!hasLoop || on == project.bpm_host) return;
    // Read once: another thread may change it, and the check and the edit must use the same tempo.
    const double host = hostTempo.load();
    // Written as a negation so that NaN is refused along with 0 and negative values. Switching off
    // needs no host tempo and passes.
    if (on && !(host > 0.0)) {
        statusText = km::kNoHostTempoText;
        return;
    }
    editWithSounds(*this, [on, host](km::Loop& loop) { km::setHostTempoFollow(loop, on, host); });
    // Switching off reports the loop's tempo as the edit left it, so this has to follow the edit.
    statusText = on ? std::string(km::kHostSyncOnText) : km::ownTempoText(project);
}

void Kestomar::SetSwingLock(bool on) {
    if (!hasLoop || on == project.swing_lock) return;
    editWithSounds(*this, [on](km::Loop& loop) { loop.swing_lock = on; });
    statusText = km::swingLockText(on);
}

int Kestomar::CountHeldSwingParts() const { return km::heldSwingPartCount(project); }
