// An instrument with its own folders, the demo library and its first loop, behind a fake host:
// the plug-in test program's fixture for the editing commands (header only: it needs km_plugin,
// which only that program links).
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "platform/host/host_driver.h"
#include "plugin/kestomar.h"
#include "project/project_json_writer.h"
#include "support/demo_library_fixture.h"
#include "support/isolated_folders.h"

namespace kmtest {

class EditingInstrument {
public:
    explicit EditingInstrument(platform::ApiKind api = platform::ApiKind::Lv2) {
        folders_.writePrefs("{\"library\": \"" + kmtest::demoLibrary(3).string() + "\"}");
        platform::HostDriver::Setup setup;
        setup.api = api;
        driver = std::make_unique<platform::HostDriver>(std::make_unique<Kestomar>(), setup);
        for (int i = 0; i < 6000 && !plugin().hasLoop; ++i) {
            plugin().Tick();
            if (!plugin().hasLoop) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    ~EditingInstrument() { driver.reset(); }
    Kestomar& plugin() { return driver->pluginAs<Kestomar>(); }
    std::string text() { return km::writeStateJson(plugin().project, 0); }

private:
    kmtest::IsolatedFolders folders_;  // made before the instrument and kept until it is gone

public:
    std::unique_ptr<platform::HostDriver> driver;
};

}  // namespace kmtest
