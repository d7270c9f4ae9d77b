// The per-user private folder for temporary files (drag files, downloads, screenshots, work
// files, the single-instance lock): "kestomar-<uid>" in $TMPDIR or /tmp, mode 0700, owned by this
// user and never a symbolic link, so that no other user can read, plant or swap what we put
// there. When another user took that name first, a folder of our own in $XDG_RUNTIME_DIR, else
// one named with a random suffix, stands in: no one else can switch it off.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

#include "platform/os/file_io.h"

namespace platform {

// Creates the folder when missing and tightens its mode when it is ours; when the name belongs
// to someone else (or is a link or a file), the first stand-in above. None when none can be made.
std::optional<std::filesystem::path> privateTempFolder();

// A folder of that name inside the private folder, made when missing (mode 0700); none when the
// name is not a plain name or the entry is a symbolic link, not a folder, or not ours.
std::optional<std::filesystem::path> privateTempSubfolder(std::string_view name);

// A new file in the private folder, created exclusively with mode 0600 and left open in `file`;
// its name is `stem`, a unique part and `extension` (with its dot).
std::optional<std::filesystem::path> createPrivateTempFile(std::string_view stem, std::string_view extension,
                                                           OutputFile& file);

// A new folder `name` in the private folder, made exclusively with mode 0700: false with `error`
// (file_exists when the name is taken) when it cannot be made. The name must be a plain name.
bool createPrivateWorkFolder(std::string_view name, std::filesystem::path& folder, std::error_code& error);

}  // namespace platform
