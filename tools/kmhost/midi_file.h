// The MIDI a plug-in sent, as a Standard MIDI File (format 0, one track, 960 ticks a quarter
// note at one tempo), written while the render runs through one fixed buffer.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "lv2_host.h"
#include "platform/os/file_io.h"

namespace kmhost {

constexpr int kTicksPerQuarter = 960;

class MidiFileStream {
public:
    // Events at frames of `sampleRate` become ticks at `tempo`.
    MidiFileStream(std::filesystem::path path, double sampleRate, double tempo);

    // Creates the file's temporary twin beside it and writes the header.
    bool open(std::string& message);
    // Events come in time order; system messages have no place in a track and are left out.
    bool add(const MidiEvent& event, std::string& message);
    // Ends the track and puts the file under its name: whole, or not at all (also when the
    // stream is dropped before).
    bool finish(std::string& message);

private:
    bool flush(std::string& message);
    bool fail(const std::string& what, std::string& message) const;

    platform::AtomicFile file_;
    double sampleRate_;
    double tempo_;
    std::vector<char> buffer_;
    std::uint64_t trackBytes_ = 0;
    std::int64_t lastTick_ = 0;
};

}  // namespace kmhost
