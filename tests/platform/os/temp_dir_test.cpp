#include "platform/os/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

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

TEST_F(PrivateTemp, APlantedLinkOrAFileIsRefused) {
    fs::create_directory(base_ / "attacker");
    ::chmod((base_ / "attacker").c_str(), 0777);
    fs::create_directory_symlink(base_ / "attacker", expected());
    EXPECT_EQ(privateTempFolder(), std::nullopt);
    EXPECT_EQ(modeOf(base_ / "attacker"), 0777u);  // not changed through the link
    fs::remove(expected());

    { std::ofstream(expected()) << "x"; }
    EXPECT_EQ(privateTempFolder(), std::nullopt);
}

// Run alone by ctest (platform/private_temp_foreign_owner), which reports the skip.
TEST_F(PrivateTemp, AFolderOfAnotherUserIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "handing a folder to another user needs root";
    fs::create_directory(expected(), base_.path());
    ASSERT_EQ(::chown(expected().c_str(), 65534, 65534), 0);
    EXPECT_EQ(privateTempFolder(), std::nullopt);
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
