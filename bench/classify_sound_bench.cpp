// Classifying 500 one-shots of the demo library against a catalog of the demo library, as the
// import and the sound search do, on one core: reading, measuring, fingerprint, features, the
// vote of the nearest library sounds and the one-shot check of every file. items_per_second is
// files per second. The steps of one file are timed apart as well, for the one-shot check's
// measurements are the heaviest of them.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "analysis/classify_sound.h"
#include "analysis/one_shot_check.h"
#include "analysis/one_shot_measure.h"
#include "catalog/audio_file_reader.h"
#include "catalog/catalog_load.h"
#include "catalog/sound_features.h"
#include "catalog/sound_fingerprint.h"
#include "catalog/wav_writer.h"
#include "demo_library/demo_library.h"
#include "rules/rulebook.h"
#include "support/demo_library_fixture.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kFiles = 500;
constexpr std::int32_t kSoundsPerGroup = 8;
constexpr std::int32_t kLibrarySoundsPerGroup = 2;  // the demo library the catalog holds

// Sounds of the demo library's groups that the library itself does not hold (its sounds 0 and 1
// of each group are in the catalog), written with their library names in their library folders.
struct Files {
    kmtest::TempDir dir{"km-bench-classify"};
    std::vector<fs::path> paths;
};

const Files& files() {
    static Files f;
    static const bool written = [] {
        km::demo::DemoOptions options;
        options.soundsPerGroup = kSoundsPerGroup;
        km::demo::LibraryPlan plan;
        std::string message;
        if (!km::demo::planLibrary(km::rules(), options, plan, message)) throw std::runtime_error(message);
        for (const km::demo::PlannedSound& planned : plan.sounds) {
            if (planned.variant < kLibrarySoundsPerGroup || f.paths.size() == kFiles) continue;
            const km::demo::DemoSound d = km::demo::renderPlannedSound(planned);
            km::Sample sound;
            sound.left = d.sound.left;
            sound.right = d.sound.right;
            const fs::path path = f.dir.path() / planned.folder / d.fileName;
            fs::create_directories(path.parent_path());
            if (!km::writeWav24(path, sound, message)) throw std::runtime_error(message);
            f.paths.push_back(path);
        }
        if (f.paths.size() != kFiles) throw std::runtime_error("the demo library has too few groups");
        return true;
    }();
    (void)written;
    return f;
}

const km::Catalog& catalog() {
    static const std::shared_ptr<km::Catalog> loaded = km::loadCatalog(kmtest::demoLibrary(2), km::rules(), {});
    return *loaded;
}

void classifyDemoFiles(benchmark::State& state) {
    const std::vector<fs::path>& paths = files().paths;
    const km::Catalog& library = catalog();
    std::size_t usable = 0;
    for (auto _ : state) {
        const auto records = km::classifySoundFiles(paths, km::rules(), &library, {});
        usable = 0;
        for (const km::SoundClassification& r : records) usable += r.ok ? 1 : 0;
        benchmark::DoNotOptimize(records.data());
    }
    state.counters["usable"] = static_cast<double>(usable);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(paths.size()));
}

// The samples of the files, read once, for the steps below.
const std::vector<km::Sample>& samples() {
    static const std::vector<km::Sample> read = [] {
        std::vector<km::Sample> out;
        for (const fs::path& path : files().paths) {
            km::Sample s;
            std::string message;
            if (!km::readAudioFile(path, s, message)) throw std::runtime_error(message);
            s.measure();
            out.push_back(std::move(s));
        }
        return out;
    }();
    return read;
}

template <typename Step>
void eachSample(benchmark::State& state, Step step) {
    const std::vector<km::Sample>& all = samples();
    for (auto _ : state)
        for (const km::Sample& s : all) step(s);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(all.size()));
}

void measureSamples(benchmark::State& state) {
    eachSample(state, [](const km::Sample& s) {
        km::Sample copy = s;
        copy.measure();
        benchmark::DoNotOptimize(copy.peak);
    });
}
void fingerprints(benchmark::State& state) {
    eachSample(state, [](const km::Sample& s) { benchmark::DoNotOptimize(km::soundFingerprint(s)); });
}
void soundFeatures(benchmark::State& state) {
    eachSample(state, [](const km::Sample& s) { benchmark::DoNotOptimize(km::soundFeatures(s)); });
}
void oneShotMeasures(benchmark::State& state) {
    eachSample(state, [](const km::Sample& s) { benchmark::DoNotOptimize(km::oneShotFeatures(s)); });
}

}  // namespace

BENCHMARK(classifyDemoFiles)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(measureSamples)->Unit(benchmark::kMillisecond);
BENCHMARK(fingerprints)->Unit(benchmark::kMillisecond);
BENCHMARK(soundFeatures)->Unit(benchmark::kMillisecond);
BENCHMARK(oneShotMeasures)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
