/*
 * Measures one sound from a mono mix in three passes: clipping on the samples, onset, length and
 * later hits on 5 ms energy frames, and pitch, harmonics and formants on a downsampled copy.
 * oneShotFeatures makes the mix and hands one result through measureHits and trackPitch, which
 * fill separate fields. An early return leaves the remaining fields at their defaults. Filters,
 * envelopes and tables live only for the call, so nothing carries over from one sound to the next.
 */
#include "analysis/one_shot_measure.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <map>
#include <vector>

#include "analysis/pitch_estimate.h"
#include "catalog/sound_features.h"
#include "model/det_log10.h"
#include "model/det_math.h"

namespace km {

namespace {

constexpr double kTwoPi = 6.28318530717958;
constexpr double kButterworthQ = 1.4142;
// Keeps filter corners below half the sample rate. At 8000 Hz the limit is 3600 Hz, so the 4500 Hz
// corner of the pitch track is lowered while the 3000 Hz band corner stays.
constexpr double kHighestCornerShare = 0.45;  // of the sample rate
constexpr double kLongestSeconds = 8.0;

// Clipping: samples near the ceiling of a sound that reaches 0.98, in runs of 4 or more.
constexpr float kClipPeak = 0.98f;
constexpr float kClipCeilingShare = 0.9995f;
constexpr std::size_t kClipRun = 4;
constexpr float kAudibleShare = 0.001f;

// Envelope frames of 5 ms and the three bands.
constexpr double kFrameSeconds = 0.005;
constexpr double kFrameMs = 5.0;
constexpr double kLowCornerHz = 200.0;
constexpr double kHighCornerHz = 3000.0;
constexpr double kOnsetBelowPeakDb = 30.0;
constexpr double kEndBelowPeakDb = 60.0;
constexpr std::size_t kAttackFrames = 4;

// Later hits.
constexpr double kExaminedBandShare = 0.001;  // of the loudest frame's energy
constexpr std::size_t kValleyFrames = 8;
constexpr std::size_t kRiseFrames = 4;
constexpr double kBandAboveRefDb = 6.0;
constexpr double kValleyBelowRefDb = 8.0;
constexpr double kBandRiseDb = 10.0;
constexpr double kBandBelowMaxDb = 10.0;
constexpr double kTotalBelowAttackDb = 15.0;
constexpr double kTotalRiseDb = 6.0;
constexpr double kTotalStepDb = 4.0;
constexpr std::size_t kSameHitFrames = 16;  // 80 ms

// Pitch track at about 11 kHz, 40 ms windows every 20 ms.
constexpr double kTrackRate = 11025.0;
constexpr double kTrackCornerHz = 4500.0;
constexpr double kHopSeconds = 0.02;
constexpr double kWindowSeconds = 0.04;
constexpr double kPitchedFrameMs = 20.0;
constexpr double kTrackHighestHz = 1000.0;
constexpr double kTrackLowestHz = 50.0;
constexpr double kGateShare = 0.001;
constexpr double kQuietWindow = 1e-12;
constexpr double kPeriodicEnough = 0.8;
constexpr double kNearBest = 0.92;
constexpr double kHarmonicLowestHz = 70.0;
constexpr double kHarmonicHighestHz = 700.0;
constexpr double kHarmonicsUpToHz = 4000.0;
constexpr std::size_t kMostHarmonics = 40;
constexpr double kFormantBinHz = 300.0;
constexpr double kFormantBinPerF0 = 2.1;
constexpr double kFormantRise = 1.6;
constexpr double kFormantShareOfLargest = 0.3;
constexpr double kGlideStepSemitones = 0.15;
constexpr double kGlideShare = 0.8;
constexpr double kGlideSemitones = 0.5;

enum Band : std::size_t { BandLow = 0, BandMid = 1, BandHigh = 2, BandCount = 3 };

// The small addend keeps the logarithm finite: an energy of zero gives -200 dB.
double level(double energy) { return 10.0 * detLog10(energy + 1e-20); }

// Second-order low- and high-pass of Q 1/1.4142, run through the band-pass's transposed form.
BandFilter butterworth(bool highPass, double cornerHz, double rate) {
    const double w = (cornerHz * kTwoPi) / rate;
    // The usual form is sin(w) / (2Q). With Q = 1/1.4142 the divisor 2Q is again 1.4142, hence the
    // direct division.
    const double alpha = detSin(w) / kButterworthQ;
    const double cosW = detCos(w);
    const double norm = 1.0 + alpha;
    // Built as a band-pass only to get its state and process(); the five coefficients are replaced
    // below.
    BandFilter filter(cornerHz, 1.0, rate);
    // The high-pass coefficients b0, b1 and b2 add up to zero, so a constant offset is removed.
    // The low-pass ones add up to the sum of the denominator, so a constant passes with gain 1.
    if (highPass) {
        filter.b0 = (1.0 + cosW) / 2.0 / norm;
        filter.b1 = -(1.0 + cosW) / norm;
    } else {
        filter.b0 = (1.0 - cosW) / 2.0 / norm;
        filter.b1 = (1.0 - cosW) / norm;
    }
    filter.b2 = filter.b0;
    filter.a1 = -2.0 * cosW / norm;
    filter.a2 = (1.0 - alpha) / norm;
    return filter;
}

// Per-frame energies with their levels, so that comparisons of levels take the level of the
// frame whose energy is chosen.
struct Envelope {
    std::vector<double> energy;
    std::vector<double> db;

