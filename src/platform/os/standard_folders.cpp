/*
 * Builds the program's fixed places by appending constant folder and file names to the base
 * folders that the platform layer finds. The paths are put together anew on each call, so they
 * follow the environment, and nothing here creates a folder or checks that one exists.
 */
#include "platform/os/standard_folders.h"

#include "platform/os/paths.h"
#include "platform/os/user_folders.h"

namespace km {

namespace fs = std::filesystem;

namespace {

// The visible folders carry the product's display name; the private one the class name.
constexpr const char* kMakerFolder = "Orvalis";
constexpr const char* kProductFolder = "KESTO MAR";
constexpr const char* kLibraryFolder = "Library";
constexpr const char* kMySoundsFolder = "My Sounds";
constexpr const char* kApplicationFolder = "Kestomar";
constexpr const char* kPrefsFile = "prefs.json";
constexpr const char* kLibraryIndexFile = "library-index.json";

}  // namespace

fs::path systemLibraryFolder() {
    return platform::systemDataFolder() / kMakerFolder / kProductFolder / kLibraryFolder;
}

fs::path documentsFolder() { return platform::userDocumentsFolder() / kProductFolder; }

fs::path userLibraryFolder() { return documentsFolder() / kLibraryFolder; }

std::string mySoundsFolder() { return platform::pathToUtf8(documentsFolder() / kMySoundsFolder); }

std::string prefsPath() { return platform::pathToUtf8(platform::userDataFolder() / kApplicationFolder / kPrefsFile); }

// Derived from prefsPath() so that the index stays beside the preferences if they move: dropping
// "prefs.json" leaves the folder, to which the index name is added.
std::string libraryIndexPath() {
    return platform::pathToUtf8(platform::pathFromUtf8(prefsPath()).parent_path() / kLibraryIndexFile);
}

}  // namespace km
