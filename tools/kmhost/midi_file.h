// The MIDI a plug-in sent, as a Standard MIDI File (format 0, one track, 960 ticks a quarter
// note at one tempo).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "lv2_host.h"

namespace kmhost {

constexpr int kTicksPerQuarter = 960;

// The file's bytes; events at `frame`s of `sampleRate` become ticks at `tempo`.
std::string midiFileBytes(const std::vector<MidiEvent>& events, double sampleRate, double tempo);

// Written whole or not at all; false with a message.
bool writeMidiFile(const std::filesystem::path& path, const std::vector<MidiEvent>& events,
                   double sampleRate, double tempo, std::string& message);

}  // namespace kmhost
