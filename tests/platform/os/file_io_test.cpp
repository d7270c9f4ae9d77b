/*
 * Exercises reading, exclusive creation, atomic replacement, renaming and access below an open
 * folder on real files in temporary folders. The replacement tests write to a target, then look at
 * its content, its type or permissions, and the number of entries in the folder, where a temporary
 * file left behind shows as one too many. FIFOs, sockets, device nodes and links are planted as
 * targets that must be refused or followed in a set way. Two tests touch settings of the whole
 * process (umask, file size limit, signal handler) and put them back before going on.
 */
#include "platform/os/file_io.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

#include "support/files.h"
#include "support/temp_dir.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// Counts the entries directly in the folder, names with a leading dot included and subfolders not
// entered, so a leftover temporary file changes the number.
std::size_t entries(const fs::path& folder) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST(ReadOnlyFile, ReadsAtAnyOffset) {
    kmtest::TempDir dir;
    kmtest::writeFile(dir / "f", "0123456789");
    ReadOnlyFile file;
    ASSERT_TRUE(file.open(dir / "f"));
    EXPECT_EQ(file.size(), 10u);
    char out[4] = {};
    // Bytes 6 to 9 are the last four of ten, so this read stops exactly at the end of the file;
    // the next one would need bytes 8 to 11.
    EXPECT_TRUE(file.readAt(6, out, 4));
    EXPECT_EQ(std::string(out, 4), "6789");
    EXPECT_FALSE(file.readAt(8, out, 4));  // the file ends first
    EXPECT_FALSE(file.readAt(1ull << 62, out, 1));

    // A move hands over the open file: the source must report itself closed while the new owner
    // goes on reading.
    ReadOnlyFile moved = std::move(file);
    EXPECT_FALSE(file.isOpen());
    EXPECT_TRUE(moved.readAt(0, out, 1));
    EXPECT_EQ(out[0], '0');
}

TEST(ReadOnlyFile, OnlyRegularFilesOpen) {
    kmtest::TempDir dir;
    fs::create_directory(dir / "folder");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    ReadOnlyFile file;
    EXPECT_FALSE(file.open(dir / "folder"));
    EXPECT_FALSE(file.open(dir / "fifo"));  // without a writer this would block if it were opened plainly
    EXPECT_FALSE(file.open(dir / "missing"));
    // /dev/null exists and can be read, so only its type can be the reason for refusing it.
    EXPECT_FALSE(file.open("/dev/null"));
    EXPECT_FALSE(file.isOpen());
}

TEST(OutputFile, CreatesExclusively) {
    kmtest::TempDir dir;
    OutputFile out;
    ASSERT_TRUE(out.createExclusive(dir / "new", 0600));
    EXPECT_TRUE(out.write("abc", 3));
    EXPECT_TRUE(out.sync());
    EXPECT_TRUE(out.close());
    EXPECT_EQ(kmtest::readFile(dir / "new"), "abc");
    struct stat st {};
    ASSERT_EQ(::stat((dir / "new").c_str(), &st), 0);
    // The mask drops the file type bits. 0600 gives nothing to group or others, so a usual umask
    // such as 022 takes nothing off and the mode can be compared exactly.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    OutputFile again;
    EXPECT_FALSE(again.createExclusive(dir / "new"));
    EXPECT_EQ(again.error(), std::errc::file_exists);
    // A planted link is never followed, even to a name that does not exist yet.
    fs::create_symlink(dir / "target", dir / "planted");
    EXPECT_FALSE(again.createExclusive(dir / "planted"));
    EXPECT_FALSE(fs::exists(dir / "target"));
}

TEST(OutputFile, WritingAfterCloseFails) {
    kmtest::TempDir dir;
    OutputFile out;
    ASSERT_TRUE(out.createExclusive(dir / "f"));
    ASSERT_TRUE(out.close());
    // A closed file must report the failure instead of losing the bytes silently, and a second
    // close is a failure too.
    EXPECT_FALSE(out.write("x", 1));
    EXPECT_EQ(out.error(), std::errc::bad_file_descriptor);
    EXPECT_FALSE(out.close());
}

