/*
 * Looks up the tempo range for a genre and writes a finished analysis into a loop. The result is
 * tested before anything is written, and the note flags come last because they depend on the swing
 * just stored.
 */
#include "analysis/loop_match_apply.h"

#include <algorithm>
#include <cmath>

#include "model/tempo.h"
#include "rules/style.h"

namespace km {

namespace {

// Kick notes and even steps lose the flag. Odd steps of other parts gain it when the loop swings
// and otherwise keep what they had.
void setSwingFlags(std::vector<Note>& notes, bool kick, bool swung) {
    for (Note& note : notes) {
        const bool odd = note.step % 2 != 0;
        if (kick || !odd) {
            note.swing = false;
        } else if (swung) {
            note.swing = true;
        }
    }
}

// A value that is not a number falls to the lower bound rather than through the clamp.
float clampOr(float value, float low, float high) { return std::isnan(value) ? low : std::clamp(value, low, high); }

}  // namespace

TempoRange matchTempoRange(const Rules& rules, const std::string& genre) {
    TempoRange range;
    if (const Style* style = rules.findStyle(genre)) {
        range.low = static_cast<float>(style->tempoMin);
        range.high = static_cast<float>(style->tempoMax);
    }
    return range;
}

bool applyLoopMatch(Loop& loop, const LoopAnalysis& result) {
    if (!result.ok) return false;
    setLoopBpm(loop, clampOr(result.bpm, kMatchLowestBpm, kMatchHighestBpm));
    loop.swing_ratio = clampOr(result.swing, 0.5f, kMatchHighestSwing);
    loop.energy = std::clamp(result.energy, 0, 100);
    // Both tables are replaced together or not at all, so old and new groove values do not mix.
    if (result.grooveMs.size() == kGrooveSteps && result.grooveVel.size() == kGrooveSteps) {
        loop.groove_ms = result.grooveMs;
        loop.groove_vel = result.grooveVel;
    }
    // Reads the clamped value: an analysed swing of 0.3 or NaN was stored as 0.5 and counts as
    // straight.
    const bool swung = loop.swing_ratio > 0.5f;
    for (Track& part : loop.tracks) {
        const bool kick = part.role == RoleKick;
        setSwingFlags(part.notes, kick, swung);
        setSwingFlags(part.notes_b, kick, swung);
    }
    return true;
}

}  // namespace km
