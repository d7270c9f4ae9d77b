/*
 * Wraps POSIX file calls in small descriptor-owning objects and builds whole-file replacement on
 * top of them. A FileTarget says where a file goes, as a folder descriptor plus a name;
 * resolveTarget() turns it into the file really to be replaced, and AtomicFile writes a temporary
 * sibling through OutputFile and renames it over that file. The order is open(), writes, commit();
 * leaving out commit() drops the temporary file. Targets made in a Folder borrow its descriptor,
 * so the Folder has to stay open while they are used.
 */
#include "platform/os/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "platform/os/file_system.h"
#include "platform/os/paths.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

// Attempts at a free temporary name before giving up (another process racing for the same name).
constexpr int kTemporaryNameAttempts = 100;

// Sets the caller's descriptor to -1, so a second call does nothing and returns 0. The result is
// an errno number, not -1.
int closeDescriptor(int& fd) {
    if (fd < 0) return 0;
    const int result = ::close(fd);
    fd = -1;
    // Linux releases the descriptor even when close reports EINTR; never close it twice.
    return result == 0 || errno == EINTR ? 0 : errno;
}

std::string reasonOf(int errnoValue) { return std::error_code(errnoValue, std::generic_category()).message(); }

class NotAFileCategory : public std::error_category {
public:
    const char* name() const noexcept override { return "not a file"; }
    std::string message(int kind) const override {
        switch (NotAFile(kind)) {
            case NotAFile::Folder: return "is a folder";
            case NotAFile::Fifo: return "is a FIFO";
            case NotAFile::Socket: return "is a socket";
            case NotAFile::Device: return "is a device node";
            case NotAFile::Other: break;
        }
        return "is not a regular file";
    }
    std::error_condition default_error_condition(int kind) const noexcept override {
        if (NotAFile(kind) == NotAFile::Folder) return std::errc::is_a_directory;
        return std::error_condition(kind, *this);
    }
};

