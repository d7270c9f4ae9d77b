/*
 * Turns raw bytes into short MIDI messages and collects outgoing ones in a fixed array. The status
 * byte alone decides the length, which the parser then demands exactly. Messages may be pushed in
 * any order; sortInto puts them in time order before they are read out.
 */
#include "platform/plugin/midi_message.h"

#include <algorithm>

namespace platform {

int midiMessageLength(std::uint8_t status)
{
    if (status < 0x80)
        return 0;
    if (status < 0xF0) {
        // The low four bits hold the channel: 0xC5 masks to 0xC0, a program change of 2 bytes, and
        // 0x93 to 0x90, a note-on of 3.
        const int kind = status & 0xF0;
        return (kind == 0xC0 || kind == 0xD0) ? 2 : 3;
    }
    switch (status) {
    case 0xF1:
    case 0xF3: return 2;
    case 0xF2: return 3;
    case 0xF6: return 1;
    case 0xF0:
    case 0xF4:
    case 0xF5:
    case 0xF7:
    case 0xFD: return 0;
    default: return 1;  // real-time messages 0xF8..0xFF
    }
}

bool midiMessageFromBytes(const std::uint8_t* bytes, std::size_t size, int offset,
                          MidiMessage& out)
{
    if (bytes == nullptr || size == 0)
        return false;
    const int length = midiMessageLength(bytes[0]);
    if (length == 0 || std::size_t(length) != size)
        return false;
    for (std::size_t i = 1; i < size; ++i)
        if (bytes[i] >= 0x80)
            return false;
    out = MidiMessage{offset, bytes[0], size > 1 ? bytes[1] : std::uint8_t(0),
                      size > 2 ? bytes[2] : std::uint8_t(0)};
    return true;
}

bool MidiOutList::push(const MidiMessage& message)
{
    if (count_ == kCapacity) {
        ++dropped_;
        return false;
    }
    items_[count_++] = message;
    return true;
}

void MidiOutList::sortInto(int frames)
{
    const int last = std::max(frames - 1, 0);
    // Clamped before sorting, so late messages keep their push order: with 64 frames, offsets 90
    // and 70 both become 63 and stay as they were.
    for (std::size_t i = 0; i < count_; ++i)
        items_[i].offset = std::clamp(items_[i].offset, 0, last);
    // Insertion sort: stable, in place, and the lists are short.
    for (std::size_t i = 1; i < count_; ++i) {
        const MidiMessage item = items_[i];
        std::size_t j = i;
        // The strict comparison stops at an equal offset, which keeps the sort stable.
        for (; j > 0 && items_[j - 1].offset > item.offset; --j)
            items_[j] = items_[j - 1];
        items_[j] = item;
    }
}

}  // namespace platform
