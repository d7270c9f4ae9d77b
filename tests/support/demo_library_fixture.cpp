#include "support/demo_library_fixture.h"

#include "demo_library/demo_library.h"
#include "rules/rulebook.h"
#include "support/temp_dir.h"

#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

namespace kmtest {

const std::filesystem::path& demoLibrary(std::int32_t libraryVersion) {
    struct Written {
        TempDir dir{"kmtest-demo-library"};
        std::filesystem::path folder;
    };
    static std::mutex lock;
    static std::map<std::int32_t, std::unique_ptr<Written>> libraries;

    const std::lock_guard<std::mutex> guard(lock);
    std::unique_ptr<Written>& slot = libraries[libraryVersion];
    if (!slot) {
        auto written = std::make_unique<Written>();
        written->folder = written->dir / "Library";
        km::demo::DemoOptions options;
        options.libraryVersion = libraryVersion;
        km::demo::WriteSummary summary;
        std::string message;
        if (!km::demo::writeDemoLibrary(written->folder, km::rules(), options, summary, message))
            throw std::runtime_error("cannot write the demo library: " + message);
        slot = std::move(written);
    }
    return slot->folder;
}

}  // namespace kmtest