    // Has to run after the last change to `energy`, because the hit search reads `db` and would
    // otherwise find no levels or old ones.
    void finish() {
        db.resize(energy.size());
        for (std::size_t j = 0; j < energy.size(); ++j) db[j] = level(energy[j]);
    }
    // The frame of the largest (or smallest) energy in [from, to); the first on ties.
    std::size_t largest(std::size_t from, std::size_t to) const {
        // `from` must be a valid frame, since it is the answer when the range is empty.
        std::size_t best = from;
        for (std::size_t j = from + 1; j < to; ++j)
            if (energy[j] > energy[best]) best = j;
        return best;
    }
    std::size_t smallest(std::size_t from, std::size_t to) const {
        std::size_t best = from;
        for (std::size_t j = from + 1; j < to; ++j)
            if (energy[j] < energy[best]) best = j;
        return best;
    }
};

struct Envelopes {
    std::array<Envelope, BandCount> band;
    Envelope total;
};

Envelopes frameEnvelopes(const std::vector<float>& mono, std::size_t frameLength, std::size_t frames, double rate) {
    const double lowCorner = std::min(kHighestCornerShare * rate, kLowCornerHz);
    const double highCorner = std::min(kHighestCornerShare * rate, kHighCornerHz);
    // One set of filters runs through the whole sound, so their state carries over frame borders.
    // Restarting them in each frame would add a false transient at each border.
    BandFilter low = butterworth(false, lowCorner, rate);
    BandFilter midHigh = butterworth(true, lowCorner, rate);
    BandFilter midLow = butterworth(false, highCorner, rate);
    BandFilter high = butterworth(true, highCorner, rate);
    Envelopes env;
    for (Envelope* e : {&env.band[BandLow], &env.band[BandMid], &env.band[BandHigh], &env.total}) e->energy.assign(frames, 0.0);
    for (std::size_t j = 0; j < frames; ++j) {
        double sumLow = 0.0, sumMid = 0.0, sumHigh = 0.0, sumTotal = 0.0;
        // Needs frames * frameLength samples in `mono`. A remainder shorter than one frame is left
        // out.
        for (std::size_t i = j * frameLength; i < (j + 1) * frameLength; ++i) {
            const double x = mono[i];
            const double yLow = low.process(x);
            // The middle band is a high-pass at the low corner followed by a low-pass at the high
            // one.
            const double yMid = midLow.process(midHigh.process(x));
            const double yHigh = high.process(x);
            sumLow += yLow * yLow;
            sumMid += yMid * yMid;
            sumHigh += yHigh * yHigh;
            // Taken from the unfiltered input, so it is not the exact sum of the three bands.
            sumTotal += x * x;
        }
        env.band[BandLow].energy[j] = sumLow;
        env.band[BandMid].energy[j] = sumMid;
        env.band[BandHigh].energy[j] = sumHigh;
        env.total.energy[j] = sumTotal;
    }
    for (Envelope& e : env.band) e.finish();
    env.total.finish();
    return env;
}

double clippedShareOf(const std::vector<float>& mono, float peak) {
    // For a peak of 1.0 the ceiling is 0.9995. If runs of 3 and 6 samples reach it among 1000
    // audible samples, only the run of 6 counts and the share is 0.006.
    const float ceiling = std::max(kClipPeak, peak) * kClipCeilingShare;
    const bool canClip = peak >= kClipPeak;
    // Samples more than 60 dB below the peak are left out of the divisor, so a long silent tail
    // does not dilute the share.
    const float audible = kAudibleShare * peak;
    std::size_t inRuns = 0, audibleCount = 0, run = 0;
    for (const float x : mono) {
        const float magnitude = std::fabs(x);
        if (magnitude > audible) ++audibleCount;
        if (canClip && magnitude >= ceiling) {
            ++run;
        } else {
            if (run >= kClipRun) inRuns += run;
            run = 0;
        }
    }
    // A run that lasts to the final sample is not closed inside the loop.
    if (run >= kClipRun) inRuns += run;
    return audibleCount > 0 ? static_cast<double>(inRuns) / static_cast<double>(audibleCount) : 0.0;
}

// Onset, loudest frame and end; then every later hit that stands out of its own valley.
void measureHits(const Envelopes& env, std::size_t frames, OneShotMeasures& m) {
    const Envelope& total = env.total;
    const std::size_t peakFrame = total.largest(0, frames);
    const double peakDb = total.db[peakFrame];
    // The search ends at the loudest frame at the latest, so it needs no bounds check. With the
    // onset at frame 2, the peak at 14 and the end at 60, the peak offset is 60 ms and the length
    // 290 ms.
    std::size_t onset = 0;
    while (total.db[onset] < peakDb - kOnsetBelowPeakDb) ++onset;
    std::size_t end = frames;
    while (end > onset + 1 && total.db[end - 1] < peakDb - kEndBelowPeakDb) --end;
    m.lengthMs = static_cast<double>(end - onset) * kFrameMs;
    m.peakOffsetMs = peakFrame >= onset ? static_cast<double>(peakFrame - onset) * kFrameMs : 0.0;

    const std::size_t attackEnd = std::min(onset + kAttackFrames, frames);
    const double attackDb = total.db[total.largest(onset, attackEnd)];
    // The attack band is the one holding the single strongest frame of the first 20 ms. Later hits
    // are compared with it.
    std::size_t attackBand = BandLow;
    double attackBandValue = -1.0;
    for (std::size_t j = onset; j < attackEnd; ++j) {
        for (std::size_t b = 0; b < BandCount; ++b) {
            if (env.band[b].energy[j] > attackBandValue) {
                attackBandValue = env.band[b].energy[j];
                attackBand = b;
            }
        }
    }

    std::array<bool, BandCount> examined{};
    std::array<std::size_t, BandCount> maxFrame{};
    std::array<std::size_t, BandCount> ref{};  // the frame whose value is the band's reference
    for (std::size_t b = 0; b < BandCount; ++b) {
        maxFrame[b] = env.band[b].largest(0, frames);
        // Skips bands whose loudest frame is more than 30 dB below the loudest total, so that
        // faint noise in a nearly empty band cannot look like a hit.
        examined[b] = env.band[b].energy[maxFrame[b]] >= kExaminedBandShare * total.energy[peakFrame];
        ref[b] = onset;
    }

    std::size_t prev = onset;
    m.hits = 1;
    for (std::size_t j = onset + 1; j < frames; ++j) {
        // The valley covers up to 40 ms before frame j, without j itself.
        const std::size_t valleyFrom = j >= kValleyFrames ? j - kValleyFrames : 0;
        const std::size_t aheadEnd = std::min(j + 2, frames);
        bool candidate = false;
        for (std::size_t b = 0; b < BandCount && !candidate; ++b) {
            if (!examined[b]) continue;
            const Envelope& e = env.band[b];
            const double localDb = e.db[e.largest(j, aheadEnd)];
            const double valleyDb = e.db[e.smallest(valleyFrom, j)];
            const double refDb = e.db[ref[b]];
            // The band must climb out of a real valley to near its own maximum, while the total
            // stays near the attack. With a reference of -20 dB and a maximum of -18 dB, a valley
            // of -35 dB followed by -22 dB qualifies: the valley is 15 dB below the reference and
            // the rise is 13 dB.
            candidate = localDb <= refDb + kBandAboveRefDb && valleyDb <= refDb - kValleyBelowRefDb &&
                        localDb - valleyDb >= kBandRiseDb && localDb >= e.db[maxFrame[b]] - kBandBelowMaxDb &&
                        total.db[j] >= attackDb - kTotalBelowAttackDb;
        }
        // The reference is the band's running maximum since the onset. It is raised after the
        // test, and before the `continue`, so that a rise in progress is not measured against
        // itself and no frame is missed.
        for (std::size_t b = 0; b < BandCount; ++b)
            if (env.band[b].energy[j - 1] > env.band[b].energy[ref[b]]) ref[b] = j - 1;
        if (!candidate) continue;

        // The total has to confirm what one band suggested. The 4 dB gain over two frames earlier
        // rejects slow swells.
        const double localDb = total.db[total.largest(j, aheadEnd)];
        const double valleyDb = total.db[total.smallest(valleyFrom, j)];
        const double stepDb = total.db[j >= 2 ? j - 2 : 0];
        if (!(localDb - valleyDb >= kTotalRiseDb && localDb - stepDb >= kTotalStepDb)) continue;
        // Moving `prev` along merges a chain of close rises: candidates 10, 20 and 30 frames after
        // the onset all belong to the first hit, although the last is 150 ms away.
        if (j - prev <= kSameHitFrames) {
            prev = j;
            continue;
        }
        ++m.hits;
        const std::size_t riseEnd = std::min(j + kRiseFrames, frames);
        const double laterDb = total.db[total.largest(j, riseEnd)] - attackDb;
        // The later-hit fields describe the loudest later hit, not the first one.
        if (laterDb > m.laterLevelDb) {
            m.laterLevelDb = laterDb;
            m.laterTimeMs = static_cast<double>(j - onset) * kFrameMs;
            // The deepest total between the onset and this hit, relative to the attack: -40 dB
            // after an attack of -10 dB gives -30.
            m.dipDb = total.db[total.smallest(onset + 1, j + 1)] - attackDb;
            std::array<double, BandCount> rise{};
            for (std::size_t b = 0; b < BandCount; ++b) {
                const Envelope& e = env.band[b];
                // Rises are differences of energy, not of level, so the band that gained the most
                // power wins rather than a quiet one with a large ratio.
                rise[b] = e.energy[e.largest(j, riseEnd)] - e.energy[e.smallest(valleyFrom, j)];
            }
            // Equal rises go to the lower band because both comparisons are strict.
            std::size_t riseBand = BandLow;
            if (rise[BandHigh] > rise[BandMid] && rise[BandHigh] > rise[BandLow])
                riseBand = BandHigh;
            else if (rise[BandMid] > rise[BandLow])
                riseBand = BandMid;
            m.laterBandChanged = riseBand != attackBand;
        }
        prev = j;
    }
}

// cos and sin of every harmonic at every window position for one period; the same period
// recurs from frame to frame, so each table is made once per sound.
struct HarmonicTable {
    std::size_t harmonics = 0;
    std::vector<double> cosines;  // [k - 1][i - t]
    std::vector<double> sines;
};

const HarmonicTable& harmonicTable(std::map<std::size_t, HarmonicTable>& tables, std::size_t period, double f0,
                                   double rate, std::size_t window) {
    // Keyed by the period alone, so one map may serve only one rate and window length. The
    // returned reference stays valid as further tables are added, since std::map does not move its
    // elements.
    auto [it, added] = tables.try_emplace(period);
    HarmonicTable& table = it->second;
    if (!added) return table;
    // Harmonics go up to 4000 Hz but number at most 40: 20 of them for 200 Hz, and 40 instead of
    // 44 for 90 Hz.
    table.harmonics = std::min(static_cast<std::size_t>(kHarmonicsUpToHz / f0), kMostHarmonics);
    table.cosines.resize(table.harmonics * window);
    table.sines.resize(table.harmonics * window);
    for (std::size_t k = 1; k <= table.harmonics; ++k) {
        const double step = (static_cast<double>(k) * (f0 * kTwoPi)) / rate;
        for (std::size_t i = 0; i < window; ++i) {
            const double angle = static_cast<double>(i) * step;
            table.cosines[(k - 1) * window + i] = detCos(angle);
            table.sines[(k - 1) * window + i] = detSin(angle);
        }
    }
    return table;
}

// Formant-like: some bin rises well above the one below it and is not topped by the next.
bool hasFormant(const std::vector<double>& amplitude, double f0) {
    // A bin is at least 2.1 times f0 wide, so it spans two harmonics and a gap between harmonics
    // does not look like a dip. At 100 Hz there are 14 bins of 300 Hz, at 400 Hz five of 840 Hz.
    const double width = std::max(kFormantBinHz, kFormantBinPerF0 * f0);
    std::vector<double> bins;
    for (double start = 0.0; start < kHarmonicsUpToHz; start += width) bins.push_back(0.0);
    if (bins.size() < 3) return false;
    for (std::size_t k = 1; k <= amplitude.size(); ++k) {
        const auto bin = static_cast<std::size_t>(static_cast<double>(k) * f0 / width);
        if (bin < bins.size()) bins[bin] = std::max(bins[bin], amplitude[k - 1]);
    }
    const double largest = *std::max_element(bins.begin(), bins.end());
    // The first and last bins cannot be the peak, as both neighbours are needed. Neighbouring
    // values 1, 2 and 1.5 qualify when the largest bin is 2: 2 exceeds 1.6 and the next bin is not
    // higher.
    for (std::size_t p = 0; p + 2 < bins.size(); ++p) {
        const double q = bins[p + 1];
        if (q > kFormantRise * bins[p] && bins[p] > 0.0 && q >= kFormantShareOfLargest * largest && bins[p + 2] <= q)
            return true;
    }
    return false;
}

// Normalised correlation c(k) of the window at t with the window k later, for k = lo..hi. Four
// lags run through the window together: each sum still adds its products in window order, so
// the values are those of one lag at a time, only computed with four times the parallel work.
void correlateWindow(const std::vector<double>& x, std::size_t t, std::size_t window, std::size_t lo, std::size_t hi,
                     double energy, std::vector<double>& c) {
    constexpr std::size_t kLanes = 4;
    auto finish = [&](std::size_t k, double cross, double shifted) {
        // A silent shifted window gives 0 instead of a division by zero. `energy` must be
        // positive, which the caller's quiet test ensures.
        c[k] = shifted > 0.0 ? cross / std::sqrt(energy * shifted) : 0.0;
    };
    std::size_t k = lo;
    // Reads up to x[t + window + hi - 1], so the caller must leave that much audio after t. Adding
    // to k rather than subtracting from hi avoids an unsigned wrap when hi is small.
    for (; k + kLanes - 1 <= hi; k += kLanes) {
        double c0 = 0.0, c1 = 0.0, c2 = 0.0, c3 = 0.0, s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
        const double* a = &x[t];
        const double* b = &x[t + k];
        for (std::size_t i = 0; i < window; ++i) {
            const double ai = a[i], b0 = b[i], b1 = b[i + 1], b2 = b[i + 2], b3 = b[i + 3];
            c0 += ai * b0;
            c1 += ai * b1;
            c2 += ai * b2;
            c3 += ai * b3;
            s0 += b0 * b0;
            s1 += b1 * b1;
            s2 += b2 * b2;
            s3 += b3 * b3;
        }
        finish(k, c0, s0);
        finish(k + 1, c1, s1);
        finish(k + 2, c2, s2);
        finish(k + 3, c3, s3);
    }
    // Takes the lags left over from the groups of four: for 11..220 that is 52 groups and these
    // two.
    for (; k <= hi; ++k) {
        double cross = 0.0, shifted = 0.0;
        for (std::size_t i = t; i < t + window; ++i) {
            cross += x[i] * x[i + k];
            shifted += x[i + k] * x[i + k];
        }
        finish(k, cross, shifted);
    }
}

void trackPitch(const std::vector<float>& mono, double rate, OneShotMeasures& m) {
    // Keeps one sample in d: 44100 Hz gives d = 4 and 11025 Hz, 48000 Hz also gives 4 and 12000
    // Hz. Lags and windows below therefore use trackRate.
    const std::size_t d = std::max<std::size_t>(1, static_cast<std::size_t>(rate / kTrackRate));
    const double trackRate = rate / static_cast<double>(d);
    BandFilter lowPass = butterworth(false, std::min(kHighestCornerShare * rate, kTrackCornerHz), rate);
    std::vector<float> x;
    x.reserve(mono.size() / d + 1);
    for (std::size_t i = 0; i < mono.size(); ++i) {
        // The filter has to see each input sample, including those dropped, both to keep its state
        // right and to remove what would alias.
        const double y = lowPass.process(mono[i]);
        if (i % d == 0) x.push_back(static_cast<float>(y));
    }

    const auto hop = static_cast<std::size_t>(kHopSeconds * trackRate);
    const auto window = static_cast<std::size_t>(kWindowSeconds * trackRate);
    std::size_t lo = static_cast<std::size_t>(trackRate / kTrackHighestHz);
    if (lo < 3) lo = 2;
    const auto hi = static_cast<std::size_t>(trackRate / kTrackLowestHz);
    // A hop of zero would keep the loops below from advancing.
    if (hop == 0 || window == 0) return;

    const std::vector<double> xd(x.begin(), x.end());
    auto windowEnergy = [&](std::size_t t) {
        double sum = 0.0;
        for (std::size_t i = t; i < t + window; ++i) sum += xd[i] * xd[i];
        return sum;
    };
    double gate = 0.0;
    for (std::size_t t = 0; t + window <= x.size(); t += hop) gate = std::max(gate, windowEnergy(t));
    // Windows more than 30 dB below the loudest one are not examined for pitch.
    gate *= kGateShare;

    std::vector<double> pitches;
    std::vector<double> c(hi + 1, 0.0);
    std::vector<double> amplitude;
    std::map<std::size_t, HarmonicTable> tables;
    double upperSum = 0.0;
    std::size_t upperFrames = 0, formantFrames = 0;
    // Room for the longest lag is needed after the window. At 11025 Hz that is 441 + 220 samples,
    // so a sound under about 60 ms gets no pitch.
    for (std::size_t t = 0; t + window + hi <= x.size(); t += hop) {
        const double energy = windowEnergy(t);
        if (energy < gate || !(energy > kQuietWindow)) continue;
        correlateWindow(xd, t, window, lo, hi, energy, c);
        double best = -1.0;
        for (std::size_t k = lo; k <= hi; ++k) best = std::max(best, c[k]);
        if (!(best >= kPeriodicEnough && lo + 1 < hi)) continue;
        std::size_t period = 0;
        // A periodic sound correlates about as well at multiples of its period, so the shortest
        // lag with a peak near the best is taken. With a best of 0.95 at lag 100, a peak of 0.90
        // at lag 50 passes 0.874 and gives 220.5 Hz instead of an octave lower.
        for (std::size_t l = lo; l + 2 <= hi; ++l) {
            if (c[l + 1] >= kNearBest * best && c[l + 1] >= c[l] && c[l + 1] >= c[l + 2]) {
                period = l + 1;
                break;
            }
        }
        if (period == 0) continue;
        const double f0 = trackRate / static_cast<double>(period);
        // Semitones relative to 440 Hz, so 220 Hz is -12.
        pitches.push_back(12.0 * pitchLog2(f0 / 440.0));
        // The frame still counts as pitched; only its harmonics are not examined.
        if (f0 < kHarmonicLowestHz || f0 > kHarmonicHighestHz) continue;

        const HarmonicTable& table = harmonicTable(tables, period, f0, trackRate, window);
        amplitude.assign(table.harmonics, 0.0);
        double all = 0.0;
        for (std::size_t k = 0; k < table.harmonics; ++k) {
            double re = 0.0, im = 0.0;
            const double* cosines = &table.cosines[k * window];
            const double* sines = &table.sines[k * window];
            for (std::size_t i = 0; i < window; ++i) {
                re += xd[t + i] * cosines[i];
                im += xd[t + i] * sines[i];
            }
            amplitude[k] = std::sqrt(re * re + im * im);
            all += amplitude[k] * amplitude[k];
        }
        double lowTwo = 0.0;
        for (std::size_t k = 0; k < std::min<std::size_t>(2, table.harmonics); ++k) lowTwo += amplitude[k] * amplitude[k];
        // The share of energy above the first two harmonics: amplitudes 3, 1, 1 and 1 give 1 -
        // 10/12, about 0.17.
        upperSum += all > 0.0 ? 1.0 - lowTwo / all : 0.0;
        ++upperFrames;
        if (hasFormant(amplitude, f0)) ++formantFrames;
    }

    const std::size_t n = pitches.size();
    m.pitchedMs = static_cast<double>(n) * kPitchedFrameMs;
    if (n == 0) return;
    // Sorts a copy, because the glide test below needs the pitches in time order.
    std::vector<double> sorted = pitches;
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted[n / 2];
    m.pitchHz = 440.0 * detPow(2.0, median / 12.0);
    std::vector<double> distances(n);
    for (std::size_t k = 0; k < n; ++k) distances[k] = std::fabs(sorted[k] - median);
    std::sort(distances.begin(), distances.end());
    // The median distance from the median pitch ignores a few stray frames, while the range does
    // not: pitches 0, 0, 0, 12, 0 have a spread of 0 and a range of 12.
    m.pitchSpread = distances[n / 2];
    m.pitchRange = sorted.back() - sorted.front();
    if (n >= 3) {
        std::size_t falling = 0;
        for (std::size_t k = 1; k < n; ++k)
            if (pitches[k] <= pitches[k - 1] + kGlideStepSemitones) ++falling;
        // Small rises of up to 0.15 semitones still count as falling, so jitter does not break a
        // glide. At least 80 % of the steps must fall, and the last pitch must lie half a semitone
        // below the first.
        m.glidesDown = static_cast<double>(falling) >= kGlideShare * static_cast<double>(n - 1) &&
                       pitches.front() - pitches.back() >= kGlideSemitones;
    }
    // Divided by the number of pitched frames, while the upper share uses only those whose
    // harmonics were examined. If 5 of 10 frames were examined and each had a formant, this is
    // 0.5.
    m.formantShare = static_cast<double>(formantFrames) / static_cast<double>(n);
    m.upperShare = upperFrames > 0 ? upperSum / static_cast<double>(upperFrames) : 0.0;
}

}  // namespace

OneShotMeasures oneShotFeatures(const Sample& sample) {
    OneShotMeasures m;
    const std::int32_t sampleRate = sample.sample_rate;
    if (sampleRate < kOneShotLowestRate || sampleRate > kOneShotHighestRate || sample.left.empty()) return m;
    const double rate = static_cast<double>(sampleRate);

    const std::vector<float>& left = sample.left;
    const std::vector<float>& right = sample.right;
    // Only the first 8 seconds are measured, which also caps the reported length at about 8000 ms.
    const std::size_t n = std::min(left.size(), static_cast<std::size_t>(kLongestSeconds * rate));
    std::vector<float> mono(n);
    float peak = 0.0f;
    for (std::size_t i = 0; i < n; ++i) {
        // Where the right side has no sample the left one stands in, so a one-sided sound keeps
        // its level instead of being halved.
        const float other = i < right.size() ? right[i] : left[i];
        float value = (other + left[i]) * 0.5f;
        // One NaN would stay in the recursive filters' state and spoil the rest of the sound.
        if (!std::isfinite(value)) value = 0.0f;
        mono[i] = value;
        peak = std::max(peak, std::fabs(value));
    }
    if (!(peak > 0.0f)) return m;

    m.clippedShare = clippedShareOf(mono, peak);
    // Cut to whole samples: at 44100 Hz a frame has 220, yet it is counted as 5 ms.
    const std::size_t frameLength = std::max<std::size_t>(1, static_cast<std::size_t>(kFrameSeconds * rate));
    const std::size_t frames = n / frameLength;
    if (frames < 2) return m;

    const Envelopes env = frameEnvelopes(mono, frameLength, frames, rate);
    measureHits(env, frames, m);
    trackPitch(mono, rate, m);
    return m;
}

}  // namespace km
