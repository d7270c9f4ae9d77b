// The text/uri-list that X drag and drop carries: file URIs to paths for a drop, and a path to a
// file URI for a drag out of the window.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct DroppedFiles {
    std::vector<std::string> paths;    // decoded, valid UTF-8, in list order
    std::vector<std::string> refused;  // names that are not valid UTF-8, escaped as \xNN
};

// Reads the list: comments skipped, only "file:" URIs of this machine ("file:///..." or
// "file://localhost/..."), percent escapes decoded; any other scheme or host is ignored.
DroppedFiles readFileUriList(std::string_view list);

// "file://" and the absolute path with every byte outside the unreserved set percent-encoded.
std::string fileUri(const std::string& path);

}  // namespace platform
