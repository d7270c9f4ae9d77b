/*
 * Finds where a sound is audible by taking the RMS of short overlapping windows and keeping the
 * span between the first and last loud ones. A window is loud relative to the sound's own peak,
 * but never below a fixed floor. The length in milliseconds is derived from that span, and a
 * catalog entry is measured only when it has no stored length.
 */
#include "catalog/energy_envelope.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace km {

namespace {

// Frames of a window or hop at this rate, at least one.
std::uint64_t framesOf(double seconds, std::int32_t sampleRate) {
    // At 44100 Hz a window is 88 frames and a hop 44. At very low rates the rounding gives 0, and
    // a hop of 0 would never end the loop over the frames.
    const long frames = std::lround(static_cast<double>(sampleRate) * seconds);
    return frames < 1 ? 1 : static_cast<std::uint64_t>(frames);
}

double sumOfSquares(const float* side, std::uint64_t begin, std::uint64_t end) {
    double sum = 0.0;
    for (std::uint64_t i = begin; i < end; ++i) sum += static_cast<double>(side[i]) * static_cast<double>(side[i]);
    return sum;
}

}  // namespace

bool energyEnvelope(const float* left, const float* right, std::uint64_t frames, std::int32_t sampleRate,
                    std::uint64_t& first, std::uint64_t& last) {
    first = 0;
    last = 0;
    if (left == nullptr || frames == 0 || sampleRate < 1) return false;
    if (right == nullptr) right = left;

    const std::uint64_t window = framesOf(kEnvelopeWindowSeconds, sampleRate);
    const std::uint64_t hop = framesOf(kEnvelopeHopSeconds, sampleRate);

    std::vector<double> envelope;
    envelope.reserve(static_cast<std::size_t>(frames / hop + 1));
    double peak = 0.0;
    for (std::uint64_t start = 0; start < frames; start += hop) {
        const std::uint64_t end = std::min(start + window, frames);
        // The louder side counts, not the mean, so a sound on one side only keeps its full level.
        // The last windows may be cut short and are divided by their own length.
        const double louder = std::max(sumOfSquares(left, start, end), sumOfSquares(right, start, end));
        const double value = std::sqrt(louder / static_cast<double>(std::max<std::uint64_t>(end - start, 1)));
        envelope.push_back(value);
        peak = std::max(peak, value);
    }
    if (envelope.empty() || peak <= kEnvelopeSilenceFloor) return false;

    // A peak of 1.0 gives about 0.0071; a peak of 0.01 would give 0.00007, so the floor applies.
    const double threshold = std::max(kEnvelopeSilenceFloor, peak * kEnvelopeRelativeThreshold);
    const std::size_t count = envelope.size();
    auto loud = [&](std::size_t k) { return envelope[k] >= threshold; };
    auto runOfThreeAt = [&](std::size_t k) { return k + 2 < count && loud(k) && loud(k + 1) && loud(k + 2); };

    // Prefer runs of three loud windows so that a lone click at either end does not count.
    std::size_t startWindow = count;
    std::size_t endWindow = count;
    for (std::size_t k = 0; k < count; ++k) {
        if (runOfThreeAt(k)) {
            startWindow = k;
            break;
        }
    }
    if (startWindow < count) {
        for (std::size_t k = count; k-- > 0;) {
            if (runOfThreeAt(k)) {
                // The run's last window, not its first, ends the range.
                endWindow = k + 2;
                break;
            }
        }
    } else {
        // No run of three exists, as in a very short sound: single loud windows count, and the
        // peak's own window is one.
        for (std::size_t k = 0; k < count; ++k) {
            if (loud(k)) {
                startWindow = k;
                break;
            }
        }
        for (std::size_t k = count; k-- > 0;) {
            if (loud(k)) {
                endWindow = k;
                break;
            }
        }
    }
    if (startWindow >= count) return false;

    first = static_cast<std::uint64_t>(startWindow) * hop;
    // Windows 10 to 20 at 44100 Hz give frames 440 to 968, about 12 ms; the end is held to the
    // buffer.
    last = std::min(static_cast<std::uint64_t>(endWindow) * hop + window, frames);
    return first < last;
}

double activeLengthMs(const float* left, const float* right, std::uint64_t frames, std::int32_t sampleRate) {
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    if (!energyEnvelope(left, right, frames, sampleRate, first, last)) return 0.0;
    return static_cast<double>(last - first) * 1000.0 / static_cast<double>(sampleRate);
}

double sampleActiveMs(const Sample& entry) {
    // A negative value means not measured yet; the audio must then still be held, as an empty
    // buffer gives 0.
    if (entry.active_ms >= 0.0) return entry.active_ms;
    return activeLengthMs(entry.left.data(), entry.rightOrLeft().data(), entry.left.size(), entry.sample_rate);
}

}  // namespace km
