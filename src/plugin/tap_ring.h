// The ring that carries MIDI taps from the audio thread to the user-interface thread: one
// producer, one consumer, 256 slots and free-running 32-bit counters. Neither side locks or
// waits; the producer drops a tap rather than overwrite one that was not read yet.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace km {

struct TapRingEntry {
    double beat = 0.0;
    double time = 0.0;
    std::int32_t pad = 0;
};

class TapRing {
public:
    static constexpr std::uint32_t kSlots = 256;

    // Both counters start at `start` (tests start near the wrap).
    explicit TapRing(std::uint32_t start = 0) : write_(start), read_(start) {}

    // Audio thread: false (and nothing written) while every slot holds an unread tap.
    bool push(const TapRingEntry& entry);

    // User-interface thread: hands every unread tap to `take`, oldest first, then frees them.
    template <typename Take>
    void drain(Take&& take) {
        const std::uint32_t write = write_.load(std::memory_order_acquire);
        for (std::uint32_t c = read_.load(std::memory_order_relaxed); c != write; ++c) take(slots_[c % kSlots]);
        read_.store(write, std::memory_order_release);
    }
    // User-interface thread: forgets what is unread.
    void dropUnread();
    std::uint32_t unread() const;

private:
    std::array<TapRingEntry, kSlots> slots_{};
    std::atomic<std::uint32_t> write_;  // stored by the audio thread only
    std::atomic<std::uint32_t> read_;    // stored by the user-interface thread only
};

}  // namespace km
