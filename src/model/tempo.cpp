/*
 * Changes a loop's tempo and keeps its flags consistent. While bpm_host is set, bpm_local holds
 * the loop's own tempo for restoring later; ending the follow resets it to 0.
 */
#include "model/tempo.h"

#include <algorithm>
#include <cmath>

namespace km {

float hostTempo(double hostBpm) { return static_cast<float>(std::clamp(hostBpm, double{kMinBpm}, double{kMaxBpm})); }

void setLoopBpm(Loop& loop, float bpm) {
    // NaN would pass through std::clamp unchanged.
    if (!std::isfinite(bpm)) return;
    // In float, as the tempo field shows it: 123.45f * 10 is exactly 1234.5 and rounds up.
    const float tenths = std::round(bpm * 10.0f);
    loop.bpm = std::clamp(tenths / 10.0f, kMinBpm, kMaxBpm);
    loop.bpm_auto = false;
    if (loop.bpm_host) {
        loop.bpm_host = false;
        loop.bpm_local = 0.0f;
    }
}

// Unlocking does not turn bpm_auto back on.
void setTempoLock(Loop& loop, bool on) {
    loop.bpm_lock = on;
    if (on) loop.bpm_auto = false;
}

void setHostTempoFollow(Loop& loop, bool on, double hostBpm) {
    if (on) {
        // The negated test also rejects NaN. A second call while following must not overwrite
        // bpm_local with the host's tempo.
        if (!(hostBpm > 0.0) || loop.bpm_host) return;
        loop.bpm_local = loop.bpm;
        loop.bpm_host = true;
        loop.bpm = hostTempo(hostBpm);
        return;
    }
    if (!loop.bpm_host) return;
    // With an unusable saved tempo, the loop keeps the host's last one.
    if (loop.bpm_local >= kMinBpm && loop.bpm_local <= kMaxBpm) loop.bpm = loop.bpm_local;
    loop.bpm_host = false;
    loop.bpm_local = 0.0f;
}

bool followHostTempo(Loop& loop, double hostBpm) {
    if (!(hostBpm > 0.0) || !loop.bpm_host) return false;
    const float bpm = hostTempo(hostBpm);
    if (loop.bpm == bpm) return false;
    loop.bpm = bpm;
    return true;
}

}  // namespace km
