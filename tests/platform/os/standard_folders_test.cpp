/*
 * Checks where the library, documents, preferences and index paths land for given environment
 * variables. Each test changes the process-wide environment through an Environment object, which
 * restores it on leaving the test, so the tests do not disturb one another. The folder functions
 * are called again after each change and must answer from the values set at that moment.
 */
#include "platform/os/standard_folders.h"

#include <cstdlib>
#include <map>
#include <optional>

#include <gtest/gtest.h>

#include "platform/os/user_folders.h"

namespace {

// Sets environment variables for one test and puts the old values back afterwards.
class Environment {
public:
    // Runs when a failed ASSERT leaves the test early too. A variable that was unset before is
    // removed again rather than set to an empty text.
    ~Environment() {
        for (const auto& [name, value] : saved_) {
            if (value) setenv(name.c_str(), value->c_str(), 1);
            else unsetenv(name.c_str());
        }
    }
    void set(const std::string& name, const char* value) {
        // The old value is saved at the first change alone. XDG_DATA_HOME is set twice in one
        // test, and saving again would put back "/data" instead of the value from before the test.
        if (saved_.count(name) == 0) {
            const char* old = std::getenv(name.c_str());
            // The text is copied because the setenv below may invalidate the pointer getenv
            // returned.
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value) setenv(name.c_str(), value, 1);
        else unsetenv(name.c_str());
    }

private:
    // An empty optional records that the variable was unset, which differs from set but empty.
    std::map<std::string, std::optional<std::string>> saved_;
};

TEST(StandardFolders, FollowTheDesktopsPlaces) {
    Environment env;
    env.set("HOME", "/home/producer");
    env.set("XDG_DATA_HOME", nullptr);
    env.set("XDG_DOCUMENTS_DIR", nullptr);
    env.set("XDG_CONFIG_HOME", nullptr);  // no record of the desktop's folders under this home
    env.set(platform::kSystemDataEnv, nullptr);
    EXPECT_EQ(km::systemLibraryFolder(), "/usr/share/Orvalis/KESTO MAR/Library");
    EXPECT_EQ(km::documentsFolder(), "/home/producer/Documents/KESTO MAR");
    EXPECT_EQ(km::mySoundsFolder(), "/home/producer/Documents/KESTO MAR/My Sounds");
    EXPECT_EQ(km::userLibraryFolder(), "/home/producer/Documents/KESTO MAR/Library");
    EXPECT_EQ(km::prefsPath(), "/home/producer/.local/share/Kestomar/prefs.json");
    EXPECT_EQ(km::libraryIndexPath(), "/home/producer/.local/share/Kestomar/library-index.json");
}

TEST(StandardFolders, TheEnvironmentMovesThem) {
    Environment env;
    env.set("HOME", "/home/producer");
    env.set("XDG_DATA_HOME", "/data");
    env.set("XDG_DOCUMENTS_DIR", "/docs");
    env.set(platform::kSystemDataEnv, "/opt/test");
    EXPECT_EQ(km::systemLibraryFolder(), "/opt/test/Orvalis/KESTO MAR/Library");
    EXPECT_EQ(km::mySoundsFolder(), "/docs/KESTO MAR/My Sounds");
    EXPECT_EQ(km::libraryIndexPath(), "/data/Kestomar/library-index.json");
    // Relative XDG folders do not count.
    env.set("XDG_DATA_HOME", "data");
    // An empty value counts as none, so the folder falls back to Documents under HOME.
    env.set("XDG_DOCUMENTS_DIR", "");
    EXPECT_EQ(km::prefsPath(), "/home/producer/.local/share/Kestomar/prefs.json");
    EXPECT_EQ(km::documentsFolder(), "/home/producer/Documents/KESTO MAR");
}

TEST(StandardFolders, WithoutHomeThePasswordDatabaseAnswers) {
    Environment env;
    env.set("HOME", nullptr);
    EXPECT_FALSE(platform::userHomeFolder().empty());
}

}  // namespace
