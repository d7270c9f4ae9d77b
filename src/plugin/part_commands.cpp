// The commands of Kestomar on one part and on the steps of its row: rhythm, sounds, locks, mute
// and solo, level and pan, shaping, adding and removing parts, step edits, the two pages of a
// four-bar loop, PUMP and the per-part sidechain. Each follows the command frame: guard,
// snapshot, edit, part sounds, publication, status line.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "edit/part_edits.h"
#include "edit/loop_settings.h"
#include "edit/new_rhythm.h"
#include "edit/part_ops.h"
#include "edit/part_sounds.h"
#include "edit/step_edits.h"
#include "edit/undo_stack.h"
#include "generator/bars34.h"
#include "generator/ctx.h"
#include "generator/part_pump.h"
#include "model/rng.h"
#include "plugin/kestomar.h"

namespace {

// Carries out the user's edits on the loop in `project`. A command first checks its arguments and
// returns early when they do not apply. PushUndo must see the loop as it was, so it comes before
// the change. Where ResolvePartSounds is called, it runs before PublishRenderState, so that the
// published state is built from fitted sounds. Edits that may turn out to change nothing are tried
// on a copy of the loop, or pushed first and handed to FailCommand when they fail. Success texts
// are set after publication.
constexpr const char* kNoSoundsForPart = "No sounds for that part in the library.";
constexpr const char* kLoopFull = "A loop holds at most 64 parts: remove one first.";
constexpr const char* kPercussionFull = "A loop holds at most 31 percussion and tom parts: remove one first.";
constexpr const char* kSampleLockedTail = ": sample is locked";
constexpr const char* kNewRhythmBars34Text = "New rhythm in bars 3-4. Bars 1-2 stay as they were.";
constexpr const char* kNewRhythmBars12Text = "New rhythm in bars 1-2. Its own bars 3-4 stay as they were.";

constexpr const char* kNoHitForRoll = "Add a hit first, then right-click it for a roll.";
constexpr const char* kNoHitForChance = "Add a hit first, then Alt-click it to give it a chance.";
constexpr const char* kMainKickStays = "The main kick stays on every beat.";
constexpr const char* kSplitFromBars12 =
    "Only bars 1-2 changed: 3-4 keep their notes. Link icon: 3-4 follow again. Right-click it: 0.9.3 clicks.";
constexpr const char* kSplitFromBars34 =
    "Bars 3-4 have their own notes now: edits there leave bars 1-2 alone. The link icon makes them follow 1-2 again.";
constexpr const char* kFillHitOff = "This fill hit is off. Click again to bring it back; the rest of the fill stays.";
constexpr const char* kFillHitBack = "The fill hit is back.";
constexpr const char* kFillHitAlways = "This fill hit always plays.";
constexpr const char* kHitAlways = "This hit always plays.";
constexpr const char* kOneHit = "One hit.";

constexpr const char* kBars34FollowText = "Bars 3-4 follow bars 1-2 again. Undo brings your own bars 3-4 back.";
constexpr const char* kBars34OwnText = "Bars 3-4 have their own notes now: edits there leave bars 1-2 alone.";
constexpr const char* kPageEditsBothText = "While bars 3-4 follow, a click on bars 1-2 plays in bars 3-4 too (as in 0.9.3).";
constexpr const char* kPageEditsOneText = "A click changes only the page it is on.";
constexpr const char* kCopiedBars12Text = "Bars 1-2 copied to bars 3-4. Edits on 3-4 stay there.";
constexpr const char* kAlreadyCopiedText = "Bars 3-4 already play bars 1-2.";

constexpr const char* kPumpPerPartText =
    "Processing per part: each part has its own sidechain (Processing tab). PUMP scales them all.";
constexpr const char* kPumpGlobalText =
    "Global PUMP (as before 0.9.8): the kick ducks every other part by the PUMP amount.";

// `chance` is a percentage. 100 gives the `always` sentence, other values are spelled out: 40 with
// "This hit" gives "This hit plays 40 % of the time."
std::string chanceText(const char* subject, int chance, const char* always) {
    if (chance == 100) return always;
    return std::string(subject) + " plays " + std::to_string(chance) + " % of the time.";
}

// One stroke gets its own sentence, which avoids "1 hits"; 3 gives "3 hits inside this step."
std::string strokesText(int strokes) {
    if (strokes == 1) return kOneHit;
    return std::to_string(strokes) + " hits inside this step.";
}

// What a step edit says about the fill hit it changed.
std::string fillHitText(const km::Loop& loop, const std::string& id, int step, km::ops::StepEditKind kind) {
    // Looked up after the edit. Null means that the step carries no fill edit, so the hit plays as
    // the fill has it: it is back after a toggle, has a chance of 100 and one stroke. The three
    // returns below rely on these defaults.
    const km::FillEdit* edit = km::findFillEdit(loop, id, step);
    if (kind == km::ops::kStepToggle) return edit != nullptr && edit->off ? kFillHitOff : kFillHitBack;
    if (km::ops::isChanceKind(kind))
        return chanceText("This fill hit", edit != nullptr ? edit->prob : 100, kFillHitAlways);
    return strokesText(edit != nullptr ? edit->ratchet : 1);
}

// A toggle of a part flag, always undone, with the part sounds fitted again.
void togglePartFlag(Kestomar& plugin, const std::string& id, bool km::Track::*flag) {
    // An unknown id returns before PushUndo, so a stale click leaves no empty undo step behind.
    km::Track* part = km::findTrack(plugin.project, id);
    if (part == nullptr) return;
    plugin.PushUndo();
    // Looked up again, so that the write does not depend on a pointer taken before PushUndo.
    part = km::findTrack(plugin.project, id);
    part->*flag = !(part->*flag);
    plugin.ResolvePartSounds();
    plugin.PublishRenderState();
}

// The part of `id` in the as-built loop, or null.
const km::Track* builtPart(const Kestomar& plugin, const std::string& id) { return km::findTrack(plugin.asBuilt, id); }

}  // namespace

