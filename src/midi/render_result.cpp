/*
 * Works out a loop's length in frames, then uses that count to accept or refuse a render by total
 * samples and by WAV size.
 */
#include "midi/render_result.h"

#include <cmath>

#include "catalog/wav_writer.h"

namespace km {

std::uint64_t offlineRenderFrames(const Loop& loop, int rate) {
    // The negated test also sends a NaN tempo to 0.
    if (loop.bars <= 0 || loop.steps_per_bar <= 0 || rate <= 0 || !(loop.bpm > 0.0f)) return 0;
    const auto steps = static_cast<std::int64_t>(loop.steps_per_bar) * static_cast<std::int64_t>(loop.bars);
    // 64 steps at 120 bpm and 48000 Hz last 8 seconds: 384000 frames.
    const double frames = static_cast<double>(steps) * 0.25 * 60.0 / static_cast<double>(loop.bpm) * rate;
    // Far beyond any render that fits; keeps the conversion defined for absurd tempos.
    if (!(frames < 1e18)) return static_cast<std::uint64_t>(1e18);
    return static_cast<std::uint64_t>(std::round(frames));
}

bool checkOfflineRenderSize(const Loop& loop, int rate, std::string& message) {
    const std::uint64_t frames = offlineRenderFrames(loop, rate);
    const std::uint64_t buffers = loop.tracks.size() + 3;  // stems, mix, reverb stem, reverb input
    const std::uint64_t perBuffer = frames * 2;
    // Frames are tested alone first because at the 1e18 cap the product with `buffers` can wrap
    // around 64 bits and look small.
    if (frames > kMaxRenderSamples || perBuffer * buffers > kMaxRenderSamples) {
        message = "the loop is too long to render";
        return false;
    }
    if (!wav24DataBytes(frames)) {
        message = "the loop is too long for a WAV file";
        return false;
    }
    return true;
}

}  // namespace km
