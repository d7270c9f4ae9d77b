// A Preferences change the settings file cannot take: the write says why, naming the file, and
// the program's host keeps the change for the run all the same. A full disk (a file-size limit)
// makes the write itself fail for root as for a user.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>

#include "app/app_host.h"
#include "app/settings.h"
#include "support/files.h"
#include "support/isolated_folders.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using app::Settings;

constexpr std::uint64_t kFullDiskBytes = 4;  // no settings file fits

TEST(SettingsNotSaved, TheWriteSaysWhyNamingTheFile) {
    kmtest::TempDir dir("km_settings");
    ASSERT_EQ(::mkfifo((dir / "fifo.ini").c_str(), 0600), 0);
    fs::create_directory(dir / "folder.ini");
    kmtest::writeFile(dir / "big.ini", std::string(70 * 1024, ';'));
    fs::create_symlink(dir / "b.ini", dir / "a.ini");
    fs::create_symlink(dir / "a.ini", dir / "b.ini");
    fs::create_directory(dir / "closed");
    kmtest::writeFile(dir / "closed" / "settings.ini", "[audio]\n");
    fs::permissions(dir / "closed", fs::perms::owner_read | fs::perms::owner_exec);
    const struct {
        std::string file;
        std::string why;
        bool asRoot;  // root may write into any folder
    } cases[] = {
        {"fifo.ini", " is a FIFO", true},
        {"folder.ini", " is a folder", true},
        {"big.ini", " is larger than a settings file (64 KB)", true},
        {"a.ini", ": Too many levels of symbolic links", true},
        {"closed/settings.ini", ": Permission denied", false},
    };
    Settings changed;
    changed.outputDevice = "Other Card";
    for (const auto& c : cases) {
        if (!c.asRoot && ::geteuid() == 0) continue;
        SCOPED_TRACE(c.file);
        std::string why;
        EXPECT_FALSE(app::writeSettings(dir / c.file, changed, &why));
        EXPECT_EQ(why, (dir / c.file).string() + c.why);
    }
    fs::permissions(dir / "closed", fs::perms::owner_all);

    // The write itself failing, as on a full disk (files limited to a few bytes), root included.
    kmtest::writeFile(dir / "full.ini", "[audio]\n");
    std::string why;
    bool written = true;
    const auto write = [&] { written = app::writeSettings(dir / "full.ini", changed, &why); };
    ASSERT_TRUE(kmtest::withFileSizeLimit(kFullDiskBytes, write));
    EXPECT_FALSE(written);
    EXPECT_EQ(why, (dir / "full.ini").string() + ": File too large");
    EXPECT_EQ(kmtest::readFile(dir / "full.ini"), "[audio]\n");
}

// A settings file that cannot be read, and a disk too full for the new one.
TEST(SettingsNotSaved, TheHostKeepsTheChangeForTheRun) {
    const kmtest::IsolatedFolders folders;
    const fs::path fifo = folders.root() / "fifo.ini", full = folders.root() / "settings.ini";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    kmtest::writeFile(full, "[audio]\n");
    const struct {
        fs::path file;
        std::uint64_t fileLimit;  // 0: none
        std::string why;
    } cases[] = {
        {fifo, 0, fifo.string() + " is a FIFO"},
        {full, kFullDiskBytes, full.string() + ": File too large"},
    };
    app::Options options;
    options.noIo = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        app::AppHost host(options, c.file);
        Settings changed = host.settings();
        changed.buffer = 256;
        changed.midiInput = "Keyboard";
        std::string why;
        bool written = true;
        const auto apply = [&] { written = host.applySettings(changed, &why); };
        if (c.fileLimit == 0) apply();
        else ASSERT_TRUE(kmtest::withFileSizeLimit(c.fileLimit, apply));
        EXPECT_FALSE(written);
        EXPECT_EQ(why, c.why);
        EXPECT_EQ(host.settings(), changed);
    }
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(kmtest::readFile(full), "[audio]\n");
}

}  // namespace