// ------------------------------------------------------------------------------------------------
// Locks, mute, solo, level, pan

void Kestomar::ToggleRhythmLock(std::string id) { togglePartFlag(*this, id, &km::Track::lock_midi); }
void Kestomar::ToggleSoundLock(std::string id) { togglePartFlag(*this, id, &km::Track::lock_sample); }
void Kestomar::ToggleMute(std::string id) { togglePartFlag(*this, id, &km::Track::mute); }
// While one part has solo set, parts without it are left out of the render state. Mute is
// stronger: a part with both flags stays silent, yet its solo still silences the others (see
// fillRenderState).
void Kestomar::ToggleSolo(std::string id) { togglePartFlag(*this, id, &km::Track::solo); }

// `level` is a percentage, 100 being unity. The finite check comes first because std::clamp passes
// a NaN through, and it would end up in the gains of the part's hits. With `undo` false no
// snapshot is taken, so a run of calls, such as a drag, can share the one its first call took.
void Kestomar::SetPartLevel(std::string id, float level, bool undo) {
    if (km::findTrack(project, id) == nullptr || !std::isfinite(level)) return;
    if (undo) PushUndo();
    km::findTrack(project, id)->gain_pct = std::clamp(level, 0.0f, km::kMaxPartLevel);
    PublishRenderState();
}

// Pan runs from -1 (left) to 1 (right), and values outside are clamped. Setting it also marks the
// pan as the user's own through `pan_user`, which ResetPartPan clears again. `undo` works as in
// SetPartLevel.
void Kestomar::SetPartPan(std::string id, float pan, bool undo) {
    if (km::findTrack(project, id) == nullptr || !std::isfinite(pan)) return;
    if (undo) PushUndo();
    km::Track* part = km::findTrack(project, id);
    part->pan = std::clamp(pan, -1.0f, 1.0f);
    part->pan_user = true;
    PublishRenderState();
}

