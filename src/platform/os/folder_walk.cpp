/*
 * Walks a folder tree depth first, passing regular files to the visitor and noting entries it
 * cannot read. walkFolder() makes a Walker, whose top() opens the start folder; walk() then reads
 * a FolderListing and entry() sends each name to subfolder(), file() or the skipped list. The
 * levels share one path buffer, extended for an entry and cut back after it. Below the top,
 * folders are opened through their parent's descriptor, so the kernel looks up one name and not
 * the whole path again.
 */
#include "platform/os/folder_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/os/job_stop.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

std::error_code systemError(int errnoValue) { return {errnoValue, std::generic_category()}; }

// DT_UNKNOWN lands in the default, which makes next() ask for the entry's status.
fs::file_type typeOfListed(unsigned char type) {
    switch (type) {
        case DT_REG: return fs::file_type::regular;
        case DT_DIR: return fs::file_type::directory;
        case DT_LNK: return fs::file_type::symlink;
        case DT_FIFO: return fs::file_type::fifo;
        case DT_SOCK: return fs::file_type::socket;
        case DT_CHR: return fs::file_type::character;
        case DT_BLK: return fs::file_type::block;
        default: return fs::file_type::unknown;
    }
}

// Serves a single walk: entered_ and stopped_ are never reset.
class Walker {
public:
    Walker(const FileVisitor& visit, SkippedEntries& skipped) : visit_(visit), skipped_(skipped) {}

    void top(const fs::path& folder) {
        path_ = folder.native();
        if (path_.find('\0') != std::string::npos) return skipped_.add(path_, "the path holds a NUL byte");
        FolderListing listing;
        std::error_code error;
        if (!listing.open(AT_FDCWD, path_.c_str(), true, error)) return skipped_.add(path_, error.message());
        // Where the part below the top folder starts: "/a" gives 2 + 1 = 3 for the '/' still to
        // come, "/a/" gives 3 + 0 = 3.
        belowAt_ = path_.size() + (path_.ends_with('/') ? 0 : 1);
        walk(listing, 0);
    }

private:
    // path_ is the folder's own path while its entries are walked.
    void walk(FolderListing& listing, int depth) {
        std::string refused;
        // Checked on the open descriptor, so the identity is that of the folder about to be read,
        // whatever its name leads to by now.
        if (!entered_.enter(listing.descriptor(), depth, refused)) return skipped_.add(path_, refused);
        std::string_view name;
        fs::file_type type = fs::file_type::none;
        std::error_code error;
        while (!stopped_ && listing.next(name, type, error)) {
            // A throw here unwinds the recursion, and each FolderListing on the way closes its
            // folder.
            throwIfJobStopped();
            const std::size_t end = path_.size();
            if (!path_.ends_with('/')) path_ += '/';
            const std::size_t nameAt = path_.size();
            path_ += name;
            entry(listing.descriptor(), nameAt, type, depth);
            // Also drops the '/' added above: "/a/x" is "/a" again for the next entry and for the
            // error line below.
            path_.resize(end);
        }
        // A listing that fails part-way loses only the rest of this folder.
        if (error) skipped_.add(path_, error.message());
    }

    void entry(int folder, std::size_t nameAt, fs::file_type type, int depth) {
        const char* name = path_.c_str() + nameAt;
        switch (type) {
            case fs::file_type::directory: return subfolder(folder, name, depth + 1);
            case fs::file_type::regular: return file(folder, nameAt, false);
            case fs::file_type::symlink: {
                struct stat target {};
                if (::fstatat(folder, name, &target, 0) != 0)
                    return skipped_.add(path_, "broken link (" + systemError(errno).message() + ")");
                if (S_ISREG(target.st_mode)) file(folder, nameAt, true);
                return;  // a link to a folder is not entered
            }
            case fs::file_type::unknown: return skipped_.add(path_, "cannot be read");
            default: return skipped_.add(path_, "not a regular file");
        }
    }

