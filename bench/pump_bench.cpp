// Cost of the PUMP gains the audio engine evaluates once per frame and lane: a block of 512
// frames over a loop of 32 triggers, one position at a time and as the engine asks for a block.
#include <benchmark/benchmark.h>

#include <vector>

#include "model/pump.h"

namespace {

constexpr int kBlock = 512;
constexpr double kLoopBeats = 8.0;
constexpr double kSecondsPerBeat = 0.5;
constexpr double kBeatsPerFrame = 1.0 / 48000.0 / kSecondsPerBeat;

std::vector<double> triggers() {
    std::vector<double> t;
    for (int i = 0; i < 32; ++i) t.push_back(i * 0.25);
    return t;
}

void syncedBlock(benchmark::State& state) {
    const std::vector<double> t = triggers();
    const int shape = static_cast<int>(state.range(0));
    double position = 0.0;
    for (auto _ : state) {
        float sum = 0.0f;
        for (int i = 0; i < kBlock; ++i) {
            sum += km::syncedDuckGain(t.data(), t.size(), kLoopBeats, position, 0.8f, 0.4f, km::kCurveSmooth,
                                      kSecondsPerBeat, shape);
            position += kBeatsPerFrame;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}

void globalBlock(benchmark::State& state) {
    const std::vector<double> kicks = triggers();
    double position = 0.0;
    for (auto _ : state) {
        float sum = 0.0f;
        for (int i = 0; i < kBlock; ++i) {
            sum += km::globalPumpGain(position, kicks.data(), kicks.size(), kLoopBeats, kSecondsPerBeat, 80.0f, 0.125);
            position += kBeatsPerFrame;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}

void syncedLaneBlock(benchmark::State& state) {
    const std::vector<double> t = triggers();
    const int shape = static_cast<int>(state.range(0));
    std::vector<float> gains(kBlock);
    double position = 0.0;
    for (auto _ : state) {
        km::syncedDuckGains(t.data(), t.size(), kLoopBeats, position, kBeatsPerFrame, kBlock, 0.8f, 0.4f,
                            km::kCurveSmooth, kSecondsPerBeat, shape, gains.data());
        position += kBlock * kBeatsPerFrame;
        benchmark::DoNotOptimize(gains.data());
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}

void globalEngineBlock(benchmark::State& state) {
    const std::vector<double> kicks = triggers();
    std::vector<float> gains(kBlock);
    double position = 0.0;
    for (auto _ : state) {
        km::globalPumpGains(position, kBeatsPerFrame, kBlock, kicks.data(), kicks.size(), kLoopBeats, kSecondsPerBeat,
                            80.0f, 0.125, gains.data());
        position += kBlock * kBeatsPerFrame;
        benchmark::DoNotOptimize(gains.data());
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}

}  // namespace

BENCHMARK(syncedBlock)->Arg(0)->Arg(1);
BENCHMARK(globalBlock);
BENCHMARK(syncedLaneBlock)->Arg(0)->Arg(1);
BENCHMARK(globalEngineBlock);
BENCHMARK_MAIN();