// Goes back to the level the part had in the as-built loop. A part that is not in that loop, such
// as one added later, gets the level of a default-constructed Track. The value is read before
// PushUndo and is kept as a plain float, so no pointer has to outlive the push.
void Kestomar::ResetPartLevel(std::string id) {
    if (km::findTrack(project, id) == nullptr) return;
    const km::Track* built = builtPart(*this, id);
    const float level = built != nullptr ? built->gain_pct : km::Track{}.gain_pct;
    PushUndo();
    km::findTrack(project, id)->gain_pct = level;
    PublishRenderState();
}

// Same path as ResetPartLevel, with the centre as the fallback for a part that the as-built loop
// lacks. `pan_user` has to go down together with the value, or the restored pan would still count
// as set by the user.
void Kestomar::ResetPartPan(std::string id) {
    if (km::findTrack(project, id) == nullptr) return;
    const km::Track* built = builtPart(*this, id);
    const float pan = built != nullptr ? built->pan : 0.0f;
    PushUndo();
    km::Track* part = km::findTrack(project, id);
    part->pan = pan;
    part->pan_user = false;
    PublishRenderState();
}

// ------------------------------------------------------------------------------------------------
// Layer and sound shaping

void Kestomar::SetLayerSound(std::string id, const std::string& sampleId) {
    // `part` is used just for the checks; the write after PushUndo looks the part up afresh.
    const km::Track* part = km::findTrack(project, id);
    if (part == nullptr || !catalog) return;
    // An empty id is let through and clears the layer. A filled one has to be in the catalog and
    // must differ from the part's main sample, so a part cannot be layered with its own sound.
    if (!sampleId.empty() && (catalog->indexOf(sampleId) < 0 || sampleId == part->sample)) return;
    PushUndo();
    km::findTrack(project, id)->layer = sampleId;
    ResolvePartSounds();
    PublishRenderState();
}

// `kind` selects the shaping value that applyPartShape writes. A NaN or infinity is refused here,
// before the undo step is taken. Only a pitch change fits the part sounds again; the other kinds
// go straight to publication.
void Kestomar::SetPartShape(std::string id, int kind, float value, bool undo) {
    if (km::findTrack(project, id) == nullptr || !std::isfinite(value)) return;
    if (undo) PushUndo();
    km::applyPartShape(project, *km::findTrack(project, id), kind, value);
    // With a key set, the key decides the pitch of kick, percussion and toms: fitting right away
    // keeps every undo step a loop that undo and redo give back as it was.
    if (kind == km::kShapePitch) ResolvePartSounds();
    PublishRenderState();
}

// Resets the shaping as a whole, pitch included, so the part sounds are fitted without the test on
// the kind that SetPartShape makes.
void Kestomar::ResetPartShape(std::string id) {
    if (km::findTrack(project, id) == nullptr) return;
    PushUndo();
    km::resetPartShape(*km::findTrack(project, id));
    ResolvePartSounds();
    PublishRenderState();
}

// ------------------------------------------------------------------------------------------------
// Adding and removing parts

bool Kestomar::AddPart(km::Role role) {
    // CurrentCtx fills `context` when it succeeds. It is asked after `hasLoop`, and nothing has
    // been pushed yet if either fails.
    const km::Ctx* context = nullptr;
    if (!hasLoop || !CurrentCtx(&context)) return false;
    PushUndo();
    if (!km::ops::addPart(*context, project, role, nullptr)) {
        // The cause is worked out after the failure, from the widest limit to the narrowest: a
        // full loop first, then no free id for the role, and missing sounds as what remains. In
        // another order a full loop could be reported as a lack of sounds. This reads `project`,
        // so it has to run before FailCommand.
        const char* message = project.tracks.size() >= km::kMaxLoopParts ? kLoopFull
                              : km::newPartId(project, role).empty()       ? kPercussionFull
                                                                           : kNoSoundsForPart;
        FailCommand(message, true);
        return false;
    }
    ResolvePartSounds();
    PublishRenderState();
    return true;
}

