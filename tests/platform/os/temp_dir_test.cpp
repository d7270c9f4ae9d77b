#include "platform/os/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// Points TMPDIR at a fresh folder for one test and puts the old value back.
class PrivateTemp : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv("TMPDIR");
        hadOld_ = old != nullptr;
        if (old) old_ = old;
        ::setenv("TMPDIR", base_.path().c_str(), 1);
    }
    void TearDown() override {
        if (hadOld_) {
            ::setenv("TMPDIR", old_.c_str(), 1);
        } else {
            ::unsetenv("TMPDIR");
        }
    }
    fs::path expected() const { return base_.path() / ("kestomar-" + std::to_string(::geteuid())); }
    static unsigned modeOf(const fs::path& p) {
        struct stat st {};
        return ::lstat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
    }

    kmtest::TempDir base_;
    // Stand-ins are made in the test's folders only (a runtime folder is set where a test wants one).
    kmtest::ScopedEnv noRuntime_{"XDG_RUNTIME_DIR", ""};
    std::string old_;
    bool hadOld_ = false;
};

TEST_F(PrivateTemp, MadeOnceWithMode0700) {
    const auto folder = privateTempFolder();
    ASSERT_TRUE(folder);
    EXPECT_EQ(*folder, expected());
    EXPECT_EQ(modeOf(*folder), 0700u);
    EXPECT_EQ(privateTempFolder(), folder);
}

TEST_F(PrivateTemp, AnOwnFolderWithLooseModeIsTightened) {
    fs::create_directory(expected());
    ::chmod(expected().c_str(), 0777);
    EXPECT_EQ(privateTempFolder(), expected());
    EXPECT_EQ(modeOf(expected()), 0700u);
}

// Our own folder standing in for the usual name, which is taken: one of ours (mode 0700, no
// link), never the name itself.
void expectStandIn(const std::optional<fs::path>& folder, const fs::path& usual) {
    ASSERT_TRUE(folder);
    EXPECT_NE(*folder, usual);
    struct stat st {};
    ASSERT_EQ(::lstat(folder->c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_uid, ::geteuid());
    EXPECT_EQ(st.st_mode & 07777, 0700u);
}

TEST_F(PrivateTemp, APlantedLinkOrAFileIsNeverUsed) {
    fs::create_directory(base_ / "attacker");
    ::chmod((base_ / "attacker").c_str(), 0777);
    fs::create_directory_symlink(base_ / "attacker", expected());
    const std::optional<fs::path> standIn = privateTempFolder();
    expectStandIn(standIn, expected());
    EXPECT_NE(standIn, base_ / "attacker");
    EXPECT_EQ(modeOf(base_ / "attacker"), 0777u);  // not changed through the link
    EXPECT_TRUE(fs::is_empty(base_ / "attacker"));
    fs::remove(expected());

    { std::ofstream(expected()) << "x"; }
    expectStandIn(privateTempFolder(), expected());
}

// The usual name taken: our folder in the runtime folder; without one, a folder with a random
// suffix that every later call (another process of ours) finds again.
TEST_F(PrivateTemp, TheUsualNameTakenAFolderOfOurOwnStandsIn) {
    { std::ofstream(expected()) << "x"; }
    const kmtest::TempDir runtime("km_runtime");
    {
        const kmtest::ScopedEnv runtimeEnv("XDG_RUNTIME_DIR", runtime.path().string());
        EXPECT_EQ(privateTempFolder(), runtime / "kestomar");
        expectStandIn(privateTempFolder(), expected());
    }
    const std::optional<fs::path> suffixed = privateTempFolder();
    expectStandIn(suffixed, expected());
    EXPECT_EQ(suffixed->parent_path(), base_.path());
    EXPECT_TRUE(suffixed->filename().string().starts_with(expected().filename().string() + "-"));
    EXPECT_EQ(privateTempFolder(), suffixed);
    // One planted with a name like ours but not ours (a file) is passed over.
    { std::ofstream(base_ / (expected().filename().string() + "-000000")) << "x"; }
    EXPECT_EQ(privateTempFolder(), suffixed);
}

// Run alone by ctest (platform/private_temp_foreign_owner), which reports the skip.
TEST_F(PrivateTemp, AFolderOfAnotherUserIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "handing a folder to another user needs root";
    fs::create_directory(expected(), base_.path());
    ASSERT_EQ(::chown(expected().c_str(), 65534, 65534), 0);
    const std::optional<fs::path> standIn = privateTempFolder();
    expectStandIn(standIn, expected());
    // Another user's folder with our suffixed name is no stand-in either.
    fs::remove(*standIn);
    const fs::path theirs = base_ / (expected().filename().string() + "-000000");
    fs::create_directory(theirs);
    ::chmod(theirs.c_str(), 0700);
    ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
    const std::optional<fs::path> again = privateTempFolder();
    expectStandIn(again, expected());
    EXPECT_NE(again, theirs);
}

TEST_F(PrivateTemp, FilesAreNewAndPrivate) {
    OutputFile a, b;
    const auto first = createPrivateTempFile("drag", ".wav", a);
    const auto second = createPrivateTempFile("drag", ".wav", b);
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    EXPECT_EQ(first->parent_path(), expected());
    EXPECT_TRUE(first->filename().string().starts_with("drag"));
    EXPECT_EQ(first->extension(), ".wav");
    EXPECT_EQ(modeOf(*first), 0600u);
    EXPECT_TRUE(a.write("x", 1) && a.close());

    OutputFile c;
    EXPECT_EQ(createPrivateTempFile("../escape", ".wav", c), std::nullopt);
    EXPECT_EQ(createPrivateTempFile("x", "/.wav", c), std::nullopt);
}

}  // namespace
}  // namespace platform
