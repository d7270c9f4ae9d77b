#include "support/crowded_library.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <string>

#include "support/demo_library_fixture.h"

namespace kmtest {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kLevelNameBytes = 240;
constexpr std::size_t kMostFileNameBytes = 200;  // the system takes 255
constexpr std::int64_t kFoldersPerParent = 1000;

// The folder `name` inside the open folder `parent`, made when missing, opened; the parent is closed.
int enterFolder(int parent, const std::string& name) {
    if (::mkdirat(parent, name.c_str(), 0755) != 0 && errno != EEXIST)
        throw std::runtime_error("addOtherFiles: cannot make a folder");
    const int folder = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(parent);
    if (folder < 0) throw std::runtime_error("addOtherFiles: cannot open a folder");
    return folder;
}

}  // namespace

void copyDemoLibrary(const fs::path& folder) {
    fs::create_directories(folder.parent_path());
    fs::copy(demoLibrary(3), folder, fs::copy_options::recursive);
}

fs::path addOtherFiles(const fs::path& library, std::int64_t count, std::size_t pathBytes, std::string_view extension) {
    const std::size_t tail = 7 + extension.size();  // the number and the extension
    if (library.native().size() + 1 + 6 + tail > pathBytes)
        throw std::invalid_argument("addOtherFiles: the library's path is longer");
    // Folders down to where the file's own name fills what is left, each made and opened inside the
    // one before: a path may be longer than the system takes whole.
    fs::create_directories(library);
    int folder = ::open(library.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) throw std::runtime_error("addOtherFiles: cannot open " + library.string());
    std::string folderText = library.native();
    for (std::size_t left = pathBytes - folderText.size() - 1; left > kMostFileNameBytes;) {
        const std::size_t level = std::min(kLevelNameBytes, left - kMostFileNameBytes / 2);
        const std::string name(level, 'd');
        folder = enterFolder(folder, name);
        folderText += "/" + name;
        left -= level + 1;
    }
    const std::string pad(pathBytes - folderText.size() - 1 - 6 - tail, 'n');
    for (std::int64_t i = 0; i < count; ++i) {
        const std::string name = "notes_" + pad + std::to_string(1000000 + i) + std::string(extension);
        const int fd = ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) {
            ::close(folder);
            throw std::runtime_error("addOtherFiles: cannot make " + name);
        }
        ::close(fd);
    }
    ::close(folder);
    return folderText;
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
