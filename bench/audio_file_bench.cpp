// Reading, measuring and writing one-shots: the work a library load does per sound.
#include <benchmark/benchmark.h>

#include "catalog/audio_file_reader.h"
#include "catalog/sample.h"
#include "catalog/wav_writer.h"
#include "support/audio_fixtures.h"
#include "support/temp_dir.h"

namespace {

// Times decoding, measuring and encoding on one synthetic hit, so that the rows concern the same
// audio. Both reading rows start from the bytes of a single encoded file, one in memory and one
// through a file on disk. Measuring and writing start from the hit itself.
km::Sample twoSecondHit() {
    km::Sample s;
    s.left = kmtest::drumHit(44100, 0.01, 2.0, 80, 11);
    s.right = s.left;
    return s;
}

// A 24-bit stereo file of two seconds, as the writer makes it.
const std::string& hitFile() {
    // Built on the first call and kept for the program; the bytes are read back before the
    // lambda's folder goes out of scope.
    static const std::string bytes = [] {
        kmtest::TempDir dir;
        std::string message;
        km::writeWav24(dir / "hit.wav", twoSecondHit(), message);
        return kmtest::readFile(dir / "hit.wav");
    }();
    return bytes;
}

void ParseWav24FromMemory(benchmark::State& state) {
    const std::string& bytes = hitFile();
    for (auto _ : state) {
        km::Sample s;
        std::string message;
        benchmark::DoNotOptimize(km::parseAudioBytes(bytes.data(), bytes.size(), s, message));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(ParseWav24FromMemory);

void ReadWav24FromDisk(benchmark::State& state) {
    kmtest::TempDir dir;
    // Written ahead of the loop, so only reading is timed, and repeated passes mostly meet the
    // system's file cache.
    kmtest::writeFile(dir / "hit.wav", hitFile());
    for (auto _ : state) {
        km::Sample s;
        std::string message;
        benchmark::DoNotOptimize(km::readAudioFile(dir / "hit.wav", s, message));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * hitFile().size()));
}
BENCHMARK(ReadWav24FromDisk);

void MeasureTwoSeconds(benchmark::State& state) {
    const km::Sample hit = twoSecondHit();
    for (auto _ : state) {
        // A fresh copy gives each pass the same unmeasured hit; copying both channels is part of
        // the time.
        km::Sample s = hit;
        s.measure();
        benchmark::DoNotOptimize(s.brightness);
    }
}
BENCHMARK(MeasureTwoSeconds);

void WriteWav24(benchmark::State& state) {
    kmtest::TempDir dir;
    const km::Sample hit = twoSecondHit();
    for (auto _ : state) {
        std::string message;
        benchmark::DoNotOptimize(km::writeWav24(dir / "out.wav", hit, message));
    }
}
BENCHMARK(WriteWav24);

}  // namespace

BENCHMARK_MAIN();
