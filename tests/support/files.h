// Whole files in and out, for fixtures.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace kmtest {

void writeFile(const std::filesystem::path& path, const std::string& bytes);  // throws when it cannot
std::string readFile(const std::filesystem::path& path);                      // empty when missing
// The names in a folder, in order.
std::vector<std::string> entryNames(const std::filesystem::path& folder);

// Runs `body` with files limited to `bytes` (a full disk, as a writer sees it), then lifts the
// limit; false when the limit could not be set (body not run).
bool withFileSizeLimit(std::uint64_t bytes, const std::function<void()>& body);

}  // namespace kmtest
