// Reading and writing whole files through plain descriptors. Reads never block on a FIFO or a
// device; writes either land complete under their final name or leave nothing behind. A path
// someone named that is a symbolic link (a settings file kept with the dotfiles) is followed to
// the file at its end. Writers into a user's folder open the folders below the chosen one without
// following a symbolic link (Folder) and make their files in them by name, so a link planted
// there is never written through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>

namespace platform {

class Folder;

// Where a file is made: a path, or a name inside a Folder (which must outlive the target). A link
// at a path is followed by the writers; a link at a name inside a Folder is not.
class FileTarget {
public:
    FileTarget(const std::filesystem::path& path);  // NOLINT: every path is a target
    // Anything a path is made of (a text, a string) is a target as that path.
    template <typename Source>
        requires(std::is_constructible_v<std::filesystem::path, const Source&> &&
                 !std::is_same_v<Source, std::filesystem::path>)
    FileTarget(const Source& source) : FileTarget(std::filesystem::path(source)) {}  // NOLINT
    FileTarget(const Folder& folder, const std::filesystem::path& name);
    // The same, shown in messages as `shown`.
    FileTarget(const Folder& folder, const std::filesystem::path& name, std::filesystem::path shown);

    // Another file name in the same folder.
    FileTarget sibling(const std::filesystem::path& fileName) const;

    int folderDescriptor() const { return folder_; }
    // Relative to the folder descriptor (or the working folder for a plain path).
    const std::filesystem::path& name() const { return name_; }
    // The whole path, for messages.
    const std::filesystem::path& shown() const { return shown_; }
    // Whether a symbolic link at the name leads the writers to its target.
    bool followsLink() const { return followsLink_; }

private:
    int folder_;
    std::filesystem::path name_;
    std::filesystem::path shown_;
    bool followsLink_;
};

// A folder held open by descriptor. Files made through it land in this folder even if a name on
// its path is replaced afterwards.
class Folder {
public:
    Folder() = default;
    ~Folder();
    Folder(Folder&& other) noexcept;
    Folder& operator=(Folder&& other) noexcept;
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    // Opens `root` (symbolic links followed: the user chose it), then each name of the relative
    // path `below` in turn without following a symbolic link, making missing folders when `create`
    // is set. False with `error`: "<path> is a symbolic link" for a link found below the root,
    // else "<path>: <reason>"; a ".." or an absolute `below` is refused.
    bool openBelow(const std::filesystem::path& root, const std::filesystem::path& below, bool create,
                   std::string& error);
    // The same below a folder already open.
    bool openBelow(const Folder& root, const std::filesystem::path& below, bool create, std::string& error);
    // Opens the folder `path` names (symbolic links followed); false with the system's reason.
    bool open(const std::filesystem::path& path, std::error_code& error);
    // Whether `path` still leads to this folder (it was not moved or replaced since it was opened).
    bool isAt(const std::filesystem::path& path) const;
    bool isOpen() const { return fd_ >= 0; }
    int descriptor() const { return fd_; }
    const std::filesystem::path& path() const { return path_; }
    FileTarget file(const std::filesystem::path& name) const { return FileTarget(*this, name); }

private:
    // Walks down from `fd` (taken over) to the folder of `below`.
    bool walkBelow(int fd, const std::filesystem::path& below, bool create, std::string& error);

    int fd_ = -1;
    std::filesystem::path path_;
};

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
    bool createExclusive(const FileTarget& target, unsigned permissions = 0600);
    bool write(const void* data, std::size_t count);  // all of it, or a failure
    // Overwrites bytes already written (a header whose sizes are known last); the write
    // position stays.
    bool writeAt(std::uint64_t offset, const void* data, std::size_t count);
    bool sync();                                      // to the device
    // Sets the permissions as given, without the umask.
    bool setPermissions(unsigned permissions);
    bool close();
    bool isOpen() const { return fd_ >= 0; }
    std::error_code error() const { return error_; }

private:
    bool fail(int errnoValue);

