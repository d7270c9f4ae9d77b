#include "support/continuous_run.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <sstream>

#include "lv2_host.h"

namespace kmtest {

namespace {

// A few blocks stand before the run rolls, as a host's do.
constexpr int kStoppedBlocks = 2;
// A note lies this close to where one loop's stretch of the runs is cut, in quarter notes, at most:
// beyond it the two runs could put it in different loops.
constexpr double kCutMargin = 0.02;

struct Run {
    std::vector<NoteOn> notes;
    double framesPerQuarter = 0.0;
};

// A note's place in a run, in quarter notes, its push included.
double placeOf(const NoteOn& n, const Run& run) { return double(n.frame) / run.framesPerQuarter; }

// One note number's notes of a run whose place lies in [from, to).
std::vector<NoteOn> within(const Run& run, int note, double from, double to) {
    std::vector<NoteOn> out;
    for (const NoteOn& n : run.notes)
        if (n.note == note && placeOf(n, run) >= from && placeOf(n, run) < to) out.push_back(n);
    std::stable_sort(out.begin(), out.end(), [](const NoteOn& a, const NoteOn& b) { return a.frame < b.frame; });
    return out;
}

// Whether a note of `note` lies within the margin of `cut` in `run`.
bool nearCut(const Run& run, int note, double cut) {
    for (const NoteOn& n : run.notes)
        if (n.note == note && std::fabs(placeOf(n, run) - cut) < kCutMargin) return true;
    return false;
}

// The hit of the loop's record that a note read from the runs is: the same number, nearest place.
double soundOf(const HostedLoop& loop, int note, double beat, double push) {
    double best = 1e9, sound = 0.0;
    for (const km::HitEvent& h : loop.hits) {
        if (h.midiNote != note || h.midiVelocity == 0) continue;
        double apart = std::fmod(std::fabs(beat - h.beat), loop.length);
        apart = std::min(apart, loop.length - apart) + std::fabs(push - double(h.offsetSeconds + h.leadSeconds));
        if (apart < best) best = apart, sound = h.rate > 0.0 ? double(h.frames) / h.rate : 0.0;
    }
    return sound;
}

}  // namespace

std::vector<NoteOn> playContinuously(const HostedLoop& loop, double rate, double tempo, double quarters, int block) {
    auto host = openInstrument(4096, loop.chunk, rate);
    if (!host) return {};
    NoteOns out;
    const HostCount standing{4, 4, false, 0, true, 0.0, false}, rolling{4, 4, false, 0, true, 1.0, false};
    const double perFrame = tempo / (60.0 * rate);
    const auto frames = std::int64_t(std::ceil(quarters / perFrame));
    for (std::int64_t at = -kStoppedBlocks * block; at < frames; at += block) {
        const bool rolls = at >= 0;
        const std::vector<std::uint8_t> atom =
            countedPosition(*host, rolls ? rolling : standing, tempo, rolls ? double(at) * perFrame : 0.0, std::max<std::int64_t>(at, 0));
        host->runBlock(block, {{0, {}, nullptr, atom.data()}}, out, at);
    }
    return out.notes;
}

ContinuousRun continuousRun(const HostedLoop& loop, double rate) {
    ContinuousRun truth;
    truth.length = loop.length;
    const double L = loop.length;
    if (!(L > 0.0)) {
        truth.fault = "the loop has no length";
        return truth;
    }
    // The slow run holds one loop's stretch cut anywhere in its second loop; the fast one that
    // and the loop after, to show the notes come again a loop later.
    const Run slow{playContinuously(loop, rate, kRunSlowTempo, 2.0 * L + 2.0), 60.0 * rate / kRunSlowTempo};
    const Run fast{playContinuously(loop, rate, kRunFastTempo, 3.0 * L + 2.0), 60.0 * rate / kRunFastTempo};
    // Each run's note is off by up to a frame: a place by as much over the two runs' difference.
    truth.rounding = 2.0 / (slow.framesPerQuarter - fast.framesPerQuarter);
    std::map<int, int> notes;
    for (const NoteOn& n : slow.notes) ++notes[n.note];
    std::ostringstream fault;
    for (const auto& entry : notes) {
        const int note = entry.first;
        // One loop's notes of this number, cut in the middle of the widest gap between them, so no
        // push at either tempo carries a note across the cut.
        std::vector<NoteOn> one = within(slow, note, 1.0, 1.0 + L);
        if (one.empty()) continue;
        double cut = 1.0, widest = -1.0;
        for (std::size_t i = 0; i < one.size(); ++i) {
            const double a = placeOf(one[i], slow);
            const double b = i + 1 < one.size() ? placeOf(one[i + 1], slow) : placeOf(one.front(), slow) + L;
            if (b - a > widest) widest = b - a, cut = a + 0.5 * (b - a);
        }
        if (cut >= 1.0 + L) cut -= L;
        const std::vector<NoteOn> s = within(slow, note, cut, cut + L), f = within(fast, note, cut, cut + L),
                                  next = within(fast, note, cut + L, cut + 2.0 * L);
        const bool near = nearCut(slow, note, cut) || nearCut(slow, note, cut + L) || nearCut(fast, note, cut) ||
                          nearCut(fast, note, cut + L) || nearCut(fast, note, cut + 2.0 * L);
        if (s.size() != f.size() || f.size() != next.size() || near) {
            fault << "note " << note << ": " << s.size() << " notes in a loop at " << kRunSlowTempo << ", " << f.size() << " and "
                  << next.size() << " at " << kRunFastTempo << (near ? ", one at the loop's cut" : "") << "; ";
            continue;
        }
        for (std::size_t i = 0; i < s.size(); ++i) {
            if (std::llabs(next[i].frame - f[i].frame - std::llround(L * fast.framesPerQuarter)) > 1) {
                fault << "note " << note << " at frame " << next[i].frame << " of the fast run is not a loop after the one at "
                      << f[i].frame << "; ";
                continue;
            }
            RunHit hit;
            hit.note = note;
            const double beat = double(s[i].frame - f[i].frame) / (slow.framesPerQuarter - fast.framesPerQuarter);
            hit.push = (double(s[i].frame) - beat * slow.framesPerQuarter) / rate;
            hit.beat = beat - std::floor(beat / L) * L;  // in the loop's first stretch
            hit.sound = soundOf(loop, note, hit.beat, hit.push);
            truth.hits.push_back(hit);
        }
    }
    std::stable_sort(truth.hits.begin(), truth.hits.end(), [](const RunHit& a, const RunHit& b) { return a.beat < b.beat; });
    truth.fault = fault.str();
    if (truth.hits.empty() && truth.fault.empty()) truth.fault = "the runs sent no note";
    return truth;
}

ContinuousRun recordedRun(const HostedLoop& loop) {
    ContinuousRun truth;
    truth.length = loop.length;
    for (const km::HitEvent& h : loop.hits)
        if (h.midiVelocity > 0)
            truth.hits.push_back({h.midiNote, h.beat, double(h.offsetSeconds + h.leadSeconds), h.rate > 0.0 ? double(h.frames) / h.rate : 0.0});
    return truth;
}

}  // namespace kmtest
