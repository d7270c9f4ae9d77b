/*
 * Hashes bytes with libsodium's short hash under one process-wide key, drawn on first use and
 * shared by every later call. Integers take the same path through their raw bytes.
 */
#include "model/keyed_hash.h"

#include <array>
#include <cstring>
#include <random>

#include <sodium.h>

#include "model/sodium_start.h"

namespace km {
namespace {

using HashKey = std::array<unsigned char, crypto_shorthash_KEYBYTES>;

HashKey drawKey() {
    HashKey key{};
    if (startSodium()) {
        randombytes_buf(key.data(), key.size());
    } else {
        std::random_device device;  // never met in practice: libsodium starts wherever the system has randomness
        for (unsigned char& byte : key) byte = static_cast<unsigned char>(device());
    }
    return key;
}

const HashKey& processKey() {
    // Initialised once, even when threads race to the first hash; a changed key would make stored
    // entries unfindable.
    static const HashKey key = drawKey();
    return key;
}

}  // namespace

std::uint64_t keyedHash(std::string_view bytes) noexcept {
    // The copy below takes exactly eight bytes from the output, so the two sizes must agree.
    static_assert(crypto_shorthash_BYTES == sizeof(std::uint64_t));
    unsigned char out[crypto_shorthash_BYTES];
    crypto_shorthash(out, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), processKey().data());
    std::uint64_t hash;
    std::memcpy(&hash, out, sizeof hash);
    return hash;
}

std::size_t KeyedHash::operator()(std::uint64_t value) const noexcept {
    char bytes[sizeof value];
    std::memcpy(bytes, &value, sizeof value);
    return keyedHash(std::string_view(bytes, sizeof bytes));
}

}  // namespace km
