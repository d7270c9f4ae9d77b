/*
 * Moves a host's transport forward in time and replaces tempos, positions and sample rates that
 * are out of range.
 */
#include "platform/plugin/time_info.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace platform {

TimeInfo timeInfoAfter(const TimeInfo& start, std::int64_t frames, double sampleRate)
{
    TimeInfo info = start;
    // At tempo 120, speed 1 and 48000 Hz, 24000 frames add 24000 * (120 / 60 / 48000) = 1 quarter
    // note.
    if (start.transportRunning && start.tempo > 0.0 && sampleRate > 0.0)
        info.ppqPosition = start.ppqPosition + double(frames) * (start.tempo * start.speed / 60.0 / sampleRate);
    if (frames > 0)
        info.passFrom = info.leapFrom = std::numeric_limits<double>::infinity();  // told with its position only
    return info;
}

TimeInfo usableTransport(const TimeInfo& info)
{
    const bool tempo = info.tempo == 0.0 || (info.tempo >= kLeastHostTempo && info.tempo <= kMostHostTempo);
    const bool position = std::fabs(info.ppqPosition) <= kFarthestHostPosition;  // false for NaN
    return tempo && position ? info : TimeInfo{};
}

double clampSampleRate(double sampleRate)
{
    // Tested first because clamp compares, and with NaN those comparisons are false, so NaN would
    // pass through.
    if (std::isnan(sampleRate))
        return 44100.0;
    return std::clamp(sampleRate, 8000.0, 768000.0);
}

}  // namespace platform
