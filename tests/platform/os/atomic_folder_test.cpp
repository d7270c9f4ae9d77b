// A folder written whole: made in a fresh folder beside the target and moved in once complete,
// replacing a previous save of the same files whole; anything it would lose or write through is
// refused and left as it is.
#include "platform/os/atomic_folder.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <map>

#include "support/files.h"
#include "support/temp_dir.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

const std::vector<fs::path> kSaved = {"state.ttl", "manifest.ttl"};

// Each entry of a folder as it is itself: its kind and, for a link, where it points; a file's bytes.
std::map<std::string, std::string> entriesOf(const fs::path& folder) {
    std::map<std::string, std::string> out;
    for (const fs::directory_entry& e : fs::directory_iterator(folder)) {
        const fs::file_status status = e.symlink_status();
        std::string& what = out[e.path().filename().string()];
        if (fs::is_symlink(status)) what = "link to " + fs::read_symlink(e.path()).string();
        else if (fs::is_regular_file(status)) what = "file " + kmtest::readFile(e.path());
        else if (fs::is_directory(status)) what = "folder";
        else what = "kind " + std::to_string(int(status.type()));
    }
    return out;
}

unsigned folderMode(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0xFFFFu;
}

// The files a save makes, written into the folder open for them.
void fillSave(const AtomicFolder& folder, const std::string& state) {
    kmtest::writeFile(folder.temporaryPath() / "state.ttl", state);
    kmtest::writeFile(folder.temporaryPath() / "manifest.ttl", "manifest of " + state);
}

// The seams a test sets, unset again however it ends.
struct SeamsSet {
    ~SeamsSet() { AtomicFolder::testSeams = {}; }
};

const std::map<std::string, std::string> kOldSave = {{"manifest.ttl", "file manifest of old"},
                                                     {"state.ttl", "file old"}};
const std::map<std::string, std::string> kNewSave = {{"manifest.ttl", "file manifest of new"},
                                                     {"state.ttl", "file new"}};

void makeOldSave(const fs::path& target) {
    fs::create_directories(target);
    kmtest::writeFile(target / "state.ttl", "old");
    kmtest::writeFile(target / "manifest.ttl", "manifest of old");
}

TEST(AtomicFolder, AMissingFolderIsMadeOnlyOnCommit) {
    kmtest::TempDir dir;
    const fs::path target = dir / "states" / "saved";
    {
        AtomicFolder abandoned(target, kSaved);
        ASSERT_TRUE(abandoned.open()) << abandoned.failure();
        fillSave(abandoned, "half");
    }  // never committed
    EXPECT_TRUE(fs::is_empty(dir / "states")) << "the folders above are made, nothing in them is left";

    AtomicFolder folder(target, kSaved);
    ASSERT_TRUE(folder.open()) << folder.failure();
    EXPECT_EQ(folder.temporaryPath().parent_path(), target.parent_path());
    fillSave(folder, "new");
    EXPECT_FALSE(fs::exists(target)) << "nothing at the target until the commit";
    ASSERT_TRUE(folder.commit()) << folder.failure();
    EXPECT_EQ(entriesOf(target), (std::map<std::string, std::string>{{"manifest.ttl", "file manifest of new"},
                                                                    {"state.ttl", "file new"}}));
    EXPECT_EQ(entriesOf(dir / "states").size(), 1u) << "no temporary folder left";
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(folderMode(target), 0777u & ~mask);
}

