// Reading the largest MIDI file the reader takes (4 MiB of note events) and writing a busy loop.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "midi/midi_file_reader.h"
#include "midi/midi_file_writer.h"

namespace {

// Format 0: one track of note-ons and note-offs under running status, 4 MiB in all; the notes
// stay below the reader's cap because most events are note-offs written as velocity 0.
std::vector<std::uint8_t> largestMidiFile() {
    std::vector<std::uint8_t> track;
    std::size_t notes = 0;
    track.insert(track.end(), {0x00, 0x99, 36, 100});
    while (track.size() + 22 + 4 < km::kMidiFileMaxBytes) {
        const bool sounding = notes < km::kMidiFileMaxNotes - 1 && track.size() % 40 == 0;
        notes += sounding ? 1 : 0;
        track.insert(track.end(), {0x10, 42, static_cast<std::uint8_t>(sounding ? 90 : 0)});
    }
    std::vector<std::uint8_t> file;
    km::putChunk(file, "MThd", {0, 0, 0, 1, 0x03, 0xC0});
    km::putChunk(file, "MTrk", track);
    return file;
}

void BM_ReadLargestMidiFile(benchmark::State& state) {
    const std::vector<std::uint8_t> file = largestMidiFile();
    std::string message;
    for (auto _ : state) {
        km::MidiData data;
        if (!km::readMidiFile(file, data, &message)) state.SkipWithError(message.c_str());
        benchmark::DoNotOptimize(data.notes.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_ReadLargestMidiFile)->Unit(benchmark::kMillisecond);

void BM_WriteFourBarsOfTwelveParts(benchmark::State& state) {
    km::Loop loop;
    loop.bars = 4;
    loop.steps_per_bar = 16;
    for (int p = 0; p < 12; ++p) {
        km::Track t;
        t.id = "p" + std::to_string(p);
        t.role = static_cast<km::Role>(p);
        for (int step = 0; step < 64; ++step) t.notes.push_back(km::Note(step, 100, step % 2 == 1, 0.0f));
        loop.tracks.push_back(t);
    }
    std::vector<std::uint8_t> out;
    for (auto _ : state) {
        km::writeMidiFile(out, loop);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_WriteFourBarsOfTwelveParts)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
