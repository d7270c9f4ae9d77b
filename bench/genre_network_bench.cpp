// The genre network's integer pass and the whole genre guess of one loop (features, pass,
// softmax, families), next to the Loop to kit pass they follow.
#include <benchmark/benchmark.h>

#include <array>

#include "analysis/genre_guess.h"
#include "rules/rulebook.h"

namespace {

// A fixed two-bar loop of 32 steps, the same on each call. Sound c starts at step c and moves on
// by 2 + c, giving 16, 11, 8 and 6 hits; sound 3 plays on 3, 8, 13, 18, 23 and 28.
km::LoopKitResult benchLoop() {
    km::LoopKitResult result;
    result.ok = true;
    result.bars = 2;
    result.tempoBpm = 124.0f;
    result.swing = 0.54f;
    for (int c = 0; c < 4; ++c) {
        km::LoopKitSound sound;
        sound.padClass = c;
        for (int s = c; s < 32; s += 2 + c) {
            sound.steps.push_back(s);
            // The remainder applies to 7 * s, so velocities stay within 60 to 119: step 10 gives
            // 60 + 70 % 60 = 70. Each push here pairs with the step pushed above.
            sound.velocities.push_back(60 + 7 * s % 60);
        }
        result.sounds.push_back(sound);
    }
    return result;
}

// Features are computed and quantised before the loop, leaving only the integer pass in the
// timing.
void BM_GenreNetworkPass(benchmark::State& state) {
    const auto& layers = km::genreLayers();
    std::array<float, km::kGenreInputs> features{};
    km::loopFeatures(benchLoop(), features.data());
    std::array<std::int8_t, km::kGenreInputs> input{};
    km::quantiseGenreFeatures(features.data(), input.data());
    std::array<std::int8_t, km::kGenreHidden> h1{}, h2{};
    std::array<std::int32_t, km::kGenreOutputs> out{};
    for (auto _ : state) {
        km::runGenreModel(layers, input.data(), out.data(), h1.data(), h2.data());
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_GenreNetworkPass);

void BM_GenreGuess(benchmark::State& state) {
    const km::LoopKitResult result = benchLoop();
    km::MlWorkerScope worker;
    km::GenreModelWork work;
    (void)km::genreModel();
    for (auto _ : state) {
        // Each iteration fills a new guess, while the work object is shared by all of them.
        km::GenreGuess guess;
        km::guessLoopGenres(work, guess, result, km::rules());
        benchmark::DoNotOptimize(guess.ok);
    }
}
BENCHMARK(BM_GenreGuess);

}  // namespace

BENCHMARK_MAIN();
