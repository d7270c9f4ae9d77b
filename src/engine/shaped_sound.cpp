/*
 * Turns one catalog sample and a part's settings into finished stereo channels. renderShapedSound
 * copies the sample, then hands the two vectors and a lead in milliseconds through a fixed chain:
 * layer, pitch, decay, high-pass, low-pass, drive, and last either the forward cut or the
 * reversal. The steps work in place and rely on both channels having the same length. Steps that
 * move the hit moment rewrite the lead with it. needsShaping and shapeKey read the same settings,
 * so a new setting has to be added in all three places.
 */
#include "engine/shaped_sound.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/reverse_sound.h"
#include "model/det_math.h"

namespace km {

namespace {

bool isReverseRole(Role role) { return role == RoleReverseClap || role == RoleReverseHat; }

std::int64_t roundHalfAway(double x) { return static_cast<std::int64_t>(std::llround(x)); }

// The value of `side` at a fractional position, straight lines between frames, 0 past the end.
double valueAt(const std::vector<float>& side, double position) {
    const double whole = std::floor(position);
    const auto k = static_cast<std::size_t>(whole);
    if (k + 1 < side.size()) return side[k] + (static_cast<double>(side[k + 1]) - side[k]) * (position - whole);
    if (k < side.size()) return side[k];
    return 0.0;
}

// `step` is how many source frames one output frame advances: with step 2 the output reads frames
// 0, 2, 4 and so on, half as long and an octave higher.
std::vector<float> resampled(const std::vector<float>& side, std::size_t frames, double step) {
    std::vector<float> out(frames);
    for (std::size_t i = 0; i < frames; ++i) out[i] = static_cast<float>(valueAt(side, static_cast<double>(i) * step));
    return out;
}

float highestMagnitude(const std::vector<float>& left, const std::vector<float>& right) {
    float peak = 0.0f;
    for (float v : left) peak = std::max(peak, std::fabs(v));
    for (float v : right) peak = std::max(peak, std::fabs(v));
    return peak;
}

// Also lengthens: when `frames` exceeds the current size the new frames are silent, which addLayer
// uses to make room for a longer layer.
void cutTo(std::vector<float>& left, std::vector<float>& right, std::size_t frames) {
    left.resize(frames);
    right.resize(frames);
}

// A negative or non-finite pre-transient counts as 0, so the delays in addLayer cannot become
// negative.
double preTransientMs(const Sample& sound) { return std::isfinite(sound.pre_ms) ? std::max(0.0f, sound.pre_ms) : 0.0; }

// Layers a second sound onto the main one, the two aligned on their pre-transient points.
void addLayer(const Sample& main, const Sample& layer, float layerGainPct, std::vector<float>& left,
              std::vector<float>& right, float& leadMs) {
    const double mainRate = main.sample_rate;
    const double mainPre = preTransientMs(main);
    const double layerPre = preTransientMs(layer);
    // The later hit moment wins and only the other sound is delayed. With 5 ms for the main sound,
    // 12 ms for the layer and a rate of 48000, the main sound moves back 7 ms (336 frames), the
    // layer starts at frame 0 and the lead becomes 12 ms.
    const double aligned = std::max(mainPre, layerPre);
    const std::int64_t mainDelay = roundHalfAway((aligned - mainPre) / 1000.0 * mainRate);
    const std::int64_t layerDelay = roundHalfAway(mainRate * (aligned - layerPre) / 1000.0);
    if (mainDelay > 0) {
        left.insert(left.begin(), static_cast<std::size_t>(mainDelay), 0.0f);
        right.insert(right.begin(), static_cast<std::size_t>(mainDelay), 0.0f);
    }
    leadMs = static_cast<float>(aligned);

    // The layer is converted to the main sound's rate while mixing. A 48000 Hz layer of 1000
    // frames on a 44100 Hz main sound has a step of about 1.088 and fills 919 frames.
    const double step = static_cast<double>(layer.sample_rate) / mainRate;
    const auto frames = static_cast<std::size_t>(std::ceil(static_cast<double>(layer.left.size()) / step));
    const auto offset = static_cast<std::size_t>(layerDelay);
    if (left.size() < offset + frames) cutTo(left, right, offset + frames);

    // The result carries only the main sound's gain, so the layer is weighted by its own gain
    // divided by that one. With a layer gain of 0.5, a main gain of 2 and 100 percent, the weight
    // is 0.25, and applying the gain of 2 later brings the layer back to 0.5. The 1e-6 floor
    // prevents a division by zero.
    const double level = layerGainPct > 200.0f ? 2.0 : std::max(0.0f, layerGainPct) / 100.0;
    const double weight = level * layer.gain / std::max(static_cast<double>(main.gain), 1e-6);
    const std::vector<float>& layerRight = layer.right.empty() ? layer.left : layer.right;
    for (std::size_t i = 0; i < frames; ++i) {
        const double position = static_cast<double>(i) * step;
        left[offset + i] = static_cast<float>(left[offset + i] + valueAt(layer.left, position) * weight);
        right[offset + i] = static_cast<float>(right[offset + i] + valueAt(layerRight, position) * weight);
    }
}

// Changes pitch by resampling, so length and lead shrink or grow with it. Up 12 semitones gives
// ratio 2: 1000 frames with a 10 ms lead become 500 frames with 5 ms. Without the lead's division
// the hit would drift off the beat.
void applyPitch(float semitones, std::vector<float>& left, std::vector<float>& right, float& leadMs) {
    const double ratio = detPow(2.0, std::clamp(semitones, -kShapePitchRange, kShapePitchRange) / 12.0);
    leadMs = static_cast<float>(leadMs / ratio);
    const auto frames = std::max<std::size_t>(1, static_cast<std::size_t>(static_cast<double>(left.size()) / ratio));
    left = resampled(left, frames, ratio);
    right = resampled(right, frames, ratio);
}

// Keeps the first part of the sound and fades its last third along a squared curve. At 50 percent
// of 3000 frames, 1500 are kept and frames 1000 to 1499 fade; halfway through the fade the gain is
// 0.25.
void applyDecay(float decayPct, std::vector<float>& left, std::vector<float>& right) {
    const float kept = std::clamp(decayPct, 5.0f, 100.0f);
    // The negated comparison also returns for NaN, which clamp passes through.
    if (!(kept < kShapeDecayKeep)) return;
    const std::size_t length = left.size();
    const std::size_t keep = std::max<std::size_t>(16, static_cast<std::size_t>(kept * static_cast<double>(length) / 100.0));
    const std::size_t fade = std::max<std::size_t>(8, keep / 3);
    // The 16-frame minimum can exceed a very short sound, hence the second bound: with 10 frames,
    // `keep` is 16, only frames 8 and 9 are faded and nothing is cut.
    for (std::size_t j = 0; j < fade && keep - fade + j < length; ++j) {
        const double g = static_cast<double>(fade - j) / static_cast<double>(fade);
        const std::size_t frame = keep - fade + j;
        left[frame] = static_cast<float>(left[frame] * (g * g));
        right[frame] = static_cast<float>(right[frame] * (g * g));
    }
    if (keep < length) cutTo(left, right, keep);
}

// A second-order cut filter run in place over one channel from a zero state.
struct CutFilter {
    double b0, b1, b2, a1, a2;