// A previous save, even one whose files are links to files elsewhere, is replaced whole: the old
// files go with their folder (a link's target stays), the folder keeps its permissions. A link
// at the target's path leads to the folder replaced, and stays.
TEST(AtomicFolder, APreviousSaveIsReplacedWhole) {
    kmtest::TempDir dir;
    const fs::path real = dir / "real", link = dir / "saved";
    fs::create_directory(real);
    kmtest::writeFile(real / "state.ttl", "old");
    kmtest::writeFile(dir / "outside.ttl", "kept");
    fs::create_symlink(dir / "outside.ttl", real / "manifest.ttl");
    ASSERT_EQ(::chmod(real.c_str(), 0750), 0);
    fs::create_directory_symlink("real", link);

    AtomicFolder folder(link, kSaved);
    ASSERT_TRUE(folder.open()) << folder.failure();
    EXPECT_EQ(folder.temporaryPath().parent_path(), dir.path());
    fillSave(folder, "new");
    EXPECT_EQ(kmtest::readFile(real / "state.ttl"), "old") << "untouched until the commit";
    ASSERT_TRUE(folder.commit()) << folder.failure();
    EXPECT_EQ(entriesOf(real), (std::map<std::string, std::string>{{"manifest.ttl", "file manifest of new"},
                                                                  {"state.ttl", "file new"}}));
    EXPECT_EQ(folderMode(real), 0750u);
    EXPECT_EQ(fs::read_symlink(link), "real");
    EXPECT_EQ(entriesOf(dir.path()), (std::map<std::string, std::string>{
                                       {"outside.ttl", "file kept"}, {"real", "folder"}, {"saved", "link to real"}}))
        << "no temporary or old folder left";

    // An empty folder, and one of the saves just made, go the same way.
    const fs::path empty = dir / "empty";
    fs::create_directory(empty);
    for (const char* state : {"first", "second"}) {
        AtomicFolder again(empty, kSaved);
        ASSERT_TRUE(again.open()) << again.failure();
        fillSave(again, state);
        ASSERT_TRUE(again.commit()) << again.failure();
        EXPECT_EQ(kmtest::readFile(empty / "state.ttl"), state);
    }
}

// What the target is, or holds, that a replacement would lose or a writer would be led through:
// refused with the entry named, by check() and open() alike, and left as it was.
TEST(AtomicFolder, WhatItWouldLoseOrWriteThroughIsRefusedAndLeftAsItIs) {
    kmtest::TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    fs::create_directory(dir / "folder");
    kmtest::writeFile(dir / "file", "a file");
    fs::create_symlink(dir / "loop.b", dir / "loop.a");
    fs::create_symlink(dir / "loop.a", dir / "loop.b");
    const std::string loop = std::make_error_code(std::errc::too_many_symbolic_link_levels).message();
    const fs::path saved = dir / "saved";
    const struct {
        const char* what;
        std::function<void()> plant;
        fs::path target;
        std::string failure;
    } cases[] = {
        {"state.ttl a link to a FIFO", [&] { fs::create_symlink(dir / "fifo", saved / "state.ttl"); }, saved,
         (saved / "state.ttl").string() + ": is a FIFO"},
        {"state.ttl a FIFO", [&] { ::mkfifo((saved / "state.ttl").c_str(), 0600); }, saved,
         (saved / "state.ttl").string() + ": is a FIFO"},
        {"state.ttl a link to a device", [&] { fs::create_symlink("/dev/null", saved / "state.ttl"); }, saved,
         (saved / "state.ttl").string() + ": is a device node"},
        {"manifest.ttl a link to a folder", [&] { fs::create_symlink(dir / "folder", saved / "manifest.ttl"); }, saved,
         (saved / "manifest.ttl").string() + ": is a folder"},
        {"manifest.ttl a folder", [&] { fs::create_directory(saved / "manifest.ttl"); }, saved,
         (saved / "manifest.ttl").string() + ": is a folder"},
        {"manifest.ttl in a loop of links",
         [&] {
             fs::create_symlink(dir / "to manifest", saved / "manifest.ttl");
             fs::create_symlink(saved / "manifest.ttl", dir / "to manifest");
         },
         saved, (saved / "manifest.ttl").string() + ": " + loop},
        {"a file of the user's", [&] { kmtest::writeFile(saved / "notes.txt", "mine"); }, saved,
         saved.string() + ": holds notes.txt, which replacing the folder would lose"},
        {"a file at the target", [] {}, dir / "file", (dir / "file").string() + ": Not a directory"},
        {"a FIFO at the target", [] {}, dir / "fifo", (dir / "fifo").string() + ": is a FIFO"},
        {"a loop of links at the target", [] {}, dir / "loop.a", (dir / "loop.a").string() + ": " + loop},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(saved);
        fs::remove(dir / "to manifest");
        fs::create_directory(saved);
        c.plant();
        const auto before = entriesOf(dir.path());
        const auto inside = entriesOf(saved);
        AtomicFolder folder(c.target, kSaved);
        EXPECT_FALSE(folder.check());
        EXPECT_EQ(folder.failure(), c.failure);
        EXPECT_FALSE(folder.open());
        EXPECT_EQ(folder.failure(), c.failure);
        EXPECT_FALSE(folder.commit());
        EXPECT_EQ(entriesOf(dir.path()), before) << "no temporary folder, nothing changed";
        EXPECT_EQ(entriesOf(saved), inside);
    }
    EXPECT_TRUE(fs::is_fifo(dir / "fifo"));
    EXPECT_TRUE(fs::is_empty(dir / "folder"));
}