TEST(AtomicFile, ReplacesTheTargetOnlyOnCommit) {
    kmtest::TempDir dir;
    kmtest::writeFile(dir / "prefs.json", "old");
    {
        AtomicFile file(dir / "prefs.json");
        ASSERT_TRUE(file.open());
        // The temporary file lies in the target's own folder because a rename works only within
        // one file system.
        EXPECT_EQ(file.temporaryPath().parent_path(), dir.path());
        ASSERT_TRUE(file.write("new", 3));
        EXPECT_EQ(kmtest::readFile(dir / "prefs.json"), "old");  // untouched until the commit
        // The two entries are prefs.json and the temporary file; the commit renames the latter
        // over the former, which leaves one.
        EXPECT_EQ(entries(dir.path()), 2u);
        ASSERT_TRUE(file.commit());
    }
    EXPECT_EQ(kmtest::readFile(dir / "prefs.json"), "new");
    EXPECT_EQ(entries(dir.path()), 1u);

    {
        // Leaving this block destroys the object without a commit, which must remove the temporary
        // file and leave the target reading "new".
        AtomicFile abandoned(dir / "prefs.json");
        ASSERT_TRUE(abandoned.open());
        ASSERT_TRUE(abandoned.write("half", 4));
    }  // never committed
    EXPECT_EQ(kmtest::readFile(dir / "prefs.json"), "new");
    EXPECT_EQ(entries(dir.path()), 1u);
}

TEST(AtomicFile, FailuresLeaveNothingBehind) {
    kmtest::TempDir dir;
    // The parent folder does not exist, so the temporary file cannot be made; a commit after the
    // failed open must fail as well.
    AtomicFile noFolder(dir / "missing" / "x");
    EXPECT_FALSE(noFolder.open());
    EXPECT_EQ(noFolder.error(), std::errc::no_such_file_or_directory);
    EXPECT_FALSE(noFolder.commit());
}

// A device node of our own where the system allows making one (root), else the system's own
// /dev/null, which a user who may not make nodes may not replace either.
fs::path deviceNode(const fs::path& folder) {
    // A node made here counts as an entry of the folder while /dev/null does not, so the caller
    // counts the entries only after this call.
    const fs::path node = folder / "null";
    if (::mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) return node;
    return "/dev/null";
}

