#include "engine/play_on.h"

#include <algorithm>
#include <cmath>

namespace km {

PlaySpan PlayOn::next(double position, double beats, double length, double tolerance) {
    const double drift = std::remainder(position - expected_, length);
    PlaySpan span;
    span.jump = !(std::fabs(drift) < tolerance);
    if (span.jump) {
        span.from = position;
        offset_ = leastOffset_ = 0.0;
    } else {
        span.from = position - drift - deferred_;  // where the last block's hits stopped
        largestDrift_ = std::max(largestDrift_, std::fabs(drift));
        offset_ += drift;
        leastOffset_ = std::min(leastOffset_, offset_);
    }
    const double end = position + beats;
    span.until = std::max(span.from, end - ahead());
    deferred_ = end - span.until;
    expected_ = end;
    return span;
}

double PlayOn::ahead() const {
    // A host whose least-ahead position is exact (or behind) tells no later position further ahead
    // than this; a whole drift caps it, so that a host whose tempo slides is not learnt as rounding.
    return std::min(offset_ - leastOffset_, largestDrift_);
}

void PlayOn::stop() {
    *this = PlayOn{};
}

}  // namespace km
