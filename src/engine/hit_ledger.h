// Which hits of the host's current pass have sounded. A hit's identity is its place in the loop
// (its index among the loop's hits) and the loop it falls in (how many loops into the host's
// timeline): however the host's count is read, a hit the ledger holds does not sound again until
// the host itself jumps. Sized off the audio thread; only the audio thread touches it after.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace km {

class HitLedger {
public:
    // Room for `hits` hits, none sounded. Allocates: never on the audio thread.
    void reset(std::size_t hits);
    std::size_t size() const { return latest_.size(); }

    bool holds(std::int64_t loop, std::size_t hit) const;
    void mark(std::int64_t loop, std::size_t hit);
    // Its note never went out (a stop dropped it): it may sound when the pass goes on. What the
    // ledger held of the hit before it was marked holds again.
    void unmark(std::int64_t loop, std::size_t hit);
    // It sounded early in `loop`, as it did in the loop before: owed again in `loop` only.
    void unmarkKeepingBefore(std::int64_t loop, std::size_t hit);
    // The host jumped: a new pass, nothing sounded in it yet. The last pass's is kept aside.
    void forget();
    // The jump was taken back: the pass before goes on, with what sounded in it and since.
    void takeBack();
    // The loops are counted `loops` further on (a clock brought back by whole loops).
    void shift(std::int64_t loops);
    // True the first time it is asked after reset(): the ledger is a new loop's.
    bool takeNew();

private:
    // Per hit, the last loop it sounded in. A count read anew goes back at most into the loop
    // before; a loop further back is another pass's (an own clock brought back near the start).
    std::vector<std::int64_t> latest_;
    // Per hit, what `latest_` held before the last mark moved it on: a hit marked a loop or more
    // ahead of where the count is (a note left waiting) leaves the loops before it held.
    std::vector<std::int64_t> previous_;
    std::vector<std::int64_t> before_;  // the pass before the last jump
    bool new_ = false;
};

}  // namespace km