void Kestomar::RemovePart(std::string id) {
    // Read before PushUndo and passed to FailCommand. The other commands pass true there because
    // they return early without a loop; this one has no such guard and must tell FailCommand
    // whether there was a loop to push.
    const bool pushed = hasLoop;
    PushUndo();
    std::string message;
    if (!km::ops::removePart(project, id, &message)) {
        FailCommand(message, pushed);
        return;
    }
    ResolvePartSounds();
    PublishRenderState();
}

// ------------------------------------------------------------------------------------------------
// Step edits

void Kestomar::ToggleStep(std::string id, int step) { EditStep(std::move(id), step, km::ops::kStepToggle); }

// Edits first and takes the undo step afterwards, since the result of editStep decides whether
// there is anything to undo. `step` counts from the start of the loop.
void Kestomar::EditStep(std::string id, int step, km::ops::StepEditKind kind) {
    if (km::findTrack(project, id) == nullptr || step < 0) return;
    // The limit comes from the rendered loop: with 4 bars of 16 steps, steps 0 to 63 pass and 64
    // is refused.
    if (step >= renderedLoop.bars * renderedLoop.steps_per_bar) return;
    // A full copy, because editStep changes `project` in place and PushUndo later needs the loop
    // from before.
    km::Loop before = project;
    bool pagesSplit = false;
    bool onFillHit = false;
    const km::ops::StepEditResult result =
        km::ops::editStep(project, id, step, kind, !project.song_mode, &pagesSplit, &onFillHit);
    switch (result) {
        // These two results return without putting `before` back, so they count on editStep having
        // left the loop alone. Any result not listed ends the command silently.
        case km::ops::kStepNoHit:
            statusText = kind == km::ops::kStepRoll ? kNoHitForRoll : kNoHitForChance;
            return;
        case km::ops::kStepMainKick: statusText = kMainKickStays; return;
        case km::ops::kStepAdded:
        case km::ops::kStepRemoved:
        case km::ops::kStepChanged: break;
        default: return;
    }
    // The undo step holds the loop from before the edit.
    km::Loop after = std::move(project);
    // PushUndo takes its snapshot from `project`, so the old loop is put back for the push and the
    // edited one is moved in after it. Pushing without this swap would store the edited loop, and
    // undo would appear to do nothing.
    project = std::move(before);
    PushUndo();
    project = std::move(after);
    ResolvePartSounds();
    PublishRenderState();

    if (pagesSplit) {
        // The text depends on which half was clicked. With a start of 32, step 5 gives the bars
        // 1-2 text and step 40 the bars 3-4 text. A start of 0 or less falls to the second text.
        const int start = km::bars34Start(project);
        statusText = start > 0 && step < start ? kSplitFromBars12 : kSplitFromBars34;
    }
    // Runs after the split text and overwrites it, so the state of the edited hit wins when both
    // apply.
    if (onFillHit) {
        statusText = fillHitText(project, id, step, kind);
    } else if (kind != km::ops::kStepToggle) {
        // The note is read back from the edited loop, so the text shows the value really stored.
        // Without a note at the step the status line stays as it is. A plain toggle outside a fill
        // adds no text of its own.
        if (const km::Note* hit = km::noteAtStep(project, id, step)) {
            if (km::ops::isChanceKind(kind))
                statusText = chanceText("This hit", hit->prob, kHitAlways);
            else if (km::ops::isStrokeKind(kind))
                statusText = strokesText(hit->ratchet);
        }
    }
}

// ------------------------------------------------------------------------------------------------
// Bars 1-2 and bars 3-4

void Kestomar::SetBars34Follow(bool follow) {
    if (!hasLoop) return;
    // Joining or splitting is tried on a copy, which is dropped when nothing changes. That way a
    // repeated click neither pushes an undo step nor publishes.
    km::Loop edited = project;
    const bool changed = follow ? km::joinBars34(edited) : km::splitBars34(edited);
    if (!changed) return;
    PushUndo();
    project = std::move(edited);
    ResolvePartSounds();
    PublishRenderState();
    statusText = follow ? kBars34FollowText : kBars34OwnText;
}

