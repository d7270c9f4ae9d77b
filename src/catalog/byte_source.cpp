/*
 * Serves a request from the buffered bytes when they hold all of it, otherwise refills the buffer
 * from the requested offset.
 */
#include "catalog/byte_source.h"

#include <algorithm>

namespace km {

namespace {
constexpr std::size_t kWindowBytes = 64 * 1024;
}

const std::uint8_t* FileByteSource::bytes(std::uint64_t offset, std::size_t count) {
    static const std::uint8_t kNothing = 0;
    // Not null, because null means a read error.
    if (count == 0) return &kNothing;
    if (offset >= bufferOffset_ && offset - bufferOffset_ <= buffer_.size() &&
        count <= buffer_.size() - (offset - bufferOffset_)) {
        return buffer_.data() + (offset - bufferOffset_);
    }
    const std::uint64_t left = size() > offset ? size() - offset : 0;
    const std::size_t want = std::max(count, static_cast<std::size_t>(std::min<std::uint64_t>(kWindowBytes, left)));
    buffer_.resize(want);
    bufferOffset_ = offset;
    if (!file_.readAt(offset, buffer_.data(), want)) {
        // An empty buffer matches no later request, so what a failed read left is never served.
        buffer_.clear();
        return nullptr;
    }
    return buffer_.data();
}

}  // namespace km