// None when the target's name is free or holds a regular file (or a link, which a rename replaces
// itself); else what stands there.
std::error_code refusedTarget(const FileTarget& target) {
    struct stat st {};
    if (::fstatat(target.folderDescriptor(), target.name().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return {};
    return notAFile(st.st_mode);
}

// The file a write to `target` replaces (`written`: the target, or the end of the chain of links
// at a path) and the permissions it keeps (none for a new file); what refuses it otherwise.
std::error_code resolveTarget(const FileTarget& target, FileTarget& written, std::optional<unsigned>& keptPermissions) {
    written = target;
    keptPermissions.reset();
    struct stat st {};
    // Nothing there is a new file; any other failure is the create's to tell.
    if (::fstatat(target.folderDescriptor(), target.name().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return {};
    if (!S_ISLNK(st.st_mode)) {
        // Only the nine permission bits are kept: a mode of 0100644 gives 0644, and a set-user-ID
        // bit is dropped.
        if (S_ISREG(st.st_mode)) keptPermissions = st.st_mode & 0777;
        return notAFile(st.st_mode);
    }
    // Inside a Folder the link itself gets replaced: written stays the target, and no permissions
    // are carried over from what it points to.
    if (!target.followsLink()) return {};
    // What the kernel reaches through the links; /proc's links to pipes and terminals included.
    struct stat end {};
    const bool exists = ::fstatat(target.folderDescriptor(), target.name().c_str(), &end, 0) == 0;
    // ENOENT here is a link whose end is missing, which is made as a new file; other failures,
    // such as a loop of links, are refused.
    if (!exists && errno != ENOENT) return {errno, std::generic_category()};
    if (exists && !S_ISREG(end.st_mode)) return notAFile(end.st_mode);
    const std::optional<fs::path> last = followLinks(target.name());
    if (!last) return std::make_error_code(std::errc::too_many_symbolic_link_levels);
    written = FileTarget(*last);
    // The name at the end must be that file (a link changed meanwhile, or /proc's name of a
    // deleted file, is not), or still nothing.
    struct stat at {};
    // Looked at with lstat, since the last name must no longer be a link. Nothing there is right
    // only if the look through the links found nothing either.
    if (::lstat(last->c_str(), &at) != 0) return exists ? make_error_code(NotAFile::Other) : std::error_code();
    // notAFile() gives no error for a link, so an end that is a link again falls to Other instead
    // of passing as fine.
    if (!S_ISREG(at.st_mode)) return notAFile(at.st_mode) ? notAFile(at.st_mode) : make_error_code(NotAFile::Other);
    // Device and inode together identify a file, so a different file that took the name between
    // the two looks is refused, and so is one that appeared where none was.
    if (!exists || at.st_dev != end.st_dev || at.st_ino != end.st_ino) return make_error_code(NotAFile::Other);
    keptPermissions = at.st_mode & 0777;
    return {};
}

}  // namespace

std::error_code notAFile(unsigned mode) {
    const mode_t type = mode & S_IFMT;
    if (type == S_IFREG || type == S_IFLNK) return {};
    if (type == S_IFDIR) return NotAFile::Folder;
    if (type == S_IFIFO) return NotAFile::Fifo;
    if (type == S_IFSOCK) return NotAFile::Socket;
    if (type == S_IFCHR || type == S_IFBLK) return NotAFile::Device;
    return NotAFile::Other;
}

std::error_code cannotReplace(const FileTarget& target) {
    FileTarget written = target;
    std::optional<unsigned> kept;
    return resolveTarget(target, written, kept);
}

namespace {

constexpr std::string_view kTemporaryPrefix = ".km-";
constexpr std::string_view kTemporarySuffix = ".tmp";

bool allDigits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

std::string temporaryName() {
    // One counter for the process, atomic so that threads calling at once get different numbers;
    // process 4321 makes .km-4321-0.tmp first, then .km-4321-1.tmp.
    static std::atomic<unsigned> counter{0};
    return std::string(kTemporaryPrefix) + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1)) +
           std::string(kTemporarySuffix);
}

std::optional<int> temporaryNameProcess(std::string_view name) {
    // The size test comes first: prefix and suffix take 8 characters, and a name no longer than
    // that would leave nothing between them for substr() below.
    if (name.size() <= kTemporaryPrefix.size() + kTemporarySuffix.size() || !name.starts_with(kTemporaryPrefix) ||
        !name.ends_with(kTemporarySuffix))
        return std::nullopt;
    name = name.substr(kTemporaryPrefix.size(), name.size() - kTemporaryPrefix.size() - kTemporarySuffix.size());
    // For .km-4321-7.tmp the middle is 4321-7 and the dash is at 4. A second dash, as in 4321-7-2,
    // fails the digit test on the right part.
    const std::size_t dash = name.find('-');
    if (dash == std::string_view::npos || !allDigits(name.substr(0, dash)) || !allDigits(name.substr(dash + 1)))
        return std::nullopt;
    int process = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + dash, process);
    if (error != std::errc() || process <= 0) return std::nullopt;
    return process;
}

std::error_code make_error_code(NotAFile kind) {
    // Error codes keep a pointer to their category and compare by its address, so the codes made
    // here all need the same static object.
    static const NotAFileCategory category;
    return {int(kind), category};
}

namespace {

class FolderMovedCategory : public std::error_category {
public:
    const char* name() const noexcept override { return "folder moved"; }
    std::string message(int) const override { return "its folder was moved or replaced while it was written"; }
};

}  // namespace

std::error_code make_error_code(FolderMoved kind) {
    static const FolderMovedCategory category;
    return {int(kind), category};
}

// ---------------------------------------------------------------------------------------------

FileTarget::FileTarget(const fs::path& path) : folder_(AT_FDCWD), name_(path), shown_(path), followsLink_(true) {}

FileTarget::FileTarget(const Folder& folder, const fs::path& name)
    : folder_(folder.descriptor()), name_(name), shown_(folder.path() / name), followsLink_(false) {}

FileTarget::FileTarget(const Folder& folder, const fs::path& name, fs::path shown)
    : folder_(folder.descriptor()), name_(name), shown_(std::move(shown)), followsLink_(false) {}

FileTarget FileTarget::sibling(const fs::path& fileName) const {
    FileTarget other = *this;
    other.name_ = name_.parent_path() / fileName;
    other.shown_ = shown_.parent_path() / fileName;
    return other;
}

Folder::~Folder() { closeDescriptor(fd_); }

Folder::Folder(Folder&& other) noexcept : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

Folder& Folder::operator=(Folder&& other) noexcept {
    if (this != &other) {
        closeDescriptor(fd_);
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
    }
    return *this;
}

bool Folder::openBelow(const fs::path& root, const fs::path& below, bool create, std::string& error) {
    closeDescriptor(fd_);
    path_ = root;
    const int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        error = pathToUtf8(root) + ": " + reasonOf(errno);
        return false;
    }
    return walkBelow(fd, below, create, error);
}

