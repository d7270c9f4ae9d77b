/*
 * Moves taps between two threads by publishing counters, not by locking.
 */
#include "plugin/tap_ring.h"

namespace km {

bool TapRing::push(const TapRingEntry& entry) {
    const std::uint32_t write = write_.load(std::memory_order_relaxed);
    // Differences of the wrapping counters are taken modulo 2^32.
    if (write - read_.load(std::memory_order_acquire) >= kSlots) return false;
    slots_[write % kSlots] = entry;
    // Stored after the slot is filled: a reader that acquires the new counter also sees the whole
    // entry.
    write_.store(write + 1, std::memory_order_release);
    return true;
}

void TapRing::dropUnread() { read_.store(write_.load(std::memory_order_acquire), std::memory_order_release); }

std::uint32_t TapRing::unread() const {
    return write_.load(std::memory_order_acquire) - read_.load(std::memory_order_acquire);
}

}  // namespace km
