/*
 * Finds the peak of the mid signal, skips to the first frame that reaches a small share of it,
 * then steps on at a fixed rate in time and hashes each value relative to that peak.
 */
#include "catalog/sound_fingerprint.h"

#include <cmath>
#include <cstddef>

namespace km {

std::uint64_t soundFingerprint(const Sample& sample) {
    if (sample.left.empty()) return sample.pcm_released ? sample.fingerprint : 0;
    if (sample.sample_rate <= 0) return 0;

    const std::vector<float>& left = sample.left;
    const std::vector<float>& right = sample.rightOrLeft();
    const std::size_t n = left.size();
    auto mid = [&](std::size_t i) { return (left[i] + right[i]) * 0.5f; };

    float peak = 0.0f;
    for (std::size_t i = 0; i < n; ++i) peak = std::fmax(peak, std::fabs(mid(i)));
    if (!(peak > 0.0f)) return 0;

    const float startLevel = kFingerprintStartShare * peak;
    std::size_t start = 0;
    while (start < n && !(std::fabs(mid(start)) >= startLevel)) ++start;

    const double rate = static_cast<double>(sample.sample_rate);
    // At 44100 Hz this is 4, so every fourth frame is read; below 11025 Hz it is under 1 and some
    // frames are read twice.
    const double step = rate / kFingerprintReadRate;
    const double end = static_cast<double>(start) + kFingerprintSpanSeconds * rate;
    std::uint64_t hash = kFingerprintOffset;
    for (double position = static_cast<double>(start); position < static_cast<double>(n) && position < end;
         position += step) {
        const std::size_t k = static_cast<std::size_t>(position);
        const double share = static_cast<double>(mid(k) / peak);
        const auto level = static_cast<std::int64_t>(std::round(share * kFingerprintLevels));
        // A negative level wraps into the byte: -31 is hashed as 225.
        hash ^= static_cast<std::uint8_t>(level);
        hash *= kFingerprintPrime;
    }
    return hash;
}

}  // namespace km
