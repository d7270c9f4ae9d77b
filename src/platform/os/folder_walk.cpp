#include "platform/os/folder_walk.h"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "platform/os/paths.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

class Walker {
public:
    Walker(const std::function<bool(const fs::path&)>& visit, std::vector<std::string>& skipped)
        : visit_(visit), skipped_(skipped) {}

    void folder(const fs::path& dir, int depth) {
        std::string refused;
        if (!entered_.enter(dir, depth, refused)) return skip(dir, refused);
        std::error_code ec;
        fs::directory_iterator it(dir, ec);
        if (ec) return skip(dir, ec.message());
        for (; !stopped_ && it != fs::directory_iterator(); it.increment(ec)) {
            entry(*it, depth);
            ec.clear();
        }
        // A listing that fails part-way loses only the rest of this folder.
        if (ec) skip(dir, ec.message());
    }

private:
    void entry(const fs::directory_entry& e, int depth) {
        std::error_code ec;
        const fs::file_status own = e.symlink_status(ec);
        if (ec) return skip(e.path(), ec.message());
        if (fs::is_directory(own)) return folder(e.path(), depth + 1);
        if (fs::is_regular_file(own)) return file(e.path());
        if (fs::is_symlink(own)) {
            const fs::file_status target = fs::status(e.path(), ec);
            if (ec) return skip(e.path(), "broken link (" + ec.message() + ")");
            if (fs::is_regular_file(target)) file(e.path());
            return;  // a link to a folder is not entered
        }
        skip(e.path(), "not a regular file");
    }

    void file(const fs::path& path) {
        if (!visit_(path)) stopped_ = true;
    }

    void skip(const fs::path& path, const std::string& reason) {
        skipped_.push_back(pathToUtf8(path) + ": " + reason);
    }

    const std::function<bool(const fs::path&)>& visit_;
    std::vector<std::string>& skipped_;
    EnteredFolders entered_;
    bool stopped_ = false;
};

}  // namespace

bool EnteredFolders::enter(const fs::path& folder, int depth, std::string& reason) {
    if (depth > kMaxFolderDepth) {
        reason = "more than " + std::to_string(kMaxFolderDepth) + " folders deep";
        return false;
    }
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0) {
        reason = std::generic_category().message(errno);
        return false;
    }
    if (!entered_.emplace(std::uint64_t(status.st_dev), std::uint64_t(status.st_ino)).second) {
        reason = "a folder already walked";
        return false;
    }
    return true;
}

FolderWalk walkFolder(const fs::path& folder) {
    FolderWalk result;
    walkFolder(
        folder,
        [&](const fs::path& file) {
            result.files.push_back(file);
            return true;
        },
        result.skipped);
    return result;
}

void walkFolder(const fs::path& folder, const std::function<bool(const fs::path&)>& visit,
                std::vector<std::string>& skipped) {
    Walker walker(visit, skipped);
    walker.folder(folder, 0);
}

}  // namespace platform
