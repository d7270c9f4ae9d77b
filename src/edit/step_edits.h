// Step edits on a loop: a click on a step of a part's row adds or removes a hit, gives it strokes
// or a chance, or edits the fill hit the loop plays there. Edits of bars 3-4 of a two-page loop
// give bars 3-4 their own notes first when the other page must keep what it plays.
#pragma once

#include <cstddef>
#include <string>

#include "model/loop.h"

namespace km {

// Stores one fill edit: with `existing` (a position in `fill_edits`, or kNoFillEdit) it is
// overwritten, or erased when the edit is neutral (on, chance 100, one stroke); without one a
// neutral edit is dropped and any other appended.
constexpr std::size_t kNoFillEdit = static_cast<std::size_t>(-1);
void setFillEdit(Loop& loop, std::size_t existing, const FillEdit& edit);

namespace ops {

enum StepEditKind : int {
    kStepToggle = 0,
    kStepDouble = 1,
    kStepTriple = 2,
    kStepQuadruple = 3,
    kStepChanceAdding = 4,
    kStepChance = 5,
    kStepRoll = 6,
};

enum StepEditResult : int {
    kStepNothing = 0,   // no such part, or the step lies outside the pattern
    kStepAdded = 1,     // a hit added, a fill hit brought back, or a left-out step plays again
    kStepRemoved = 2,   // a hit removed, or a fill hit switched off
    kStepChanged = 3,   // strokes or chance changed, or a fill hit over the part's own hit off
    kStepMainKick = 4,  // refused: the main kick stays on every beat
    kStepNoHit = 5,     // refused: no hit to give a chance or a roll
};

// The kinds that give a hit a chance, and those that give it strokes (double .. quadruple, roll).
bool isChanceKind(StepEditKind kind);
bool isStrokeKind(StepEditKind kind);

// The next chance of the chance cycle: 100 or more -> 75, 51..99 -> 50, 26..50 -> 25, else 100.
int nextChance(int chance);

// Appends a hit at `step` (velocity by its place in the beat, swing on odd steps of any part but
// the kick) and sorts the part's notes stably by step.
void insertNote(Track& part, int step, int strokes, int chance);

// Edits the part's pattern at `step` (within the pattern).
StepEditResult editNote(Loop& loop, const std::string& id, int step, StepEditKind kind);

// Edits the step as the loop plays it (up to bar 4 of a two-page loop): a fill hit there is
// edited through the loop's fill edits, anything else through the part's notes. `pagesSplit` is
// set when bars 3-4 got their own notes, `onFillHit` when a fill hit was edited.
StepEditResult editStep(Loop& loop, const std::string& id, int step, StepEditKind kind, bool separatePages,
                        bool* pagesSplit, bool* onFillHit);

}  // namespace ops
}  // namespace km