// A socket bound at `path`; its descriptor (the caller closes it), -1 when none could be made.
int boundSocket(const fs::path& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (fd < 0 || path.string().size() >= sizeof address.sun_path) return -1;
    // The length check above uses >= so that the terminating NUL copied here still fits in the
    // fixed array.
    std::strcpy(address.sun_path, path.c_str());
    // Binding is what creates the socket's entry in the file system.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

TEST(AtomicFile, OnlyARegularFileOrNothingIsReplaced) {
    kmtest::TempDir dir;
    fs::create_directory(dir / "folder");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    const int socket = boundSocket(dir / "socket");
    ASSERT_GE(socket, 0);
    const fs::path device = deviceNode(dir.path());
    // The device's identity is taken before any write is tried, to be compared at the end.
    struct stat before {};
    ASSERT_EQ(::stat(device.c_str(), &before), 0);
    const struct {
        fs::path path;
        fs::file_type type;
        const char* named;
    } cases[] = {
        {dir / "folder", fs::file_type::directory, "is a folder"},
        {dir / "fifo", fs::file_type::fifo, "is a FIFO"},
        {dir / "socket", fs::file_type::socket, "is a socket"},
        {device, fs::file_type::character, "is a device node"},
    };
    // Counted once everything is planted, so the number holds whether or not the device node lies
    // in this folder.
    const std::size_t planted = entries(dir.path());
    for (const auto& c : cases) {
        std::error_code error;
        EXPECT_FALSE(writeFileAtomically(c.path, "bytes", &error)) << c.path;
        EXPECT_EQ(error.message(), c.named) << c.path;
        // symlink_status looks at the entry itself, so a target replaced by a regular file would
        // show here.
        EXPECT_EQ(fs::symlink_status(c.path).type(), c.type) << c.path;
    }
    // The message is worded for the user, yet the code must still compare equal to the standard
    // condition, so callers can test for it.
    std::error_code folderError;
    writeFileAtomically(dir / "folder", "x", &folderError);
    EXPECT_EQ(folderError, std::errc::is_a_directory);  // as the rename itself would say
    EXPECT_EQ(entries(dir.path()), planted);  // no temporary file left
    struct stat after {};
    ASSERT_EQ(::stat(device.c_str(), &after), 0);
    // The type alone would not reveal a node swapped for another one; the same device number and
    // inode show that it is the very same entry.
    EXPECT_EQ(after.st_rdev, before.st_rdev);
    EXPECT_EQ(after.st_ino, before.st_ino);

    // Something planted between open() and commit() is refused at the rename too.
    AtomicFile late(dir / "late");
    // Nothing stands at this name yet, so open() has no reason to refuse; the FIFO made before the
    // commit means the target's type must be looked at again then.
    ASSERT_TRUE(late.open());
    ASSERT_TRUE(late.write("x", 1));
    ASSERT_EQ(::mkfifo((dir / "late").c_str(), 0600), 0);
    EXPECT_FALSE(late.commit());
    EXPECT_EQ(late.error(), std::error_code(NotAFile::Fifo));
    EXPECT_EQ(fs::symlink_status(dir / "late").type(), fs::file_type::fifo);
    // The one extra entry is the FIFO itself; the refused commit has removed its temporary file.
    EXPECT_EQ(entries(dir.path()), planted + 1);

    // A regular file and nothing are written.
    kmtest::writeFile(dir / "file", "old");
    for (const char* name : {"file", "new"}) {
        EXPECT_TRUE(writeFileAtomically(dir / name, "written")) << name;
        EXPECT_EQ(kmtest::readFile(dir / name), "written") << name;
    }
    ::close(socket);
}

// Gives the mode of the entry itself, a link not followed, with the setuid, setgid and sticky
// bits. The value for a failure lies outside 07777, so it can never equal a real mode.
std::uint32_t permissionsOf(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0xFFFFFFFFu;
}

// A path that is a link (a file kept with the dotfiles, /dev/stdout) leads to the file at the end
// of its links, which is replaced there while every link stays; a link that leads to anything but
// a regular file is refused and nothing changes.
TEST(AtomicFile, ALinkAtAPathIsFollowedToAFileOrRefused) {
    kmtest::TempDir dir;
    fs::create_directories(dir / "dotfiles");
    kmtest::writeFile(dir / "dotfiles" / "real.ini", "old");
    ::chmod((dir / "dotfiles" / "real.ini").c_str(), 0600);
    // A relative link is resolved from the folder that holds it, so settings.ini leads to
    // dotfiles/current.ini and from there to dotfiles/real.ini: two links to follow, the second in
    // another folder.
    fs::create_symlink("real.ini", dir / "dotfiles" / "current.ini");
    fs::create_symlink("dotfiles/current.ini", dir / "settings.ini");
    std::error_code error;
    ASSERT_TRUE(writeFileAtomically(dir / "settings.ini", "new", &error)) << error.message();
    EXPECT_EQ(kmtest::readFile(dir / "dotfiles" / "real.ini"), "new");
    EXPECT_EQ(fs::read_symlink(dir / "settings.ini"), "dotfiles/current.ini");
    EXPECT_EQ(fs::read_symlink(dir / "dotfiles" / "current.ini"), "real.ini");
    EXPECT_EQ(permissionsOf(dir / "dotfiles" / "real.ini"), 0600u);
    // The two are real.ini and current.ini. The folder at the end of the links is the one counted,
    // since the replacement takes place there.
    EXPECT_EQ(entries(dir / "dotfiles"), 2u) << "no temporary file left";

    // A link to a file not made yet: made where the link points.
    fs::create_symlink(dir / "dotfiles" / "made.ini", dir / "fresh.ini");
    // The link dangles at this point; the write must create its target and not put a file in place
    // of the link.
    ASSERT_TRUE(writeFileAtomically(dir / "fresh.ini", "made"));
    EXPECT_TRUE(fs::is_symlink(dir / "fresh.ini"));
    EXPECT_EQ(kmtest::readFile(dir / "dotfiles" / "made.ini"), "made");

    // /dev/stdout is a link to /proc/self/fd/1: here the descriptor is a pipe's, as on "| less".
    int pipeFds[2] = {-1, -1};
    // Both ends stay open until the loop below is done, since the path under /proc/self/fd exists
    // only as long as the descriptor does.
    ASSERT_EQ(::pipe(pipeFds), 0);
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    fs::create_directory(dir / "folder");
    // The two links point at each other, so following them never ends and the system's limit on
    // links is what gets reported.
    fs::create_symlink(dir / "loop.b", dir / "loop.a");
    fs::create_symlink(dir / "loop.a", dir / "loop.b");
    const struct {
        const char* name;
        fs::path to;
        std::string named;
    } refused[] = {
        {"stdout", "/proc/self/fd/" + std::to_string(pipeFds[1]), "is a FIFO"},
        {"to fifo", dir / "fifo", "is a FIFO"},
        {"to device", "/dev/null", "is a device node"},
        {"to folder", dir / "folder", "is a folder"},
        {"loop.a", dir / "loop.b", std::make_error_code(std::errc::too_many_symbolic_link_levels).message()},
    };
    // Of the five cases, loop.a is already there, so the loop below adds four links; any entry
    // beyond these would be a leftover.
    const std::size_t planted = entries(dir.path()) + 4;
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        // is_symlink does not follow the link, so loop.a is found although it leads nowhere, and
        // is not created twice.
        if (!fs::is_symlink(dir / c.name)) fs::create_symlink(c.to, dir / c.name);
        EXPECT_FALSE(writeFileAtomically(dir / c.name, "bytes", &error));
        EXPECT_EQ(error.message(), c.named);
        EXPECT_EQ(fs::read_symlink(dir / c.name), c.to);
    }
    EXPECT_EQ(entries(dir.path()), planted) << "no temporary file left";
    EXPECT_TRUE(fs::is_fifo(dir / "fifo"));
    EXPECT_TRUE(fs::is_empty(dir / "folder"));
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);

    // A link at a name inside a Folder (planted below a folder the user chose) is replaced itself.
    kmtest::writeFile(dir / "outside", "keep");
    fs::create_directory(dir / "chosen");
    fs::create_symlink(dir / "outside", dir / "chosen" / "mix.wav");
    Folder chosen;
    std::string folderError;
    ASSERT_TRUE(chosen.openBelow(dir / "chosen", "", false, folderError)) << folderError;
    ASSERT_TRUE(writeFileAtomically(chosen.file("mix.wav"), "mix"));
    // Following the link would have left it in place and put "mix" into the file outside the
    // chosen folder.
    EXPECT_FALSE(fs::is_symlink(dir / "chosen" / "mix.wav"));
    EXPECT_EQ(kmtest::readFile(dir / "chosen" / "mix.wav"), "mix");
    EXPECT_EQ(kmtest::readFile(dir / "outside"), "keep");
}