bool Folder::openBelow(const Folder& root, const fs::path& below, bool create, std::string& error) {
    // Opening "." gives this object a descriptor of its own, so either Folder may be closed first.
    // It happens before the old descriptor is closed, which lets root be this same object.
    const int fd = root.isOpen() ? ::openat(root.fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    closeDescriptor(fd_);
    path_ = root.path_;
    if (fd < 0) {
        error = pathToUtf8(root.path_) + ": " + reasonOf(root.isOpen() ? errno : EBADF);
        return false;
    }
    return walkBelow(fd, below, create, error);
}

bool Folder::open(const fs::path& path, std::error_code& error) {
    closeDescriptor(fd_);
    path_ = path;
    fd_ = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ >= 0) return true;
    error = std::error_code(errno, std::generic_category());
    return false;
}

// Compares device and inode, not names, so a folder moved away and another made under the old name
// is noticed. A closed Folder or a path that cannot be looked up gives false.
bool Folder::isAt(const fs::path& path) const {
    struct stat held {}, there {};
    return fd_ >= 0 && ::fstat(fd_, &held) == 0 && ::stat(path.c_str(), &there) == 0 && held.st_dev == there.st_dev &&
           held.st_ino == there.st_ino;
}

// Takes over fd: each way out closes it or stores it in fd_. Below /music, a/./b opens a, skips
// the dot, then opens b relative to a, and path_ ends as /music/a/b.
bool Folder::walkBelow(int fd, const fs::path& below, bool create, std::string& error) {
    if (below.is_absolute()) {
        error = pathToUtf8(below) + ": not a relative path";
        closeDescriptor(fd);
        return false;
    }
    for (const fs::path& name : below) {
        if (name.empty() || name == ".") continue;
        path_ /= name;
        if (name == "..") {
            error = pathToUtf8(path_) + ": leaves the folder";
            closeDescriptor(fd);
            return false;
        }
        constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
        int next = ::openat(fd, name.c_str(), kFlags);
        if (next < 0 && errno == ENOENT && create) {
            // EEXIST means someone else made the name in the meantime. The second open has the
            // same flags, so a link put there is still refused.
            if (::mkdirat(fd, name.c_str(), 0777) == 0 || errno == EEXIST) next = ::openat(fd, name.c_str(), kFlags);
        }
        if (next < 0) {
            // Saved at once, since the fstatat below can change errno. That look only tells a link
            // apart for the message; the open has failed already.
            const int reason = errno;
            struct stat st {};
            const bool link = ::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
            error = pathToUtf8(path_) + (link ? " is a symbolic link" : ": " + reasonOf(reason));
            closeDescriptor(fd);
            return false;
        }
        closeDescriptor(fd);
        fd = next;
    }
    fd_ = fd;
    return true;
}

// ---------------------------------------------------------------------------------------------

ReadOnlyFile::~ReadOnlyFile() { close(); }

