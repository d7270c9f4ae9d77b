#include "engine/hit_ledger.h"

#include <algorithm>
#include <limits>

namespace km {

namespace {

constexpr std::int64_t kNone = std::numeric_limits<std::int64_t>::min();

}  // namespace

void HitLedger::reset(std::size_t hits) {
    latest_.assign(hits, kNone);
    previous_.assign(hits, kNone);
    before_.assign(hits, kNone);
    new_ = true;
}

bool HitLedger::holds(std::int64_t loop, std::size_t hit) const {
    if (hit >= latest_.size() || latest_[hit] == kNone) return false;
    const std::int64_t latest = latest_[hit];
    return latest == loop || latest == loop + 1;
}

void HitLedger::mark(std::int64_t loop, std::size_t hit) {
    if (hit < latest_.size() && (latest_[hit] == kNone || latest_[hit] < loop || latest_[hit] > loop + 1))
        previous_[hit] = latest_[hit], latest_[hit] = loop;
}

void HitLedger::unmark(std::int64_t loop, std::size_t hit) {
    if (hit < latest_.size() && latest_[hit] == loop) latest_[hit] = previous_[hit], previous_[hit] = kNone;
}

void HitLedger::unmarkKeepingBefore(std::int64_t loop, std::size_t hit) {
    if (hit < latest_.size() && latest_[hit] == loop) latest_[hit] = loop - 1, previous_[hit] = kNone;
}

bool HitLedger::takeNew() {
    const bool was = new_;
    new_ = false;
    return was;
}

void HitLedger::forget() {
    before_.swap(latest_);
    std::fill(latest_.begin(), latest_.end(), kNone);
    std::fill(previous_.begin(), previous_.end(), kNone);
}

void HitLedger::shift(std::int64_t loops) {
    for (std::vector<std::int64_t>* list : {&latest_, &previous_, &before_})
        for (std::int64_t& loop : *list)
            if (loop != kNone) loop += loops;
}

void HitLedger::takeBack() {
    for (std::size_t i = 0; i < latest_.size(); ++i) {
        if (before_[i] > latest_[i]) previous_[i] = latest_[i];
        latest_[i] = std::max(latest_[i], before_[i]);
    }
}

}  // namespace km
