/*
 * Adds phrase crashes to a loop and limits the crashes that fills bring along. The three steps
 * communicate through the mark on each crash hit: placeCrashHits writes accents with their own
 * mark, markNewCrashHits tags unmarked hits missing from an earlier snapshot, and songFillHits
 * removes only hits tagged as fill crashes. The tagging therefore has to happen before the limit
 * is applied, or the limit finds nothing to remove.
 */
#include "arrange/crash_placement.h"

#include <algorithm>
#include <set>
#include <vector>

#include "generator/p27_style_values.h"
#include "generator/crash_decision.h"

namespace km {

namespace {

constexpr int kCrashPhraseBars = 4;

// A negative phrase value excludes a part, so the bit tests below never see one.
const Track* firstPhraseCrash(const Loop& loop) {
    for (const Track& part : loop.tracks)
        if (part.role == RoleCrash && part.phrase >= 0) return &part;
    return nullptr;
}

// With a combined mask, every bit must be present, not just one.
bool bitsSet(int bits, int mask) { return (bits & mask) == mask; }

}  // namespace

void placeCrashHits(Loop& loop, const Rules& book) {
    Track* crash = const_cast<Track*>(firstPhraseCrash(loop));
    if (crash == nullptr) return;
    const int d = crash->phrase;
    const int spb = std::max(1, loop.steps_per_bar);
    // Zero steps per bar gives zero bars here, so nothing is placed.
    const int n = loop.steps_per_bar * loop.bars / spb;
    std::vector<int> steps;
    if (n >= kCrashPhraseBars) {
        // Only complete phrases count. Six bars of 16 steps get crashes at step 0 and, with both
        // mid-phrase bits, step 32; bars 5 and 6 get none.
        for (int e = 0; e + kCrashPhraseBars <= n; e += kCrashPhraseBars) {
            if (bitsSet(d, kCrashEveryFourBars)) steps.push_back(e * spb);
            if (bitsSet(d, kCrashSecond | kCrashTwoBarsAllowed)) steps.push_back((e + 2) * spb);
        }
    } else if (n >= 2) {
        if (bitsSet(d, kCrashEveryTwoBars | kCrashTwoBarsAllowed)) steps.push_back(0);
    }
    for (const int step : steps) {
        // Any hit on the step blocks the accent, whatever its nudge.
        const bool taken = std::any_of(crash->notes.begin(), crash->notes.end(), [&](const Note& h) { return h.step == step; });
        if (taken) continue;
        Note hit(step, accentVelocity(loop, step, book), false, 0.0f);
        hit.mark = kMarkPhraseAccent;
        crash->notes.push_back(hit);
    }
    sortPartNotes(crash->notes);
}

// Snapshot and loop are paired by index, so parts must not be reordered in between. Hits that
// already carry a mark keep it.
void markNewCrashHits(const PartHits& before, Loop& loop, std::uint8_t mark) {
    for (std::size_t i = 0; i < before.size() && i < loop.tracks.size(); ++i) {
        Track& part = loop.tracks[i];
        if (part.role != RoleCrash) continue;
        for (Note& hit : part.notes) {
            if (hit.mark != kMarkPattern) continue;
            const bool existed = std::any_of(before[i].begin(), before[i].end(), [&](const Note& old) {
                // Velocity is not compared: a crash that only got louder is still the old one.
                return old.step == hit.step && old.nudge_ms == hit.nudge_ms;
            });
            if (!existed) hit.mark = mark;
        }
    }
}

void songFillHits(Loop& loop) {
    const Track* phrasePart = firstPhraseCrash(loop);
    const bool midPhrase = phrasePart != nullptr && (phrasePart->phrase & kCrashTwoBarsAllowed) != 0;
    const int s = std::max(1, loop.steps_per_bar);
    const int length = loop.steps_per_bar * loop.bars;
    const int bars = length / s;
    int blockBars = 1;
    std::vector<int> offsets;
    if (bars >= kCrashPhraseBars) {
        blockBars = kCrashPhraseBars;
        offsets = midPhrase ? std::vector<int>{0, 2} : std::vector<int>{0};
    } else if (bars >= 2) {
        blockBars = bars;
        if (midPhrase) offsets = {0};
    }
    // Without an allowed offset the capacity is 0 and every fill crash inside the loop goes. That
    // is the case for one bar, and for two or three bars without the mid-phrase bit.
    const int capacity = static_cast<int>(offsets.size());

    struct Candidate {
        int step;
        std::size_t part;
        std::size_t note;
    };
    // Removal is only flagged here, because erasing now would shift the note indices the
    // candidates hold.
    std::vector<std::vector<bool>> remove(loop.tracks.size());
    for (std::size_t p = 0; p < loop.tracks.size(); ++p) remove[p].assign(loop.tracks[p].notes.size(), false);

    for (int m = 0; m < bars; m += blockBars) {
        const int from = m * s;
        // The last block may be short: six bars give the blocks 0-3 and 4-5.
        const int to = std::min((m + blockBars) * s, length);
        std::set<int> occupied;
        std::vector<Candidate> candidates;
        for (std::size_t p = 0; p < loop.tracks.size(); ++p) {
            const Track& part = loop.tracks[p];
            if (part.role != RoleCrash) continue;
            for (std::size_t k = 0; k < part.notes.size(); ++k) {
                const Note& hit = part.notes[k];
                if (hit.step < from || hit.step >= to) continue;
                if (hit.mark == kMarkFillCrash) {
                    candidates.push_back({hit.step, p, k});
                } else {
                    // Other crashes use up capacity too, even off the bar line.
                    occupied.insert(hit.step);
                }
            }
        }
        int count = static_cast<int>(occupied.size());
        // On equal steps the earlier part comes first and wins; the later one then finds the step
        // occupied.
        std::stable_sort(candidates.begin(), candidates.end(),
                         [](const Candidate& a, const Candidate& b) { return a.step < b.step; });
        for (const Candidate& c : candidates) {
            const int offset = c.step - from;
            const bool onBarLine = offset % s == 0;
            const bool allowed = onBarLine && std::find(offsets.begin(), offsets.end(), offset / s) != offsets.end();
            if (allowed && occupied.count(c.step) == 0 && count < capacity) {
                occupied.insert(c.step);
                ++count;
            } else {
                remove[c.part][c.note] = true;
            }
        }
    }
    for (std::size_t p = 0; p < loop.tracks.size(); ++p) {
        std::vector<Note>& notes = loop.tracks[p].notes;
        std::vector<Note> kept;
        for (std::size_t k = 0; k < notes.size(); ++k)
            if (!remove[p][k]) kept.push_back(notes[k]);
        notes = std::move(kept);
    }
}

}  // namespace km