ReadOnlyFile::ReadOnlyFile(ReadOnlyFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(std::exchange(other.size_, 0)) {}

ReadOnlyFile& ReadOnlyFile::operator=(ReadOnlyFile&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

bool ReadOnlyFile::open(const fs::path& path) {
    close();
    // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused below anyway.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st {};
    // Checked on the open descriptor, not the path, so the file tested is the very one that will
    // be read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    size_ = static_cast<std::uint64_t>(st.st_size);
    return true;
}

void ReadOnlyFile::close() {
    closeDescriptor(fd_);
    size_ = 0;
}

// pread may return less than asked for, hence the loop; the descriptor's own file position is not
// moved. On false the buffer may be partly filled.
bool ReadOnlyFile::readAt(std::uint64_t offset, void* out, std::size_t count) const {
    if (fd_ < 0) return false;
    auto* bytes = static_cast<unsigned char*>(out);
    while (count > 0) {
        if (offset > static_cast<std::uint64_t>(INT64_MAX)) return false;
        const ssize_t got = ::pread(fd_, bytes, count, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        bytes += got;
        offset += static_cast<std::uint64_t>(got);
        count -= static_cast<std::size_t>(got);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------

OutputFile::~OutputFile() { closeDescriptor(fd_); }

OutputFile::OutputFile(OutputFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), error_(std::exchange(other.error_, {})) {}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
    if (this != &other) {
        closeDescriptor(fd_);
        fd_ = std::exchange(other.fd_, -1);
        error_ = std::exchange(other.error_, {});
    }
    return *this;
}

bool OutputFile::fail(int errnoValue) {
    if (!error_) error_ = std::error_code(errnoValue, std::generic_category());
    return false;
}

bool OutputFile::createExclusive(const FileTarget& target, unsigned permissions) {
    // An object can be used again: the old file is closed and its error forgotten, which
    // AtomicFile::open() needs when it tries one name after another.
    closeDescriptor(fd_);
    error_.clear();
    const int fd = ::openat(target.folderDescriptor(), target.name().c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, static_cast<mode_t>(permissions));
    if (fd < 0) return fail(errno);
    fd_ = fd;
    return true;
}

// Once something has failed, further writes do nothing and return false, so a caller may leave the
// check to close() or commit().
bool OutputFile::write(const void* data, std::size_t count) {
    if (fd_ < 0) return fail(EBADF);
    if (error_) return false;
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (count > 0) {
        const ssize_t put = ::write(fd_, bytes, count);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) return fail(errno);
        // A write that takes nothing could repeat here forever, so it is reported as a full
        // device.
        if (put == 0) return fail(ENOSPC);
        bytes += put;
        count -= static_cast<std::size_t>(put);
    }
    return true;
}

bool OutputFile::writeAt(std::uint64_t offset, const void* data, std::size_t count) {
    if (fd_ < 0) return fail(EBADF);
    if (error_) return false;
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (count > 0) {
        if (offset > static_cast<std::uint64_t>(INT64_MAX)) return fail(EFBIG);
        const ssize_t put = ::pwrite(fd_, bytes, count, static_cast<off_t>(offset));
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) return fail(errno);
        if (put == 0) return fail(ENOSPC);
        bytes += put;
        offset += static_cast<std::uint64_t>(put);
        count -= static_cast<std::size_t>(put);
    }
    return true;
}

bool OutputFile::sync() {
    if (fd_ < 0) return fail(EBADF);
    if (error_) return false;
    while (::fsync(fd_) != 0) {
        if (errno != EINTR) return fail(errno);
    }
    return true;
}

bool OutputFile::setPermissions(unsigned permissions) {
    if (fd_ < 0) return fail(EBADF);
    if (error_) return false;
    if (::fchmod(fd_, static_cast<mode_t>(permissions)) != 0) return fail(errno);
    return true;
}

bool OutputFile::close() {
    if (fd_ < 0) return fail(EBADF);
    const int closeError = closeDescriptor(fd_);
    if (closeError != 0) return fail(closeError);
    return !error_;
}

// ---------------------------------------------------------------------------------------------

AtomicFile::AtomicFile(FileTarget target) : target_(target), written_(std::move(target)) {}

AtomicFile::~AtomicFile() { discard(); }

bool AtomicFile::open(unsigned permissions) {
    // Has to come before resolveTarget() changes written_, whose folder descriptor is what an
    // earlier temporary file is removed through.
    discard();
    folderPath_.clear();
    std::optional<unsigned> kept;
    error_ = resolveTarget(target_, written_, kept);
    if (error_) return false;
    // A path's folder is held from here on: what becomes of the path meanwhile cannot strand a
    // temporary file or put the file elsewhere.
    if (written_.folderDescriptor() == AT_FDCWD && written_.name().has_filename()) {
        const fs::path parent = written_.name().parent_path();
        // A bare name such as song.txt has an empty parent, which cannot be opened, so "." stands
        // for the working folder. For /a/song.txt the folder is /a and the name becomes song.txt,
        // with the shown path unchanged.
        folderPath_ = parent.empty() ? fs::path(".") : parent;
        if (!folder_.open(folderPath_, error_)) return false;
        written_ = FileTarget(folder_, written_.name().filename(), written_.shown());
    }
    for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
        const FileTarget candidate = written_.sibling(temporaryName());
        // A file replaced keeps its permissions; until they are set, no one else may read.
        if (file_.createExclusive(candidate, kept ? 0600 : permissions)) {
            temporary_ = candidate.name();
            temporaryShown_ = candidate.shown();
            // Set on the descriptor, as the mode given at creation is cut by the umask. The error
            // is copied before discard() replaces file_ and its error with it.
            if (kept && !file_.setPermissions(*kept)) {
                error_ = file_.error();
                discard();
                return false;
            }
            return true;
        }
        // Only a taken name is worth another try with the next number; a missing right or a full
        // device would fail the same way again.
        if (file_.error() != std::errc::file_exists) break;
    }
    error_ = file_.error();
    return false;
}

bool AtomicFile::write(const void* data, std::size_t count) { return file_.write(data, count); }

bool AtomicFile::writeAt(std::uint64_t offset, const void* data, std::size_t count) {
    return file_.writeAt(offset, data, count);
}

bool AtomicFile::commit() {
    if (temporary_.empty()) {
        if (!error_) error_ = std::make_error_code(std::errc::bad_file_descriptor);
        return false;
    }
    // sync() fails after any earlier failed write, so ignored write results still stop the rename.
    // Syncing first puts the data on the device before the final name points to it.
    const bool written = file_.sync() && file_.close();
    if (!written) {
        error_ = file_.error();
        discard();
        return false;
    }
    const int folder = written_.folderDescriptor();
    // Looked at again because time has passed since open(), and a rename would silently replace a
    // FIFO or socket.
    error_ = refusedTarget(written_);
    if (!error_ && !folderPath_.empty() && !folder_.isAt(folderPath_)) error_ = FolderMoved::Meanwhile;
    if (error_) {
        discard();
        return false;
    }
    // Both names are relative to one folder, so the rename stays on one file system and swaps the
    // content in a single step.
    if (::renameat(folder, temporary_.c_str(), folder, written_.name().c_str()) != 0) {
        error_ = std::error_code(errno, std::generic_category());
        discard();
        return false;
    }
    // The temporary name is gone now; forgetting it keeps discard() and the destructor from
    // removing anything, and makes a second commit() fail.
    temporary_.clear();
    temporaryShown_.clear();
    return true;
}

// Can be called at any time, also twice: with no open file and no temporary name it does nothing.
// error_ is left alone, so the reason stays readable.
void AtomicFile::discard() {
    if (file_.isOpen()) file_ = OutputFile();
    if (!temporary_.empty()) {
        ::unlinkat(written_.folderDescriptor(), temporary_.c_str(), 0);
        temporary_.clear();
        temporaryShown_.clear();
    }
}

std::error_code AtomicFile::error() const { return error_ ? error_ : file_.error(); }

bool readFileLimited(const fs::path& path, std::string& out, std::uint64_t maxBytes) {
    ReadOnlyFile file;
    // The limit is tested before memory is taken. When refused here, out is untouched; if the read
    // fails later, it holds a partly filled buffer.
    if (!file.open(path) || file.size() > maxBytes) return false;
    out.assign(static_cast<std::size_t>(file.size()), '\0');
    if (out.empty()) return true;
    return file.readAt(0, out.data(), out.size());
}

bool renameNoReplace(const FileTarget& from, const FileTarget& to, std::error_code& error) {
    error.clear();
    const int fromFolder = from.folderDescriptor();
    const int toFolder = to.folderDescriptor();
    if (::renameat2(fromFolder, from.name().c_str(), toFolder, to.name().c_str(), RENAME_NOREPLACE) == 0) return true;
    // These three are the answers of a system or file system without the flag; others, file_exists
    // among them, are final.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
        error = std::error_code(errno, std::generic_category());
        return false;
    }
    // A file system without the no-replace rename: a hard link also fails on an existing name.
    if (::linkat(fromFolder, from.name().c_str(), toFolder, to.name().c_str(), 0) != 0) {
        error = std::error_code(errno, std::generic_category());
        return false;
    }
    // The new name exists before the old one goes, so the file has a name throughout.
    removeFile(from);
    return true;
}

void removeFile(const FileTarget& target) { ::unlinkat(target.folderDescriptor(), target.name().c_str(), 0); }

bool writeFileAtomically(const FileTarget& target, std::string_view bytes, std::error_code* error) {
    AtomicFile file(target);
    const bool ok = file.open() && file.write(bytes.data(), bytes.size()) && file.commit();
    // Read while file still exists. A failed step skips the rest, and the destructor then removes
    // a temporary file left over.
    if (error) *error = ok ? std::error_code() : file.error();
    return ok;
}

}  // namespace platform
