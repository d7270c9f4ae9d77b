/*
 * Models the library's string hash for texts of whole 8-byte blocks and runs it backwards to build
 * texts that collide. start, step and finish go forward; unfinish, unstep and blockBetween undo
 * them. The generators fix the final hash they want, work back to the states on both sides of one
 * block, solve for that block and keep it only if usable() accepts its bytes. The collisions hold
 * for std::hash only where hashIsKnown() finds that the model matches it.
 */
#include "support/colliding_keys.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <stdexcept>

namespace kmtest {
namespace {

constexpr std::uint64_t kMul = 0xc6a4a7935bd1e995ull;
constexpr std::uint64_t kSeed = 0xc70f6907ull;

// kMul's inverse modulo 2^64 (Newton's iteration doubles the good bits each step).
constexpr std::uint64_t inverseOf(std::uint64_t odd) {
    // An odd number is its own inverse modulo 8 (3 * 3 = 9), so x starts with 3 good bits. They
    // grow to 6, 12, 24, 48 and 96, past 64 by the fifth step.
    std::uint64_t x = odd;
    for (int i = 0; i < 6; ++i) x *= 2 - odd * x;
    return x;
}
constexpr std::uint64_t kMulInverse = inverseOf(kMul);
static_assert(kMul * kMulInverse == 1);

// x ^ x >> 47 undoes itself: the shift is past half the word.
std::uint64_t shiftMix(std::uint64_t v) { return v ^ (v >> 47); }
std::uint64_t mixBlock(std::uint64_t block) { return shiftMix(block * kMul) * kMul; }
// Undoes mixBlock from the outside in: multiply by the inverse, shiftMix, multiply by the inverse
// again.
std::uint64_t unmixBlock(std::uint64_t mixed) { return shiftMix(mixed * kMulInverse) * kMulInverse; }
std::uint64_t finish(std::uint64_t h) { return shiftMix(shiftMix(h) * kMul); }
std::uint64_t unfinish(std::uint64_t hash) { return shiftMix(shiftMix(hash) * kMulInverse); }
// The length is part of the starting state, so keys solved from one start must all have that
// length.
std::uint64_t start(std::size_t length) { return kSeed ^ (static_cast<std::uint64_t>(length) * kMul); }
std::uint64_t step(std::uint64_t h, std::uint64_t block) { return (h ^ mixBlock(block)) * kMul; }
std::uint64_t unstep(std::uint64_t after, std::uint64_t block) { return (after * kMulInverse) ^ mixBlock(block); }
// The block that takes `before` to `after`.
std::uint64_t blockBetween(std::uint64_t before, std::uint64_t after) { return unmixBlock((after * kMulInverse) ^ before); }

std::uint64_t blockAt(std::string_view text, std::size_t at) {
    std::uint64_t block;
    std::memcpy(&block, text.data() + at, sizeof block);
    return block;
}

// Bytes no key holds: they would not stand in a JSON name or a file name.
constexpr std::string_view kNotInKeys = "\"\\/:";
// Nor in an IRI.
constexpr std::string_view kNotInIris = "\"\\/:<>{}|^`%";

bool usable(std::uint64_t block, std::string_view refused = kNotInKeys) {
    for (int i = 0; i < 8; ++i) {
        // All eight bytes face the same test, so their order in the word does not matter. The
        // range 0x21 to 0x7E leaves out the space.
        const unsigned char c = static_cast<unsigned char>(block >> (8 * i));
        if (c < 0x21 || c > 0x7E || refused.find(char(c)) != std::string_view::npos) return false;
    }
    return true;
}

std::string textOf(std::uint64_t block) {
    std::string text(8, '\0');
    std::memcpy(text.data(), &block, sizeof block);
    return text;
}

// A fixed sequence of printable blocks (splitmix64, letters and digits only).
std::uint64_t printableBlock(std::uint64_t& state) {
    static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::uint64_t z = (state += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    z ^= z >> 31;
    std::uint64_t block = 0;
    for (int i = 0; i < 8; ++i) block |= static_cast<std::uint64_t>(kChars[(z >> (6 * i)) % 62]) << (8 * i);
    return block;
}

// `count` keys of 16 bytes between `prefix` and `suffix` with one whole hash, without `refused`.
std::vector<std::string> sharingHash(std::size_t count, std::string_view prefix, std::string_view suffix,
                                     std::string_view refused) {
    if (suffix.size() % 8 != 0 || prefix.size() % 8 != 0)
        throw std::invalid_argument("keysSharingHash: a prefix and a suffix of whole blocks only");
    const std::size_t length = prefix.size() + 16 + suffix.size();
    std::uint64_t begun = start(length);  // the hash once the prefix is taken
    for (std::size_t at = 0; at < prefix.size(); at += 8) begun = step(begun, blockAt(prefix, at));
    // The hash before the suffix that every key must reach.
    std::uint64_t wanted = unfinish(0x0123456789abcdefull);
    // Walks the suffix from its last block to its first; wanted ends as the state right after the
    // key's second block.
    for (std::size_t at = suffix.size(); at > 0; at -= 8) wanted = unstep(wanted, blockAt(suffix, at - 8));
    std::vector<std::string> keys;
    keys.reserve(count);
    // A fixed start gives the same keys in each run.
    std::uint64_t state = 88;
    while (keys.size() < count) {
        const std::uint64_t first = printableBlock(state);
        // The first block is chosen and the second follows from it, with no say over its bytes.
        // For IRIs 82 of 256 byte values pass, so about one try in 9,000 succeeds.
        const std::uint64_t second = blockBetween(step(begun, first), wanted);
        if (usable(second, refused))
            keys.push_back(std::string(prefix) + textOf(first) + textOf(second) + std::string(suffix));
    }
    return keys;
}

}  // namespace

std::size_t knownStdHash(std::string_view text) {
    if (text.size() % 8 != 0) throw std::invalid_argument("knownStdHash: a length of whole blocks only");
    std::uint64_t h = start(text.size());
    for (std::size_t at = 0; at < text.size(); at += 8) h = step(h, blockAt(text, at));
    return static_cast<std::size_t>(finish(h));
}

bool hashIsKnown() {
    if (sizeof(std::size_t) != sizeof(std::uint64_t)) return false;
    // One, two and three blocks, so the chaining of steps is checked as well.
    for (std::string_view text : {"abcdefgh", "0123456789abcdef", "a links file name.wav..."})
        if (knownStdHash(text) != std::hash<std::string_view>{}(text)) return false;
    return true;
}

std::vector<std::string> keysSharingLowBits(std::size_t count, int bits) {
    std::vector<std::string> keys;
    keys.reserve(count);
    // bits must stay below 64, the width of the shifted word. For 24 the mask is 0xffffff and low
    // is 0x5a5a5a.
    const std::uint64_t low = 0x5a5a5a5a5a5a5a5aull & ((std::uint64_t{1} << bits) - 1);
    const std::uint64_t h0 = start(8);
    // Each wanted hash gives one block back; about one in 4,000 of them is printable.
    for (std::uint64_t high = 0; keys.size() < count; ++high) {
        // high counts up in the bits left free: with 24 bits, high = 1 gives 0x15a5a5a. Since the
        // hash of one block can be undone, different hashes give different blocks.
        const std::uint64_t hash = low | (high << bits);
        const std::uint64_t block = blockBetween(h0, unfinish(hash));
        if (usable(block)) keys.push_back(textOf(block));
    }
    return keys;
}

std::vector<std::string> keysSharingHash(std::size_t count, std::string_view suffix) {
    return sharingHash(count, {}, suffix, kNotInKeys);
}

std::vector<std::string> irisSharingHash(std::size_t count, std::string_view prefix, std::string_view suffix) {
    return sharingHash(count, prefix, suffix, kNotInIris);
}

std::string collidingKeyFlood(std::size_t keys) {
    std::string text = "{";
    // Each member takes 13 bytes: two quotes, 8 for the key, a colon, a zero and a comma. The
    // braces add 2.
    text.reserve(keys * 13 + 2);
    for (const std::string& key : keysSharingLowBits(keys, 24)) {
        if (text.size() > 1) text += ',';
        // The key goes in unescaped, which works because usable() refuses quotes, backslashes and
        // control bytes.
        text += '"' + key + "\":0";
    }
    return text + "}";
}

}  // namespace kmtest
