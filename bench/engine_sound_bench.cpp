// What the engine's sound units cost: the reverb and the ORLO master effect on one second of
// stereo at 48 kHz (together they must run at least 150 times faster than real time on one core),
// and the render of one shaped one-second kick.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "catalog/catalog.h"
#include "engine/master_effect.h"
#include "engine/reverb.h"
#include "engine/shaped_sound.h"

namespace {

constexpr int kRate = 48000;
constexpr std::size_t kBlock = 512;

std::vector<float> benchKick(int rate) {
    std::vector<float> out(static_cast<std::size_t>(rate));
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        const double hz = 50.0 + 120.0 * std::exp(-t * 30.0);
        out[i] = static_cast<float>(0.9 * std::exp(-t * 6.0) * std::sin(6.283185307179586 * hz * t));
    }
    return out;
}

// The whole second goes through in one call, so the wet buffers must hold kRate frames, as many as
// the send. One mono signal feeds both inputs. The reverb is sized before the loop and kept across
// iterations, so neither its set-up nor its allocation is timed.
void reverbSecond(benchmark::State& state) {
    km::Reverb reverb;
    reverb.resize(kRate, 60);
    const std::vector<float> send = benchKick(kRate);
    std::vector<float> wetL(kRate), wetR(kRate);
    for (auto _ : state) {
        reverb.processBlock(send.data(), send.data(), wetL.data(), wetR.data(), send.size());
        benchmark::DoNotOptimize(wetL.data());
    }
    state.SetItemsProcessed(state.iterations() * kRate);
}

void masterSecond(benchmark::State& state) {
    km::MasterEffect master;
    master.setSampleRate(kRate);
    master.setAmount(70.0f);
    master.setEnabled(true);
    const std::vector<float> kick = benchKick(kRate);
    std::vector<double> left(kick.begin(), kick.end()), right(kick.begin(), kick.end());
    for (auto _ : state) {
        for (std::size_t at = 0; at < left.size(); at += kBlock) {
            // 48,000 is not a multiple of 512: 93 full blocks cover 47,616 frames and the last
            // call gets the remaining 384. Without the min it would run past the end of both
            // vectors.
            master.process(left.data() + at, right.data() + at, std::min(kBlock, left.size() - at));
        }
        benchmark::DoNotOptimize(left.data());
    }
    state.SetItemsProcessed(state.iterations() * kRate);
}

// The two as the mix bus runs them: a block's sends through the reverb, its return into the master input.
void reverbAndMasterSecond(benchmark::State& state) {
    km::Reverb reverb;
    reverb.resize(kRate, 60);
    km::MasterEffect master;
    master.setSampleRate(kRate);
    master.setAmount(70.0f);
    master.setEnabled(true);
    const std::vector<float> kick = benchKick(kRate);
    // One block long and refilled from the kick before each call of the master, so nothing left in
    // them from one block reaches the next.
    std::vector<double> left(kBlock), right(kBlock);
    std::vector<float> send(kBlock), wetL(kBlock), wetR(kBlock);
    for (auto _ : state) {
        for (std::size_t at = 0; at < kick.size(); at += kBlock) {
            const std::size_t n = std::min(kBlock, kick.size() - at);
            for (std::size_t f = 0; f < n; ++f) send[f] = kick[at + f] * 0.3f;
            reverb.processBlock(send.data(), send.data(), wetL.data(), wetR.data(), n);
            for (std::size_t f = 0; f < n; ++f) {
                // The dry kick enters at full level, while its reverb is sent at 0.3 and returned
                // at 1.6. The sum must come after processBlock, which fills the wet buffers for
                // this block.
                left[f] = kick[at + f] + wetL[f] * 1.6f;
                right[f] = kick[at + f] + wetR[f] * 1.6f;
            }
            master.process(left.data(), right.data(), n);
        }
        benchmark::DoNotOptimize(left.data());
    }
    // An iteration covers one second of sound, so items per second divided by 48,000 gives the
    // speed against real time. 150 times is 7.2 million items per second, or about 6.7 ms an
    // iteration.
    state.SetItemsProcessed(state.iterations() * kRate);
}

// The catalog and the part are built once, so the loop times only renderShapedSound and the
// release of its result.
void shapedKick(benchmark::State& state) {
    auto catalog = std::make_shared<km::Catalog>();
    km::Sample kick;
    kick.id = "kick_bench";
    kick.sample_rate = 44100;
    kick.left = benchKick(44100);
    kick.frames = kick.left.size();
    kick.pre_ms = 2.0f;
    // push_back stores a copy, so every field of the sample has to be set before this line.
    catalog->entries.push_back(kick);
    km::Track part;
    // Must stay equal to the id given to the sample above, the only entry in the catalog.
    part.sample = "kick_bench";
    part.pitch = -2.0f;
    part.decay_pct = 80.0f;
    part.highpass_hz = 35.0f;
    part.lowpass_hz = 9000.0f;
    part.drive = 40.0f;
    for (auto _ : state) {
        auto shaped = km::renderShapedSound(part, *catalog);
        benchmark::DoNotOptimize(shaped.get());
    }
}

}  // namespace

BENCHMARK(reverbSecond)->Unit(benchmark::kMillisecond);
BENCHMARK(masterSecond)->Unit(benchmark::kMillisecond);
BENCHMARK(reverbAndMasterSecond)->Unit(benchmark::kMillisecond);
BENCHMARK(shapedKick)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
