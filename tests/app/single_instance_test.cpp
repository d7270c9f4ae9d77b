// Where a start takes the single-instance lock: the runtime folder (a lock file there that cannot
// be written held read-only), else the private temporary folder, else none (said in one line).
// Two locks of one process see each other as two starts do.
#include "app/single_instance.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

#include "support/child_process.h"
#include "support/files.h"
#include "support/poll.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

class SingleInstanceLock : public ::testing::Test {
protected:
    fs::path runtimeLock() const { return runtime_ / "Kestomar.lock"; }
    fs::path privateLock() const { return tmp_ / ("kestomar-" + std::to_string(::geteuid())) / "Kestomar.lock"; }

    kmtest::TempDir runtime_{"km_runtime"};
    kmtest::TempDir tmp_{"km_tmp"};
    kmtest::ScopedEnv runtimeEnv_{"XDG_RUNTIME_DIR", runtime_.path().string()};
    kmtest::ScopedEnv tmpEnv_{"TMPDIR", tmp_.path().string()};
};

// A first start takes the lock at `where`, and a second start beside it finds it held there.
void expectOneProgram(const fs::path& where) {
    const app::SingleInstance first;
    ASSERT_TRUE(first.first()) << first.error();
    EXPECT_EQ(first.path(), where);
    EXPECT_EQ(first.warning(), "");
    const app::SingleInstance second;
    EXPECT_FALSE(second.first()) << "two programs would run";
    EXPECT_EQ(second.error(), "");
    EXPECT_EQ(second.path(), where);
}

TEST_F(SingleInstanceLock, TheRuntimeFolderHoldsTheLockAndASecondStartSeesIt) {
    app::SingleInstance first;
    ASSERT_TRUE(first.first()) << first.error();
    EXPECT_EQ(first.path(), runtimeLock());
    EXPECT_EQ(first.warning(), "");
    first.publishWindow(77);
    const app::SingleInstance second;
    EXPECT_FALSE(second.first());
    EXPECT_EQ(second.error(), "");
    EXPECT_EQ(second.otherWindow(), 77u);
}

// Whatever keeps the lock file from opening, the lock moves to the private temporary folder,
// the next place every start tries, and a second start meets it there.
TEST_F(SingleInstanceLock, ALockFileThatCannotBeOpenedMovesTheLockToTheNextFolder) {
    const bool root = ::geteuid() == 0;
    const fs::path file = runtime_ / "a file";
    kmtest::writeFile(file, "");
    const struct {
        const char* what;
        bool meaningful;  // root opens what mode bits close
        std::function<void()> plant;
        std::string runtime;
    } cases[] = {
        {"a lock file no one may read or write", !root,
         [&] {
             kmtest::writeFile(runtimeLock(), "");
             ::chmod(runtimeLock().c_str(), 0);
         },
         runtime_.path().string()},
        {"a runtime folder not ours to write", !root, [&] { ::chmod(runtime_.path().c_str(), 0500); },
         runtime_.path().string()},
        {"a runtime folder that is a file", true, [] {}, file.string()},
        {"a runtime folder that is missing", true, [] {}, (runtime_ / "gone").string()},
        {"no runtime folder", true, [] {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.meaningful) continue;
        c.plant();
        const kmtest::ScopedEnv runtime("XDG_RUNTIME_DIR", c.runtime);
        expectOneProgram(privateLock());
        ::chmod(runtime_.path().c_str(), 0700);
        fs::remove(runtimeLock());
    }
}

// The checks of a start as a user: `check` runs in a child process, as `nobody` when the test
// runs as root, so that file permissions bind it as they bind a user. Its answer: empty, or what
// went wrong.
std::string asAUser(const std::function<std::string()>& check) {
    constexpr uid_t kNobody = 65534;
    int answer[2] = {-1, -1};
    if (::pipe(answer) != 0) return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(answer[0]);
        const bool dropped = ::geteuid() != 0 || (::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 &&
                                                  ::setuid(kNobody) == 0);
        const std::string said = dropped ? check() : "cannot become nobody";
        [[maybe_unused]] const ssize_t written = ::write(answer[1], said.data(), said.size());
        ::_exit(0);
    }
    ::close(answer[1]);
    std::string said;
    char buffer[256];
    ssize_t got = 0;
    while ((got = ::read(answer[0], buffer, sizeof buffer)) > 0) said.append(buffer, std::size_t(got));
    ::close(answer[0]);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return "the child did not end";
    return said;
}

