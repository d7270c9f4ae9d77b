// A Preferences change the settings file cannot take: the write says why, naming the file, and
// the program's host keeps the change for the run all the same.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "app/app_host.h"
#include "app/settings.h"
#include "support/files.h"
#include "support/isolated_folders.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using app::Settings;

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
}

TEST(SettingsNotSaved, TheHostKeepsTheChangeForTheRun) {
    const kmtest::IsolatedFolders folders;
    const fs::path file = folders.root() / "settings.ini";
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    app::Options options;
    options.noIo = true;
    app::AppHost host(options, file);
    Settings changed = host.settings();
    changed.buffer = 256;
    changed.midiInput = "Keyboard";
    std::string why;
    EXPECT_FALSE(host.applySettings(changed, &why));
    EXPECT_EQ(why, file.string() + " is a FIFO");
    EXPECT_EQ(host.settings(), changed);
    EXPECT_TRUE(fs::is_fifo(file));
}

}  // namespace
