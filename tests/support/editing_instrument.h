// An instrument with its own folders, the demo library and its first loop, behind a fake host:
// the plug-in test program's fixture for the editing commands (header only: it needs km_plugin,
// which only that program links). All but the first instrument restore the library's sounds from
// the measures the first one kept, rather than measuring them again. The first loop is made
// from a random seed as in the product, or again from a fixed seed, so that a test meets the
// same loop every run.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "catalog/sound_measures.h"
#include "edit/carry_settings.h"
#include "edit/variation_seeds.h"
#include "generator/generate.h"
#include "platform/host/host_driver.h"
#include "plugin/kestomar.h"
#include "project/project_json_writer.h"
#include "support/demo_library_fixture.h"
#include "support/isolated_folders.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace kmtest {

// The seed of the first loop the editor tests start from.
inline constexpr std::uint64_t kFirstLoopSeed = 20260063;

// The instrument's first loop made again from `seed` as the instrument makes its first loop (the
// genre's own tempo, the settings of the loop before, new variation seeds), with a history of
// that loop alone and nothing to undo.
inline void remakeFirstLoop(Kestomar& k, std::uint64_t seed) {
    const km::Ctx* context = nullptr;
    if (!k.hasLoop || !k.CurrentCtx(&context)) return;
    km::Loop settings = k.project;
    settings.tracks.clear();
    k.project = km::generateLoop(*context, seed, 0.0f);
    km::carryLoopSettings(k.project, settings);
    k.asBuilt = k.project;
    k.variationSeeds = km::ops::pickVariationSeeds(*context, k.project, seed + 1, Kestomar::kVariationSeedCount,
                                                   Kestomar::kVariationMinDistance, Kestomar::kVariationSeedTries);
    for (std::uint64_t extra = seed + 2; k.variationSeeds.size() < std::size_t(Kestomar::kVariationSeedCount); ++extra)
        k.variationSeeds.push_back(extra);
    k.undoStack.clear();
    k.redoStack.clear();
    k.history.assign(1, k.project);
    k.historyPos = 0;
    k.ResolvePartSounds();
    k.PublishRenderState();
}

class EditingInstrument {
public:
    struct Options {
        platform::ApiKind api = platform::ApiKind::Lv2;
        bool withLibrary = true;   // else no library and no first loop
        bool ownTempFolder = false;  // TMPDIR points into a folder of the instrument's own
        bool testClock = false;      // the steady clock is `clock`, which the test moves
        std::optional<std::uint64_t> firstLoopSeed = std::nullopt;  // else the first loop is random
    };

    explicit EditingInstrument(platform::ApiKind api = platform::ApiKind::Lv2) : EditingInstrument(Options{api}) {}
    // Options of an instrument whose first loop is made from kFirstLoopSeed.
    static Options seeded(platform::ApiKind api = platform::ApiKind::Lv2) {
        Options options{api};
        options.firstLoopSeed = kFirstLoopSeed;
        return options;
    }

    explicit EditingInstrument(Options options) {
        // The shared demo library is written once, before TMPDIR moves, so it outlives this test.
        std::optional<std::filesystem::path> library;
        if (options.withLibrary) library = kmtest::demoLibrary(3);
        if (options.ownTempFolder) {
            tmp_.emplace("km_instrument_tmp");
            tmpEnv_.emplace("TMPDIR", tmp_->path().string());
        }
        if (library) {
            folders_.writePrefs("{\"library\": \"" + library->string() + "\"}");
            kmtest::startWithDemoLibraryMeasures(3, km::soundMeasuresPath());
        }
        std::unique_ptr<Kestomar> made = options.testClock
                                             ? std::make_unique<Kestomar>([this] { return clock.load(); },
                                                                          [] { return 1.8e9; })
                                             : std::make_unique<Kestomar>();
        platform::HostDriver::Setup setup;
        setup.api = options.api;
        driver = std::make_unique<platform::HostDriver>(std::move(made), setup);
        for (int i = 0; library && i < 6000 && !plugin().hasLoop; ++i) {
            plugin().Tick();
            if (!plugin().hasLoop) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (library) kmtest::keepDemoLibraryMeasures(3, km::soundMeasuresPath());
        if (options.firstLoopSeed) remakeFirstLoop(plugin(), *options.firstLoopSeed);
    }
    ~EditingInstrument() { driver.reset(); }
    EditingInstrument(const EditingInstrument&) = delete;
    EditingInstrument& operator=(const EditingInstrument&) = delete;

    Kestomar& plugin() { return driver->pluginAs<Kestomar>(); }
    std::string text() { return km::writeStateJson(plugin().project, 0); }
    // The instrument's own TMPDIR (with `ownTempFolder`).
    const std::filesystem::path& tmp() const { return tmp_->path(); }

    std::atomic<double> clock{1000.0};

private:
    kmtest::IsolatedFolders folders_;  // made before the instrument and kept until it is gone
    std::optional<kmtest::TempDir> tmp_;
    std::optional<kmtest::ScopedEnv> tmpEnv_;

public:
    std::unique_ptr<platform::HostDriver> driver;
};

}  // namespace kmtest
