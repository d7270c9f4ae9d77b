/*
 * Turns a click on one step into a change of the loop's notes or of its fill edits. editStep
 * renders the loop to learn which steps a fill touched and offers such a step to editFillHit
 * first; when that yields kStepNothing, the click goes on to the part's own notes through editNote
 * or editBars34Note. All of this happens on a copy, which is moved into the caller's loop only
 * after a successful edit, so a refused click changes nothing. editNote called directly has no
 * such copy and edits in place.
 */
#include "edit/step_edits.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "arrange/fill_edits.h"
#include "arrange/render_loop.h"
#include "generator/bars34.h"
#include "rules/rulebook.h"
#include "rules/rules.h"
#include "rules/style.h"

namespace km {

namespace {

constexpr int kMaxStrokes = 4;
constexpr int kChanceAddingChance = 75;
constexpr int kStrongStepEvery = 4;  // a hit on every fourth step lands on a beat
constexpr int kBeatVelocity = 110;
constexpr int kOffStepVelocity = 64;
constexpr int kEvenStepVelocity = 92;
constexpr const char* kEditedRhythm = "edited";
constexpr const char* kProfileEngine = "house";

bool isNeutral(const FillEdit& edit) { return !edit.off && edit.prob == 100 && edit.ratchet == 1; }

// Strokes after a double, triple or quadruple click: `strokes`, or back to one when already so.
int toggledStrokes(int current, int strokes) { return current == strokes ? 1 : strokes; }

// Strokes after a roll click: one more, from four back to one.
int rolledStrokes(int current) {
    // A count of zero or less is treated as one stroke and becomes 2; a count above four is
    // treated as four and wraps to 1.
    const int strokes = std::clamp(current, 1, kMaxStrokes);
    return strokes >= kMaxStrokes ? 1 : strokes + 1;
}

// The strokes a kind of the double/triple/quadruple family asks for, 0 for other kinds.
int strokesOfKind(ops::StepEditKind kind) {
    switch (kind) {
        case ops::kStepDouble: return 2;
        case ops::kStepTriple: return 3;
        case ops::kStepQuadruple: return 4;
        default: return 0;
    }
}

// Strokes and chance of a hit (note or fill edit) after a click of `kind` on it.
void changeHit(ops::StepEditKind kind, int& ratchet, int& prob) {
    // One click changes either the strokes or the chance, not both. With three strokes, a triple
    // click goes back to 1 and a double click goes to 2; a toggle matches no branch and leaves
    // both values alone.
    if (const int strokes = strokesOfKind(kind); strokes > 0)
        ratchet = toggledStrokes(ratchet, strokes);
    else if (ops::isChanceKind(kind))
        prob = ops::nextChance(prob);
    else if (kind == ops::kStepRoll)
        ratchet = rolledStrokes(ratchet);
}

// True for a kick part on steps 0, 4, 8 and so on, provided the loop's genre has a style that runs
// on the house engine. A genre without a style protects no kick.
bool isMainKickBeat(const Loop& loop, const Track& part, int step) {
    if (part.role != RoleKick || step % kStrongStepEvery != 0) return false;
    const Style* style = rules().findStyle(loop.genre);
    return style != nullptr && style->engine == kProfileEngine;
}

// Gives the first match, so a second edit of the same part and step would stay unseen.
std::size_t fillEditIndex(const Loop& loop, const std::string& id, int step) {
    for (std::size_t i = 0; i < loop.fill_edits.size(); ++i)
        if (loop.fill_edits[i].track == id && loop.fill_edits[i].step == step) return i;
    return kNoFillEdit;
}

// Whether the arranged part plays a hit at `step` of the played loop.
bool playsAt(const Loop& rendered, const std::string& id, int step) {
    const Track* part = findTrack(rendered, id);
    if (part == nullptr) return false;
    return std::any_of(part->notes.begin(), part->notes.end(), [step](const Note& n) { return n.step == step; });
}

// The fill-hit path: the step shows a hit a fill added or left out. kStepNothing when the click
// goes on to the part's own notes.
ops::StepEditResult editFillHit(Loop& work, const FillHit& fill, const std::string& id, int step,
                                ops::StepEditKind kind) {
    // This position stays valid only while nothing is erased from the list, which is why editStep
    // prunes stale edits before calling here.
    const std::size_t existing = fillEditIndex(work, id, step);
    const bool off = existing != kNoFillEdit && work.fill_edits[existing].off;
    FillEdit edit;
    if (existing != kNoFillEdit) {
        edit = work.fill_edits[existing];
    } else {
        // A first edit starts from the chance and strokes the fill itself plays, so the click
        // changes what is heard rather than a default: a fill hit at chance 75 moves on to 50.
        edit.track = id;
        edit.step = step;
        edit.prob = fill.prob;
        edit.ratchet = fill.ratchet;
    }
    if (kind == ops::kStepToggle) {
        if (off) {
            // Switching back on applies only where the fill has a hit and the part had none;
            // otherwise the click belongs to the part's own notes.
            if (!fill.hasHits || fill.hadHits) return ops::kStepNothing;
            edit.off = false;
            // Switching on can make the edit neutral, for example off with chance 100 and one
            // stroke, and setFillEdit then erases the entry.
            setFillEdit(work, existing, edit);
            return ops::kStepAdded;
        }
        edit.off = true;
        setFillEdit(work, existing, edit);
        // Switching the fill's effect off means three things: a left-out hit plays again (added),
        // the part's own hit replaces the fill's (changed), or the step falls silent (removed).
        if (!fill.hasHits) return ops::kStepAdded;
        return fill.hadHits ? ops::kStepChanged : ops::kStepRemoved;
    }
    if (off || !fill.hasHits) return ops::kStepNothing;
    // The range test relies on the order of StepEditKind: the stroke and chance kinds must stay
    // contiguous from kStepDouble to kStepRoll.
    if (kind < ops::kStepDouble || kind > ops::kStepRoll) return ops::kStepNothing;
    changeHit(kind, edit.ratchet, edit.prob);
    setFillEdit(work, existing, edit);
    return ops::kStepChanged;
}

// Runs editNote on the part's own bars 3-4 notes: they stand in for the pattern of a 2-bar loop.
ops::StepEditResult editBars34Note(Loop& work, const std::string& id, int pageStep, ops::StepEditKind kind) {
    Track* part = findTrack(work, id);
    if (part == nullptr) return ops::kStepNothing;
    // With the two note lists swapped, editNote can work on bars 3-4 without knowing about them.
    // The swap back below has to follow every result, refusals included, or the pages would trade
    // places.
    std::swap(part->notes, part->notes_b);
    const int bars = work.bars;
    // editNote checks the step against steps_per_bar * bars, so a page of two bars with 16 steps
    // accepts 0 to 31.
    work.bars = 2;
    const ops::StepEditResult result = ops::editNote(work, id, pageStep, kind);
    work.bars = bars;
    part = findTrack(work, id);
    std::swap(part->notes, part->notes_b);
    return result;
}

// Separates the results that changed something from the refusals; editStep keeps its working copy
// only for these three.
bool isEditResult(ops::StepEditResult result) {
    return result == ops::kStepAdded || result == ops::kStepRemoved || result == ops::kStepChanged;
}

}  // namespace

void setFillEdit(Loop& loop, std::size_t existing, const FillEdit& edit) {
    const bool neutral = isNeutral(edit);
    // kNoFillEdit is the largest size_t, so it fails this test and takes the append path without a
    // check of its own.
    if (existing < loop.fill_edits.size()) {
        if (neutral)
            loop.fill_edits.erase(loop.fill_edits.begin() + static_cast<std::ptrdiff_t>(existing));
        else
            loop.fill_edits[existing] = edit;
        return;
    }
    if (!neutral) loop.fill_edits.push_back(edit);
}

namespace ops {

bool isChanceKind(StepEditKind kind) { return kind == kStepChanceAdding || kind == kStepChance; }

bool isStrokeKind(StepEditKind kind) {
    return kind == kStepDouble || kind == kStepTriple || kind == kStepQuadruple || kind == kStepRoll;
}

int nextChance(int chance) {
    // Tested from high to low, so a value between the stops skips to the stop below its band: 80
    // gives 50, not 75.
    if (chance >= 100) return 75;
    if (chance > 50) return 50;
    if (chance > 25) return 25;
    return 100;
}

void insertNote(Track& part, int step, int strokes, int chance) {
    Note note;
    note.step = step;
    // Step 4 gets 110, step 6 gets 92 and step 7 gets 64. The step counts from the start of the
    // pattern, not of the bar.
    note.vel = step % kStrongStepEvery == 0 ? kBeatVelocity : (step % 2 != 0 ? kOffStepVelocity : kEvenStepVelocity);
    note.swing = step % 2 != 0 && part.role != RoleKick;
    note.nudge_ms = 0.0f;
    note.prob = chance;
    note.ratchet = strokes;
    note.pitch = 0;
    // Appending and sorting can move the notes, so iterators into the part's notes must not be
    // used after this call.
    part.notes.push_back(note);
    sortPartNotes(part.notes);
}

StepEditResult editNote(Loop& loop, const std::string& id, int step, StepEditKind kind) {
    Track* part = findTrack(loop, id);
    if (part == nullptr || step < 0 || step >= loop.steps_per_bar * loop.bars) return kStepNothing;
    // The first note at the step takes stroke and chance changes; a toggle removes every note
    // there.
    auto hit = std::find_if(part->notes.begin(), part->notes.end(), [step](const Note& n) { return n.step == step; });
    const bool empty = hit == part->notes.end();

    StepEditResult result = kStepNothing;
    switch (kind) {
        case kStepToggle:
            if (empty) {
                insertNote(*part, step, 1, 100);
                result = kStepAdded;
            } else if (isMainKickBeat(loop, *part, step)) {
                // Leaves before the rhythm is marked as edited, as the other refusals do.
                return kStepMainKick;
            } else {
                std::erase_if(part->notes, [step](const Note& n) { return n.step == step; });
                result = kStepRemoved;
            }
            break;
        case kStepDouble:
        case kStepTriple:
        case kStepQuadruple:
            if (empty) {
                insertNote(*part, step, strokesOfKind(kind), 100);
                result = kStepAdded;
            } else {
                changeHit(kind, hit->ratchet, hit->prob);
                result = kStepChanged;
            }
            break;
        case kStepChanceAdding:
            if (empty) {
                // A new hit starts at 75, where one chance click would have taken a hit of chance
                // 100.
                insertNote(*part, step, 1, kChanceAddingChance);
                result = kStepAdded;
            } else {
                changeHit(kind, hit->ratchet, hit->prob);
                result = kStepChanged;
            }
            break;
        case kStepChance:
        case kStepRoll:
            if (empty) return kStepNoHit;
            changeHit(kind, hit->ratchet, hit->prob);
            result = kStepChanged;
            break;
        default: return kStepNothing;
    }
    // Only successful edits get this far, so the label marks a real change to the notes.
    part->rhythm = kEditedRhythm;
    return result;
}

StepEditResult editStep(Loop& loop, const std::string& id, int step, StepEditKind kind, bool separatePages,
                        bool* pagesSplit, bool* onFillHit) {
    if (pagesSplit != nullptr) *pagesSplit = false;
    if (onFillHit != nullptr) *onFillHit = false;
    const Track* part = findTrack(loop, id);
    if (part == nullptr) return kStepNothing;

    std::vector<FillHit> fillHits;
    // Only the list of fill hits is wanted here; the rendered loop is discarded.
    renderLoop(loop, &fillHits);

    if (const FillHit* fill = findFillHit(fillHits, id, step)) {
        // Edits of fill hits the arrangement no longer plays are dropped on this path.
        Loop work = loop;
        std::erase_if(work.fill_edits,
                      [&](const FillEdit& e) { return findFillHit(fillHits, e.track, e.step) == nullptr; });
        const StepEditResult result = editFillHit(work, *fill, id, step, kind);
        // On kStepNothing the pruned copy is thrown away and the note path starts again from the
        // untouched loop.
        if (result != kStepNothing) {
            loop = std::move(work);
            if (onFillHit != nullptr) *onFillHit = true;
            return result;
        }
    }

    Loop work = loop;
    // `part` still points into `loop`, not into `work`, and may be read only until `loop` is
    // replaced at the end.
    const PageStep page = pageStep(loop, *part, step, separatePages);
    bool split = false;
    StepEditResult result = kStepNothing;
    if (page.inBars34) {
        // The part's bars 3-4 notes have to be prepared before the edit, because editBars34Note
        // swaps them in as the pattern.
        if (work.bars34 == 1)
            ensurePartBars34(work, id);
        else
            split = splitBars34(work);
        result = editBars34Note(work, id, page.step, kind);
    } else {
        const int start = bars34Start(work);
        // With a start of 32, a length of 0 or 64 counts as whole, while 16 or 32 does not.
        const bool wholeLength = part->length_steps < 2 || part->length_steps >= 2 * start;
        if (start > 0 && separatePages && work.page_edits == 0 && work.bars34 != 1 && wholeLength)
            split = splitBars34(work);
        else
            ensurePartBars34(work, id);
        result = editNote(work, id, page.step, kind);
    }
    // Any split made for a refused edit disappears with the copy, and `pagesSplit` keeps the false
    // set at the top.
    if (!isEditResult(result)) return result;

    // A toggle under a fill changes nothing that plays: the fill's hit there goes off too.
    if (kind == kStepToggle && loop.rules_version >= 5) {
        const bool before = playsAt(renderLoop(loop), id, step);
        std::vector<FillHit> afterHits;
        const bool after = playsAt(renderLoop(work, &afterHits), id, step);
        // Example: the part's own hit was removed, but the fill still plays one there, so the step
        // sounds before and after. Without the off edit the click would seem to do nothing. An
        // existing edit of the step is left as it is.
        if (before == after && findFillHit(afterHits, id, step) != nullptr && findFillEdit(work, id, step) == nullptr) {
            FillEdit off;
            off.track = id;
            off.step = step;
            off.off = true;
            work.fill_edits.push_back(off);
        }
    }
    loop = std::move(work);
    if (pagesSplit != nullptr) *pagesSplit = split;
    return result;
}

}  // namespace ops
}  // namespace km
