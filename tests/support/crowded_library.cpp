#include "support/crowded_library.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "support/demo_library_fixture.h"

namespace kmtest {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kLevelNameBytes = 240;
constexpr std::size_t kMostFileNameBytes = 200;  // the system takes 255
constexpr std::int64_t kFoldersPerParent = 1000;

}  // namespace

void copyDemoLibrary(const fs::path& folder) {
    fs::create_directories(folder.parent_path());
    fs::copy(demoLibrary(3), folder, fs::copy_options::recursive);
}

fs::path addOtherFiles(const fs::path& library, std::int64_t count, std::size_t pathBytes) {
    constexpr std::size_t kTail = 7 + 4;  // the number and ".txt"
    fs::path folder = library;
    if (folder.native().size() + 1 + 6 + kTail > pathBytes)
        throw std::invalid_argument("addOtherFiles: the library's path is longer");
    // Folders down to where the file's own name fills what is left.
    for (std::size_t left = pathBytes - folder.native().size() - 1; left > kMostFileNameBytes;) {
        const std::size_t level = std::min(kLevelNameBytes, left - kMostFileNameBytes / 2);
        folder /= std::string(level, 'd');
        left -= level + 1;
    }
    fs::create_directories(folder);
    const std::string stem = folder.string() + "/notes_";
    const std::string pad(pathBytes - stem.size() - kTail, 'n');
    for (std::int64_t i = 0; i < count; ++i) {
        const std::string path = stem + pad + std::to_string(1000000 + i) + ".txt";
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) throw std::runtime_error("addOtherFiles: cannot make " + path);
        ::close(fd);
    }
    return folder;
}

void addEmptyFolders(const fs::path& library, std::int64_t count) {
    const fs::path top = library / "empty";
    for (std::int64_t i = 0; i < count; ++i) {
        const fs::path parent = top / std::to_string(i / kFoldersPerParent);
        if (i % kFoldersPerParent == 0) fs::create_directories(parent);
        ::mkdir((parent / std::to_string(i % kFoldersPerParent)).c_str(), 0755);
    }
}

}  // namespace kmtest
