// Loop analysis of a four-bar loop (124 BPM, swung 16th hats over a four-on-the-floor kick, 7.7 s
// at 44.1 kHz), as Match a loop and Loop to kit run it on their workers. After the benchmark it
// writes the same loop as a WAV file and times Debian's aubio tempo tracker on it (its C core
// through python3-aubio, file reading included, wall and CPU time, medians of five runs; its tempo
// is the mean of the beat-to-beat tempos, as `aubio tempo` prints it), so both figures can be
// read side by side. Without aubio installed that line says so.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "analysis/loop_analysis.h"
#include "catalog/audio_file_reader.h"
#include "catalog/wav_writer.h"
#include "support/drum_loop_audio.h"
#include "support/outside_tools.h"
#include "support/temp_dir.h"

namespace {

const km::Sample& fourBarLoop() {
    static const km::Sample loop = kmtest::renderDrumLoop(kmtest::houseLoop(124.0, 4, 0.58));
    return loop;
}

void BM_AnalyseFourBarLoop(benchmark::State& state) {
    const km::Sample& loop = fourBarLoop();
    km::LoopAnalysis result;
    for (auto _ : state) {
        km::analyseLoopAudio(result, loop, 70.0f, 180.0f, "groove.wav");
        benchmark::DoNotOptimize(result);
    }
    state.SetLabel(result.text);
}
BENCHMARK(BM_AnalyseFourBarLoop)->Unit(benchmark::kMillisecond);

// Reading the WAV file as Match a loop does, then the analysis: the figure comparable to aubio's.
void BM_ReadAndAnalyseFourBarLoop(benchmark::State& state) {
    const kmtest::TempDir dir("km-bench-loop");
    const std::filesystem::path file = dir / "groove.wav";
    std::string message;
    if (!km::writeWav24(file, fourBarLoop(), message)) {
        state.SkipWithError(message.c_str());
        return;
    }
    km::LoopAnalysis result;
    for (auto _ : state) {
        km::Sample sound;
        km::readAudioFile(file, sound, message);
        km::analyseLoopAudio(result, sound, 70.0f, 180.0f, "groove.wav");
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_ReadAndAnalyseFourBarLoop)->Unit(benchmark::kMillisecond);

// aubio's tempo tracker with the settings of `aubio tempo` (window 1024, hop 512, the file's rate).
const char* const kAubioTiming = R"(
import sys, time, aubio
path = sys.argv[1]
def run():
    src = aubio.source(path, 0, 512)
    tracker = aubio.tempo("default", 1024, 512, src.samplerate)
    beats = []
    while True:
        block, read = src()
        if tracker(block)[0] != 0:
            beats.append(tracker.get_last_s())
        if read < 512:
            break
    gaps = [b - a for a, b in zip(beats, beats[1:])]
    return sum(60.0 / g for g in gaps) / len(gaps) if gaps else 0.0
walls, cpus = [], []
for _ in range(5):
    wall, cpu = time.perf_counter(), time.process_time()
    bpm = run()
    walls.append(time.perf_counter() - wall)
    cpus.append(time.process_time() - cpu)
walls.sort()
cpus.sort()
print("aubio tempo on the same file: %.1f ms wall, %.1f ms CPU (medians of 5), %.2f BPM"
      % (walls[2] * 1000.0, cpus[2] * 1000.0, bpm))
)";

void printAubioTime() {
    const kmtest::TempDir dir("km-bench-aubio");
    const std::filesystem::path file = dir / "groove.wav";
    std::string message;
    if (!km::writeWav24(file, fourBarLoop(), message)) {
        std::printf("aubio: cannot write the loop: %s\n", message.c_str());
        return;
    }
    std::string output;
    if (kmtest::runPython(kAubioTiming, {file.string()}, output) != 0) {
        std::printf("aubio: not measured (python3-aubio missing?): %s\n", output.c_str());
        return;
    }
    std::printf("%s", output.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printAubioTime();
    return 0;
}
