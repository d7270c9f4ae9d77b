// SHA-256 of a file's bytes, read in blocks so that a file of any size costs a fixed buffer.
#pragma once

#include <filesystem>
#include <string>

namespace km {

// 64 lower-case hexadecimal characters; false when the file is not a readable regular file.
bool sha256OfFile(const std::filesystem::path& path, std::string& hex);

}  // namespace km
