#include "platform/os/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string>
#include <utility>

namespace platform {

namespace fs = std::filesystem;

namespace {

// Attempts at a free temporary name before giving up (another process racing for the same name).
constexpr int kTemporaryNameAttempts = 100;

int closeDescriptor(int& fd) {
    if (fd < 0) return 0;
    const int result = ::close(fd);
    fd = -1;
    // Linux releases the descriptor even when close reports EINTR; never close it twice.
    return result == 0 || errno == EINTR ? 0 : errno;
}

std::string temporaryName() {
    static std::atomic<unsigned> counter{0};
    return ".km-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1)) + ".tmp";
}

}  // namespace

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

bool OutputFile::createExclusive(const fs::path& path, unsigned permissions) {
    closeDescriptor(fd_);
    error_.clear();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          static_cast<mode_t>(permissions));
    if (fd < 0) return fail(errno);
    fd_ = fd;
    return true;
}

bool OutputFile::write(const void* data, std::size_t count) {
    if (fd_ < 0) return fail(EBADF);
    if (error_) return false;
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (count > 0) {
        const ssize_t put = ::write(fd_, bytes, count);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) return fail(errno);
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

bool OutputFile::close() {
    if (fd_ < 0) return fail(EBADF);
    const int closeError = closeDescriptor(fd_);
    if (closeError != 0) return fail(closeError);
    return !error_;
}

// ---------------------------------------------------------------------------------------------

AtomicFile::AtomicFile(fs::path target) : target_(std::move(target)) {}

AtomicFile::~AtomicFile() { discard(); }

bool AtomicFile::open(unsigned permissions) {
    discard();
    error_.clear();
    const fs::path folder = target_.parent_path();
    for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
        fs::path candidate = folder / temporaryName();
        if (file_.createExclusive(candidate, permissions)) {
            temporary_ = std::move(candidate);
            return true;
        }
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
    const bool written = file_.sync() && file_.close();
    if (!written) {
        error_ = file_.error();
        discard();
        return false;
    }
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
        error_ = std::error_code(errno, std::generic_category());
        discard();
        return false;
    }
    temporary_.clear();
    return true;
}

void AtomicFile::discard() {
    if (file_.isOpen()) file_ = OutputFile();
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
        temporary_.clear();
    }
}

std::error_code AtomicFile::error() const { return error_ ? error_ : file_.error(); }

bool readFileLimited(const fs::path& path, std::string& out, std::uint64_t maxBytes) {
    ReadOnlyFile file;
    if (!file.open(path) || file.size() > maxBytes) return false;
    out.assign(static_cast<std::size_t>(file.size()), '\0');
    if (out.empty()) return true;
    return file.readAt(0, out.data(), out.size());
}

bool renameNoReplace(const fs::path& from, const fs::path& to, std::error_code& error) {
    error.clear();
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
        error = std::error_code(errno, std::generic_category());
        return false;
    }
    // A file system without the no-replace rename: a hard link also fails on an existing name.
    if (::link(from.c_str(), to.c_str()) != 0) {
        error = std::error_code(errno, std::generic_category());
        return false;
    }
    ::unlink(from.c_str());
    return true;
}

bool writeFileAtomically(const fs::path& path, std::string_view bytes, std::error_code* error) {
    AtomicFile file(path);
    const bool ok = file.open() && file.write(bytes.data(), bytes.size()) && file.commit();
    if (error) *error = ok ? std::error_code() : file.error();
    return ok;
}

}  // namespace platform