void Kestomar::SetPageEdits(int value) {
    // Accepts 0 (a click changes its own page) and 1 (a click on bars 1-2 also plays in 3-4 while
    // they follow). Setting the value it already has is ignored and takes no undo step.
    if ((value != 0 && value != 1) || !hasLoop || project.page_edits == value) return;
    PushUndo();
    project.page_edits = value;
    ResolvePartSounds();
    PublishRenderState();
    statusText = value == 1 ? kPageEditsBothText : kPageEditsOneText;
}

void Kestomar::CopyBars12To34() {
    if (!hasLoop) return;
    km::Loop edited = project;
    // Works on a copy, as in SetBars34Follow, but a copy that changes nothing is reported, so that
    // the click gets an answer.
    if (!km::copyBars12To34(edited)) {
        statusText = kAlreadyCopiedText;
        return;
    }
    PushUndo();
    project = std::move(edited);
    ResolvePartSounds();
    PublishRenderState();
    statusText = kCopiedBars12Text;
}

// ------------------------------------------------------------------------------------------------
// PUMP and the per-part sidechain

void Kestomar::SetPumpAmount(int amount, bool undo) {
    if (!hasLoop) return;
    if (undo) PushUndo();
    // One control serves two stored values: the scale over the part sidechains in per-part mode,
    // and the global duck amount otherwise. The value of the other mode is left alone and is still
    // there after a switch back.
    const int value = km::clampPercentValue(amount);
    if (project.per_part_processing != 0)
        project.processing_scale = value;
    else
        project.sidechain = value;
    PublishRenderState();
}

void Kestomar::SetPumpMode(int mode) {
    // Any mode other than 1 counts as global. The comparison below makes choosing the current mode
    // again a no-op.
    const bool perPart = mode == 1;
    if (!hasLoop || (project.per_part_processing != 0) == perPart) return;
    PushUndo();
    project.per_part_processing = perPart ? 1 : 0;
    const km::Ctx* context = nullptr;
    // Sidechains are generated just when they are all still at their defaults, so settings made by
    // hand survive a trip to global mode and back. Without a context the mode still switches and
    // the defaults stay. The push above covers both the flag and the generated values, so one undo
    // takes back both.
    if (perPart && km::allSidechainsDefault(project) && CurrentCtx(&context)) {
        const std::uint64_t base = km::loopSeed(project);
        for (km::Track& part : project.tracks) part.pump = km::partPump(*context, project, part, base);
    }
    ResolvePartSounds();
    PublishRenderState();
    statusText = perPart ? kPumpPerPartText : kPumpGlobalText;
}

void Kestomar::SetPartSidechain(std::string id, int kind, float value, bool undo) {
    const km::Track* part = km::findTrack(project, id);
    // The kick is refused: it is what the other parts duck to.
    if (part == nullptr || !std::isfinite(value) || part->role == km::RoleKick) return;
    // The phase of a reverse hat is stored on the track as `rev_phase` and not through
    // setPartSidechain, so it is handled here and returns. Other roles are turned away before an
    // undo step is taken.
    if (kind == km::kSidechainReversePhase) {
        if (part->role != km::RoleReverseHat) return;
        if (undo) PushUndo();
        km::findTrack(project, id)->rev_phase = km::reversePhaseValue(value);
        if (undo) ResolvePartSounds();
        PublishRenderState();
        return;
    }
    if (undo) PushUndo();
    km::setPartSidechain(project, id, kind, value);
    PublishRenderState();
}

void Kestomar::ResetPartSidechain(std::string id) {
    if (km::findTrack(project, id) == nullptr) return;
    PushUndo();
    const km::Ctx* context = nullptr;
    // The reset also works without a context: resetPartSidechain is then given null.
    km::resetPartSidechain(CurrentCtx(&context) ? context : nullptr, project, id);
    ResolvePartSounds();
    PublishRenderState();
}

