// One short MIDI message with its frame offset in the block it belongs to, and the fixed-size
// list a plug-in's outgoing messages collect in during a block (the audio thread never
// allocates).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace platform {

struct MidiMessage {
    int offset = 0;  // frames from the start of the block
    std::uint8_t status = 0;
    std::uint8_t data1 = 0;
    std::uint8_t data2 = 0;

    bool operator==(const MidiMessage&) const = default;
};

// The length in bytes of a message that starts with `status` (1..3), or 0 for a byte that
// starts no short message: a data byte, system exclusive (0xF0) or its end (0xF7), or the
// undefined 0xF4, 0xF5 and 0xFD.
int midiMessageLength(std::uint8_t status);

// A message from raw bytes: false when the bytes are not exactly one complete short message
// (cut short, too long, a data byte where the status belongs, a status byte among the data).
bool midiMessageFromBytes(const std::uint8_t* bytes, std::size_t size, int offset,
                          MidiMessage& out);

class MidiOutList {
public:
    static constexpr std::size_t kCapacity = 2048;

    // False, and the message is dropped, when the list is full.
    bool push(const MidiMessage& message);
    // Orders by offset, keeping the order of equal offsets, after clamping every offset into
    // 0..frames-1 (0 for a block of no frames): hosts need the events of a block in time order.
    void sortInto(int frames);
    void clear() { count_ = 0; }

    std::size_t size() const { return count_; }
    const MidiMessage& operator[](std::size_t i) const { return items_[i]; }
    const MidiMessage* begin() const { return items_.data(); }
    const MidiMessage* end() const { return items_.data() + count_; }
    // Messages dropped since the last takeDropped(): a full list, or a host's full buffer (which
    // the host wrapper counts here).
    std::size_t dropped() const { return dropped_; }
    void countDropped(std::size_t count) { dropped_ += count; }
    std::size_t takeDropped() { return std::exchange(dropped_, std::size_t(0)); }

private:
    std::array<MidiMessage, kCapacity> items_{};
    std::size_t count_ = 0;
    std::size_t dropped_ = 0;
};

}  // namespace platform