    int fd_ = -1;
    std::error_code error_;
};

// What stands at a path that a writer refuses to replace: only a regular file (or nothing) may be
// replaced. The error's message names it ("is a FIFO"); a folder also compares equal to
// std::errc::is_a_directory.
enum class NotAFile { Folder = 1, Fifo, Socket, Device, Other };
std::error_code make_error_code(NotAFile kind);
// A file written to a path whose folder no longer stands there when it is put in place.
enum class FolderMoved { Meanwhile = 1 };
std::error_code make_error_code(FolderMoved kind);
// The error for an entry of type `mode` (a stat st_mode): none for a regular file or a link.
std::error_code notAFile(unsigned mode);

// Why AtomicFile would refuse to replace what stands at `target` (a folder, FIFO, socket or
// device node, a link that leads to one, a loop of links); none when it may.
std::error_code cannotReplace(const FileTarget& target);

// A hidden name for a temporary entry beside a target, unique to this process and call:
// ".km-<process id>-<number>.tmp".
std::string temporaryName();
// The id of the process that made a temporaryName(); none for any other name.
std::optional<int> temporaryNameProcess(std::string_view name);

// Replaces a file whole or not at all: the bytes go to a unique temporary file beside the
// target, which is synced, closed and renamed over the target only when every step worked.
// Until commit() the target is untouched; an uncommitted temporary file is removed. Anything but
// a regular file at the target (a folder, FIFO, socket or device node) is refused, at open() and
// again right before the rename. A symbolic link at a path is followed to the end of its chain,
// which is replaced so (the links stay) or made when missing; one that leads to anything but a
// regular file (/dev/stdout to a pipe or a terminal) is refused and left as it is. A link at a
// name inside a Folder is replaced itself, never followed. A replaced file keeps its permissions;
// a new one gets `permissions` less the umask. The folder of a path is held open from open() on:
// the temporary file is made, renamed and removed in it, so a folder moved meanwhile keeps no
// temporary file, and commit() refuses (FolderMoved) when the path no longer leads to that folder.
class AtomicFile {
public:
    explicit AtomicFile(FileTarget target);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    bool open(unsigned permissions = 0666);
    bool write(const void* data, std::size_t count);
    bool writeAt(std::uint64_t offset, const void* data, std::size_t count);
    bool commit();
    void discard();

    // The whole path of the target as given, and of the temporary file while one is open.
    const std::filesystem::path& target() const { return target_.shown(); }
    const std::filesystem::path& temporaryPath() const { return temporaryShown_; }
    std::error_code error() const;

private:
    FileTarget target_;
    FileTarget written_;               // the file replaced: the target, or the end of its links
    Folder folder_;                    // the folder of a path's written file, held open
    std::filesystem::path folderPath_;  // and its path, looked at again before the rename
    std::filesystem::path temporary_;  // relative to the written file's folder descriptor
    std::filesystem::path temporaryShown_;
    OutputFile file_;
    std::error_code error_;
};

// The whole file when it is a regular file of at most `maxBytes` and reads without error.
bool readFileLimited(const std::filesystem::path& path, std::string& out, std::uint64_t maxBytes);

// Gives `from` the name `to` in one step, only when nothing is named `to` yet: false with
// `std::errc::file_exists` when something is, and `from` stays. Both in one folder or file system.
bool renameNoReplace(const FileTarget& from, const FileTarget& to, std::error_code& error);

// Removes the file quietly (a missing one is no error).
void removeFile(const FileTarget& target);

// The whole text as the file's new content (see AtomicFile).
bool writeFileAtomically(const FileTarget& target, std::string_view bytes, std::error_code* error = nullptr);

}  // namespace platform

template <>
struct std::is_error_code_enum<platform::NotAFile> : std::true_type {};
template <>
struct std::is_error_code_enum<platform::FolderMoved> : std::true_type {};
