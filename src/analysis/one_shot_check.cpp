/*
 * Runs a fixed sequence of tests on a sound and returns the text of the first one it fails, so the
 * order decides which fault the user reads. The raw samples are checked first, then
 * oneShotFeatures measures them, and category, group lists and measurements are condensed into
 * Flags that exempt a sound from later tests. The tonal and late-peak tests each run twice,
 * strictly before the hit count and more loosely after it.
 */
#include "analysis/one_shot_check.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "analysis/one_shot_measure.h"
#include "model/ascii.h"
#include "rules/rulebook.h"
#include "rules/rules.h"

namespace km {

namespace {

constexpr float kSilentPeak = 0.00001f;

// Body kicks: short, with much low end; they may clip and ring.
constexpr double kBodyKickLongestMs = 1000.0;
constexpr float kBodyKickLowRatio = 0.35f;
constexpr double kVoiceLowestHz = 70.0;
constexpr double kVoiceHighestHz = 700.0;
constexpr double kBigGlideSemitones = 4.0;
constexpr double kSteadySpread = 0.15;

constexpr double kClipLimitClipBank = 0.2;
constexpr double kClipLimitBackbeat = 0.05;
constexpr double kClipLimitOther = 0.08;

constexpr double kLatePeakMs = 500.0;
constexpr double kLatePeakShare = 0.8;
constexpr double kLaterPeakMs = 300.0;
constexpr double kLaterPeakShare = 0.5;

constexpr double kTonalPitchedMs = 200.0;
constexpr double kTonalShareOfLength = 0.6;

// A sound without a group gets no exception, even if a list were to contain the empty text.
bool inSet(const std::set<std::string>& set, const std::string& group) {
    return !group.empty() && set.count(group) > 0;
}

bool isOneOf(const std::string& text, std::initializer_list<const char*> words) {
    return std::any_of(words.begin(), words.end(), [&](const char* word) { return text == word; });
}

struct Flags {
    bool tonal = false;
    bool bodyBank = false;
    bool clipBank = false;
    bool bodyKick = false;
    bool lowDrum = false;
    bool noVoice = false;
    bool bigGlide = false;
    bool steady = false;
};

// A pitched sound that is still a usable drum.
bool tonalAllowed(const OneShotMeasures& m, const Flags& f, const std::string& category, double vocalMs) {
    // A kick or tom may be pitched if it falls in pitch or stays under 300 Hz, provided that
    // little energy lies above its second harmonic.
    if (f.lowDrum && (m.glidesDown || m.pitchHz < 300.0) && m.upperShare < 0.1) return true;
    if (f.bodyKick && m.upperShare < 0.15) return true;
    if (f.bigGlide && m.upperShare < 0.1) return true;
    if (isOneOf(category, {"PERC", "RIDE", "CRASH", "OPEN_HAT", "CLOSED_HAT"})) {
        if (m.pitchHz >= 500.0 && m.pitchedMs <= 800.0) return true;
        // With the shorter Loop to kit threshold the group lists alone decide from here, so the
        // exceptions below apply only from 120 ms upwards.
        if (vocalMs < kFileVocalMs) return f.tonal || f.bodyBank;
        if (m.hits == 1 && m.peakOffsetMs <= 60.0 && f.steady && m.pitchRange >= 5.0) return true;
    } else if (vocalMs < kFileVocalMs) {
        return f.tonal || f.bodyBank;
    }
    if (category == "PERC" && m.hits == 1 && m.peakOffsetMs <= 60.0 && m.pitchHz < 160.0 && m.upperShare < 0.1 &&
        m.lengthMs <= 800.0)
        return true;
    // The share of the length binds for short sounds and the fixed cap for long ones: a 500 ms
    // snare must be pitched for less than 180 ms, a 1500 ms one for at most 360 ms.
    if (category == "SNARE" && m.peakOffsetMs <= 30.0 && m.upperShare < 0.1 && m.pitchedMs <= 360.0 &&
        m.pitchedMs < 0.36 * m.lengthMs)
        return true;
    return f.tonal || f.bodyBank;
}

bool severalHits(const OneShotMeasures& m, const Flags& f, const Sample& sample, const std::string& category) {
    const bool kickException = category == "KICK" && m.hits < 4 && !m.laterBandChanged && m.dipDb > -20.0 &&
                               m.laterTimeMs <= 300.0;
    const bool bodyKickException = f.bodyKick && m.hits < 4 && m.dipDb > -34.0;
    const bool bodyBankException = f.bodyBank && m.hits < 5 && m.dipDb > -34.0;
    // Claps may consist of several layers. With a pre-transient time of 20 ms, the loudest later
    // hit may come up to 100 ms after the onset.
    const bool clapException =
        category == "CLAP" && m.hits <= 4 && m.lengthMs <= 1500.0 &&
        (sample.group == "Clap_Natural" ||
         (sample.pre_ms > 0.0f && m.laterTimeMs <= static_cast<double>(sample.pre_ms) + 80.0));
    if (kickException || bodyKickException || bodyBankException || clapException) return false;
    // Three hits are enough by themselves. Two count only if the second is a clearly separate
    // sound: another band, at most 8 dB below the attack, at least 100 ms later and after a dip of
    // 24 dB. A second hit at -5 dB after a dip of only 15 dB passes as one sound.
    return m.hits > 2 || (m.hits == 2 && m.laterBandChanged && m.laterLevelDb >= -8.0 && m.laterTimeMs >= 100.0 &&
                          m.dipDb <= -24.0);
}

std::string lengthVerdict(const std::string& category) {
    std::string words = "Too long for a ";
    for (const char c : category) words.push_back(c == '_' ? ' ' : lowerAscii(c));
    return words;
}

}  // namespace

double maxHitLengthMs(const std::string& category) {
    if (category == "KICK") return 4000.0;
    if (isOneOf(category, {"CLAP", "SNAP", "SNARE", "TOM", "PERC"})) return 5000.0;
    if (isOneOf(category, {"CLOSED_HAT", "SHAKER"})) return 3500.0;
    if (category == "OPEN_HAT") return 6000.0;
    return 12000.0;
}

// The reference belongs to `base` or to the variant it points to, so it must not outlive them.
const Rules& oneShotGuardRules(const Rules& base) { return base.library3 ? *base.library3 : base; }

std::string checkOneShot(const Sample& sample, const std::string& category, double vocalMs) {
    return checkOneShot(sample, category, vocalMs, oneShotGuardRules(rules()));
}

std::string checkOneShot(const Sample& sample, const std::string& category, double vocalMs, const Rules& guard) {
    const std::vector<float>& left = sample.left;
    if (left.empty() || sample.sample_rate < kOneShotLowestRate || sample.sample_rate > kOneShotHighestRate) return kVerdictCorrupt;
    // Either side: a NaN or infinity anywhere makes the file unusable (decision D37).
    const auto notFinite = [](float x) { return !std::isfinite(x); };
    if (std::any_of(left.begin(), left.end(), notFinite) ||
        std::any_of(sample.right.begin(), sample.right.end(), notFinite))
        return kVerdictCorrupt;
    // Relies on the finiteness test above: std::max would drop a NaN and hide it from the peak.
    float largest = 0.0f;
    for (const float x : left) largest = std::max(largest, std::fabs(x));
    if (largest <= kSilentPeak) return kVerdictSilence;

    const OneShotMeasures m = oneShotFeatures(sample);
    const std::string& g = sample.group;
    Flags f;
    f.tonal = inSet(guard.tonalBanks, g);
    f.bodyBank = inSet(guard.bodyKickBanks, g);
    f.clipBank = inSet(guard.clipBanks, g);
    f.bodyKick = category == "KICK" && m.lengthMs <= kBodyKickLongestMs && sample.low_ratio >= kBodyKickLowRatio;
    f.lowDrum = category == "KICK" || category == "TOM";
    // True when the pitch cannot be taken for a voice. 100 ms of pitch is too short at the file
    // threshold of 120 ms but long enough at 60 ms.
    f.noVoice = m.pitchedMs < vocalMs || m.pitchHz < kVoiceLowestHz || m.pitchHz > kVoiceHighestHz;
    f.bigGlide = m.pitchRange >= kBigGlideSemitones && m.glidesDown;
    f.steady = m.pitchSpread < kSteadySpread && vocalMs >= kFileVocalMs;

    // The clip list outranks the category. With a clipped share of 0.06 an unlisted snare fails
    // its limit of 0.05, while a tom passes at 0.08.
    const double clipLimit = f.clipBank ? kClipLimitClipBank
                             : isOneOf(category, {"CLAP", "SNAP", "SNARE"}) ? kClipLimitBackbeat
                                                                             : kClipLimitOther;
    if (m.clippedShare > clipLimit && !f.bodyKick) return kVerdictClipping;
    // Catches sounds that swell towards their end: in 1000 ms, a peak at 850 ms fails here. The
    // looser test after the hit count also refuses a peak at 450 ms in 800 ms.
    if (m.peakOffsetMs > kLatePeakMs && m.peakOffsetMs >= kLatePeakShare * m.lengthMs && !f.bodyKick) return kVerdictFx;
    // One of three signs is enough: strong upper harmonics at the short threshold, formants in
    // many frames without a steady pitch, or a pitch that wanders without being one big downward
    // glide.
    if (!f.noVoice && !f.bodyKick && !f.tonal &&
        ((vocalMs < kFileVocalMs && m.upperShare >= 0.25) || (m.formantShare >= 0.4 && !f.steady) ||
         (m.pitchRange >= 1.0 && m.pitchSpread >= 0.3 && m.upperShare >= 0.04 && !f.bigGlide)))
        return kVerdictVocal;
    // Takes only sounds pitched for most of their length. One pitched for 500 of 1000 ms goes on
    // to the hit count first, so a fill is named as such, and meets the second tonal test only if
    // it passes.
    if (m.pitchedMs >= kTonalPitchedMs && m.pitchedMs >= kTonalShareOfLength * m.lengthMs &&
        !tonalAllowed(m, f, category, vocalMs))
        return kVerdictTonal;
    if (severalHits(m, f, sample, category)) return kVerdictSeveralHits;
    if (!f.bodyKick && m.peakOffsetMs > kLaterPeakMs && m.peakOffsetMs >= kLaterPeakShare * m.lengthMs) return kVerdictFx;
    if (m.pitchedMs >= kTonalPitchedMs && !tonalAllowed(m, f, category, vocalMs)) return kVerdictTonal;

    if (category.empty()) return {};
    double limit = maxHitLengthMs(category);
    if (!g.empty()) {
        // A group's own limit can only raise the category's: for a kick, 2500 leaves the limit at
        // 4000 and 6000 replaces it.
        if (const auto own = guard.maxLengthMs.find(g); own != guard.maxLengthMs.end()) limit = std::max(limit, own->second);
    }
    return m.lengthMs > limit ? lengthVerdict(category) : std::string();
}

}  // namespace km