float Kestomar::PartDuckGain(const std::string& id) const {
    // Lane i belongs to part i of the playing loop, as fillRenderState assigns them, so the index
    // must come from `playingLoop` and not from `project`, whose order can differ. Parts beyond
    // the lane count and unknown ids report 1, which is no ducking.
    const int lanes = std::min(static_cast<int>(playingLoop.tracks.size()), km::kDuckLaneCount);
    for (int i = 0; i < lanes; ++i)
        if (playingLoop.tracks[static_cast<std::size_t>(i)].id == id) return mixBus.duckGain(i);
    return 1.0f;
}

// ------------------------------------------------------------------------------------------------
// Rhythm and sounds of a part

void Kestomar::NewPartRhythm(std::string id, bool inBars, bool secondHalf) {
    const km::Ctx* context = nullptr;
    if (!hasLoop || !CurrentCtx(&context) || km::findTrack(project, id) == nullptr) return;
    PushUndo();
    std::string message;
    // `secondHalf` matters just with `inBars`, where true means bars 3-4. Both calls leave their
    // reason in `message` when they fail, and FailCommand gets it with true because the undo step
    // was already pushed.
    const bool done = inBars ? km::ops::newRhythmInBars(*context, project, id, secondHalf, &message)
                             : km::ops::newRhythm(*context, project, id, &message);
    if (!done) {
        FailCommand(message, true);
        return;
    }
    ResolvePartSounds();
    PublishRenderState();
    // The text speaks of two halves with notes of their own, so it is shown just when `bars34` is
    // 1.
    if (inBars && project.bars34 == 1) statusText = secondHalf ? kNewRhythmBars34Text : kNewRhythmBars12Text;
}

// Leaves the choice of the new sound to replaceSample; SetPartSample is the command for a given
// sample.
void Kestomar::ReplaceSample(std::string id) {
    const km::Ctx* context = nullptr;
    if (!hasLoop || !CurrentCtx(&context) || km::findTrack(project, id) == nullptr) return;
    PushUndo();
    std::string message;
    if (!km::ops::replaceSample(*context, project, id, &message)) {
        FailCommand(message, true);
        return;
    }
    ResolvePartSounds();
    PublishRenderState();
}

void Kestomar::SetPartSample(std::string id, const std::string& sampleId) {
    const km::Ctx* context = nullptr;
    if (!hasLoop || !CurrentCtx(&context) || km::findTrack(project, id) == nullptr) return;
    PushUndo();
    std::string message;
    if (!km::ops::setSample(*context, project, id, sampleId, &message)) {
        FailCommand(message, true);
        return;
    }
    ResolvePartSounds();
    PublishRenderState();
}

void Kestomar::StepPartSample(std::string id, int delta) {
    const km::Track* part = km::findTrack(project, id);
    if (part == nullptr || !catalog) return;
    // Checked here so that the status line can name the part's role. No undo step has been taken
    // yet.
    if (part->lock_sample) {
        statusText = std::string(km::roleLabel(part->role)) + kSampleLockedTail;
        return;
    }
    // The list holds catalog indexes, not ids, so a place in it has to be turned into an entry
    // before ids can be compared.
    const std::vector<int> list = catalog->samplesInGroup(part->group);
    if (list.empty()) return;
    // Stays 0 when the part's sample is not in its group, so stepping then starts from the first
    // entry.
    int position = 0;
    for (std::size_t i = 0; i < list.size(); ++i)
        if (catalog->entries[static_cast<std::size_t>(list[i])].id == part->sample) position = static_cast<int>(i);
    const int next = km::steppedIndex(position, delta, static_cast<int>(list.size()));
    // SetPartSample does the rest: its own guards, the undo step, the part sounds and publication.
    // Pushing here as well would make two undo steps of one click.
    SetPartSample(id, catalog->entries[static_cast<std::size_t>(list[static_cast<std::size_t>(next)])].id);
}
