/*
 * Appends raw bytes to one growing buffer and copies them back out. A reader passes the position
 * returned by one read into the next, and must read in the order and with the types used for
 * writing.
 */
#include "platform/plugin/byte_chunk.h"

#include <cstring>
#include <limits>

namespace platform {

void ByteChunk::putBytes(const void* data, std::size_t size)
{
    if (size == 0)
        return;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    bytes_.insert(bytes_.end(), bytes, bytes + size);
}

bool ByteChunk::putString(std::string_view text)
{
    if (text.size() > std::size_t(std::numeric_limits<std::int32_t>::max()))
        return false;
    const auto length = std::int32_t(text.size());
    put(length);
    putBytes(text.data(), text.size());
    return true;
}

int ByteChunk::getBytes(void* out, std::size_t size, int position) const
{
    if (position < 0)
        return -1;
    const std::uint64_t pos = std::uint64_t(position);
    // Compares with what remains, as a sum could wrap: at position 8 of 10 bytes, a size of 3
    // exceeds the 2 left.
    if (pos > bytes_.size() || size > bytes_.size() - pos)
        return -1;
    if (pos + size > std::uint64_t(std::numeric_limits<int>::max()))
        return -1;
    if (size > 0)
        std::memcpy(out, bytes_.data() + pos, size);
    return int(pos + size);
}

}  // namespace platform