// A user who makes the lock file read-only while the program holds it (or before it starts):
// the file still shows the lock held, so a second start stays out, and raises the first window.
TEST_F(SingleInstanceLock, ALockFileMadeReadOnlyKeepsASecondStartOut) {
    if (::geteuid() == 0) {
        // The child, as nobody, works in folders of its own.
        ASSERT_EQ(::chown(runtime_.path().c_str(), 65534, 65534), 0);
        ASSERT_EQ(::chown(tmp_.path().c_str(), 65534, 65534), 0);
    }
    const std::string whileHeld = asAUser([&]() -> std::string {
        app::SingleInstance first;
        if (!first.first() || first.path() != runtimeLock()) return "the first start holds no runtime lock";
        first.publishWindow(77);
        if (::chmod(runtimeLock().c_str(), 0444) != 0) return "cannot make the lock file read-only";
        if (::access(runtimeLock().c_str(), W_OK) == 0) return "the lock file is still writable";
        const app::SingleInstance second;
        if (second.first()) return "two programs would run";
        if (!second.error().empty()) return "a second start fails: " + second.error();
        if (second.otherWindow() != 77) return "the second start finds no window to raise";
        return "";
    });
    EXPECT_EQ(whileHeld, "");

    // The file left read-only: the next first start holds it read-only.
    const std::string before = asAUser([&]() -> std::string {
        if (::access(runtimeLock().c_str(), W_OK) == 0) return "the lock file is writable";
        app::SingleInstance first;
        if (!first.first() || first.path() != runtimeLock()) return "the first start holds no runtime lock";
        const app::SingleInstance second;
        if (second.first()) return "two programs would run";
        return "";
    });
    EXPECT_EQ(before, "");
}

// A lock file no one may open for writing, root included (the file of a running program), is
// held read-only by the first start; a second start finds it held.
TEST_F(SingleInstanceLock, ALockFileThatCannotBeWrittenIsHeldReadOnly) {
    const fs::path program = runtimeLock();
    fs::copy_file("/bin/sleep", program);
    kmtest::ChildProcess running;
    std::string why;
    ASSERT_TRUE(running.start(program.string(), {"60"}, tmp_ / "sleep.log", why)) << why;
    const fs::path exe = "/proc/" + std::to_string(running.pid()) + "/exe";
    ASSERT_TRUE(kmtest::holdsWithin(
        [&] {
            std::error_code ec;
            return fs::read_symlink(exe, ec) == program;
        },
        10.0))
        << "the program did not start from the runtime folder: " << running.output();
    ASSERT_LT(::open(program.c_str(), O_RDWR), 0);
    ASSERT_EQ(errno, ETXTBSY);
    expectOneProgram(runtimeLock());
}

TEST_F(SingleInstanceLock, WhereNoFolderCanHoldTheLockTheStartSaysSoInOneLineAndRuns) {
    const fs::path file = runtime_ / "a file";
    kmtest::writeFile(file, "");
    const kmtest::ScopedEnv runtime("XDG_RUNTIME_DIR", file.string());
    const kmtest::ScopedEnv tmp("TMPDIR", file.string());
    const app::SingleInstance instance;
    EXPECT_TRUE(instance.first());
    EXPECT_EQ(instance.error(), "");
    EXPECT_EQ(instance.path(), fs::path());
    EXPECT_EQ(instance.warning(), "running without the single-instance lock: cannot open " +
                                      (file / "Kestomar.lock").string() + ": Not a directory; no private temporary folder");
}

// Anything but a file at the lock's path stops the start with the reason, wherever the lock is.
TEST_F(SingleInstanceLock, AnythingButAFileAtTheLockPathStopsTheStart) {
    fs::create_directory(runtimeLock());
    const app::SingleInstance planted;
    EXPECT_FALSE(planted.first());
    EXPECT_EQ(planted.error(), "cannot lock " + runtimeLock().string() + ": is a folder");

    const kmtest::ScopedEnv noRuntime("XDG_RUNTIME_DIR", "");
    fs::create_directories(privateLock().parent_path());
    ::chmod(privateLock().parent_path().c_str(), 0700);
    fs::create_symlink(tmp_ / "elsewhere", privateLock());
    const app::SingleInstance linked;
    EXPECT_FALSE(linked.first());
    EXPECT_EQ(linked.error(), "cannot lock " + privateLock().string() + ": is a symbolic link");
    EXPECT_FALSE(fs::exists(tmp_ / "elsewhere"));
}

}  // namespace
