// The bytes of a plug-in's saved state: appended to when the state is written, read at a
// position when it is restored. Reads past the end fail instead of reading beyond the data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace platform {

class ByteChunk {
public:
    ByteChunk() = default;
    ByteChunk(const void* data, std::size_t size) { putBytes(data, size); }

    void putBytes(const void* data, std::size_t size);
    template <typename T>
    void put(const T& value) { putBytes(&value, sizeof(T)); }
    // A 32-bit length, then the bytes. False (nothing added) for a text of 2^31 bytes or more.
    bool putString(std::string_view text);

    // Copies `size` bytes at `position` and returns the position after them, or -1 when the
    // position is negative or the chunk holds fewer bytes there.
    int getBytes(void* out, std::size_t size, int position) const;
    template <typename T>
    int get(T& out, int position) const { return getBytes(&out, sizeof(T), position); }

    std::size_t size() const { return bytes_.size(); }
    const std::uint8_t* data() const { return bytes_.data(); }
    void clear() { bytes_.clear(); }
    bool operator==(const ByteChunk& other) const { return bytes_ == other.bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

}  // namespace platform
