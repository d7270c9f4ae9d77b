// PNG files of frames (screenshots). A file is written whole or not at all: the bytes go to a
// temporary file beside the target, which replaces the target only when every write, the flush
// and the close worked.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace platform {

// Writes `width` x `height` pixels of 8-bit BGRA with premultiplied alpha (rows of width x 4
// bytes, as Graphics::readPixels gives them) as an RGBA PNG. False, with a reason, when the
// picture is empty or the file cannot be written; no partial file is left.
bool writePng(const std::filesystem::path& path, int width, int height, const std::uint8_t* bgra,
              std::string* error = nullptr);

}  // namespace platform
