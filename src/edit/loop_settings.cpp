/*
 * Turns raw command values into values a loop may store, and words the status line for each
 * change. The numeric functions clamp first and then edit the loop in place, while the text
 * functions only read. Nothing is kept between calls.
 */
#include "edit/loop_settings.h"

#include <algorithm>
#include <cmath>

namespace km {

const char* const kHostSyncOnText =
    "Host Sync: KESTO MAR takes your DAW's tempo, exactly. Click DAW again for your own tempo.";
const char* const kNoHostTempoText = "Your DAW gives no tempo yet: press Play in the DAW, then try again.";

namespace {

std::string wholeBpm(float bpm) { return std::to_string(std::lround(static_cast<double>(bpm))); }

bool followsKey(Role role) {
    return role == RoleKick || role == RolePercLow || role == RolePercMid || role == RolePercHigh || role == RoleTom;
}

}  // namespace

int orloAmountOf(double percent) {
    // NaN passes through std::clamp unchanged, and rounding it to an integer has no defined
    // result.
    if (std::isnan(percent)) return 0;
    return static_cast<int>(std::lround(std::clamp(percent, 0.0, 100.0)));
}

int clampPercentValue(int value) { return std::clamp(value, 0, 100); }

int clampOwnShare(int share) { return share < 0 ? -1 : std::min(share, 100); }

void applyKeyRoot(Loop& loop, int root) {
    // Pitches reset only on the change from a set key to off. Turning off a key that is already
    // off leaves pitches alone.
    if (root < 0 && loop.key_root >= 0)
        for (Track& part : loop.tracks)
            if (followsKey(part.role)) part.pitch = 0.0f;
    loop.key_root = root < 0 ? -1 : std::min(root, 11);
}

int loopLengthValue(const Loop& loop, int bars) {
    if (bars != 2 && bars != 4) return -1;
    // A 2-bar pattern stores 0 for a request of 2 and 4 for a request of 4.
    return loop.bars >= bars ? 0 : bars;
}

bool applySwingPercent(Loop& loop, double percent) {
    if (!std::isfinite(percent)) return false;
    const double p = std::clamp(percent, 0.0, 100.0);
    // 50 percent gives 0.5 + 0.125 = 0.625.
    loop.swing_ratio = static_cast<float>(p * 0.25 / 100.0 + 0.5);
    if (loop.swing_ratio > 0.5005f)
        for (Track& part : loop.tracks) {
            // The kick's flags are left as they are, so its odd steps gain no swing here.
            if (part.role == RoleKick) continue;
            for (std::vector<Note>* notes : {&part.notes, &part.notes_b})
                for (Note& note : *notes)
                    if (note.step % 2 == 1) note.swing = true;
        }
    return true;
}

namespace ops {
void setHatChoke(Loop& loop, bool on) {
    loop.hat_choke = on;
    loop.hat_choke_user = true;
}
}  // namespace ops

int heldSwingPartCount(const Loop& loop) {
    int count = 0;
    // A held swing below 0.5 counts as none. The comparison is exact, so a held ratio equal to the
    // loop's isn't counted.
    for (const Track& part : loop.tracks)
        if (part.lock_midi && part.swing_held >= 0.5f && part.swing_held != loop.swing_ratio) ++count;
    return count;
}

std::string hatChokeText(bool on) {
    return on ? "Hat choke Live Kit: a closed hat closes the ringing open hat. New variations keep it."
              : "Hat choke Off: open and closed hats ring on their own. New variations keep it.";
}

std::string orloOnText(bool on) {
    return on ? "ORLO on (Master Processing)." : "ORLO off: the mix is dry. The Amount stays for when you turn it on.";
}

std::string tempoLockText(bool on, float bpm) {
    return on ? "Tempo locked: new variations and genres keep " + wholeBpm(bpm) + " BPM."
              : "Tempo unlocked: the next new variation picks a tempo for the genre.";
}

std::string swingLockText(bool on) {
    return on ? "Swing locked: new variations keep this swing."
              : "Swing unlocked: each new variation picks a swing for the genre.";
}

std::string ownTempoText(const Loop& loop) {
    // The lock is named ahead of Auto Tempo when both are set.
    return "Your own tempo again: " + wholeBpm(loop.bpm) + " BPM" +
           (loop.bpm_lock ? ", locked." : loop.bpm_auto ? ", Auto Tempo." : ".");
}

}  // namespace km
