// An instrument with its own folders, the demo library and its first loop, behind a fake host:
// the plug-in test program's fixture for the editing commands (header only: it needs km_plugin,
// which only that program links). All but the first instrument restore the library's sounds from
// the measures the first one kept, rather than measuring them again.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "catalog/sound_measures.h"
#include "platform/host/host_driver.h"
#include "plugin/kestomar.h"
#include "project/project_json_writer.h"
#include "support/demo_library_fixture.h"
#include "support/isolated_folders.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace kmtest {

class EditingInstrument {
public:
    struct Options {
        platform::ApiKind api = platform::ApiKind::Lv2;
        bool withLibrary = true;   // else no library and no first loop
        bool ownTempFolder = false;  // TMPDIR points into a folder of the instrument's own
        bool testClock = false;      // the steady clock is `clock`, which the test moves
    };

    explicit EditingInstrument(platform::ApiKind api = platform::ApiKind::Lv2) : EditingInstrument(Options{api}) {}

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
