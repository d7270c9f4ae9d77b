// Where a start takes the single-instance lock: the runtime folder, else the private temporary
// folder, else none (said in one line). Two locks of one process see each other as two starts do.
#include "app/single_instance.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "support/files.h"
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
        {"a read-only lock file", !root,
         [&] {
             kmtest::writeFile(runtimeLock(), "");
             ::chmod(runtimeLock().c_str(), 0444);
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
        {
            app::SingleInstance first;
            ASSERT_TRUE(first.first()) << first.error();
            EXPECT_EQ(first.path(), privateLock());
            EXPECT_EQ(first.warning(), "");
            const app::SingleInstance second;
            EXPECT_FALSE(second.first()) << "two programs would run";
        }
        ::chmod(runtime_.path().c_str(), 0700);
        fs::remove(runtimeLock());
    }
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
