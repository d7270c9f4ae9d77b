// A fixed ring of short MIDI messages between exactly two threads, one that pushes and one that
// pops, without locks or allocation: MIDI input reaches the audio thread through one, and what
// the plug-in sends leaves the audio thread through another.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>

#include "platform/plugin/midi_message.h"

namespace platform {

class MidiQueue {
public:
    static constexpr std::size_t kCapacity = 1024;  // messages; a power of two

    // Producer side. False, and the message is dropped and counted, when the ring is full.
    bool push(const MidiMessage& message) {
        const std::size_t tail = tail_.load(std::memory_order_relaxed);
        if (tail - head_.load(std::memory_order_acquire) >= kCapacity) {
            dropped_.fetch_add(1, std::memory_order_relaxed);
            return false;
        }
        items_[tail & (kCapacity - 1)] = message;
        tail_.store(tail + 1, std::memory_order_release);
        return true;
    }

    // Consumer side. False when the ring is empty.
    bool pop(MidiMessage& message) {
        const std::size_t head = head_.load(std::memory_order_relaxed);
        if (head == tail_.load(std::memory_order_acquire)) return false;
        message = items_[head & (kCapacity - 1)];
        head_.store(head + 1, std::memory_order_release);
        return true;
    }

    // Consumer side: forgets everything queued so far.
    void clear() { head_.store(tail_.load(std::memory_order_acquire), std::memory_order_release); }

    std::size_t dropped() const { return dropped_.load(std::memory_order_relaxed); }

private:
    static_assert((kCapacity & (kCapacity - 1)) == 0);
    std::array<MidiMessage, kCapacity> items_{};
    alignas(64) std::atomic<std::size_t> head_{0};
    alignas(64) std::atomic<std::size_t> tail_{0};
    std::atomic<std::size_t> dropped_{0};
};

}  // namespace platform
