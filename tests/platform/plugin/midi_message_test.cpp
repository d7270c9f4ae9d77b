#include "platform/plugin/midi_message.h"

#include <vector>

#include <gtest/gtest.h>

namespace {

using platform::MidiMessage;
using platform::MidiOutList;

TEST(MidiMessage, OnlyWholeShortMessagesAreRead)
{
    struct Row {
        std::vector<std::uint8_t> bytes;
        bool ok;
    };
    const Row rows[] = {
        {{0x90, 60, 100}, true},
        {{0x90, 60}, false},        // a note-on cut short
        {{0x90}, false},
        {{0x90, 60, 100, 0}, false},  // one byte too many
        {{0xC3, 5}, true},          // program change
        {{0xC3, 5, 0}, false},
        {{0xB0, 123, 0}, true},     // all notes off
        {{0xF8}, true},             // clock
        {{0xF0, 0x7E, 0xF7}, false},  // system exclusive is not a short message
        {{0x3C, 100, 0}, false},    // a data byte where the status belongs
        {{0x90, 0x90, 100}, false}, // a status byte among the data
        {{}, false},
    };
    for (const Row& row : rows) {
        MidiMessage message{-5, 1, 2, 3};
        const bool ok = platform::midiMessageFromBytes(row.bytes.data(), row.bytes.size(), 7, message);
        EXPECT_EQ(ok, row.ok) << "first byte " << (row.bytes.empty() ? -1 : int(row.bytes[0])) << ", "
                              << row.bytes.size() << " bytes";
        if (ok)
            EXPECT_EQ(message.offset, 7);
        else
            EXPECT_EQ(message, (MidiMessage{-5, 1, 2, 3})) << "a refused message leaves the target alone";
    }
}

TEST(MidiOutList, SortsStablyByOffsetWithinTheBlock)
{
    MidiOutList list;
    list.push({300, 0x90, 1, 1});
    list.push({-4, 0x80, 2, 0});   // before the block: its start
    list.push({100, 0x90, 3, 1});
    list.push({900, 0x80, 4, 0});  // beyond the block: its last frame
    list.push({100, 0x80, 5, 0});  // same offset as note 3: stays after it
    list.sortInto(512);
    std::vector<std::pair<int, int>> got;
    for (const MidiMessage& m : list)
        got.emplace_back(m.offset, m.data1);
    EXPECT_EQ(got, (std::vector<std::pair<int, int>>{{0, 2}, {100, 3}, {100, 5}, {300, 1}, {511, 4}}));

    list.sortInto(0);
    for (const MidiMessage& m : list)
        EXPECT_EQ(m.offset, 0) << "a block of no frames puts everything at 0";
}

TEST(MidiOutList, AFullListDropsAndCounts)
{
    MidiOutList list;
    for (std::size_t i = 0; i < MidiOutList::kCapacity; ++i)
        ASSERT_TRUE(list.push({0, 0x90, 60, 1}));
    EXPECT_FALSE(list.push({0, 0x90, 61, 1}));
    EXPECT_EQ(list.size(), MidiOutList::kCapacity);
    EXPECT_EQ(list.dropped(), 1u);
    list.clear();
    EXPECT_TRUE(list.push({0, 0x90, 62, 1}));
}

}  // namespace
