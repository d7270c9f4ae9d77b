// Loop analysis of a four-bar loop (124 BPM, swung 16th hats over a four-on-the-floor kick, 7.7 s
// at 44.1 kHz), as Match a loop and Loop to kit run it on their workers, and beside it Debian's
// aubio tempo tracker on the same loop written as a WAV file (its C core through python3-aubio,
// file reading included; the median wall time of five runs, with its CPU time and tempo in the
// label; the tempo is the mean of the beat-to-beat tempos, as `aubio tempo` prints it), so both
// figures are rows of one table. Without aubio installed its row is an error that says so.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <sstream>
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
print("%.6f %.6f %.2f" % (walls[2], cpus[2], bpm))
)";

void BM_AubioTempoSameFile(benchmark::State& state) {
    const kmtest::TempDir dir("km-bench-aubio");
    const std::filesystem::path file = dir / "groove.wav";
    std::string message;
    if (!km::writeWav24(file, fourBarLoop(), message)) {
        state.SkipWithError(("cannot write the loop: " + message).c_str());
        return;
    }
    double wall = 0.0, cpu = 0.0, bpm = 0.0;
    for (auto _ : state) {
        std::string output;
        std::istringstream figures;
        if (kmtest::runPython(kAubioTiming, {file.string()}, output) == 0) figures.str(output);
        if (!(figures >> wall >> cpu >> bpm)) {
            state.SkipWithError("aubio not measured (python3-aubio missing?)");
            break;
        }
        state.SetIterationTime(wall);
    }
    char label[96];
    std::snprintf(label, sizeof label, "aubio tempo: %.1f ms CPU; %.2f BPM", cpu * 1000.0, bpm);
    state.SetLabel(label);
}
BENCHMARK(BM_AubioTempoSameFile)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
