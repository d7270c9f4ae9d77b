#include "support/demo_library_fixture.h"

#include <unistd.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>

#include "catalog/sound_measures.h"
#include "demo_library/demo_library.h"
#include "rules/rulebook.h"
#include "support/temp_dir.h"

namespace kmtest {

namespace fs = std::filesystem;

namespace {

struct DemoLibrary {
    std::unique_ptr<TempDir> own;  // when this program wrote it
    fs::path folder;
    fs::path measures;  // the measures kept for it, beside it
};

std::mutex& lock() {
    static std::mutex m;
    return m;
}

// The folder ctest's fixture wrote `libraryVersion` into, if it did.
fs::path sharedFolder(std::int32_t libraryVersion) {
    const char* root = std::getenv("KM_TEST_DEMO_LIBRARIES");
    if (root == nullptr || *root == '\0') return {};
    const fs::path folder = fs::path(root) / std::to_string(libraryVersion) / "Library";
    std::error_code error;
    return fs::is_directory(folder, error) ? folder : fs::path{};
}

// Whether `measuresFile` holds measures of `folder`, asking for its sounds until one is there (a
// file the library leaves out has none). A program that reached the library by another path (a
// link) keeps them under that path, where no other instrument looks.
bool holdsMeasuresOf(const fs::path& measuresFile, const fs::path& folder) {
    km::SoundMeasures measures;
    measures.read(measuresFile, {folder});
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        km::FileStamp stamp;
        km::Sample sound;
        if (it->path().extension() == ".wav" && km::fileStampOf(it->path(), stamp) &&
            measures.of(folder).restore(it->path(), stamp, sound))
            return true;
    }
    return false;
}

const DemoLibrary& library(std::int32_t libraryVersion) {
    static std::map<std::int32_t, DemoLibrary> libraries;
    DemoLibrary& slot = libraries[libraryVersion];
    if (!slot.folder.empty()) return slot;
    if (const fs::path shared = sharedFolder(libraryVersion); !shared.empty()) {
        slot.folder = shared;
    } else {
        slot.own = std::make_unique<TempDir>("kmtest-demo-library");
        km::demo::DemoOptions options;
        options.libraryVersion = libraryVersion;
        km::demo::WriteSummary summary;
        std::string message;
        if (!km::demo::writeDemoLibrary(slot.own->path() / "Library", km::rules(), options, summary, message)) {
            slot.own.reset();
            throw std::runtime_error("cannot write the demo library: " + message);
        }
        slot.folder = slot.own->path() / "Library";
    }
    slot.measures = slot.folder.parent_path() / "sound-measures.bin";
    return slot;
}

}  // namespace

const fs::path& demoLibrary(std::int32_t libraryVersion) {
    const std::lock_guard<std::mutex> guard(lock());
    return library(libraryVersion).folder;
}

void keepDemoLibraryMeasures(std::int32_t libraryVersion, const fs::path& measuresFile) {
    const std::lock_guard<std::mutex> guard(lock());
    const DemoLibrary& demo = library(libraryVersion);
    const fs::path& kept = demo.measures;
    std::error_code error;
    if (fs::exists(kept, error) || !fs::is_regular_file(measuresFile, error)) return;
    if (!holdsMeasuresOf(measuresFile, demo.folder)) return;
    // Under a name of this process, then renamed: shard processes may keep it at the same time.
    const fs::path part = kept.string() + "." + std::to_string(::getpid());
    if (fs::copy_file(measuresFile, part, fs::copy_options::overwrite_existing, error)) fs::rename(part, kept, error);
    fs::remove(part, error);
}

void startWithDemoLibraryMeasures(std::int32_t libraryVersion, const fs::path& measuresFile) {
    const std::lock_guard<std::mutex> guard(lock());
    const fs::path& kept = library(libraryVersion).measures;
    std::error_code error;
    if (!fs::is_regular_file(kept, error)) return;
    fs::create_directories(measuresFile.parent_path(), error);
    fs::copy_file(kept, measuresFile, fs::copy_options::overwrite_existing, error);
}

}  // namespace kmtest
