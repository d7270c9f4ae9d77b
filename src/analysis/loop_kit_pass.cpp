/*
 * Takes a loop in memory to a finished kit: a cleaned copy is made and its tempo analysed, then
 * hits are detected, fitted to a sixteenth grid, split by pad class and grouped into sounds.
 * prepareLoopForKit has to succeed before kitFromTiming, which divides by the copy's rate and
 * length. One list of hits is handed from stage to stage and its size is checked again where it
 * may have shrunk. A refusal leaves `ok` false and the reason in the message.
 */
#include "analysis/loop_kit_pass.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "analysis/found_sounds.h"
#include "analysis/hit_decomposition.h"
#include "analysis/hit_detection.h"
#include "analysis/hit_spectra.h"
#include "analysis/kick_tails.h"
#include "analysis/loop_analysis.h"
#include "analysis/sound_clusters.h"
#include "analysis/step_grid.h"
#include "platform/os/job_stop.h"

namespace km {

namespace {

constexpr float kSilentPeak = 0.0001f;
constexpr std::int32_t kFewestFrames = 100;
constexpr const char* kNoHits = "No clear drum hits found - Loop to kit needs a drum loop";

// Samples cleaned between two looks at the job's stop flag.
constexpr std::size_t kCleanBlock = 1 << 16;

double lengthSeconds(const Sample& loop) {
    return static_cast<double>(loop.left.size()) / static_cast<double>(loop.sample_rate);
}

// NaN and both infinities become silence instead of being clamped, so a broken sample does not
// turn into a full-scale click; 5.5 becomes 4.
float cleanValue(float x) { return std::isfinite(x) ? std::clamp(x, -4.0f, 4.0f) : 0.0f; }

std::string swingText(float swing) {
    // Written as a negation so that a NaN swing also reads as straight. Above it, 0.5 to 0.75 maps
    // to 0 to 100%: 0.62 gives 48%.
    if (!(swing > 0.505f)) return "straight";
    return "swing " + std::to_string(std::lround((swing - 0.5) * 400.0)) + "%";
}

}  // namespace

std::string loopKitTooLongText(const LoopKitOptions& options) {
    char text[160];
    std::snprintf(text, sizeof text, "Too long: Loop to kit takes loops of up to %.0f seconds (8 bars)",
                  options.maxSeconds);
    return text;
}

bool prepareLoopForKit(LoopKitResult& result, const Sample& loop, const LoopKitRef& ref, const LoopKitOptions& options,
                       Sample& working) {
    result = LoopKitResult{};
    // Checked before the length is measured, since lengthSeconds divides by the rate.
    if (!(loop.sample_rate >= kLoopKitLowestRate && loop.sample_rate <= kLoopKitHighestRate)) {
        result.message = kLoopKitRateText;
        return false;
    }
    if (loop.left.empty()) {
        result.message = "The file holds no sound";
        return false;
    }
    const double seconds = lengthSeconds(loop);
    if (seconds < options.minSeconds) {
        result.message = kLoopKitShortText;
        return false;
    }
    if (seconds > options.maxSeconds) {
        result.message = loopKitTooLongText(options);
        return false;
    }
    if (ref.templates.empty() || ref.featureSets.size() != kLoopKitWindowCount) {
        result.message = "The sound library is not loaded yet";
        return false;
    }
    working = Sample{};
    working.sample_rate = loop.sample_rate;
    working.channels = loop.channels;
    working.bits = loop.bits;
    working.is_float = loop.is_float;
    working.length_ms = loop.length_ms;
    working.attack_ms = loop.attack_ms;
    working.end_ms = loop.end_ms;
    working.rms = loop.rms;
    working.low_ratio = loop.low_ratio;
    working.brightness = loop.brightness;
    working.gain = 1.0f;
    // Copied and cleaned a block at a time: a long loop takes a while.
    const std::vector<float>& right = loop.right.size() == loop.left.size() ? loop.right : loop.left;
    const std::size_t frames = loop.left.size();
    working.left.reserve(frames);
    working.right.reserve(frames);
    float peak = 0.0f;
    for (std::size_t i = 0; i < frames; ++i) {
        if (i % kCleanBlock == 0) platform::throwIfJobStopped();
        working.left.push_back(cleanValue(loop.left[i]));
        // A right side whose length differs from the left, such as an empty one, was replaced by
        // the left above, so indexing it by the left's frame count stays in range.
        working.right.push_back(cleanValue(right[i]));
        peak = std::max({peak, std::fabs(working.left.back()), std::fabs(working.right.back())});
    }
    // Measured on the cleaned samples, not taken from the loop, so it matches the audio the later
    // stages read.
    working.peak = peak;
    if (peak < kSilentPeak) {
        result.message = "The file is silent";
        return false;
    }
    return true;
}

void kitFromTiming(LoopKitResult& result, const Sample& working, const LoopKitTiming& timing, const LoopKitRef& ref,
                   const LoopKitOptions& options, std::int32_t mode) {
    const double seconds = lengthSeconds(working);
    const double rate = working.sample_rate;
    result.wholeBars = timing.bars >= 1;
    // With whole bars the tempo follows from the file's length, not from the rounded analysed
    // value, so the grid does not drift: 4 bars in 8 seconds give 120 BPM.
    double tempo = result.wholeBars ? timing.bars * 4.0 * 60.0 / seconds : static_cast<double>(timing.bpm);
    std::int32_t analysedBars = timing.bars;
    if (mode == kLoopKitTempoDoubled) {
        tempo *= 2.0;
        // Twice the tempo puts twice the bars in the same time: 4 bars at 120 become 8 at 240.
        // Without whole bars the count below already uses the doubled tempo.
        if (result.wholeBars) analysedBars *= 2;
    }
    std::int32_t barsFound = analysedBars;
    if (!result.wholeBars) {
        // A last bar at least three quarters full counts as a bar. At 120 BPM, 7.5 seconds are
        // 3.75 bars and give 4, while 7 seconds give 3.
        const double bars = std::floor(seconds * tempo / 240.0 + 0.25);
        // The negated test also refuses NaN, and a tempo of zero stops here before the step length
        // divides by it.
        if (!(bars >= 1.0)) {
            result.message = "Too short: Loop to kit needs at least one bar";
            return;
        }
        // The cap keeps the conversion to a 32-bit integer in range.
        barsFound = static_cast<std::int32_t>(std::min(bars, 1e6));
    }
    // Only the result is cut to the limit; barsFound keeps the full count for placing the hits and
    // for the summary.
    result.bars = std::min(options.maxBars, barsFound);
    result.swing = std::clamp(timing.swing, 0.5f, 0.75f);
    // A quarter of a beat: 0.125 seconds at 120 BPM.
    const double stepSeconds = 60.0 / tempo / 4.0;

    // Each stage of a long loop takes a while; closing the instrument ends the pass between them.
    platform::throwIfJobStopped();
    std::vector<float> mono;
    mixToMono(mono, working);
    BandEnergies bands;
    bandEnergies(bands, mono, rate);
    if (bands.frames < kFewestFrames) {
        result.message = "Too short for a loop";
        return;
    }

    platform::throwIfJobStopped();
    OnsetRow onsets;
    onsetStrength(bands, result.wholeBars, onsets);
    std::vector<LoopKitWorkHit> hits = detectHits(onsets, stepSeconds, mono, rate);
    if (hits.size() < kFewestLoopHits) {
        result.message = kNoHits;
        return;
    }

    const StepGrid grid = fitStepGrid(hits, GridSearch{stepSeconds, result.wholeBars, mode, timing.swing});
    // Replaces the clamped analysed swing set above, which remains only when the pass is refused
    // before this point.
    result.swing = grid.swing;
    // A file of whole bars keeps the tempo its length dictates; otherwise the fitted step decides,
    // 15 being 60 seconds over 4 steps a beat: a step of 0.125 gives 120.
    const double fittedTempo = result.wholeBars ? tempo : 15.0 / grid.step;
    result.tempoBpm = static_cast<float>(std::round(fittedTempo * 10.0) / 10.0);
    const double maxEnergy = placeHitsOnGrid(hits, grid, GridInputs{result.wholeBars, barsFound, result.bars}, onsets,
                                             bands, mono, rate);
    if (hits.size() < kFewestLoopHits) {
        result.message = kNoHits;
        return;
    }

    platform::throwIfJobStopped();
    decomposeLoopHits(hits, ref.templates, maxEnergy);
    dropKickTails(hits, mono, rate, result.wholeBars);
    if (hits.size() < kFewestLoopHits) {
        result.message = kNoHits;
        return;
    }
    if (soundsLikeMusic(hits, result.residual, result.transientShare)) {
        result.message = "This sounds like music more than drums - Loop to kit needs a drum loop";
        return;
    }

    platform::throwIfJobStopped();
    measureHitFeatures(hits, working);
    const std::vector<LoopKitCluster> clusters = clusterHits(hits, ref, options.maxSounds);
    platform::throwIfJobStopped();
    const std::vector<LoopKitRoleRecord> records = decideRoles(clusters, hits, ref, result.bars);
    buildFoundSounds(result, records, hits, working, ref);

    result.ok = !result.sounds.empty();
    if (result.sounds.empty()) {
        result.message = "No drum sounds found";
        return;
    }
    // Placeholders have no hits and problem sounds are no drums, so a list holding nothing else is
    // refused; the sounds stay in the result.
    const bool anyDrum = std::any_of(result.sounds.begin(), result.sounds.end(), [](const LoopKitSound& s) {
        return s.hitCount >= 1 && s.problem.empty();
    });
    if (!anyDrum) {
        result.ok = false;
        result.message = "No drum sounds found - Loop to kit needs a drum loop";
        return;
    }
    // The summary counts only sounds with a cut sample, so it can name fewer than the result
    // holds.
    const int withAudio = static_cast<int>(std::count_if(result.sounds.begin(), result.sounds.end(),
                                                         [](const LoopKitSound& s) { return !s.sample.left.empty(); }));
    // Cutting takes precedence: 12 bars with a limit of 8 read as the first of the file, whether
    // or not the file was whole bars.
    const char* cut = options.maxBars < barsFound ? " (the first of the file)"
                      : result.wholeBars          ? ""
                                                  : " (not cut to whole bars)";
    char text[200];
    std::snprintf(text, sizeof text, "%.1f BPM, %d %s%s, %s - %zu hits, %d %s", result.tempoBpm, result.bars,
                  result.bars == 1 ? "bar" : "bars", cut, swingText(result.swing).c_str(), result.hits.size(), withAudio,
                  withAudio == 1 ? "sound" : "sounds");
    result.message = text;
}

void analyseLoopToKit(LoopKitResult& result, const Sample& loop, const LoopKitRef& ref, const std::string& fileName,
                      const LoopKitOptions& options, std::int32_t mode) {
    Sample working;
    if (!prepareLoopForKit(result, loop, ref, options, working)) return;
    LoopAnalysis analysis;
    // Runs on the cleaned copy, so the analysis sees no NaN or infinity. The mode is not passed
    // in: both tempo readings start from the same analysis, and doubling happens in kitFromTiming.
    analyseLoopAudio(analysis, working, options.minBpm, options.maxBpm, fileName);
    if (!analysis.ok) {
        result.message = analysis.text.empty() ? "No tempo found - is it a drum loop?" : analysis.text;
        return;
    }
    // The timing is filled by position in the order bars, bpm, swing, which is not the order of
    // the fields in LoopAnalysis.
    kitFromTiming(result, working, LoopKitTiming{analysis.bars, analysis.bpm, analysis.swing}, ref, options, mode);
}

}  // namespace km
