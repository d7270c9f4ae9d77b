// The documents folder after the XDG user-dirs convention: the environment, else the desktop's
// record (user-dirs.dirs in the settings folder, written with shell quoting and $HOME), else
// ~/Documents.
#include "platform/os/user_folders.h"

#include <gtest/gtest.h>

#include "support/files.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

TEST(UserDirsRecord, ReadsTheLinesTheDesktopWrites) {
    const fs::path home = "/home/tuottaja";
    struct Case {
        const char* text;
        const char* want;  // empty: no folder named
    };
    const Case cases[] = {
        {"XDG_DOCUMENTS_DIR=\"$HOME/Asiakirjat\"\n", "/home/tuottaja/Asiakirjat"},
        {"# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Työpöytä\"\nXDG_DOCUMENTS_DIR=\"$HOME/Mes documents\"\n",
         "/home/tuottaja/Mes documents"},
        {"XDG_DOCUMENTS_DIR=\"/srv/docs/Äänet\"", "/srv/docs/Äänet"},
        {"  XDG_DOCUMENTS_DIR = \"$HOME/a \\\"quoted\\\" \\$name\\\\\"\n", "/home/tuottaja/a \"quoted\" $name\\"},
        {"XDG_DOCUMENTS_DIR=\"$HOME\"\n", "/home/tuottaja"},
        {"XDG_DOCUMENTS_DIR=\"$HOME/\"\n", "/home/tuottaja"},
        // The last line that names a folder counts; lines that name none are passed over.
        {"XDG_DOCUMENTS_DIR=\"$HOME/Old\"\nXDG_DOCUMENTS_DIR=\"$HOME/New\"\n", "/home/tuottaja/New"},
        {"XDG_DOCUMENTS_DIR=\"$HOME/Kept\"\nXDG_DOCUMENTS_DIR=\"Documents\"\n", "/home/tuottaja/Kept"},
        {"XDG_DOCUMENTS_DIR=\"Documents\"\n", ""},
        {"XDG_DOCUMENTS_DIR=\"$HOMEWORK/x\"\n", ""},
        {"XDG_DOCUMENTS_DIR=$HOME/Unquoted\n", ""},
        {"XDG_DOCUMENTS_DIR=\"$HOME/Unterminated\n", ""},
        {"XDG_DOCUMENTS_DIRS=\"/other\"\n#XDG_DOCUMENTS_DIR=\"/commented\"\n", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::userDirFromRecord(c.text, "XDG_DOCUMENTS_DIR", home), fs::path(c.want)) << c.text;
}

TEST(UserDirsRecord, DocumentsFolderFollowsEnvironmentThenRecordThenDefault) {
    kmtest::TempDir dir("km_user_dirs");
    kmtest::ScopedEnv home("HOME", (dir / "home").string());
    kmtest::ScopedEnv config("XDG_CONFIG_HOME", (dir / "config").string());
    kmtest::ScopedEnv documents("XDG_DOCUMENTS_DIR", "");
    fs::create_directories(dir / "config");
    fs::create_directories(dir / "home" / ".config");

    // No record at all.
    EXPECT_EQ(platform::userDocumentsFolder(), dir / "home" / "Documents");

    // The desktop's localized folder.
    kmtest::writeFile(dir / "config" / "user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
    EXPECT_EQ(platform::userDocumentsFolder(), dir / "home" / "Dokumente");

    // A record whose folder is relative is not followed.
    kmtest::writeFile(dir / "config" / "user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"Dokumente\"\n");
    EXPECT_EQ(platform::userDocumentsFolder(), dir / "home" / "Documents");

    // The environment comes first; a relative value there counts as none.
    kmtest::writeFile(dir / "config" / "user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"/from/record\"\n");
    {
        kmtest::ScopedEnv set("XDG_DOCUMENTS_DIR", "/from/environment");
        EXPECT_EQ(platform::userDocumentsFolder(), "/from/environment");
    }
    {
        kmtest::ScopedEnv set("XDG_DOCUMENTS_DIR", "relative");
        EXPECT_EQ(platform::userDocumentsFolder(), "/from/record");
    }

    // Without XDG_CONFIG_HOME (or with a relative one) the record is in ~/.config.
    kmtest::writeFile(dir / "home" / ".config" / "user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Documenti\"\n");
    kmtest::ScopedEnv relativeConfig("XDG_CONFIG_HOME", "config");
    EXPECT_EQ(platform::userDocumentsFolder(), dir / "home" / "Documenti");
    EXPECT_EQ(platform::userConfigFolder(), dir / "home" / ".config");
}

}  // namespace