    void subfolder(int parent, const char* name, int depth) {
        // The top is level 0, so a folder at level 64 is still walked and one at 65 is refused
        // before it is opened.
        if (depth > kMaxFolderDepth)
            return skipped_.add(path_, "more than " + std::to_string(kMaxFolderDepth) + " folders deep");
        FolderListing listing;
        std::error_code error;
        // `name` points into path_, so it is used up here, before walk() appends to path_ and may
        // move its text.
        if (!listing.open(parent, name, false, error)) return skipped_.add(path_, error.message());
        walk(listing, depth);
    }

    void file(int folder, std::size_t nameAt, bool linked) {
        // Each level's loop tests stopped_ before it asks for another entry, so one false ends the
        // whole walk.
        if (!visit_(WalkedFile(path_, belowAt_, nameAt, folder, linked))) stopped_ = true;
    }

    const FileVisitor& visit_;
    SkippedEntries& skipped_;
    EnteredFolders entered_;
    std::string path_;
    std::size_t belowAt_ = 0;
    bool stopped_ = false;
};

}  // namespace

bool EnteredFolders::enter(int descriptor, int depth, std::string& reason, int maxDepth) {
    if (depth > maxDepth) {
        reason = "more than " + std::to_string(maxDepth) + " folders deep";
        return false;
    }
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) {
        reason = systemError(errno).message();
        return false;
    }
    // Inode numbers are unique only within one file system, hence the pair; emplace() reports
    // false when it is already in the set.
    if (!entered_.emplace(std::uint64_t(status.st_dev), std::uint64_t(status.st_ino)).second) {
        reason = "a folder already walked";
        return false;
    }
    return true;
}

FolderListing::~FolderListing() {
    if (dir_ != nullptr) ::closedir(static_cast<DIR*>(dir_));
}

// To be called once per object, since dir_ is set without closing an earlier listing.
bool FolderListing::open(int parent, const char* name, bool followLink, std::error_code& error) {
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW);
    const int fd = ::openat(parent, name, flags);
    if (fd < 0) {
        error = systemError(errno);
        return false;
    }
    dir_ = ::fdopendir(fd);
    if (dir_ == nullptr) {
        // Read before close(), which may change errno. fdopendir() takes over the descriptor only
        // when it succeeds.
        error = systemError(errno);
        ::close(fd);
        return false;
    }
    return true;
}

int FolderListing::descriptor() const { return dir_ == nullptr ? -1 : ::dirfd(static_cast<DIR*>(dir_)); }

bool FolderListing::next(std::string_view& name, fs::file_type& type, std::error_code& error) {
    for (;;) {
        // readdir() returns null both at the end and on failure; only an errno cleared beforehand
        // tells them apart.
        errno = 0;
        const dirent* entry = ::readdir(static_cast<DIR*>(dir_));
        if (entry == nullptr) {
            if (errno != 0) error = systemError(errno);
            return false;
        }
        name = entry->d_name;
        if (name == "." || name == "..") continue;
        type = typeOfListed(entry->d_type);
        if (type == fs::file_type::unknown) {
            EntryStatus status;
            std::error_code ignored;
            if (entryStatusAt(descriptor(), entry->d_name, false, status, ignored)) type = status.type;
        }
        return true;
    }
}

void SkippedEntries::add(std::string_view path, std::string_view reason) {
    // The count goes up first, so the 101st entry makes it 101 but adds no line.
    if (++count > kMostSkippedLines) return;
    std::string line;
    line.reserve(path.size() + 2 + reason.size());
    line.append(path).append(": ").append(reason);
    lines.push_back(std::move(line));
}

bool WalkedFile::status(EntryStatus& out, std::error_code& error) const {
    // Needs path_ to run to the terminating NUL of its text, as the Walker's buffer does.
    return entryStatusAt(folder_, path_.data() + nameAt_, true, out, error);
}

void walkFolder(const fs::path& folder, const FileVisitor& visit, SkippedEntries& skipped) {
    Walker(visit, skipped).top(folder);
}

}  // namespace platform
