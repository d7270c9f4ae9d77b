#include "midi_file.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/os/file_io.h"

namespace kmhost {

namespace {

void putBig(std::string& out, std::uint32_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out += char((value >> (8 * i)) & 0xFF);
}

void putVarLen(std::string& out, std::uint32_t value)
{
    char bytes[5];
    int n = 0;
    bytes[n++] = char(value & 0x7F);
    while ((value >>= 7) != 0)
        bytes[n++] = char((value & 0x7F) | 0x80);
    while (n > 0)
        out += bytes[--n];
}

}  // namespace

std::string midiFileBytes(const std::vector<MidiEvent>& events, double sampleRate, double tempo)
{
    std::string track;
    const auto usPerQuarter = std::uint32_t(std::lround(60'000'000.0 / tempo));
    putVarLen(track, 0);
    track += "\xFF\x51\x03";
    putBig(track, usPerQuarter, 3);

    std::vector<MidiEvent> sorted = events;
    std::stable_sort(sorted.begin(), sorted.end(), [](const MidiEvent& a, const MidiEvent& b) { return a.frame < b.frame; });
    std::int64_t lastTick = 0;
    for (const MidiEvent& event : sorted) {
        const int length = platform::midiMessageLength(event.message.status);
        if (length == 0 || event.message.status >= 0xF0)
            continue;  // system messages have no place in a track
        const auto tick = std::int64_t(std::llround(double(event.frame) / sampleRate * tempo / 60.0 * kTicksPerQuarter));
        putVarLen(track, std::uint32_t(std::max<std::int64_t>(tick - lastTick, 0)));
        lastTick = std::max(tick, lastTick);
        track += char(event.message.status);
        track += char(event.message.data1);
        if (length == 3)
            track += char(event.message.data2);
    }
    putVarLen(track, 0);
    track += "\xFF\x2F";
    track += '\0';

    std::string file = "MThd";
    putBig(file, 6, 4);
    putBig(file, 0, 2);  // format 0
    putBig(file, 1, 2);
    putBig(file, kTicksPerQuarter, 2);
    file += "MTrk";
    putBig(file, std::uint32_t(track.size()), 4);
    return file + track;
}

bool writeMidiFile(const std::filesystem::path& path, const std::vector<MidiEvent>& events,
                   double sampleRate, double tempo, std::string& message)
{
    if (!platform::writeFileAtomically(path, midiFileBytes(events, sampleRate, tempo))) {
        message = "cannot write " + path.string();
        return false;
    }
    return true;
}

}  // namespace kmhost