    // The cutoff is held between 20 Hz and 0.45 of the rate (19845 Hz at 44100), below the
    // half-rate limit where the design breaks down. Dividing by 1.414 gives a Q of about 0.707, a
    // response without a resonant bump. The coefficients come out already divided by a0, as `run`
    // expects.
    static CutFilter design(float cutoffHz, std::int32_t rate, bool highPass) {
        const double limit = 0.45 * rate;
        const double fc = cutoffHz > limit ? limit : std::max(20.0, static_cast<double>(cutoffHz));
        const double w0 = fc * 6.2831855 / rate;
        const double alpha = detSin(w0) / 1.414;
        const double c = detCos(w0);
        const double a0 = 1.0 + alpha;
        CutFilter f{};
        f.b0 = (highPass ? 1.0 + c : 1.0 - c) / 2.0 / a0;
        f.b1 = highPass ? -(1.0 + c) / a0 : (1.0 - c) / a0;
        f.b2 = f.b0;
        f.a1 = -2.0 * c / a0;
        f.a2 = (1.0 - alpha) / a0;
        return f;
    }

    void run(std::vector<float>& side) const {
        double s1 = 0.0;
        double s2 = 0.0;
        for (float& sample : side) {
            const double x = sample;
            const double y = b0 * x + s1;
            // s1 needs the previous s2, so these two updates must stay in this order.
            s1 = b1 * x - a1 * y + s2;
            s2 = b2 * x - a2 * y;
            sample = static_cast<float>(y);
        }
    }
};

// Bends the wave with tanh relative to the peak of both channels, so the stereo balance holds and
// the peak itself is unchanged: a value at the peak gives tanh(k) / tanh(k) * peak. `k` runs from
// 1 to 8; drive 50 gives 4.5.
void applyDrive(float drive, std::vector<float>& left, std::vector<float>& right) {
    const float peak = highestMagnitude(left, right);
    // Near silence there is nothing to shape, and the division by `peak` below would blow up.
    if (peak <= 1e-6f) return;
    const float k = drive > 100.0f ? 8.0f : drive / 100.0f * 7.0f + 1.0f;
    const float norm = std::tanh(k);
    auto shape = [&](float& x) { x = std::tanh(x * k / peak) / norm * peak; };
    std::for_each(left.begin(), left.end(), shape);
    std::for_each(right.begin(), right.end(), shape);
}

// Shortens the sound with a linear fade of 3 ms, at least 8 frames but at most half the cut. At
// 48000 Hz a 100 ms cut keeps 4800 frames and fades the last 144. A cut at or beyond the end
// changes nothing.
void applyForwardCut(float cutMs, std::int32_t rate, std::vector<float>& left, std::vector<float>& right) {
    const auto cut = static_cast<std::size_t>(std::max<std::int64_t>(16, roundHalfAway(rate * static_cast<double>(cutMs) / 1000.0)));
    if (cut >= left.size()) return;
    const std::size_t fade = std::min(static_cast<std::size_t>(std::max<std::int64_t>(8, roundHalfAway(rate * 0.003))), cut / 2);
    for (std::size_t j = 0; j < fade; ++j) {
        const double g = static_cast<double>(fade - j) / static_cast<double>(fade);
        const std::size_t frame = cut - fade + j;
        left[frame] = static_cast<float>(left[frame] * g);
        right[frame] = static_cast<float>(right[frame] * g);
    }
    cutTo(left, right, cut);
}

void appendFormatted(std::string& out, const char* format, double value) {
    char buffer[64];
    const int n = std::snprintf(buffer, sizeof buffer, format, value);
    // snprintf returns the length it wanted, which may exceed the buffer, so the count is capped
    // at the 63 characters stored.
    if (n > 0) out.append(buffer, static_cast<std::size_t>(std::min<int>(n, sizeof buffer - 1)));
}

}  // namespace

// These thresholds are tested again in renderShapedSound and applyDecay; the two sides must agree,
// or a part would be rendered for no change or miss its processing.
bool needsShaping(const Track& part) {
    return isReverseRole(part.role) || part.fwd_cut_ms > 0.0f || std::fabs(part.pitch) > kShapePitchMin ||
           part.decay_pct < kShapeDecayKeep || part.lowpass_hz < kShapeLowpassOff ||
           part.highpass_hz > kShapeHighpassOff || part.drive > kShapeDriveMin ||
           (!part.layer.empty() && part.layer_gain > kShapeLayerGainMin);
}

std::string shapeKey(const Track& part) {
    // Built piece by piece rather than in a fixed buffer: a long sound id must never cut off the
    // settings behind it, or two differently shaped parts would share one sound.
    std::string key = part.sample;
    appendFormatted(key, "|%.2f", part.pitch);
    appendFormatted(key, "|%.1f", part.decay_pct);
    appendFormatted(key, "|%.0f", part.lowpass_hz);
    appendFormatted(key, "|%.0f", part.highpass_hz);
    appendFormatted(key, "|%.1f", part.drive);
    key += '|';
    key += part.layer;
    appendFormatted(key, "|%.1f", part.layer_gain);
    // Role and timing settings join the key only when a reversal or forward cut uses them, so
    // other parts that differ just in role share one sound.
    if (isReverseRole(part.role) || part.fwd_cut_ms > 0.0f) {
        key += "|rev" + std::to_string(static_cast<int>(part.role));
        appendFormatted(key, "|%.2f", part.rev_len_ms);
        appendFormatted(key, "|%.2f", part.rev_limit_ms);
        appendFormatted(key, "|%.2f", part.rev_tail_ms);
        appendFormatted(key, "|%.2f", part.fwd_cut_ms);
    }
    return key;
}

std::shared_ptr<const ShapedSound> renderShapedSound(const Track& part, const Catalog& catalog) {
    const std::int32_t index = catalog.indexOf(part.sample);
    if (index < 0) return nullptr;
    auto shaped = std::make_shared<ShapedSound>();
    const std::shared_ptr<const Sample> sample = catalog.sample(index);
    if (!sample) return shaped;
    shaped->rate = sample->sample_rate;
    shaped->gain = sample->gain;
    if (sample->left.empty()) return shaped;

    std::vector<float> left = sample->left;
    std::vector<float> right = sample->right.empty() ? sample->left : sample->right;
    // Later steps index both channels by left.size(), so a right channel of another length is cut
    // or padded with silence here.
    right.resize(left.size());
    float leadMs = sample->pre_ms;

    if (!part.layer.empty() && part.layer_gain > kShapeLayerGainMin) {
        const std::int32_t layerIndex = catalog.indexOf(part.layer);
        // A layer naming the part's own sample is skipped.
        if (layerIndex >= 0 && layerIndex != index) {
            const std::shared_ptr<const Sample> layer = catalog.sample(layerIndex);
            // A layer whose audio cannot be read is ignored like a missing one.
            if (layer && !layer->left.empty() && layer->sample_rate > 0) {
                addLayer(*sample, *layer, part.layer_gain, left, right, leadMs);
            }
        }
    }
    // Pitch follows the layer so both sounds move together, and precedes decay so the kept
    // percentage applies to the repitched length.
    if (std::fabs(part.pitch) > kShapePitchMin) applyPitch(part.pitch, left, right, leadMs);
    applyDecay(part.decay_pct, left, right);
    if (part.highpass_hz > kShapeHighpassOff) {
        const CutFilter filter = CutFilter::design(part.highpass_hz, shaped->rate, true);
        filter.run(left);
        filter.run(right);
    }
    if (part.lowpass_hz < kShapeLowpassOff) {
        const CutFilter filter = CutFilter::design(part.lowpass_hz, shaped->rate, false);
        filter.run(left);
        filter.run(right);
    }
    if (part.drive > kShapeDriveMin && !left.empty()) applyDrive(part.drive, left, right);
    if (part.fwd_cut_ms > 0.0f && !isReverseRole(part.role)) applyForwardCut(part.fwd_cut_ms, shaped->rate, left, right);
    // Reversal comes last, so it works on the fully processed sound and sets the final lead. The
    // peak below is measured after it.
    if (isReverseRole(part.role)) shapeReverseSound(part, shaped->rate, left, right, leadMs);

    shaped->peak = highestMagnitude(left, right);
    shaped->leadMs = leadMs;
    shaped->left = std::move(left);
    shaped->right = std::move(right);
    return shaped;
}

// A shaped sound's lead wins even when it has no channels; the catalog value serves only parts
// without one.
double partLeadSeconds(const Track& part, const Catalog& catalog, const ShapedSound* shaped) {
    if (shaped != nullptr) return shaped->leadMs / 1000.0;
    const std::int32_t index = catalog.indexOf(part.sample);
    if (index < 0) return 0.0;
    return catalog.entries[static_cast<std::size_t>(index)].pre_ms / 1000.0;
}

}  // namespace km