// A file replaced keeps its permissions (a private settings file stays private); a new one gets
// the usual ones, the umask taken off.
TEST(AtomicFile, AReplacedFileKeepsItsPermissions) {
    kmtest::TempDir dir;
    // 0444 and 0 are files their owner may not write, yet replacing them must work: a rename needs
    // write permission on the folder, not on the file.
    for (const unsigned mode : {0600u, 0640u, 0444u, 0u}) {
        // The number in the name is decimal, so 0600 makes "kept384"; it only has to differ from
        // mode to mode.
        const fs::path file = dir / ("kept" + std::to_string(mode));
        kmtest::writeFile(file, "old");
        ASSERT_EQ(::chmod(file.c_str(), mode), 0);
        std::error_code error;
        EXPECT_TRUE(writeFileAtomically(file, "new", &error)) << mode << ": " << error.message();
        EXPECT_EQ(permissionsOf(file), mode);
        // A file with mode 0 cannot be opened for reading by an ordinary user, so only its mode is
        // checked.
        if (mode != 0) {
            EXPECT_EQ(kmtest::readFile(file), "new");
        }
    }
    // umask can be read only by setting it, so it is set to 0 and put back at once.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ASSERT_TRUE(writeFileAtomically(dir / "new", "new"));
    // With a umask of 022, for example, the new file gets 0644.
    EXPECT_EQ(permissionsOf(dir / "new"), 0666u & ~mask);
}

