// Reading and writing whole files through plain descriptors. Reads never block on a FIFO or a
// device; writes either land complete under their final name or leave nothing behind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace platform {

// A regular file open for reading at any offset. Anything that is not a regular file when
// opened (a folder, a FIFO, a device) fails to open.
class ReadOnlyFile {
public:
    ReadOnlyFile() = default;
    ~ReadOnlyFile();
    ReadOnlyFile(ReadOnlyFile&& other) noexcept;
    ReadOnlyFile& operator=(ReadOnlyFile&& other) noexcept;
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    bool open(const std::filesystem::path& path);
    void close();
    bool isOpen() const { return fd_ >= 0; }
    std::uint64_t size() const { return size_; }  // as it was when opened

    // Exactly `count` bytes from `offset`; false on a read error or when the file ends first.
    bool readAt(std::uint64_t offset, void* out, std::size_t count) const;

private:
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

// A new file open for writing. Every failure is kept: `error()` tells the first one.
class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();  // closes quietly; call close() to learn whether closing worked
    OutputFile(OutputFile&& other) noexcept;
    OutputFile& operator=(OutputFile&& other) noexcept;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Creates the file; fails when the name exists, even as a symbolic link. The permissions
    // are reduced by the process's umask.
    bool createExclusive(const std::filesystem::path& path, unsigned permissions = 0600);
    bool write(const void* data, std::size_t count);  // all of it, or a failure
    // Overwrites bytes already written (a header whose sizes are known last); the write
    // position stays.
    bool writeAt(std::uint64_t offset, const void* data, std::size_t count);
    bool sync();                                      // to the device
    bool close();
    bool isOpen() const { return fd_ >= 0; }
    std::error_code error() const { return error_; }

private:
    bool fail(int errnoValue);

    int fd_ = -1;
    std::error_code error_;
};

// Replaces a file whole or not at all: the bytes go to a unique temporary file beside the
// target, which is synced, closed and renamed over the target only when every step worked.
// Until commit() the target is untouched; an uncommitted temporary file is removed.
class AtomicFile {
public:
    explicit AtomicFile(std::filesystem::path target);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    bool open(unsigned permissions = 0666);
    bool write(const void* data, std::size_t count);
    bool writeAt(std::uint64_t offset, const void* data, std::size_t count);
    bool commit();
    void discard();

    const std::filesystem::path& target() const { return target_; }
    const std::filesystem::path& temporaryPath() const { return temporary_; }
    std::error_code error() const;

private:
    std::filesystem::path target_;
    std::filesystem::path temporary_;
    OutputFile file_;
    std::error_code error_;
};

// The whole file when it is a regular file of at most `maxBytes` and reads without error.
bool readFileLimited(const std::filesystem::path& path, std::string& out, std::uint64_t maxBytes);

// Gives `from` the name `to` in one step, only when nothing is named `to` yet: false with
// `std::errc::file_exists` when something is, and `from` stays. Both in one folder or file system.
bool renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& error);

// The whole text as the file's new content (see AtomicFile).
bool writeFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                         std::error_code* error = nullptr);

}  // namespace platform
