/*
 * Reverses a stereo sound in place for the reverse-clap and reverse-hat roles and leaves other
 * roles untouched. The active span is found first; the clap then reverses what follows its
 * transient, so that the result leads into it, while the hat reverses the whole span and trims the
 * front in up to three passes to bring its peak early enough. Fades soften the new edges, and
 * `leadMs` is rewritten to fit the result. A sound that cannot meet the length or peak limits ends
 * as empty buffers with a lead of 0.
 */
#include "engine/reverse_sound.h"

#include <algorithm>
#include <cmath>

#include "catalog/energy_envelope.h"
#include "model/det_math.h"

namespace km {

namespace {

constexpr double kFadePi = 3.14159265358979;
constexpr int kReverseHatPasses = 3;

// Gain of step i in a rising fade of n steps, n above 0. The half-step offset keeps it off 0 and
// 1: for n = 4 the first gain is about 0.04 and the last about 0.96.
double raisedCosine(std::uint64_t i, std::uint64_t n) {
    return 0.5 - 0.5 * detCos((static_cast<double>(i) + 0.5) * kFadePi / static_cast<double>(n));
}

void scaleFrame(std::vector<float>& left, std::vector<float>& right, std::uint64_t frame, double gain) {
    left[frame] = static_cast<float>(left[frame] * gain);
    if (frame < right.size()) right[frame] = static_cast<float>(right[frame] * gain);
}

void fadeInHead(std::vector<float>& left, std::vector<float>& right, std::uint64_t frames) {
    frames = std::min<std::uint64_t>(frames, left.size());
    for (std::uint64_t i = 0; i < frames; ++i) scaleFrame(left, right, i, raisedCosine(i, frames));
}

void makeSilent(std::vector<float>& left, std::vector<float>& right, float& leadMs) {
    left.clear();
    right.clear();
    leadMs = 0.0f;
}

// Frames [begin, end) of `side`, last frame first.
std::vector<float> reversedRange(const std::vector<float>& side, std::uint64_t begin, std::uint64_t end) {
    // Reverse iterators count from the back, so `end` gives the start: with 10 frames and [2, 7),
    // size - end = 3 points at frame 6 and the copy stops after frame 2. Needs begin <= end <=
    // size.
    return std::vector<float>(side.rbegin() + static_cast<std::ptrdiff_t>(side.size() - end),
                              side.rbegin() + static_cast<std::ptrdiff_t>(side.size() - begin));
}

std::uint64_t roundFrames(double frames) {
    const long long rounded = std::llround(frames);
    return rounded < 0 ? 0 : static_cast<std::uint64_t>(rounded);
}

void shapeReverseClap(const Track& part, double perMs, std::uint64_t first, std::uint64_t last,
                      std::vector<float>& left, std::vector<float>& right, float& leadMs) {
    // A positive lead on entry places the transient and must be noted before leadMs is
    // overwritten. Without one the transient is searched for: with a peak of 0.8, the first frame
    // reaching 0.2.
    const bool hadLead = leadMs > 0.0f;
    std::uint64_t start = first;
    if (hadLead) {
        start = roundFrames(leadMs * perMs);
    } else if (first < last) {
        // The transient: the first frame at a quarter of the active span's peak.
        float loudest = 0.0f;
        for (std::uint64_t i = first; i < last; ++i) loudest = std::max({loudest, std::fabs(left[i]), std::fabs(right[i])});
        for (std::uint64_t i = first; i < last; ++i) {
            if (std::max(std::fabs(left[i]), std::fabs(right[i])) >= 0.25f * loudest) {
                start = i;
                break;
            }
        }
    }
    if (last <= start) return makeSilent(left, right, leadMs);

    std::vector<float> outLeft = reversedRange(left, start, last);
    std::vector<float> outRight = reversedRange(right, start, last);
    const double wantedMs = part.rev_len_ms > 0.0f ? part.rev_len_ms : kReverseClapDefaultMs;
    const std::uint64_t wanted = roundFrames(wantedMs * perMs);
    if (outLeft.size() > wanted) {
        // Keep the end that leads into the transient.
        const auto drop = static_cast<std::ptrdiff_t>(outLeft.size() - wanted);
        outLeft.erase(outLeft.begin(), outLeft.begin() + drop);
        outRight.erase(outRight.begin(), outRight.begin() + drop);
    }
    const std::uint64_t length = outLeft.size();
    if (static_cast<double>(length) < kReverseClapMinMs * perMs) return makeSilent(left, right, leadMs);

    // A tenth of the length, held to 5..15 ms and then to half the sound: 4410 frames at 44100 Hz
    // give 441 frames, or 10 ms.
    const double inFrames = std::clamp(0.1 * static_cast<double>(length), 5.0 * perMs, 15.0 * perMs);
    const std::uint64_t fadeIn = std::min(length / 2, static_cast<std::uint64_t>(inFrames));
    fadeInHead(outLeft, outRight, fadeIn);
    fadeOutTail(outLeft, outRight, std::min(length, roundFrames(2.0 * perMs)));

    left = std::move(outLeft);
    right = std::move(outRight);
    const double lead = hadLead ? static_cast<double>(length) / perMs
                                : std::max(0.0, (static_cast<double>(length) - static_cast<double>(start)) / perMs);
    leadMs = static_cast<float>(lead);
}

void shapeReverseHat(const Track& part, std::int32_t sampleRate, double perMs, std::uint64_t first,
                     std::uint64_t last, std::vector<float>& left, std::vector<float>& right, float& leadMs) {
    const std::uint64_t span = last - first;
    const std::vector<float> revLeft = reversedRange(left, first, last);
    const std::vector<float> revRight = reversedRange(right, first, last);
    const std::uint64_t fadeLen = std::max<std::uint64_t>(1, roundFrames(perMs));
    const std::uint64_t wanted = part.rev_len_ms > 0.0f ? roundFrames(part.rev_len_ms * perMs) : span;
    const double latestPeak = part.rev_limit_ms > 0.0f ? part.rev_limit_ms * perMs : 1e18;

    std::vector<float> workLeft = revLeft;
    std::vector<float> workRight = revRight;
    double peak = 0.0;
    for (int pass = 0; pass < kReverseHatPasses; ++pass) {
        fadeInHead(workLeft, workRight, fadeLen);
        fadeOutTail(workLeft, workRight, fadeLen);
        peak = static_cast<double>(peakOnsetFrame(workLeft, workRight, sampleRate));
        const std::uint64_t length = workLeft.size();
        std::uint64_t cut = length >= wanted ? length - wanted : 0;
        if (peak > latestPeak) cut = std::max(cut, static_cast<std::uint64_t>(std::ceil(peak - latestPeak)));
        if (cut == 0) break;
        // `cut` counts from the front of the current piece, and span - length is what earlier
        // passes removed. With a span of 1000 and 800 wanted, the first start is 200; a peak then
        // 50 frames late moves it to 250. The piece is copied afresh from the unfaded reversal, so
        // no earlier fade stays in it.
        const std::uint64_t start = span - length + cut;
        if (start >= span) return makeSilent(left, right, leadMs);
        workLeft.assign(revLeft.begin() + static_cast<std::ptrdiff_t>(start), revLeft.end());
        workRight.assign(revRight.begin() + static_cast<std::ptrdiff_t>(start), revRight.end());
    }
    // A peak still late here was measured before the last cut, so it is taken again before the
    // final verdict.
    if (peak > latestPeak + 1.0) peak = static_cast<double>(peakOnsetFrame(workLeft, workRight, sampleRate));
    if (peak < kReverseHatMinPeakMs * perMs || peak > latestPeak + 1.0) return makeSilent(left, right, leadMs);

    if (part.rev_tail_ms > 0.0f) {
        // The tail is counted from the peak, and a shortened end needs a fade of its own. The
        // front stays, so the lead still holds.
        const std::uint64_t tail = roundFrames(part.rev_tail_ms * perMs) + static_cast<std::uint64_t>(peak);
        if (tail < workLeft.size()) {
            workLeft.resize(tail);
            workRight.resize(tail);
            fadeOutTail(workLeft, workRight, fadeLen);
        }
    }
    left = std::move(workLeft);
    right = std::move(workRight);
    leadMs = static_cast<float>(peak / perMs);
}

}  // namespace

void shapeReverseSound(const Track& part, std::int32_t sampleRate, std::vector<float>& left,
                       std::vector<float>& right, float& leadMs) {
    if (part.role != RoleReverseClap && part.role != RoleReverseHat) return;
    if (sampleRate <= 0 || left.empty()) return makeSilent(left, right, leadMs);
    // Replaces a right side of another length by a copy of the left, so that the shapers can index
    // both sides alike.
    if (right.size() != left.size()) right = left;

    std::uint64_t first = 0;
    std::uint64_t last = 0;
    if (!energyEnvelope(left.data(), right.data(), left.size(), sampleRate, first, last)) {
        return makeSilent(left, right, leadMs);
    }
    const double perMs = sampleRate / 1000.0;
    if (part.role == RoleReverseClap) {
        shapeReverseClap(part, perMs, first, last, left, right, leadMs);
    } else {
        shapeReverseHat(part, sampleRate, perMs, first, last, left, right, leadMs);
    }
}

std::uint64_t peakOnsetFrame(const std::vector<float>& left, const std::vector<float>& right,
                             std::int32_t sampleRate) {
    const std::uint64_t frames = left.size();
    // Windows of 2 ms start every 1 ms and so overlap by half: 88 and 44 frames at 44100 Hz. The
    // hop is at least 1, or the loop would not advance.
    const std::uint64_t window = static_cast<std::uint64_t>(std::max(1L, std::lround(sampleRate * 0.002)));
    const std::uint64_t hop = static_cast<std::uint64_t>(std::max(1L, std::lround(sampleRate * 0.001)));
    const std::vector<float>& rightSide = right.size() >= frames ? right : left;

    std::vector<double> values;
    for (std::uint64_t start = 0; start < frames; start += hop) {
        const std::uint64_t end = std::min(start + window, frames);
        double sumLeft = 0.0;
        double sumRight = 0.0;
        for (std::uint64_t i = start; i < end; ++i) {
            sumLeft += static_cast<double>(left[i]) * left[i];
            sumRight += static_cast<double>(rightSide[i]) * rightSide[i];
        }
        values.push_back(std::sqrt(std::max(sumRight, sumLeft) / static_cast<double>(end - start)));
    }
    if (values.empty()) return 0;

    std::size_t loudest = 0;
    for (std::size_t k = 1; k < values.size(); ++k) {
        if (values[k] >= values[loudest]) loudest = k;
    }
    // Walks back from the loudest window, the later one on a tie, while the one before has at
    // least 60% of its level. Levels 0.1, 0.7, 0.8, 1.0 lead from window 3 to window 1; at 44100
    // Hz that returns 44 + 44 = 88, the middle of that window.
    std::size_t onset = loudest;
    while (onset > 0 && values[onset - 1] >= 0.6 * values[loudest]) --onset;
    return std::min<std::uint64_t>(onset * hop + window / 2, frames);
}

void fadeOutTail(std::vector<float>& left, std::vector<float>& right, std::uint64_t frames) {
    const std::uint64_t length = left.size();
    frames = std::min(frames, length);
    // k counts back from the last frame, which therefore gets the smallest gain.
    for (std::uint64_t k = 0; k < frames; ++k) scaleFrame(left, right, length - 1 - k, raisedCosine(k, frames));
}

}  // namespace km
