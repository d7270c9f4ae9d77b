// SHA-256 and SHA-512 as FIPS 180-4 defines them, fed in pieces of any size, and lower-case hex.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace km {

struct Sha256 {
    std::uint32_t h[8];
    std::uint8_t block[64];
    std::uint64_t pending;  // bytes waiting in `block`
    std::uint64_t bits;     // message length so far
};

struct Sha512 {
    std::uint64_t h[8];
    std::uint8_t block[128];
    std::uint64_t pending;
    std::uint64_t bits;
};

void sha256Init(Sha256& s);
void sha256Compress(Sha256& s, const std::uint8_t* block);
void sha256Update(Sha256& s, const void* data, std::size_t count);
void sha256Final(Sha256& s, std::uint8_t out[32]);
std::string sha256Hex(const void* data, std::size_t count);

void sha512Init(Sha512& s);
void sha512Compress(Sha512& s, const std::uint8_t* block);
void sha512Update(Sha512& s, const void* data, std::size_t count);
void sha512Final(Sha512& s, std::uint8_t out[64]);

std::string toHex(const void* data, std::size_t count);

}  // namespace km
