#include "platform/os/atomic_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <system_error>
#include <utility>

#include "platform/os/file_io.h"
#include "platform/os/file_lock.h"
#include "platform/os/file_system.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

// Attempts at a free temporary name before giving up (another process racing for the same name).
constexpr int kFolderNameAttempts = 100;

// The process's umask, read without setting it (umask() sets it for every thread at once).
mode_t currentUmask() {
    constexpr unsigned kUsual = 022;
    unsigned mask = kUsual;
    if (FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        while (std::fgets(line, sizeof line, status) != nullptr)
            if (std::sscanf(line, "Umask: %o", &mask) == 1) break;
        std::fclose(status);
    }
    return static_cast<mode_t>(mask & 0777);
}

// The folder a target names: absolute, "." and ".." and a trailing separator resolved, then the
// links at its path followed. None for a loop of links.
std::optional<fs::path> folderNamed(const fs::path& target) {
    std::error_code ec;
    fs::path named = fs::absolute(target, ec);
    if (!named.has_filename()) named = named.parent_path();
    if (named.filename() == "." || named.filename() == "..") named = canonicalPath(named).value_or(named);
    return followLinks(named);
}

// Whether entries can be made in `folder`, or where it is missing in the nearest folder above it
// (the missing ones are made there): 0, or the errno with `refusing` the folder that refuses.
int cannotMakeIn(const fs::path& folder, fs::path& refusing) {
    for (refusing = folder;; refusing = refusing.parent_path()) {
        if (::faccessat(AT_FDCWD, refusing.c_str(), W_OK | X_OK, AT_EACCESS) == 0) return 0;
        if (errno != ENOENT || !refusing.has_relative_path()) return errno;
    }
}

// Syncs the entry at `path` (opened with `flags`) to the device: 0 or the errno.
int syncEntry(const fs::path& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_RDONLY | O_CLOEXEC);
    const bool synced = fd >= 0 && ::fsync(fd) == 0;
    const int error = errno;
    if (fd >= 0) ::close(fd);
    return synced ? 0 : error;
}

// Every regular file in `folder`, then the folder itself, to the device: 0 or the errno.
int syncFolder(const fs::path& folder) {
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
        if (!entry.is_regular_file(ec) || entry.is_symlink(ec)) continue;
        if (const int error = syncEntry(entry.path(), O_NOFOLLOW | O_NONBLOCK)) return error;
    }
    if (ec) return ec.value();
    return syncEntry(folder, O_DIRECTORY);
}