TEST(AtomicFile, AFullDiskIsAFailure) {
    kmtest::TempDir dir;
    // A limit on file size stands in for the full disk: 5000 bytes are written where 1000 are
    // allowed, so the write fails partway.
    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process; ignored, it lets the write return an error that can be
    // checked.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Only the soft limit is lowered. The hard limit stays, so an ordinary user can raise the soft
    // one again.
    small.rlim_cur = 1000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    std::error_code error;
    // The result is kept and checked only after the limit and the handler are restored, so nothing
    // later runs under them.
    const bool ok = writeFileAtomically(dir / "big", std::string(5000, 'x'), &error);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, std::errc::file_too_large);
    EXPECT_EQ(entries(dir.path()), 0u);

    // error still holds the failure from above, so the check after this write also shows that
    // success clears it.
    EXPECT_TRUE(writeFileAtomically(dir / "small", "fits", &error));
    EXPECT_FALSE(error);
    EXPECT_EQ(kmtest::readFile(dir / "small"), "fits");
}

TEST(RenameNoReplace, TakesOnlyAFreeName) {
    kmtest::TempDir dir;
    kmtest::writeFile(dir / "new", "new");
    kmtest::writeFile(dir / "taken", "old");
    // A dangling link takes up its name although nothing is at its end; a check that followed
    // links would call the name free.
    fs::create_symlink(dir / "nowhere", dir / "dangling");
    std::error_code error;
    EXPECT_FALSE(renameNoReplace(dir / "new", dir / "taken", error));
    EXPECT_EQ(error, std::errc::file_exists);
    EXPECT_FALSE(renameNoReplace(dir / "new", dir / "dangling", error));
    EXPECT_EQ(error, std::errc::file_exists);
    EXPECT_EQ(kmtest::readFile(dir / "taken"), "old");
    EXPECT_EQ(kmtest::readFile(dir / "new"), "new");

    EXPECT_TRUE(renameNoReplace(dir / "new", dir / "free", error));
    EXPECT_FALSE(error);
    EXPECT_EQ(kmtest::readFile(dir / "free"), "new");
    EXPECT_FALSE(fs::exists(dir / "new"));
    // The source has moved to "free", so this fails for want of a source, not because of the
    // target's name.
    EXPECT_FALSE(renameNoReplace(dir / "new", dir / "other", error));
    EXPECT_EQ(error, std::errc::no_such_file_or_directory);
}

