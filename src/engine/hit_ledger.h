// Which hits of the host's current pass have sounded. A hit's identity is its place in the loop
// (its index among the loop's hits) and the loop it falls in (how many loops into the host's
// timeline): however the host's count is read, a hit the ledger holds does not sound again until
// the host itself jumps. A count plays on through the loops, so each hit keeps the run of loops it
// sounded in one after another: a count that ran on several loops ahead and is read anew back
// holds all it sounded. Sized off the audio thread; only the audio thread touches it after.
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

    // Held: a loop of its run, or the loop before it (a count read anew back into that loop).
    bool holds(std::int64_t loop, std::size_t hit) const;
    // The loop after its run goes on with it; any other begins a new run, the last one kept aside.
    void mark(std::int64_t loop, std::size_t hit);
    // Its note never went out (a stop dropped it): it may sound when the pass goes on. What the
    // ledger held of the hit before it was marked holds again.
    void unmark(std::int64_t loop, std::size_t hit);
    // It sounded early in `loop`, as it did in the loop before: owed again in `loop` only.
    void unmarkKeepingBefore(std::int64_t loop, std::size_t hit);
    // A guess ran on past `loop`: what it holds in the loops after sounded early, owed again.
    void oweAfter(std::int64_t loop, std::size_t hit);
    // The host jumped: a new pass, nothing sounded in it yet. The last pass's is kept aside.
    void forget();
    // The jump was taken back: the pass before goes on, with what sounded in it and since.
    void takeBack();
    // The loops are counted `loops` further on (a clock brought back by whole loops).
    void shift(std::int64_t loops);
    // True the first time it is asked after reset(): the ledger is a new loop's.
    bool takeNew();

private:
    // Loops `first` to `latest` one after another (none: both the least there is).
    struct Run {
        std::int64_t first;
        std::int64_t latest;
    };
    // Per hit, the run it last sounded in. A loop before it is another run's (an own clock brought
    // back near the start, a count gone back that left what lies ahead owed).
    std::vector<Run> latest_;
    // Per hit, the run before the last mark began a new one: a hit marked a loop or more ahead of
    // where the count is (a note left waiting) leaves the loops before it held.
    std::vector<Run> previous_;
    std::vector<Run> before_;  // the pass before the last jump
    bool new_ = false;
};

}  // namespace km
