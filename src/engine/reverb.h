// The one stereo room reverb: eight parallel damped feedback combs and four series allpasses per
// channel (the Freeverb arrangement with its tunings and 23-frame stereo spread), fed in mono.
// The room size maps to feedback and damping. It has no wet or dry gain of its own.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace km {

constexpr int kReverbCombs = 8;
constexpr int kReverbAllpasses = 4;
constexpr int kReverbStereoSpread = 23;
constexpr std::int32_t kReverbDefaultRate = 44100;
constexpr std::int32_t kReverbDefaultSize = 35;

class Reverb {
public:
    static constexpr int kLines = 2 * (kReverbCombs + kReverbAllpasses);

    // Sizes every line for the rate (filled with zeros, the tail discarded), then sets the size
    // and clears. A rate of 0 or less counts as 44100; rates are held to 8000..768000.
    void resize(std::int32_t sampleRate, std::int32_t roomPct);
    // Room size 0..100 (clamped): takes effect at the next frame, the tail kept.
    void setSize(std::int32_t roomPct);
    // Silences the tail at once.
    void clear();
    // One stereo frame; silence until the first resize.
    void process(float sendLeft, float sendRight, float& wetLeft, float& wetRight);
    // A block, frame by frame: the same results as `process` for each frame. The wet may be
    // written over the send of its side: a frame's sends are read before its wet is written.
    void processBlock(const float* sendLeft, const float* sendRight, float* wetLeft, float* wetRight, std::size_t frames);

    bool isSized() const { return !lines_[0].empty(); }
    float feedback() const { return feedback_; }
    float damping() const { return damping_; }
    // Line lengths in frames: combs left 0..7, right 8..15, then allpasses left 16..19, right 20..23.
    std::size_t lineLength(int line) const { return lines_[static_cast<std::size_t>(line)].size(); }

private:
    // Frames over which no line wraps, all lines at once.
    void processRun(const float* sendLeft, const float* sendRight, float* wetLeft, float* wetRight, std::size_t frames);

    std::array<std::vector<float>, kLines> lines_;
    // Each line's data and length, kept beside the lines so a frame reads no vector bookkeeping.
    std::array<float*, kLines> data_{};
    std::array<std::uint64_t, kLines> length_{};
    std::array<std::uint64_t, kLines> index_{};
    float feedback_ = 0.0f;
    float damping_ = 0.0f;
    std::array<float, 2 * kReverbCombs> combState_{};
};

}  // namespace km