// Something planted while the files are written is refused at the move too, and the files
// written are removed.
TEST(AtomicFolder, SomethingPlantedBeforeTheMoveIsRefused) {
    kmtest::TempDir dir;
    const fs::path saved = dir / "saved";
    fs::create_directory(saved);
    AtomicFolder folder(saved, kSaved);
    ASSERT_TRUE(folder.open()) << folder.failure();
    fillSave(folder, "new");
    ASSERT_EQ(::mkfifo((saved / "state.ttl").c_str(), 0600), 0);
    EXPECT_FALSE(folder.commit());
    EXPECT_EQ(folder.failure(), (saved / "state.ttl").string() + ": is a FIFO");
    EXPECT_TRUE(fs::is_fifo(saved / "state.ttl"));
    EXPECT_EQ(entriesOf(dir.path()).size(), 1u) << "the files written are removed";
}

// A state folder named as shell completion writes it, with a trailing separator, is that folder:
// its private folder is made beside it, and a second save replaces the first.
TEST(AtomicFolder, ATargetNamedWithATrailingSeparatorIsTheFolderItself) {
    kmtest::TempDir dir;
    const fs::path target = dir.path().string() + "/saved/";
    for (const char* state : {"first", "second"}) {
        SCOPED_TRACE(state);
        AtomicFolder folder(target, kSaved);
        ASSERT_TRUE(folder.open()) << folder.failure();
        EXPECT_EQ(folder.temporaryPath().parent_path(), dir.path());
        fillSave(folder, state);
        ASSERT_TRUE(folder.commit()) << folder.failure();
        EXPECT_EQ(entriesOf(dir.path()), (std::map<std::string, std::string>{{"saved", "folder"}}));
        EXPECT_EQ(kmtest::readFile(dir / "saved" / "state.ttl"), state);
    }
}

