// Cost of rendering one demo-library one-shot, from the shortest voices to the longest.
#include <benchmark/benchmark.h>

#include "demo_library/sound_recipes.h"

namespace {

// The recipe is looked up once before the loop, so an iteration times the seed, the render and the
// freeing of the sound. Index 0 and the group name go into both recipe and seed, so every
// iteration asks for the same sound.
void renderOne(benchmark::State& state, const char* category, const char* group) {
    const km::synth::SoundRecipe recipe = km::synth::recipeFor(category, group, 0);
    std::size_t frames = 0;
    for (auto _ : state) {
        const km::synth::DrumSound s = km::synth::renderDrum(recipe.voice, recipe.finish, km::synth::soundSeed(group, 0));
        frames = s.left.size();
        benchmark::DoNotOptimize(s.left.data());
    }
    state.counters["frames"] = static_cast<double>(frames);
    // An item is one frame of a channel, so items per second lets short and long voices be
    // compared, which the time per iteration alone doesn't. The length is taken from the last
    // render.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(frames));
}

}  // namespace

BENCHMARK_CAPTURE(renderOne, closed_hat, "CLOSED_HAT", "Closed_Hat_Main")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(renderOne, kick, "KICK", "Kick_House_Classic")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(renderOne, kick_808, "KICK", "Kick_Trap")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(renderOne, clap_reverb, "CLAP", "Clap_Reflected")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(renderOne, crash, "CRASH", "Crash_Acoustic")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(renderOne, bell, "PERC", "Perc_High_Bell")->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
