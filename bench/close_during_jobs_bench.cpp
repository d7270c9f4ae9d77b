// How long closing the instrument takes while each long job runs: a cold load of a library of
// 2,000 one-shots, a sound search over 600 files, the judging of 600 dropped files, Match a loop
// on the longest file it takes (120 s of 768 kHz audio, 184 MB), Loop to kit on the longest it
// takes (60 s at 384 kHz) and the audio of a 52-bar song being dragged out. The job is started, given `delay` ms to get going, and the time is the
// instrument's destruction alone. The target is 200 ms whatever the job was doing, the walks of a
// library of the demo library's sounds beside 1,000,000 empty folders (CloseDuringLibraryWalk) or
// beside 400,000 files that are no sound, at 2.9 KB paths (CloseDuringWalkOfOtherFiles) included.
// CloseDuringLoadOfWavNames closes at moments spread over every stage of a load of the demo
// library beside 200,000 empty files named ".wav" at 15 KB paths (the fingerprint's walk, the
// scan's walk and what follows it); its target is 500 ms.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "plugin/kestomar.h"
#include "rules/rulebook.h"
#include "support/audio_fixtures.h"
#include "support/crowded_library.h"
#include "support/demo_library_fixture.h"
#include "support/files.h"
#include "support/isolated_folders.h"
#include "support/sound_library.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// One-shots spread over the rulebook's groups, a folder per group.
const kmtest::TempDir& oneShots(const char* prefix, int count) {
    static std::map<std::string, std::unique_ptr<kmtest::TempDir>> made;
    auto& dir = made[prefix];
    if (!dir) {
        dir = std::make_unique<kmtest::TempDir>(prefix);
        const std::vector<std::string> groups = km::rules().allGroups();
        for (int i = 0; i < count; ++i) {
            const std::string& group = groups[static_cast<std::size_t>(i) % groups.size()];
            kmtest::writeOneShot(dir->path(), group + "/" + group + "_" + std::to_string(i + 1) + ".wav",
                                 static_cast<std::uint64_t>(i + 1), 0.25, 44100);
        }
    }
    return *dir;
}

// A mono 16-bit WAV of clicks, `seconds` long at `rate`.
fs::path clickLoop(const char* name, double seconds, std::uint32_t rate) {
    static const kmtest::TempDir dir("km-bench-close-loops");
    const fs::path file = dir / name;
    if (!fs::exists(file)) {
        std::string data(static_cast<std::size_t>(seconds * rate) * 2, '\0');
        for (std::size_t frame = 0; frame * 2 + 1 < data.size(); frame += rate / 4) data[frame * 2 + 1] = 0x40;
        kmtest::writeFile(file, kmtest::wavPcm(1, 1, rate, 16, data));
    }
    return file;
}

