/*
 * Turns premultiplied BGRA pixels into straight RGBA, has stb encode them into a string and passes
 * that to writeFileAtomically, so the file is touched only after the encoding has worked.
 */
#include "platform/gfx/png_file.h"

#include <stb/stb_image_write.h>

#include <algorithm>
#include <vector>

#include "platform/os/file_io.h"

namespace platform {

namespace {

// stb may call this several times for one picture, so it appends; `context` is the string
// `encoded`.
void appendBytes(void* context, void* data, int size) {
    auto* out = static_cast<std::string*>(context);
    out->append(static_cast<const char*>(data), std::size_t(size));
}

bool fail(std::string* error, std::string text) {
    if (error) *error = std::move(text);
    return false;
}

}  // namespace

bool writePng(const std::filesystem::path& path, int width, int height, const std::uint8_t* bgra, std::string* error) {
    if (width <= 0 || height <= 0 || bgra == nullptr) return fail(error, "no picture to write");
    // Multiplied in 64 bits, as int could overflow. At most 2^28 pixels keep the copy within 1 GiB
    // and width * 4 within int.
    if (std::uint64_t(width) * std::uint64_t(height) > (std::uint64_t(1) << 28)) return fail(error, "picture too large");
    std::vector<std::uint8_t> rgba(std::size_t(width) * std::size_t(height) * 4);
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        const unsigned a = bgra[i + 3];
        // Premultiplied to straight alpha, rounded.
        const auto straight = [a](unsigned c) { return a == 0 ? 0u : std::min(255u, (c * 255u + a / 2) / a); };
        // Red and blue change places. With alpha 128 a stored 64 becomes (64 * 255 + 64) / 128 =
        // 128; a colour above its alpha is clamped to 255, and alpha 0 gives 0 instead of a
        // division by zero.
        rgba[i] = std::uint8_t(straight(bgra[i + 2]));
        rgba[i + 1] = std::uint8_t(straight(bgra[i + 1]));
        rgba[i + 2] = std::uint8_t(straight(bgra[i]));
        rgba[i + 3] = std::uint8_t(a);
    }
    std::string encoded;
    if (stbi_write_png_to_func(&appendBytes, &encoded, width, height, 4, rgba.data(), width * 4) == 0 || encoded.empty())
        return fail(error, "cannot encode the picture");
    std::error_code code;
    if (!writeFileAtomically(path, encoded, &code))
        return fail(error, "cannot write " + path.string() + ": " + code.message());
    return true;
}

}  // namespace platform
