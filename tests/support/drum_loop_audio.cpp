/*
 * Mixes a hat and a kick, each rendered once, into one buffer at times worked out from tempo,
 * swing and step shifts. The spec from houseLoop can be changed before renderDrumLoop turns it
 * into a sample.
 */
#include "support/drum_loop_audio.h"

#include <cmath>

#include "support/audio_fixtures.h"
#include "support/one_shot_sounds.h"

namespace kmtest {

DrumLoopSpec houseLoop(double bpm, int bars, double swing) {
    DrumLoopSpec spec;
    spec.bpm = bpm;
    spec.bars = bars;
    spec.swing = swing;
    for (int step = 0; step < 16; ++step) spec.stepLevels[step] = step % 2 == 0 ? 0.5f : 0.35f;
    return spec;
}

km::Sample renderDrumLoop(const DrumLoopSpec& spec) {
    const double beat = 60.0 / spec.bpm;
    const double sixteenth = beat / 4.0;
    const double length = spec.bars * 4 * beat + spec.tailSeconds;
    std::vector<float> mix(static_cast<std::size_t>(std::llround(length * spec.rate)), 0.0f);
    const std::vector<float> hat = noiseHit(0.05, 90.0, 11, spec.rate, 1.0f);
    const std::vector<float> kick = drumHit(spec.rate, 0.0, 0.2, 55.0, 5);
    const auto add = [&](const std::vector<float>& hit, float level, double at) {
        auto start = static_cast<std::size_t>(std::llround(at * spec.rate));
        // Overlapping hits add up, and one that runs past the end is cut, not wrapped round.
        for (std::size_t i = 0; i < hit.size() && start + i < mix.size(); ++i) mix[start + i] += level * hit[i];
    };
    for (int bar = 0; bar < spec.bars; ++bar) {
        for (int step = 0; step < 16; ++step) {
            const double barStart = bar * 4 * beat;
            // Only odd steps move: swing 0.5 adds nothing, 0.6 at 120 bpm adds 0.2 * 125 = 25 ms.
            const double late = step % 2 == 1 ? (2.0 * spec.swing - 1.0) * sixteenth : 0.0;
            double at = barStart + step * sixteenth + late;
            if (!spec.stepShiftMs.empty()) at += spec.stepShiftMs[step] / 1000.0;
            // A shift can pull the first step below zero, which would become a huge unsigned index
            // and lose the hit.
            if (at < 0.0) at = 0.0;
            if (spec.stepLevels[step] > 0.0f) add(hat, spec.stepLevels[step], at);
            // The kick keeps to the straight grid, without swing or shift.
            if (spec.kickOnBeats && step % 4 == 0) add(kick, 0.8f, barStart + step * sixteenth);
        }
    }
    km::Sample sample;
    sample.sample_rate = spec.rate;
    sample.channels = 1;
    sample.left = mix;
    sample.right = std::move(mix);
    sample.length_ms = static_cast<double>(sample.left.size()) * 1000.0 / spec.rate;
    return sample;
}

}  // namespace kmtest
