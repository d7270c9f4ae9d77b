// kestomar.lv2 in this process through the tests' own LV2 host (kmhost's engine): the instrument
// opened with a state, what it sends back as note-ons, notes matched against the notes wanted, and
// time:Position objects written as hosts write them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <lv2/atom/forge.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include "lv2_host.h"
#include "platform/plugin/byte_chunk.h"
#include "plugin/render_state.h"

namespace kmtest {

inline constexpr const char* kKestomarUri = "urn:orvalis:kestomar";

// The state a host's store hands back.
struct ChunkStore {
    const platform::ByteChunk* chunk = nullptr;
    std::uint32_t type = 0;
    static const void* retrieve(LV2_State_Handle handle, std::uint32_t, std::size_t* size, std::uint32_t* type,
                                std::uint32_t* flags);
};

// The bundle's instrument (on LV2_PATH) with `state` restored, ready to play, rendering faster than
// real time. `maxBlock` 0 announces no largest block. Fails the calling test (and gives no host)
// where it cannot.
std::unique_ptr<kmhost::Lv2Host> openInstrument(int maxBlock, const platform::ByteChunk& state, double rate = 48000.0);

// A loop as a host restores it (its state), the hits it plays, and what it is.
struct HostedLoop {
    std::vector<km::HitEvent> hits;
    double length = 0.0;  // quarter notes
    platform::ByteChunk chunk;
    std::string name;
};

struct NoteOn {
    std::int64_t frame = 0;
    int note = 0;
};

// What the instrument sends: its note-ons only.
struct NoteOns final : kmhost::RenderSink {
    std::vector<NoteOn> notes;
    bool audio(const float*, const float*, int) override { return true; }
    bool midi(const kmhost::MidiEvent& e) override;
};

// The notes `want` has that `got` lacks (no note of the same number within `slack` frames) and
// those `got` has that `want` lacks, each note matched once.
struct Unmatched {
    std::vector<NoteOn> missing, extra;
};
Unmatched matchNotes(const std::vector<NoteOn>& want, const std::vector<NoteOn>& got, double slack);

// A time:Position object written for `host`, its keys mapped as the host maps them: key() then a
// value of the forge's, and bytes() once done.
class PositionWriter {
public:
    explicit PositionWriter(kmhost::Lv2Host& host);
    PositionWriter(const PositionWriter&) = delete;
    PositionWriter& operator=(const PositionWriter&) = delete;
    void key(const char* uri);
    std::vector<std::uint8_t> bytes();

    LV2_URID_Map map;
    LV2_Atom_Forge forge;

private:
    std::vector<std::uint8_t> bytes_ = std::vector<std::uint8_t>(512);
    LV2_Atom_Forge_Frame object_;
};

// How a host tells its transport: its meter, how it counts a beat's fraction (LV2's beats of the
// beat unit, or Ardour's quarter notes inside the meter's beat, rounded to 1/1920 of a quarter and
// run on past the next beat in meters of halves), the note value of its tempo (0: the meter's),
// whether it sends time:frame and time:beat beside the bar and bar beat, and its speed.
struct HostCount {
    int numerator = 4, denominator = 4;
    bool ardourFraction = false;
    int tempoNote = 0;
    bool frames = true;
    double speed = 1.0;
    bool beat = false;
};

// The host's time:Position at `quarters` of its timeline (`tempo` quarter notes a minute) and its
// timeline's `frame`, as `count` tells it: a bar and a float beat in it (and the beat, when told).
std::vector<std::uint8_t> countedPosition(kmhost::Lv2Host& host, const HostCount& count, double tempo, double quarters,
                                          std::int64_t frame);

}  // namespace kmtest
