#include "plugin/render_handover.h"

namespace km {

RenderHandover::~RenderHandover() { published_.exchange(nullptr); }

void RenderHandover::publish(std::unique_ptr<RenderState> state, bool sameHits) {
    // The ledger itself is the audio thread's: here it is only sized, or shared on.
    if (state && sameHits && current_ && current_->hits.size() == state->hits.size())
        state->ledger = current_->ledger;
    else if (state)
        state->ledger->reset(state->hits.size());
    // Sequentially consistent on both sides: the swap is ordered before the flag read here, and
    // the flag raise before the pointer read on the audio side.
    published_.exchange(state.get());
    if (current_) retired_.push_back(std::move(current_));
    current_ = std::move(state);
    freeRetired();
}

void RenderHandover::freeRetired() {
    if (!retired_.empty() && inProcess_.load() == 0) retired_.clear();
}

const RenderState* RenderHandover::beginBlock() {
    inProcess_.exchange(1);
    return published_.load();
}

void RenderHandover::endBlock() { inProcess_.exchange(0); }

}  // namespace km
