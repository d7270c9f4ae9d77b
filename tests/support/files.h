// Whole files in and out, for fixtures.
#pragma once

#include <filesystem>
#include <string>

namespace kmtest {

void writeFile(const std::filesystem::path& path, const std::string& bytes);  // throws when it cannot
std::string readFile(const std::filesystem::path& path);                      // empty when missing

}  // namespace kmtest