// A folder the user may not write refuses a save into it, or into folders still to be made below
// it, beforehand, naming it: check() and open() make nothing. Root writes anywhere, so a run as
// root tries as an unprivileged user, in a child process.
TEST(AtomicFolder, AFolderTheUserMayNotWriteIsRefusedBeforehand) {
    kmtest::TempDir dir;
    fs::permissions(dir.path(), fs::perms(0755));
    const fs::path locked = dir / "locked";
    makeOldSave(locked / "previous");
    fs::permissions(locked, fs::perms(0555));
    int answer[2];
    ASSERT_EQ(::pipe(answer), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        constexpr uid_t kNobody = 65534;
        if (::geteuid() == 0 && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) ::_exit(1);
        std::string seen;
        for (const fs::path& target : {locked / "saved", locked / "below" / "saved", locked / "previous"}) {
            AtomicFolder folder(target, kSaved);
            seen += (folder.check() ? std::string("checked") : folder.failure()) + "\n";
            seen += (folder.open() ? std::string("opened") : folder.failure()) + "\n";
        }
        const bool told = ::write(answer[1], seen.data(), seen.size()) == static_cast<ssize_t>(seen.size());
        ::_exit(told ? 0 : 1);
    }
    ::close(answer[1]);
    std::string seen;
    char buffer[512];
    for (ssize_t n; (n = ::read(answer[0], buffer, sizeof buffer)) > 0;) seen.append(buffer, static_cast<std::size_t>(n));
    ::close(answer[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    fs::permissions(locked, fs::perms(0755));
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child could not try";
    std::string refused;
    for (int line = 0; line < 6; ++line) refused += locked.string() + ": Permission denied\n";
    EXPECT_EQ(seen, refused);
    EXPECT_EQ(entriesOf(locked), (std::map<std::string, std::string>{{"previous", "folder"}}));
    EXPECT_EQ(entriesOf(locked / "previous"), kOldSave);
}

// The id of a process that has ended and been reaped.
pid_t endedProcess() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

// A save in another process, killed by SIGKILL once its files are half written: its private
// folder stays beside the target.
fs::path folderOfAKilledSave(const fs::path& target) {
    int ready[2];
    if (::pipe(ready) != 0) return {};
    const pid_t child = ::fork();
    if (child == 0) {
        AtomicFolder folder(target, kSaved);
        if (!folder.open()) ::_exit(1);
        kmtest::writeFile(folder.temporaryPath() / "state.ttl", "half");
        const char byte = 1;
        if (::write(ready[1], &byte, 1) != 1) ::_exit(1);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char byte = 0;
    const bool halfWritten = ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    if (!halfWritten) return {};
    const std::string prefix = ".km-" + std::to_string(child) + "-";
    for (const fs::directory_entry& e : fs::directory_iterator(target.parent_path()))
        if (e.path().filename().string().rfind(prefix, 0) == 0) return e.path();
    return {};
}

// The next save beside a target clears the private folders that killed saves left (a lock that
// no one holds is the sign: the kernel dropped it with the process), whoever has since taken
// their process ids. It keeps a folder that a running save holds, one a save has just made and
// not yet locked (empty, its maker running), one that holds anything but a save's files, and
// anything that is no private folder.
TEST(AtomicFolder, TheNextSaveClearsWhatKilledSavesLeftAndNothingInUse) {
    kmtest::TempDir dir;
    const fs::path target = dir / "saved";
    AtomicFolder running(dir / "other", kSaved);
    ASSERT_TRUE(running.open()) << running.failure();
    fillSave(running, "running");
    const fs::path killed = folderOfAKilledSave(target);
    ASSERT_FALSE(killed.empty()) << "no save was killed half-way";
    ASSERT_EQ(kmtest::readFile(killed / "state.ttl"), "half");

    const std::string me = std::to_string(::getpid()), gone = std::to_string(endedProcess());
    const auto leftover = [&](const std::string& name, const std::vector<std::string>& files) {
        fs::create_directory(dir / name);
        for (const std::string& file : files) kmtest::writeFile(dir / name / file, "left");
    };
    leftover(".km-" + me + "-900000.tmp", {"state.ttl", "manifest.ttl"});  // its id now taken by a running process
    leftover(".km-" + gone + "-1.tmp", {});
    leftover(".km-" + me + "-900001.tmp", {});       // a save that has just made it
    leftover(".km-" + gone + "-2.tmp", {"state.ttl", "notes.txt"});  // holds a file of someone else's
    leftover(".km-x-3.tmp", {"state.ttl"});
    leftover("km-" + gone + "-4.tmp", {"state.ttl"});
    kmtest::writeFile(dir / (".km-" + gone + "-5.tmp"), "a file's temporary copy");

    AtomicFolder folder(target, kSaved);
    ASSERT_TRUE(folder.open()) << folder.failure();
    fillSave(folder, "new");
    ASSERT_TRUE(folder.commit()) << folder.failure();

    std::map<std::string, std::string> kept = entriesOf(dir.path());
    EXPECT_EQ(kept.erase(running.temporaryPath().filename().string()), 1u) << "a running save's folder is kept";
    EXPECT_EQ(kept, (std::map<std::string, std::string>{
                        {".km-" + me + "-900001.tmp", "folder"},
                        {".km-" + gone + "-2.tmp", "folder"},
                        {".km-x-3.tmp", "folder"},
                        {"km-" + gone + "-4.tmp", "folder"},
                        {".km-" + gone + "-5.tmp", "file a file's temporary copy"},
                        {"saved", "folder"},
                    }));
    EXPECT_EQ(entriesOf(dir / (".km-" + gone + "-2.tmp")).size(), 2u);
    EXPECT_EQ(kmtest::readFile(target / "state.ttl"), "new");
    ASSERT_TRUE(running.commit()) << running.failure();
    EXPECT_EQ(kmtest::readFile(dir / "other" / "state.ttl"), "running");
}

// A save that ends between the next save's opening of its private folder and the lock taken on
// it (two system calls apart; a preempted process holds them apart longer): the folder the
// clearing then holds is the finished state, in the target's place, which stays whole.
TEST(AtomicFolder, ASaveThatEndsWhileTheNextOneClearsItsFolderStaysWhole) {
    const struct {
        const char* what;
        bool previous;
        bool noExchange;
    } cases[] = {{"over a previous save", true, false},
                 {"where nothing stood", false, false},
                 {"over a previous save, without the exchange", true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        kmtest::TempDir dir;
        const fs::path target = dir / "saved";
        if (c.previous) makeOldSave(target);
        const SeamsSet seams;
        AtomicFolder::testSeams.noExchange = c.noExchange;
        AtomicFolder ending(target, kSaved);
        ASSERT_TRUE(ending.open()) << ending.failure();
        fillSave(ending, "new");
        bool ended = false;
        AtomicFolder::testSeams.clearingOpened = [&](const fs::path& folder) {
            if (folder == ending.temporaryPath()) ended = ending.commit();
        };
        AtomicFolder next(dir / "other", kSaved);
        ASSERT_TRUE(next.open()) << next.failure();
        ASSERT_TRUE(ended) << "the clearing never met the ending save's folder: " << ending.failure();
        EXPECT_EQ(entriesOf(target), kNewSave);
    }
}

// On a file system without the atomic exchange the old folder steps aside before the new one
// takes its place. Were the save killed between the two steps, the old folder would be the only
// copy of the state: the next save's clearing, run right then, passes it by.
TEST(AtomicFolder, WithoutTheExchangeTheOldStateSteppedAsideIsNoKilledSave) {
    kmtest::TempDir dir;
    const fs::path target = dir / "saved";
    makeOldSave(target);
    const SeamsSet seams;
    AtomicFolder::testSeams.noExchange = true;
    fs::path aside;
    std::map<std::string, std::string> asideHeld;
    bool nextOpened = false;
    AtomicFolder::testSeams.oldAside = [&](const fs::path& folder) {
        aside = folder;
        AtomicFolder next(dir / "other", kSaved);
        nextOpened = next.open();
        if (fs::is_directory(folder)) asideHeld = entriesOf(folder);
    };
    AtomicFolder folder(target, kSaved);
    ASSERT_TRUE(folder.open()) << folder.failure();
    fillSave(folder, "new");
    ASSERT_TRUE(folder.commit()) << folder.failure();
    ASSERT_FALSE(aside.empty()) << "the old folder never stepped aside";
    EXPECT_TRUE(nextOpened);
    EXPECT_EQ(asideHeld, kOldSave) << aside << " was cleared";
    EXPECT_EQ(entriesOf(target), kNewSave);
    EXPECT_EQ(entriesOf(dir.path()), (std::map<std::string, std::string>{{"saved", "folder"}}))
        << "the old folder is removed once the new one is in";
}

}  // namespace
}  // namespace platform
