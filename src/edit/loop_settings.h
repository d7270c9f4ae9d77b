// Whole-loop settings as the editor's commands change them: clamps, the key root, swing, the
// loop length, hat choke, the tempo-mode messages and the count of parts holding their own swing.
// Plain edits of a loop; the plug-in wraps them in its command frame.
#pragma once

#include <string>

#include "model/loop.h"

namespace km {

constexpr int kOrloOnDefaultAmount = 25;
constexpr int kOrloEditAlgorithm = 2;  // the algorithm every amount or on/off change selects

// The ORLO amount as the project stores it: clamped to 0..100, halves away from zero; 0 for NaN.
int orloAmountOf(double percent);
// A 0..100 slider value.
int clampPercentValue(int value);
// "own_share": below 0 means "as built" (-1), at most 100.
int clampOwnShare(int share);

// Key root -1 (off) or 0..11; turning a set key off resets the pitch of kick, percussion and tom.
void applyKeyRoot(Loop& loop, int root);

// The "length_bars" value a request for `bars` stores: 0 when the pattern already has that many
// bars; -1 for a request other than 2 or 4.
int loopLengthValue(const Loop& loop, int bars);

// Swing from a 0..100 percent (clamped): ratio 0.5..0.75; above 0.5005 every odd-step note of a
// part other than the kick swings. Lowering never clears a flag. Non-finite: false, no change.
bool applySwingPercent(Loop& loop, double percent);

namespace ops {
// Hat choke as the user's own choice, kept by new variations.
void setHatChoke(Loop& loop, bool on);
}  // namespace ops

// Parts that keep their own rhythm and a swing other than the loop's.
int heldSwingPartCount(const Loop& loop);

// Status texts.
std::string hatChokeText(bool on);
std::string orloOnText(bool on);
std::string tempoLockText(bool on, float bpm);
std::string swingLockText(bool on);
std::string ownTempoText(const Loop& loop);
extern const char* const kHostSyncOnText;
extern const char* const kNoHostTempoText;

}  // namespace km
