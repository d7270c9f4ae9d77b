#include "engine/preview_handover.h"

namespace km {

// Release stores of the fields keep the odd number ahead of them; acquire loads of the fields
// keep the second look at the number behind them. No fences: the thread sanitizer checks these.
void PreviewHandover::fill(int index, const PreviewSlot& preview) {
    Guarded& slot = slots_[static_cast<std::size_t>(index & 1)];
    const std::uint32_t before = slot.sequence.load(std::memory_order_relaxed);
    slot.sequence.store(before + 1, std::memory_order_relaxed);
    slot.left.store(preview.left, std::memory_order_release);
    slot.right.store(preview.right, std::memory_order_release);
    slot.frames.store(preview.frames, std::memory_order_release);
    slot.rate.store(preview.rate, std::memory_order_release);
    slot.gain.store(preview.gain, std::memory_order_release);
    slot.sequence.store(before + 2, std::memory_order_release);
}

bool PreviewHandover::read(int index, PreviewSlot& out) const {
    const Guarded& slot = slots_[static_cast<std::size_t>(index & 1)];
    const std::uint32_t before = slot.sequence.load(std::memory_order_acquire);
    if (before & 1u) return false;
    out.left = slot.left.load(std::memory_order_acquire);
    out.right = slot.right.load(std::memory_order_acquire);
    out.frames = slot.frames.load(std::memory_order_acquire);
    out.rate = slot.rate.load(std::memory_order_acquire);
    out.gain = slot.gain.load(std::memory_order_acquire);
    return slot.sequence.load(std::memory_order_relaxed) == before;
}

}  // namespace km
