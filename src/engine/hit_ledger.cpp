/*
 * Keeps up to two runs of loops per hit, the current one and one set aside, so that a mark can be
 * undone. mark() extends or replaces the current run, holds() reads that one alone, and unmark()
 * falls back on the other. forget() and takeBack() move a whole pass out to before_ and back.
 * reset() has to size the lists first, since hits past their end are ignored.
 */
#include "engine/hit_ledger.h"

#include <algorithm>
#include <limits>

namespace km {

namespace {

constexpr std::int64_t kNone = std::numeric_limits<std::int64_t>::min();

}  // namespace

void HitLedger::reset(std::size_t hits) {
    latest_.assign(hits, Run{kNone, kNone});
    previous_.assign(hits, Run{kNone, kNone});
    before_.assign(hits, Run{kNone, kNone});
    new_ = true;
}

bool HitLedger::holds(std::int64_t loop, std::size_t hit) const {
    if (hit >= latest_.size() || latest_[hit].latest == kNone) return false;
    const Run& run = latest_[hit];
    // A run of loops 5 to 7 holds just those; a run of 7 alone also holds 6.
    return loop <= run.latest && loop >= std::min(run.first, run.latest - 1);
}

void HitLedger::mark(std::int64_t loop, std::size_t hit) {
    if (hit >= latest_.size() || holds(loop, hit)) return;
    Run& run = latest_[hit];
    if (run.latest != kNone && loop == run.latest + 1) {
        run.latest = loop;
        return;
    }
    // One run is kept aside: marking 3, 7, then 12 leaves 7 here and drops 3.
    previous_[hit] = run;
    run = Run{loop, loop};
}

void HitLedger::unmark(std::int64_t loop, std::size_t hit) {
    if (hit >= latest_.size() || latest_[hit].latest != loop) return;
    Run& run = latest_[hit];
    if (run.first < loop) {
        run.latest = loop - 1;
        return;
    }
    run = previous_[hit];
    previous_[hit] = Run{kNone, kNone};
}

void HitLedger::unmarkKeepingBefore(std::int64_t loop, std::size_t hit) {
    if (hit >= latest_.size() || latest_[hit].latest != loop) return;
    Run& run = latest_[hit];
    run = Run{std::min(run.first, loop - 1), loop - 1};
    previous_[hit] = Run{kNone, kNone};
}

void HitLedger::oweAfter(std::int64_t loop, std::size_t hit) {
    if (hit >= latest_.size()) return;
    for (Run* run : {&previous_[hit], &latest_[hit]}) {
        // With `loop` 6, a run 5 to 8 is cut to 5 to 6 and a run 8 to 9 is emptied.
        if (run->latest == kNone || run->latest <= loop) continue;
        if (run->first <= loop)
            run->latest = loop;
        else
            *run = Run{kNone, kNone};
    }
    // holds() never looks at previous_, so a surviving older run has to move up.
    if (latest_[hit].latest == kNone) std::swap(latest_[hit], previous_[hit]);
}

bool HitLedger::takeNew() {
    const bool was = new_;
    new_ = false;
    return was;
}

void HitLedger::forget() {
    before_.swap(latest_);
    std::fill(latest_.begin(), latest_.end(), Run{kNone, kNone});
    std::fill(previous_.begin(), previous_.end(), Run{kNone, kNone});
}

void HitLedger::shift(std::int64_t loops) {
    for (std::vector<Run>* list : {&latest_, &previous_, &before_})
        for (Run& run : *list)
            if (run.latest != kNone) run.first += loops, run.latest += loops;
}

void HitLedger::takeBack() {
    // The later run is held; the other joins it where they meet, else is the run before it.
    for (std::size_t i = 0; i < latest_.size(); ++i) {
        Run later = before_[i], other = latest_[i];
        if (later.latest == kNone) continue;
        if (other.latest > later.latest) std::swap(later, other);
        // Runs 3 to 5 and 6 to 8 join as 3 to 8; 3 to 4 would stay separate.
        if (other.latest != kNone && other.latest >= later.first - 1)
            later.first = std::min(later.first, other.first);
        else if (other.latest != kNone)
            previous_[i] = other;
        latest_[i] = later;
    }
}

}  // namespace km
