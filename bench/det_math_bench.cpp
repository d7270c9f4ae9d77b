// Cost of one call of each deterministic math function, as used in per-sample loops.
#include <benchmark/benchmark.h>

#include <vector>

#include "model/det_math.h"
#include "model/rng.h"

namespace {

// Times one call per iteration over 4096 arguments drawn beforehand, so that no random draw falls
// inside the timed loop, and a fixed seed repeats them in every run.
std::vector<double> arguments(double lo, double hi) {
    km::Rng rng(km::deriveStreamSeed(0, "bench:det_math"));
    std::vector<double> xs(4096);
    for (double& x : xs) x = rng.uniform() * (hi - lo) + lo;
    return xs;
}

void unary(benchmark::State& state, double (*fn)(double), double lo, double hi) {
    const std::vector<double> xs = arguments(lo, hi);
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(fn(xs[i]));
        // The mask wraps 4095 + 1 to 0, which works only while the size is a power of two.
        i = (i + 1) & (xs.size() - 1);
    }
}

void detPowCall(benchmark::State& state) {
    const std::vector<double> as = arguments(0.0, 10.0);
    const std::vector<double> bs = arguments(-4.0, 4.0);
    std::size_t i = 0;
    for (auto _ : state) {
        // Both vectors come from the same seed, so bs[i] would rise and fall with as[i]; the
        // stride pairs as[1] with bs[7] and, being odd, still reaches every exponent.
        benchmark::DoNotOptimize(km::detPow(as[i], bs[(i * 7) & (bs.size() - 1)]));
        i = (i + 1) & (as.size() - 1);
    }
}

}  // namespace

BENCHMARK_CAPTURE(unary, exp, km::detExp, -20.0, 20.0);
BENCHMARK_CAPTURE(unary, log, km::detLog, 1e-6, 1e6);
BENCHMARK_CAPTURE(unary, sin, km::detSin, -100.0, 100.0);
BENCHMARK_CAPTURE(unary, cos, km::detCos, -100.0, 100.0);
BENCHMARK(detPowCall);
BENCHMARK_MAIN();
