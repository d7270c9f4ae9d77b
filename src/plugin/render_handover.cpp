#include "plugin/render_handover.h"

namespace km {

RenderHandover::~RenderHandover() { published_.exchange(nullptr); }

void RenderHandover::publish(std::unique_ptr<RenderState> state) {
    if (state) state->ledger.reset(state->hits.size());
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
