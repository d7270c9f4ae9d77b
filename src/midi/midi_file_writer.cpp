#include "midi/midi_file_writer.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "midi/note_map.h"

namespace km {

namespace {

constexpr std::uint8_t kNoteOnDrums = 0x99;   // channel 10
constexpr std::uint8_t kNoteOffDrums = 0x89;
constexpr std::uint32_t kLargestTempo = 0xFFFFFF;  // three bytes of microseconds per quarter
constexpr std::uint32_t kLargestVarLen = 0x0FFFFFFF;  // four bytes of seven bits

struct NoteEvent {
    std::uint32_t tick;
    std::uint8_t status;
    std::uint8_t note;
    std::uint8_t velocity;
};

void putBe32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void putVarLen(std::vector<std::uint8_t>& out, std::uint32_t v) {
    std::uint8_t groups[5];
    int n = 0;
    do {
        groups[n++] = static_cast<std::uint8_t>(v & 0x7F);
        v >>= 7;
    } while (v != 0);
    while (n-- > 0) out.push_back(static_cast<std::uint8_t>(groups[n] | (n > 0 ? 0x80 : 0x00)));
}

// Rounds halves away from zero into 0..limit; anything not a number gives 0.
std::uint32_t roundedWithin(double x, std::uint32_t limit) {
    if (!(x > 0.0)) return 0;
    const double r = std::round(x);
    return r >= static_cast<double>(limit) ? limit : static_cast<std::uint32_t>(r);
}

// The tempo and the time signature, both at the start.
std::vector<std::uint8_t> tempoAndMeter(const Loop& loop) {
    const double bpm = static_cast<double>(loop.bpm);
    const std::uint32_t tempo = std::max<std::uint32_t>(1, roundedWithin(60000000.0 / bpm, kLargestTempo));
    std::uint8_t numerator = 0;
    std::uint8_t denominatorPower = 0;
    if (loop.steps_per_bar % 4 == 0 && loop.beat_steps != 3) {
        numerator = static_cast<std::uint8_t>(loop.steps_per_bar / 4);
        denominatorPower = 2;
    } else {
        numerator = static_cast<std::uint8_t>(loop.steps_per_bar / 2);
        denominatorPower = 3;
    }
    return {0x00, 0xFF, 0x51, 0x03, static_cast<std::uint8_t>(tempo >> 16), static_cast<std::uint8_t>(tempo >> 8),
            static_cast<std::uint8_t>(tempo), 0x00, 0xFF, 0x58, 0x04, numerator, denominatorPower, 0x18, 0x08};
}

// The map and part index that give a part of `loop` its note: its namesake in the note source
// when there is one, else its own place in `loop`.
struct NoteSourcePlace {
    const NoteMap* map;
    int index;
};

NoteSourcePlace placeOf(const Loop& loop, std::size_t part, const Loop& source, const NoteMap& sourceMap,
                        const NoteMap& ownMap) {
    for (std::size_t i = 0; i < source.tracks.size(); ++i) {
        if (source.tracks[i].id == loop.tracks[part].id) return {&sourceMap, static_cast<int>(i)};
    }
    return {&ownMap, static_cast<int>(part)};
}

std::uint8_t velocityByte(int vel) { return static_cast<std::uint8_t>(std::clamp(vel, 1, 127)); }

std::uint8_t noteByte(int note) { return static_cast<std::uint8_t>(std::clamp(note, 0, 127)); }

// A part's track name: its role's label, then its sample's name.
std::vector<std::uint8_t> partName(const Track& track) {
    std::vector<std::uint8_t> data = {0x00, 0xFF, 0x03};
    std::string name = std::string(roleLabel(track.role)) + " - " + track.sample;
    if (name.size() > kLargestVarLen) name.resize(kLargestVarLen);
    putVarLen(data, static_cast<std::uint32_t>(name.size()));
    data.insert(data.end(), name.begin(), name.end());
    return data;
}

// The note on and note off of every hit of a part, in the part's order.
void addPartEvents(std::vector<NoteEvent>& events, const Loop& loop, std::size_t part, NoteSourcePlace place,
                   std::uint32_t total) {
    const Track& track = loop.tracks[part];
    const int mapped = place.map->noteFor(place.index, 0);
    const int base = mapped >= 0 ? mapped : roleGmNote(track.role);
    const double bpm = static_cast<double>(loop.bpm);
    const double secondsPerTick = 60.0 / bpm / kMidiTicksPerQuarter;
    const double stepSeconds = 60000.0 / bpm * 0.25 / 1000.0;
    const std::uint32_t lastOnTick = total > 0 ? total - 1 : 0;
    for (const Note& hit : track.notes) {
        // The reverse hat sits on the grid: its sound already leads into the step.
        const double seconds = track.role == RoleReverseHat ? hit.step * stepSeconds : noteTime(loop, hit);
        const std::uint32_t tick = roundedWithin(seconds / secondsPerTick, lastOnTick);
        int note = base;
        if (mapped >= 0) {
            const int variant = place.map->noteFor(place.index, hit.pitch);
            note = variant >= 0 ? variant : base;
        }
        const std::uint32_t offTick = std::min(tick + kMidiNoteTicks, total);
        events.push_back({tick, kNoteOnDrums, noteByte(note), velocityByte(hit.vel)});
        events.push_back({offTick, kNoteOffDrums, noteByte(note), 0});
    }
}

// Appends `events` in time order, note offs first at equal ticks (the sort is stable: equal
// events keep their order), then the end of the track at `total`.
void putEvents(std::vector<std::uint8_t>& data, std::vector<NoteEvent> events, std::uint32_t total) {
    std::stable_sort(events.begin(), events.end(), [](const NoteEvent& a, const NoteEvent& b) {
        return a.tick != b.tick ? a.tick < b.tick : a.status < b.status;
    });
    std::uint32_t at = 0;
    for (const NoteEvent& e : events) {
        putVarLen(data, e.tick - at);
        at = e.tick;
        data.insert(data.end(), {e.status, e.note, e.velocity});
    }
    putVarLen(data, at < total ? total - at : 0);
    data.insert(data.end(), {0xFF, 0x2F, 0x00});
}

void putHeader(std::vector<std::uint8_t>& out, std::uint8_t format, std::uint16_t tracks) {
    putChunk(out, "MThd", {0x00, format, static_cast<std::uint8_t>(tracks >> 8), static_cast<std::uint8_t>(tracks),
                           static_cast<std::uint8_t>(kMidiTicksPerQuarter >> 8),
                           static_cast<std::uint8_t>(kMidiTicksPerQuarter & 0xFF)});
}

}  // namespace

void putChunk(std::vector<std::uint8_t>& out, std::string_view id, const std::vector<std::uint8_t>& data) {
    for (std::size_t i = 0; i < 4; ++i) out.push_back(i < id.size() ? static_cast<std::uint8_t>(id[i]) : ' ');
    putBe32(out, static_cast<std::uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
}

void writeMidiFile(std::vector<std::uint8_t>& out, const Loop& loop, const Loop* noteSource, MidiLayout layout) {
    const Loop& source = noteSource != nullptr ? *noteSource : loop;
    const NoteMap sourceMap = buildNoteMap(source);
    const NoteMap ownMap = buildNoteMap(loop);
    const std::uint64_t steps = static_cast<std::uint64_t>(std::max(loop.bars, 0)) *
                                static_cast<std::uint64_t>(std::max(loop.steps_per_bar, 0));
    const auto total = static_cast<std::uint32_t>(std::min<std::uint64_t>(steps * kMidiTicksPerStep, kLargestVarLen));
    // The track count is 16 bits; a loop never has that many parts, but the header must not lie.
    const std::size_t parts = std::min<std::size_t>(loop.tracks.size(), 0xFFFE);
    const auto place = [&](std::size_t i) { return placeOf(loop, i, source, sourceMap, ownMap); };

    out.clear();
    if (layout == MidiLayout::OneTrack) {
        putHeader(out, 0, 1);
        std::vector<std::uint8_t> data = tempoAndMeter(loop);
        std::vector<NoteEvent> events;
        for (std::size_t i = 0; i < parts; ++i) addPartEvents(events, loop, i, place(i), total);
        putEvents(data, std::move(events), total);
        putChunk(out, "MTrk", data);
        return;
    }
    putHeader(out, 1, static_cast<std::uint16_t>(1 + parts));
    std::vector<std::uint8_t> tempo = tempoAndMeter(loop);
    putEvents(tempo, {}, total);
    putChunk(out, "MTrk", tempo);
    for (std::size_t i = 0; i < parts; ++i) {
        std::vector<std::uint8_t> data = partName(loop.tracks[i]);
        std::vector<NoteEvent> events;
        addPartEvents(events, loop, i, place(i), total);
        putEvents(data, std::move(events), total);
        putChunk(out, "MTrk", data);
    }
}

}  // namespace km
