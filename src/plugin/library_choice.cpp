/*
 * Tries the stored folder first, then the user's library, then the system one. Both of the first
 * two must pass the same usability test and the same version comparison against the system
 * library.
 */
#include "plugin/library_choice.h"

#include <system_error>

#include "catalog/library_version.h"
#include "platform/os/file_system.h"
#include "platform/os/paths.h"

namespace km {

bool isUsableLibraryFolder(const std::filesystem::path& folder) {
    return platform::isWholeAbsolutePath(folder) && platform::isNonEmptyDirectory(folder);
}

std::string chooseLibraryFolder(const std::string& stored, const std::filesystem::path& systemLibrary,
                                const std::filesystem::path& userLibrary) {
    const bool systemUsable = isUsableLibraryFolder(systemLibrary);
    const auto newerThanSystem = [&](const std::filesystem::path& folder) {
        // Strictly greater, so system 3 against folder 3 keeps the folder. An unusable system
        // library never wins, and no version is read for it.
        return systemUsable && libraryVersionOf(systemLibrary) > libraryVersionOf(folder);
    };
    if (!stored.empty()) {
        const std::filesystem::path storedPath = platform::pathFromUtf8(stored);
        if (isUsableLibraryFolder(storedPath))
            return newerThanSystem(storedPath) ? platform::pathToUtf8(systemLibrary) : stored;
    }
    if (isUsableLibraryFolder(userLibrary) && !newerThanSystem(userLibrary)) return platform::pathToUtf8(userLibrary);
    // The user's path is returned here only when neither standard place is usable.
    return platform::pathToUtf8(systemUsable ? systemLibrary : userLibrary);
}

}  // namespace km
