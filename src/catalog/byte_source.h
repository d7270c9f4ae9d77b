// Random access to the bytes of a sound file, whether already in memory or still on disk, so
// that one parser serves both and a file on disk is read only where the parser looks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/os/file_io.h"

namespace km {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t size() const = 0;
    // `count` bytes from `offset`, which the caller keeps within size(); null on a read error.
    // The bytes stay valid until the next call.
    virtual const std::uint8_t* bytes(std::uint64_t offset, std::size_t count) = 0;
};

class MemoryByteSource final : public ByteSource {
public:
    MemoryByteSource(const void* data, std::size_t size)
        : data_(static_cast<const std::uint8_t*>(data)), size_(data ? size : 0) {}
    std::uint64_t size() const override { return size_; }
    const std::uint8_t* bytes(std::uint64_t offset, std::size_t) override { return data_ + offset; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
};

// Small reads (chunk headers) come from one cached window; large ones (sound data) are read whole.
class FileByteSource final : public ByteSource {
public:
    explicit FileByteSource(const platform::ReadOnlyFile& file) : file_(file) {}
    std::uint64_t size() const override { return file_.size(); }
    const std::uint8_t* bytes(std::uint64_t offset, std::size_t count) override;

private:
    const platform::ReadOnlyFile& file_;
    std::vector<std::uint8_t> buffer_;
    std::uint64_t bufferOffset_ = 0;
};

}  // namespace km
