// Hashing throughput, as the installer check and the linked-file scan stream files through it.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "model/sha.h"

namespace {

constexpr std::size_t kBufferBytes = 1 << 20;

template <class State>
void stream(benchmark::State& state, void (*init)(State&), void (*update)(State&, const void*, std::size_t),
            void (*final)(State&, std::uint8_t*)) {
    const std::vector<std::uint8_t> data(kBufferBytes, 0x5A);
    for (auto _ : state) {
        State s;
        init(s);
        update(s, data.data(), data.size());
        std::uint8_t out[64];  // room for either digest
        final(s, out);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBufferBytes));
}

}  // namespace

BENCHMARK_CAPTURE(stream, sha256, km::sha256Init, km::sha256Update, km::sha256Final);
BENCHMARK_CAPTURE(stream, sha512, km::sha512Init, km::sha512Update, km::sha512Final);
BENCHMARK_MAIN();
