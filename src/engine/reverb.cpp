#include "engine/reverb.h"

#include <algorithm>
#include <cmath>

namespace km {

namespace {

constexpr std::array<int, kReverbCombs> kCombTunings = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
constexpr std::array<int, kReverbAllpasses> kAllpassTunings = {556, 441, 341, 225};
constexpr double kTuningRate = 44100.0;
constexpr std::int32_t kMinRate = 8000;
constexpr std::int32_t kMaxRate = 768000;
constexpr float kInputGain = 0.015f;
constexpr float kAllpassFeedback = 0.5f;
// Decaying values below this are flushed so the tail never turns denormal.
constexpr float kFlushBelow = 1e-15f;

float flushed(float v) { return std::fabs(v) < kFlushBelow ? 0.0f : v; }

std::size_t tunedLength(int tuning, double scale) {
    return std::max<std::size_t>(1, static_cast<std::size_t>(tuning * scale));
}

}  // namespace

void Reverb::resize(std::int32_t sampleRate, std::int32_t roomPct) {
    const std::int32_t rate = sampleRate <= 0 ? kReverbDefaultRate : std::clamp(sampleRate, kMinRate, kMaxRate);
    const double scale = rate / kTuningRate;
    for (int k = 0; k < kReverbCombs; ++k) {
        lines_[static_cast<std::size_t>(k)].assign(tunedLength(kCombTunings[static_cast<std::size_t>(k)], scale), 0.0f);
        lines_[static_cast<std::size_t>(k + kReverbCombs)].assign(
            tunedLength(kCombTunings[static_cast<std::size_t>(k)] + kReverbStereoSpread, scale), 0.0f);
    }
    const std::size_t firstAllpass = 2 * kReverbCombs;
    for (int k = 0; k < kReverbAllpasses; ++k) {
        lines_[firstAllpass + static_cast<std::size_t>(k)].assign(
            tunedLength(kAllpassTunings[static_cast<std::size_t>(k)], scale), 0.0f);
        lines_[firstAllpass + static_cast<std::size_t>(k + kReverbAllpasses)].assign(
            tunedLength(kAllpassTunings[static_cast<std::size_t>(k)] + kReverbStereoSpread, scale), 0.0f);
    }
    for (std::size_t k = 0; k < kLines; ++k) {
        data_[k] = lines_[k].data();
        length_[k] = lines_[k].size();
    }
    setSize(roomPct);
    clear();
}

void Reverb::setSize(std::int32_t roomPct) {
    const float p = static_cast<float>(std::clamp(roomPct, 0, 100)) / 100.0f;
    feedback_ = 0.27f * p + 0.7f;
    damping_ = 0.4f - 0.2f * p;
}

void Reverb::clear() {
    for (std::vector<float>& line : lines_) std::fill(line.begin(), line.end(), 0.0f);
    combState_.fill(0.0f);
    index_.fill(0);
}

void Reverb::process(float sendLeft, float sendRight, float& wetLeft, float& wetRight) {
    wetLeft = 0.0f;
    wetRight = 0.0f;
    if (lines_[0].empty()) return;
    float input = (sendLeft + sendRight) * kInputGain;
    // One bad sample would otherwise ring in the lines until the next clear.
    if (!std::isfinite(input)) input = 0.0f;

    const float damping = damping_;
    const float keep = 1.0f - damping;
    float sums[2] = {0.0f, 0.0f};
    const float feedback = feedback_;
    for (std::size_t side = 0; side < 2; ++side) {
        for (std::size_t k = side * kReverbCombs; k < (side + 1) * kReverbCombs; ++k) {
            float* line = data_[k];
            std::uint64_t at = index_[k];
            const float y = line[at];
            const float state = flushed(damping * combState_[k] + keep * y);
            combState_[k] = state;
            line[at] = flushed(state * feedback + input);
            index_[k] = ++at == length_[k] ? 0 : at;
            sums[side] += y;
        }
    }
    float out[2];
    for (std::size_t side = 0; side < 2; ++side) {
        float x = sums[side];
        for (std::size_t k = 0; k < kReverbAllpasses; ++k) {
            const std::size_t n = 2 * kReverbCombs + side * kReverbAllpasses + k;
            float* line = data_[n];
            std::uint64_t at = index_[n];
            const float y = line[at];
            line[at] = flushed(kAllpassFeedback * y + x);
            index_[n] = ++at == length_[n] ? 0 : at;
            x = y - x;
        }
        out[side] = x;
    }
    wetLeft = out[0];
    wetRight = out[1];
}

void Reverb::processBlock(const float* sendLeft, const float* sendRight, float* wetLeft, float* wetRight,
                          std::size_t frames) {
    for (std::size_t f = 0; f < frames; ++f) process(sendLeft[f], sendRight[f], wetLeft[f], wetRight[f]);
}

}  // namespace km
