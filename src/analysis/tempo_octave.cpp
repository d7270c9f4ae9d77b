#include "analysis/tempo_octave.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "analysis/hit_detection.h"
#include "analysis/hit_spectra.h"
#include "analysis/step_grid.h"

namespace km {

namespace {

constexpr double kEvidenceSeconds = 30.0;  // enough bars to tell; bounds the cost of long loops
constexpr double kPeakWindowStep = 0.0375;  // a sixteenth that gives hit detection its narrowest window
constexpr int kKickBands = 3;               // bands up to about 120 Hz
constexpr int kLowBins = 4;                 // attack bins of the kick's range ...
constexpr int kMidBins = 12;                // ... and below 3.5 kHz: kick, snare, clap, toms
constexpr double kHeavyLevel = 0.3;         // of the loop's loudest low or mid attack
constexpr float kKickRise = 0.4f;           // of the loop's largest low-band rise
// How far from a grid time a kick may start: flams, early claps and hats that speak before the
// kick pull the grid by up to 26 ms; the next sixteenth is 83 ms away even at 180 BPM.
constexpr int kProbeMs = 30;
constexpr int kAttackMs = 30;               // the attack whose low end makes a kick (low bands build up slowly)
constexpr float kKickLevel = 0.25f;         // of the loop's loudest low-band attack
constexpr float kKickShare = 0.03f;         // of the attack's energy in all bands
constexpr double kOffGridStep = 0.3;        // a hit this far from every step is between them
constexpr double kMeasurableFrom = 0.02;    // seconds: the onset rise needs the frames before it
// A hit is clear when this share of its attack stands above the level before it; the peaks of
// noise or of a held tone hold a few hundredths.
constexpr double kClearShare = 0.1;

// What tells a reading from its double. Shares are of the hits' onset strength; coverages are
// of a reading's beats.
constexpr double kBetweenSteps = 0.1;    // share of hits between the sixteenths that rules a reading out
constexpr double kKickOnBeats = 0.85;    // kick on nearly every beat
constexpr double kHeavyOnBeats = 0.75;   // kick or snare on nearly every beat
constexpr double kUsedSixteenths = 0.3;  // a reading that plays its odd sixteenths ...
constexpr double kNoSixteenths = 0.005;  // ... over one that leaves them empty
constexpr double kOnlyBeats = 0.15;      // off-beats and sixteenths together: a reading of beats only
// A reading off by three halves lays the true sixteenths on a third of its steps.
constexpr double kThreeHalvesBetween = 0.35;  // share between the sixteenths of the slower reading
constexpr double kThreeHalvesGain = 0.2;      // less of it at one and a half times the tempo

// Where drum loops are usually played. Outside it the readings' weaker signs (notes between the
// sixteenths, which flams and rolls give too, or empty odd sixteenths, which an eighth-note loop
// leaves too) no longer decide: a reading out there needs the drums' own word, and one in here
// wins over it unless the drums rule it out.
constexpr double kUsualLow = 70.0;
constexpr double kUsualHigh = 180.0;

// One reading of the loop on the sixteenth grid of a tempo.
struct Reading {
    double betweenSteps = 0.0;   // shares of the hits' strength
    double oddSixteenths = 0.0;
    double offBeats = 0.0;
    double kickBeats = 0.0;      // share of beats where the kick starts
    double kickOffBeats = 0.0;   // share of off-beats where the kick starts
    double heavyBeats = 0.0;     // share of beats with a heavy hit
    double heavyOffBeats = 0.0;  // share of off-beats with a heavy hit
};

// A tuned or distorted kick starts in the low mids and sweeps down into the kick bands over
// 100 ms or more, so its attack holds little low end and its tail is the loop's loudest. Each
// rise in the kick bands is therefore read by its body up to the next rise: the loudest low end
// there, and the low share from the rise to the end of that loudest part.
void readKickBodies(const BandEnergies& bands, LoopDrums& drums) {
    const std::int32_t frames = bands.frames;
    std::vector<double> lowSum(static_cast<std::size_t>(frames) + 1, 0.0);
    std::vector<double> allSum(static_cast<std::size_t>(frames) + 1, 0.0);
    for (std::int32_t j = 0; j < frames; ++j) {
        double low = 0.0, all = 0.0;
        for (int b = 0; b < kEnergyBands; ++b) {
            all += bands.band(b)[j];
            if (b < kKickBands) low += bands.band(b)[j];
        }
        lowSum[j + 1] = lowSum[j] + low;
        allSum[j + 1] = allSum[j] + all;
    }
    const float rising = kKickRise * drums.kickTop;
    // Later rises read the 30 ms windows, so the levels are written into a copy.
    const std::vector<float>& window = drums.kickLevel;
    std::vector<float> level = drums.kickLevel;
    std::int32_t nextRise = frames;  // where the next run of rising frames starts
    for (std::int32_t j = frames - 1; j >= 0; --j) {
        const auto at = static_cast<std::size_t>(j);
        if (!(drums.kickRise[at] >= rising)) continue;
        std::int32_t loudest = j;
        for (std::int32_t k = j + 1; k < nextRise; ++k) {
            if (window[static_cast<std::size_t>(k)] > window[static_cast<std::size_t>(loudest)]) loudest = k;
        }
        const std::int32_t end = std::min(frames, loudest + kAttackMs);
        const double all = allSum[end] - allSum[j];
        level[at] = window[static_cast<std::size_t>(loudest)];
        drums.kickShare[at] = all > 0.0 ? static_cast<float>((lowSum[end] - lowSum[j]) / all) : 0.0f;
        if (j == 0 || !(drums.kickRise[at - 1] >= rising)) nextRise = j;
    }
    drums.kickLevel = std::move(level);
}

// Whether the kick starts within a few milliseconds of time t.
bool kickAt(const LoopDrums& drums, double t) {
    if (!(drums.kickTop > 0.0f)) return false;
    const long centre = std::lround(t * 1000.0);
    const long last = static_cast<long>(drums.kickRise.size()) - 1;
    for (long j = std::max(0L, centre - kProbeMs); j <= std::min(last, centre + kProbeMs); ++j) {
        const auto at = static_cast<std::size_t>(j);
        if (drums.kickRise[at] >= kKickRise * drums.kickTop && drums.kickLevel[at] >= kKickLevel * drums.kickLevelTop &&
            drums.kickShare[at] >= kKickShare)
            return true;
    }
    return false;
}

Reading readAt(const LoopDrums& drums, double bpm) {
    std::vector<LoopKitWorkHit> work(drums.hits.size());
    for (std::size_t i = 0; i < drums.hits.size(); ++i) {
        work[i].timeSec = drums.hits[i].time;
        work[i].strength = static_cast<float>(drums.hits[i].strength);
    }
    GridSearch search;
    search.stepSeconds = 15.0 / bpm;
    search.wholeBars = true;  // this step length only
    search.mode = 2;          // every swing
    const StepGrid grid = fitStepGrid(work, search);
    const auto steps = static_cast<std::int64_t>(std::floor(drums.seconds / grid.step));

    // The beat is the sixteenth of four where the kick starts most.
    std::int64_t beat = 0;
    int mostKicks = -1;
    for (std::int64_t phase = 0; phase < 4; ++phase) {
        int kicks = 0;
        for (std::int64_t n = phase; n < steps; n += 4) kicks += grid.timeOf(n) >= kMeasurableFrom && kickAt(drums, grid.timeOf(n));
        if (kicks > mostKicks) {
            mostKicks = kicks;
            beat = phase;
        }
    }

    Reading r;
    double total = 0.0;
    std::vector<bool> heavyAt(static_cast<std::size_t>(std::max<std::int64_t>(steps, 0)), false);
    for (const DrumHit& hit : drums.hits) {
        total += hit.strength;
        const GridPlace place = nearestGridStep(hit.time, grid);
        if (place.distance >= kOffGridStep * grid.step) {
            r.betweenSteps += hit.strength;
            continue;
        }
        const std::int64_t within = ((place.step - beat) % 4 + 4) % 4;
        if (within % 2 == 1) r.oddSixteenths += hit.strength;
        if (within == 2) r.offBeats += hit.strength;
        if (within % 2 == 0 && hit.heavy && place.step >= 0 && place.step < steps) heavyAt[static_cast<std::size_t>(place.step)] = true;
    }
    if (total > 0.0) {
        r.betweenSteps /= total;
        r.oddSixteenths /= total;
        r.offBeats /= total;
    }
    // Beats at the very start are not counted: no onset can be measured there.
    int beats = 0, kicks = 0, heavy = 0, offBeats = 0, offKicks = 0, offHeavy = 0;
    for (std::int64_t n = beat; n < steps; n += 4) {
        if (grid.timeOf(n) >= kMeasurableFrom) {
            ++beats;
            kicks += kickAt(drums, grid.timeOf(n));
            heavy += heavyAt[static_cast<std::size_t>(n)];
        }
        if (n + 2 < steps && grid.timeOf(n + 2) >= kMeasurableFrom) {
            ++offBeats;
            offKicks += kickAt(drums, grid.timeOf(n + 2));
            offHeavy += heavyAt[static_cast<std::size_t>(n + 2)];
        }
    }
    if (beats > 0) {
        r.kickBeats = static_cast<double>(kicks) / beats;
        r.heavyBeats = static_cast<double>(heavy) / beats;
    }
    if (offBeats > 0) {
        r.kickOffBeats = static_cast<double>(offKicks) / offBeats;
        r.heavyOffBeats = static_cast<double>(offHeavy) / offBeats;
    }
    return r;
}

// A kick on every beat and every off-beat is a four-on-the-floor heard at half its tempo.
bool kickOnEveryEighth(const Reading& r) { return r.kickBeats >= kKickOnBeats && r.kickOffBeats >= kKickOnBeats; }

// Kick or snare on every beat and every off-beat is most often a backbeat heard at half its tempo;
// a weaker sign than the kick's alone.
bool drumsOnEveryEighth(const Reading& r) {
    return kickOnEveryEighth(r) || (r.heavyBeats >= kHeavyOnBeats && r.heavyOffBeats >= kHeavyOnBeats);
}

bool drumsOnEveryBeat(const Reading& r) { return r.kickBeats >= kKickOnBeats || r.heavyBeats >= kHeavyOnBeats; }

bool onlyBeats(const Reading& r) { return r.offBeats + r.oddSixteenths <= kOnlyBeats; }

// The loop is at the faster of two readings: the slower one needs notes between its sixteenths,
// or the kick (or kick and snare) lands on every beat of the faster one.
bool playedFaster(const Reading& slow, const Reading& fast) {
    const bool needsFinerNotes =
        slow.betweenSteps >= kBetweenSteps && slow.betweenSteps - fast.betweenSteps >= kBetweenSteps;
    return needsFinerNotes || drumsOnEveryBeat(fast);
}

// The loop is at the slower of two readings: the faster one leaves its odd sixteenths empty
// where the slower one plays them, or plays nothing but its beats.
bool playedSlower(const Reading& slow, const Reading& fast) {
    const bool sixteenthsLeftEmpty = fast.oddSixteenths <= kNoSixteenths && slow.oddSixteenths >= kUsedSixteenths;
    return sixteenthsLeftEmpty || onlyBeats(fast);
}

bool usual(double bpm) { return bpm >= kUsualLow - 0.5 && bpm <= kUsualHigh + 0.5; }

// Out of the usual tempos, only the drums' own word takes a reading there.
bool fasterOutOfUsual(const Reading& slow, const Reading& fast) {
    return kickOnEveryEighth(slow) || (drumsOnEveryBeat(fast) && !playedSlower(slow, fast));
}
bool slowerOutOfUsual(const Reading& slow, const Reading& fast) {
    return !kickOnEveryEighth(slow) && onlyBeats(fast) && !playedFaster(slow, fast);
}

// Whether the loop is at the faster of two readings, the slower at slowBpm.
bool atFaster(const Reading& slow, const Reading& fast, double slowBpm) {
    if (usual(slowBpm) && !usual(2.0 * slowBpm)) return fasterOutOfUsual(slow, fast);
    if (!usual(slowBpm) && usual(2.0 * slowBpm)) return !slowerOutOfUsual(slow, fast);
    return drumsOnEveryEighth(slow) || (playedFaster(slow, fast) && !playedSlower(slow, fast));
}

// Whether it is at the slower one.
bool atSlower(const Reading& slow, const Reading& fast, double slowBpm) {
    if (!usual(slowBpm) && usual(2.0 * slowBpm)) return slowerOutOfUsual(slow, fast);
    if (usual(slowBpm) && !usual(2.0 * slowBpm)) return !fasterOutOfUsual(slow, fast);
    return !drumsOnEveryEighth(slow) && playedSlower(slow, fast) && !playedFaster(slow, fast);
}

}  // namespace

LoopDrums listenToDrums(const Sample& pcm) {
    LoopDrums drums;
    const double rate = pcm.sample_rate > 0 ? pcm.sample_rate : 44100.0;
    std::vector<float> mono;
    mixToMono(mono, pcm, static_cast<std::uint64_t>(kEvidenceSeconds * rate));
    drums.seconds = static_cast<double>(mono.size()) / rate;
    BandEnergies bands;
    bandEnergies(bands, mono, rate);
    if (bands.frames <= 0) return drums;
    OnsetRow onsets;
    onsetStrength(bands, false, onsets);
    const std::vector<LoopKitWorkHit> found = detectHits(onsets, kPeakWindowStep, mono, rate);
    std::vector<double> low(found.size()), mid(found.size()), share(found.size());
    double lowTop = 0.0, midTop = 0.0;
    for (std::size_t i = 0; i < found.size(); ++i) {
        HitSpectrum attack;
        const auto s = static_cast<std::int32_t>(static_cast<double>(found[i].position) * 1000.0 / rate) + 1;
        hitSpectrum(bands, s, false, attack, true, nullptr, &share[i], kLibraryReading);
        for (int k = 0; k < kMidBins; ++k) (k < kLowBins ? low[i] : mid[i]) += attack[k];
        lowTop = std::max(lowTop, low[i]);
        midTop = std::max(midTop, mid[i]);
    }
    for (std::size_t i = 0; i < found.size(); ++i) {
        const bool heavy = (lowTop > 0.0 && low[i] >= kHeavyLevel * lowTop) || (midTop > 0.0 && mid[i] >= kHeavyLevel * midTop);
        drums.hits.push_back({found[i].timeSec, found[i].strength, heavy, share[i] >= kClearShare});
    }
    onsetRise(bands, 0, kKickBands - 1, false, drums.kickRise);
    for (float v : drums.kickRise) drums.kickTop = std::max(drums.kickTop, v);
    // The rise is relative, so a soft sound after silence rises as much as a kick: the kick
    // also needs a loud low end, and some share of its energy there (a small one: a kick under a
    // clap or snare has most of the attack's energy in theirs).
    const std::int32_t frames = bands.frames;
    drums.kickLevel.assign(static_cast<std::size_t>(frames), 0.0f);
    drums.kickShare.assign(static_cast<std::size_t>(frames), 0.0f);
    for (std::int32_t j = 0; j < frames; ++j) {
        double low = 0.0, all = 0.0;
        for (int b = 0; b < kEnergyBands; ++b) {
            double sum = 0.0;
            for (std::int32_t k = j; k < std::min(frames, j + kAttackMs); ++k) sum += bands.band(b)[k];
            all += sum;
            if (b < kKickBands) low += sum;
        }
        const auto at = static_cast<std::size_t>(j);
        drums.kickLevel[at] = static_cast<float>(low);
        drums.kickShare[at] = all > 0.0 ? static_cast<float>(low / all) : 0.0f;
        drums.kickLevelTop = std::max(drums.kickLevelTop, drums.kickLevel[at]);
    }
    readKickBodies(bands, drums);
    return drums;
}

std::size_t clearHitCount(const LoopDrums& drums) {
    return static_cast<std::size_t>(
        std::count_if(drums.hits.begin(), drums.hits.end(), [](const DrumHit& hit) { return hit.clear; }));
}

double chooseTempoOctave(const LoopDrums& drums, double bpm, double lo, double hi) {
    if (!(bpm > 0.0) || drums.hits.size() < kFewestLoopHits) return bpm;
    const Reading here = readAt(drums, bpm);
    double chosen = bpm;
    if (2.0 * bpm <= hi + 0.5 && atFaster(here, readAt(drums, 2.0 * bpm), bpm)) {
        chosen = 2.0 * bpm;
    } else if (0.5 * bpm >= lo - 0.5 && atSlower(readAt(drums, 0.5 * bpm), here, 0.5 * bpm)) {
        chosen = 0.5 * bpm;
    }
    // A loop of three bars also repeats every two bars at two thirds of its tempo, and the
    // whole-bar candidates favour that; its sixteenths then fall between the slower reading's.
    const double faster = 1.5 * chosen;
    if (faster <= hi + 0.5 && usual(faster)) {
        const double between = chosen == bpm ? here.betweenSteps : readAt(drums, chosen).betweenSteps;
        if (between >= kThreeHalvesBetween && between - readAt(drums, faster).betweenSteps >= kThreeHalvesGain) return faster;
    }
    return chosen;
}

}  // namespace km
