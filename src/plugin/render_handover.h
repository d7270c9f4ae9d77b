// Hands finished render states from the user-interface thread to the audio thread without a
// lock. The publisher swaps the published pointer and only then looks at the audio thread's
// in-process flag; the audio thread raises that flag before it reads the pointer and lowers it
// after its block. A replaced record is therefore freed only when the flag was seen down after
// the swap: the audio thread then either was outside a block or will read the new pointer.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "plugin/render_state.h"

namespace km {

class RenderHandover {
public:
    RenderHandover() = default;
    ~RenderHandover();  // the host has stopped the audio side before this runs
    RenderHandover(const RenderHandover&) = delete;
    RenderHandover& operator=(const RenderHandover&) = delete;

    // ---- user-interface thread ----
    // Publishes `state` with its ledger sized to its hits; the record it replaces waits on the
    // retire list, which is freed at once when the audio thread is outside a block. `sameHits`:
    // the loop published again as it was (its tempo following the host's): where it holds as many
    // hits, it goes on with the last record's ledger, and what sounded or waits stays so.
    void publish(std::unique_ptr<RenderState> state, bool sameHits = false);
    // Frees the retired records when the audio thread is outside a block.
    void freeRetired();
    // The record last published (owned here), or null.
    const RenderState* current() const { return current_.get(); }
    std::size_t retiredCount() const { return retired_.size(); }
    // Withdraws the published record from the audio thread (before destruction).
    void unpublish() { published_.exchange(nullptr); }

    // ---- audio thread ----
    // Starts a block: raises the in-process flag and returns the record to play from (null when
    // none). Valid until endBlock().
    const RenderState* beginBlock();
    void endBlock();
    bool inProcess() const { return inProcess_.load() != 0; }

private:
    std::atomic<RenderState*> published_{nullptr};
    std::atomic<std::int32_t> inProcess_{0};
    std::unique_ptr<RenderState> current_;
    std::vector<std::unique_ptr<RenderState>> retired_;
};

}  // namespace km