void waitForLoop(Kestomar& plugin) {
    for (int i = 0; i < 12000 && !plugin.hasLoop; ++i) {
        plugin.Tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Times the destruction of an instrument `start` gave a job, `delay` ms after the start.
template <typename Start>
void closeDuring(benchmark::State& state, const std::string& prefs, bool needsLoop, Start start) {
    for (auto _ : state) {
        state.PauseTiming();
        kmtest::IsolatedFolders folders;
        folders.writePrefs(prefs);
        auto plugin = std::make_unique<Kestomar>();
        if (needsLoop) waitForLoop(*plugin);
        start(*plugin);
        std::this_thread::sleep_for(std::chrono::milliseconds(state.range(0)));
        state.ResumeTiming();
        plugin.reset();
    }
}

std::string libraryPrefs(const fs::path& library) { return "{\"library\": \"" + library.string() + "\"}"; }

void CloseDuringLibraryLoad(benchmark::State& state) {
    const fs::path library = oneShots("km-bench-close-library", 2000).path();
    closeDuring(state, libraryPrefs(library), false, [](Kestomar&) {});
}

// The demo library beside what `add` puts there, made once per program.
template <typename Add>
fs::path crowdedLibrary(const char* prefix, Add add) {
    static std::map<std::string, std::unique_ptr<kmtest::TempDir>> made;
    auto& dir = made[prefix];
    if (!dir) {
        dir = std::make_unique<kmtest::TempDir>(prefix);
        kmtest::copyDemoLibrary(*dir / "Library");
        add(*dir / "Library");
    }
    return *dir / "Library";
}

void CloseDuringLibraryWalk(benchmark::State& state) {
    const fs::path library = crowdedLibrary("km-bench-close-folders", [](const fs::path& folder) {
        kmtest::addEmptyFolders(folder, 1000000);
    });
    closeDuring(state, libraryPrefs(library), false, [](Kestomar&) {});
}

void CloseDuringWalkOfOtherFiles(benchmark::State& state) {
    const fs::path library = crowdedLibrary("km-bench-close-files", [](const fs::path& folder) {
        kmtest::addOtherFiles(folder, 400000);
    });
    closeDuring(state, libraryPrefs(library), false, [](Kestomar&) {});
}

void CloseDuringLoadOfWavNames(benchmark::State& state) {
    const fs::path library = crowdedLibrary("km-bench-close-wav-names", [](const fs::path& folder) {
        kmtest::addOtherFiles(folder, 200000, 15000, ".wav");
    });
    closeDuring(state, libraryPrefs(library), false, [](Kestomar&) {});
}

void CloseDuringSoundSearch(benchmark::State& state) {
    const fs::path sounds = oneShots("km-bench-close-search", 600).path();
    closeDuring(state, "{\"library_folders\": [\"" + sounds.string() + "\"]}", false,
                [](Kestomar& plugin) { plugin.StartIndexing(); });
}

void CloseDuringImport(benchmark::State& state) {
    const fs::path sounds = oneShots("km-bench-close-import", 600).path();
    closeDuring(state, "{}", false, [&](Kestomar& plugin) { plugin.StartImport({sounds.string()}); });
}

void CloseDuringMatch(benchmark::State& state) {
    const fs::path loop = clickLoop("match.wav", 120.0, 768000);
    closeDuring(state, libraryPrefs(kmtest::demoLibrary(3)), true,
                [&](Kestomar& plugin) { plugin.StartLoopMatch(loop.string()); });
}

void CloseDuringLoopToKit(benchmark::State& state) {
    const fs::path loop = clickLoop("kit.wav", 60.0, 384000);
    closeDuring(state, libraryPrefs(kmtest::demoLibrary(3)), true,
                [&](Kestomar& plugin) { plugin.StartLoopToKit(loop.string()); });
}

void CloseDuringSongDrag(benchmark::State& state) {
    closeDuring(state, libraryPrefs(kmtest::demoLibrary(3)), true, [](Kestomar& plugin) {
        if (!plugin.project.song_mode) plugin.ToggleSongMode();
        plugin.PrepareLoopDragFile(false);
    });
}

}  // namespace

BENCHMARK(CloseDuringLibraryLoad)->ArgName("delay")->Arg(300)->Arg(1500)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(CloseDuringLibraryWalk)->ArgName("delay")->Arg(300)->Arg(3000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(CloseDuringWalkOfOtherFiles)->ArgName("delay")->Arg(300)->Arg(3000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(CloseDuringLoadOfWavNames)->ArgName("delay")->Arg(300)->Arg(3000)->Arg(8000)->Arg(15000)->Arg(22000)->Arg(30000)->Arg(40000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(CloseDuringSoundSearch)->ArgName("delay")->Arg(300)->Arg(1500)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(CloseDuringImport)->ArgName("delay")->Arg(300)->Arg(1500)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(CloseDuringMatch)->ArgName("delay")->Arg(300)->Arg(1500)->Arg(3000)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(CloseDuringLoopToKit)->ArgName("delay")->Arg(300)->Arg(1000)->Arg(2000)->Arg(3000)->Arg(4500)->Arg(6000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(CloseDuringSongDrag)->ArgName("delay")->Arg(0)->Arg(300)->Arg(800)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

BENCHMARK_MAIN();