// Writers into a user's folder reach the folders below the chosen one without following a link.
TEST(Folder, OpensAndMakesFoldersBelowARootWithoutFollowingALink) {
    kmtest::TempDir dir;
    fs::create_directories(dir / "elsewhere");
    fs::create_directories(dir / "chosen" / "made");
    fs::create_directory_symlink(dir / "elsewhere", dir / "chosen" / "planted");
    fs::create_directory_symlink(dir / "chosen", dir / "chosen-link");

    Folder folder;
    std::string error;
    // Neither "new" nor "new/deeper" exists; with creation allowed, each missing level is made in
    // turn.
    ASSERT_TRUE(folder.openBelow(dir / "chosen", "new/deeper", true, error)) << error;
    EXPECT_TRUE(fs::is_directory(dir / "chosen" / "new" / "deeper"));
    EXPECT_EQ(folder.path(), dir / "chosen" / "new" / "deeper");
    ASSERT_TRUE(writeFileAtomically(folder.file("a.txt"), "made through the folder"));
    EXPECT_EQ(kmtest::readFile(dir / "chosen" / "new" / "deeper" / "a.txt"), "made through the folder");
    EXPECT_TRUE(folder.openBelow(dir / "chosen-link", "made", false, error)) << "the chosen folder itself may be a link";

    struct Case {
        const char* below;
        bool create;
        std::string error;
    };
    // Each message names the step at which the walk stopped. "planted/inner" stops at the link,
    // before "inner" could be made in the folder behind it, and "made/../.." stops at its first
    // "..", although that one alone would still be inside the chosen folder.
    const Case refused[] = {
        {"planted", true, (dir / "chosen" / "planted").string() + " is a symbolic link"},
        {"planted/inner", true, (dir / "chosen" / "planted").string() + " is a symbolic link"},
        {"missing", false, (dir / "chosen" / "missing").string() + ": No such file or directory"},
        {"made/../..", true, (dir / "chosen" / "made" / "..").string() + ": leaves the folder"},
    };
    for (const Case& c : refused) {
        EXPECT_FALSE(folder.openBelow(dir / "chosen", c.below, c.create, error)) << c.below;
        EXPECT_EQ(error, c.error) << c.below;
        // The folder was open from the success above, so a failed call must also let go of what
        // was held before.
        EXPECT_FALSE(folder.isOpen());
    }
    EXPECT_TRUE(fs::is_empty(dir / "elsewhere")) << "nothing was made through the link";

    // Below a folder already open, and files made and renamed in it by name.
    Folder made;
    ASSERT_TRUE(made.openBelow(dir / "chosen", "made", false, error));
    Folder inner;
    // An open Folder serves as the root here in place of a path.
    ASSERT_TRUE(inner.openBelow(made, "inner", true, error)) << error;
    OutputFile out;
    ASSERT_TRUE(out.createExclusive(inner.file("staged"), 0644));
    ASSERT_TRUE(out.write("x", 1) && out.close());
    std::error_code renameError;
    EXPECT_TRUE(renameNoReplace(inner.file("staged"), inner.file("placed"), renameError));
    EXPECT_EQ(kmtest::readFile(dir / "chosen" / "made" / "inner" / "placed"), "x");
    removeFile(inner.file("placed"));
    EXPECT_TRUE(fs::is_empty(dir / "chosen" / "made" / "inner"));
    // No such file exists: file() only names a place in the folder, and shown() gives its full
    // path.
    EXPECT_EQ(inner.file("x.wav").shown(), dir / "chosen" / "made" / "inner" / "x.wav");
}

// A temporary name tells the process that made it; no other name tells one.
TEST(TemporaryName, TellsTheProcessThatMadeIt) {
    EXPECT_EQ(temporaryNameProcess(temporaryName()), ::getpid());
    // The process number is the field after ".km-", here 4194304; the field after it is not part
    // of the answer.
    EXPECT_EQ(temporaryNameProcess(".km-4194304-0.tmp"), 4194304);
    // Refused are a zero or negative process number, a missing or extra field, a stray letter,
    // text after ".tmp", a missing leading dot, and 99999999999, which is too large for a 32-bit
    // process number.
    for (const char* other : {".km-0-1.tmp", ".km--1.tmp", ".km-12-.tmp", ".km-12.tmp", ".km-1x-1.tmp", ".km-12-1.tmp.old",
                              "km-12-1.tmp", ".km-12-1-2.tmp", ".km-99999999999-1.tmp", ".km-.tmp"})
        EXPECT_EQ(temporaryNameProcess(other), std::nullopt) << other;
}

}  // namespace
}  // namespace platform