// The names in the open folder `fd`; false when it cannot be read.
bool entryNames(int fd, std::vector<std::string>& names) {
    const int own = ::dup(fd);  // closedir() closes the descriptor it read
    DIR* folder = own >= 0 ? ::fdopendir(own) : nullptr;
    if (folder == nullptr) {
        if (own >= 0) ::close(own);
        return false;
    }
    while (const dirent* entry = ::readdir(folder)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    ::closedir(folder);
    return true;
}

bool processRuns(int id) { return ::kill(id, 0) == 0 || errno == EPERM; }

// Whether the open folder `fd` is the one at `path` (the same device and inode).
bool isNamed(int fd, const fs::path& path) {
    struct stat held {}, named {};
    return ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

// Removes a private folder that a save killed before its end left beside the target, whole or
// part written. It is one when no save holds its lock (a save holds it from making the folder to
// its end, and the kernel drops it with the process however that ends: unlike a process id,
// which a new process may take, a lock never outlives its holder) and it holds some of a save's
// `files`, or holds nothing and its maker no longer runs (a save that has just made its folder
// runs, and locks it next). A folder that holds anything else stays as it is. The folder is
// opened by its name before its lock is taken: a save that ended in between has moved its folder
// into the target's place, and the folder held is then the finished state, no longer named so.
void clearKilledSave(const fs::path& folder, int maker, const std::vector<fs::path>& files) {
    const int opened = FolderLock::openToLock(folder);
    if (opened >= 0 && AtomicFolder::testSeams.clearingOpened) AtomicFolder::testSeams.clearingOpened(folder);
    const FolderLock lock(opened, FolderLock::Wait::No);
    std::vector<std::string> names;
    if (!lock.locked() || !isNamed(lock.descriptor(), folder) || !entryNames(lock.descriptor(), names)) return;
    for (const std::string& name : names)
        if (std::find(files.begin(), files.end(), fs::path(name)) == files.end()) return;
    if (names.empty() && processRuns(maker)) return;
    for (const std::string& name : names) ::unlinkat(lock.descriptor(), name.c_str(), 0);
    ::rmdir(folder.c_str());
}

// Every such folder beside the target; a folder that cannot be read is left as it is.
void clearKilledSaves(const fs::path& parent, const std::vector<fs::path>& files) {
    std::error_code ec;
    for (fs::directory_iterator it(parent, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::optional<int> maker = temporaryNameProcess(it->path().filename().string());
        std::error_code kind;
        if (maker && it->is_directory(kind) && !it->is_symlink(kind)) clearKilledSave(it->path(), *maker, files);
    }
}

}  // namespace

AtomicFolder::TestSeams AtomicFolder::testSeams;

AtomicFolder::AtomicFolder(fs::path target, std::vector<fs::path> files)
    : target_(std::move(target)), files_(std::move(files)) {}

AtomicFolder::~AtomicFolder() { discard(); }

bool AtomicFolder::fail(const fs::path& path, const std::string& reason) {
    failure_ = path.string() + ": " + reason;
    return false;
}

bool AtomicFolder::fail(const fs::path& path, int errnoValue) {
    return fail(path, std::generic_category().message(errnoValue));
}

bool AtomicFolder::check() {
    failure_.clear();
    const std::optional<fs::path> end = folderNamed(target_);
    if (!end) return fail(target_, ELOOP);
    replaced_ = *end;
    struct stat st {};
    exists_ = ::lstat(replaced_.c_str(), &st) == 0;
    if (!exists_ && errno != ENOENT) return fail(target_, errno);
    fs::path refusing;
    if (const int error = cannotMakeIn(replaced_.parent_path(), refusing)) return fail(refusing, error);
    if (!exists_) return true;
    if (!S_ISDIR(st.st_mode)) {
        const std::error_code kind = notAFile(st.st_mode);
        return kind ? fail(target_, kind.message()) : fail(target_, ENOTDIR);
    }
    permissions_ = st.st_mode & 07777;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(replaced_, ec)) {
        const fs::path name = entry.path().filename();
        if (std::find(files_.begin(), files_.end(), name) == files_.end())
            return fail(target_, "holds " + name.string() + ", which replacing the folder would lose");
        if (const std::error_code refused = cannotReplace(FileTarget(entry.path())))
            return fail(target_ / name, refused.message());
    }
    return !ec || fail(target_, ec.message());
}

bool AtomicFolder::open() {
    discard();
    if (!check()) return false;
    const fs::path parent = replaced_.parent_path();
    std::error_code ignored;
    fs::create_directories(parent, ignored);  // a failure is the mkdir's to tell
    clearKilledSaves(parent, files_);
    for (int attempt = 0; attempt < kFolderNameAttempts; ++attempt) {
        const fs::path candidate = parent / temporaryName();
        if (::mkdir(candidate.c_str(), 0700) == 0) {
            temporary_ = candidate;
            inUse_.emplace(candidate, FolderLock::Wait::Yes);
            return true;
        }
        if (errno != EEXIST) return fail(parent, errno);
    }
    return fail(parent, EEXIST);
}

bool AtomicFolder::commit() {
    if (temporary_.empty()) {  // not open, or open() failed: its failure stands
        return failure_.empty() ? fail(target_, EBADF) : false;
    }
    if (!moveIn()) {
        discard();
        return false;
    }
    if (exists_) removeOld();
    temporary_.clear();
    inUse_.reset();
    return true;
}

bool AtomicFolder::moveIn() {
    if (const int error = syncFolder(temporary_)) return fail(temporary_, error);
    if (!check()) return false;
    const mode_t mode = exists_ ? permissions_ : (0777 & ~currentUmask());
    if (::chmod(temporary_.c_str(), mode) != 0) return fail(temporary_, errno);
    if (exists_) return swapIn();
    // Where nothing stood only an empty folder can have come since: rename() replaces no other.
    return ::rename(temporary_.c_str(), replaced_.c_str()) == 0 || fail(target_, errno);
}

bool AtomicFolder::swapIn() {
    const fs::path fresh = temporary_;
    if (testSeams.noExchange) errno = EINVAL;
    else if (::renameat2(AT_FDCWD, fresh.c_str(), AT_FDCWD, replaced_.c_str(), RENAME_EXCHANGE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return fail(target_, errno);
    // A file system without the exchange: the old folder steps aside for the new one, and comes
    // back when the new one cannot take its place. Its name is no private folder's: were the save
    // killed between the two steps, it would be the only copy, which no later save may clear.
    const fs::path aside = replaced_.parent_path() / (temporaryName() + ".old");
    if (::rename(replaced_.c_str(), aside.c_str()) != 0) return fail(target_, errno);
    if (testSeams.oldAside) testSeams.oldAside(aside);
    if (::rename(fresh.c_str(), replaced_.c_str()) != 0) {
        const int error = errno;
        ::rename(aside.c_str(), replaced_.c_str());
        return fail(target_, error);
    }
    temporary_ = aside;
    return true;
}

void AtomicFolder::removeOld() {
    for (const fs::path& name : files_) ::unlink((temporary_ / name).c_str());
    // Anything put there since the check keeps the old folder, under its temporary name.
    ::rmdir(temporary_.c_str());
}

void AtomicFolder::discard() {
    if (temporary_.empty()) return;
    std::error_code ignored;
    fs::remove_all(temporary_, ignored);  // links inside are removed, never followed
    temporary_.clear();
    inUse_.reset();
}

}  // namespace platform
