/*
 * Computes SHA-256 and SHA-512 with one set of templates, where a Params struct supplies the word
 * type, round count and constants. A state must go through init, then any number of updates, then
 * final. Updates collect bytes in the state's block and compress it into h whenever it fills;
 * final pads the rest and writes the digest. The public functions only bind the templates to a
 * state type, apart from sha256Hex, which runs the whole sequence, and toHex.
 */
#include "model/sha.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace km {
namespace {

// Initial hash values and round constants: the first bits of the fractional parts of the square
// and cube roots of the first primes.
constexpr std::uint32_t kSha256Initial[8] = {
    0x6A09E667u, 0xBB67AE85u, 0x3C6EF372u, 0xA54FF53Au,
    0x510E527Fu, 0x9B05688Cu, 0x1F83D9ABu, 0x5BE0CD19u,
};

constexpr std::uint32_t kSha256Rounds[64] = {
    0x428A2F98u, 0x71374491u, 0xB5C0FBCFu, 0xE9B5DBA5u, 0x3956C25Bu, 0x59F111F1u, 0x923F82A4u, 0xAB1C5ED5u,
    0xD807AA98u, 0x12835B01u, 0x243185BEu, 0x550C7DC3u, 0x72BE5D74u, 0x80DEB1FEu, 0x9BDC06A7u, 0xC19BF174u,
    0xE49B69C1u, 0xEFBE4786u, 0x0FC19DC6u, 0x240CA1CCu, 0x2DE92C6Fu, 0x4A7484AAu, 0x5CB0A9DCu, 0x76F988DAu,
    0x983E5152u, 0xA831C66Du, 0xB00327C8u, 0xBF597FC7u, 0xC6E00BF3u, 0xD5A79147u, 0x06CA6351u, 0x14292967u,
    0x27B70A85u, 0x2E1B2138u, 0x4D2C6DFCu, 0x53380D13u, 0x650A7354u, 0x766A0ABBu, 0x81C2C92Eu, 0x92722C85u,
    0xA2BFE8A1u, 0xA81A664Bu, 0xC24B8B70u, 0xC76C51A3u, 0xD192E819u, 0xD6990624u, 0xF40E3585u, 0x106AA070u,
    0x19A4C116u, 0x1E376C08u, 0x2748774Cu, 0x34B0BCB5u, 0x391C0CB3u, 0x4ED8AA4Au, 0x5B9CCA4Fu, 0x682E6FF3u,
    0x748F82EEu, 0x78A5636Fu, 0x84C87814u, 0x8CC70208u, 0x90BEFFFAu, 0xA4506CEBu, 0xBEF9A3F7u, 0xC67178F2u,
};

constexpr std::uint64_t kSha512Initial[8] = {
    0x6A09E667F3BCC908ull, 0xBB67AE8584CAA73Bull, 0x3C6EF372FE94F82Bull, 0xA54FF53A5F1D36F1ull,
    0x510E527FADE682D1ull, 0x9B05688C2B3E6C1Full, 0x1F83D9ABFB41BD6Bull, 0x5BE0CD19137E2179ull,
};

constexpr std::uint64_t kSha512Rounds[80] = {
    0x428A2F98D728AE22ull, 0x7137449123EF65CDull, 0xB5C0FBCFEC4D3B2Full, 0xE9B5DBA58189DBBCull,
    0x3956C25BF348B538ull, 0x59F111F1B605D019ull, 0x923F82A4AF194F9Bull, 0xAB1C5ED5DA6D8118ull,
    0xD807AA98A3030242ull, 0x12835B0145706FBEull, 0x243185BE4EE4B28Cull, 0x550C7DC3D5FFB4E2ull,
    0x72BE5D74F27B896Full, 0x80DEB1FE3B1696B1ull, 0x9BDC06A725C71235ull, 0xC19BF174CF692694ull,
    0xE49B69C19EF14AD2ull, 0xEFBE4786384F25E3ull, 0x0FC19DC68B8CD5B5ull, 0x240CA1CC77AC9C65ull,
    0x2DE92C6F592B0275ull, 0x4A7484AA6EA6E483ull, 0x5CB0A9DCBD41FBD4ull, 0x76F988DA831153B5ull,
    0x983E5152EE66DFABull, 0xA831C66D2DB43210ull, 0xB00327C898FB213Full, 0xBF597FC7BEEF0EE4ull,
    0xC6E00BF33DA88FC2ull, 0xD5A79147930AA725ull, 0x06CA6351E003826Full, 0x142929670A0E6E70ull,
    0x27B70A8546D22FFCull, 0x2E1B21385C26C926ull, 0x4D2C6DFC5AC42AEDull, 0x53380D139D95B3DFull,
    0x650A73548BAF63DEull, 0x766A0ABB3C77B2A8ull, 0x81C2C92E47EDAEE6ull, 0x92722C851482353Bull,
    0xA2BFE8A14CF10364ull, 0xA81A664BBC423001ull, 0xC24B8B70D0F89791ull, 0xC76C51A30654BE30ull,
    0xD192E819D6EF5218ull, 0xD69906245565A910ull, 0xF40E35855771202Aull, 0x106AA07032BBD1B8ull,
    0x19A4C116B8D2D0C8ull, 0x1E376C085141AB53ull, 0x2748774CDF8EEB99ull, 0x34B0BCB5E19B48A8ull,
    0x391C0CB3C5C95A63ull, 0x4ED8AA4AE3418ACBull, 0x5B9CCA4F7763E373ull, 0x682E6FF3D6B2B8A3ull,
    0x748F82EE5DEFB2FCull, 0x78A5636F43172F60ull, 0x84C87814A1F0AB72ull, 0x8CC702081A6439ECull,
    0x90BEFFFA23631E28ull, 0xA4506CEBDE82BDE9ull, 0xBEF9A3F7B2C67915ull, 0xC67178F2E372532Bull,
    0xCA273ECEEA26619Cull, 0xD186B8C721C0C207ull, 0xEADA7DD6CDE0EB1Eull, 0xF57D4F7FEE6ED178ull,
    0x06F067AA72176FBAull, 0x0A637DC5A2C898A6ull, 0x113F9804BEF90DAEull, 0x1B710B35131C471Bull,
    0x28DB77F523047D84ull, 0x32CAAB7B40C72493ull, 0x3C9EBE0A15C9BEBCull, 0x431D67C49C100D4Cull,
    0x4CC5D4BECB3E42B6ull, 0x597F299CFC657E2Aull, 0x5FCB6FAB3AD6FAECull, 0x6C44198C4A475817ull,
};

// The two hashes share one structure over words of different widths: 16-word blocks, a length
// field of two words at the end of the last block, and rounds that differ only in their
// constants and rotation counts.
struct Sha256Params {
    using Word = std::uint32_t;
    static constexpr int kRounds = 64;
    static constexpr const Word* kRoundConstants = kSha256Rounds;
    static constexpr int kBigSigma0[3] = {2, 13, 22};
    static constexpr int kBigSigma1[3] = {6, 11, 25};
    static constexpr int kSmallSigma0[3] = {7, 18, 3};  // two rotations, then a shift
    static constexpr int kSmallSigma1[3] = {17, 19, 10};
};

struct Sha512Params {
    using Word = std::uint64_t;
    static constexpr int kRounds = 80;
    static constexpr const Word* kRoundConstants = kSha512Rounds;
    static constexpr int kBigSigma0[3] = {28, 34, 39};
    static constexpr int kBigSigma1[3] = {14, 18, 41};
    static constexpr int kSmallSigma0[3] = {1, 8, 7};
    static constexpr int kSmallSigma1[3] = {19, 61, 6};
};

// 64 bytes for SHA-256 and 128 for SHA-512. This must equal the size of the state's block array,
// which absorb and finish fill up to this limit.
template <class Word>
constexpr std::size_t kBlockBytes = 16 * sizeof(Word);

// Builds the word byte by byte, so the result does not depend on the host's byte order or on
// alignment: 01 02 03 04 gives 0x01020304.
template <class Word>
Word loadBigEndian(const std::uint8_t* p) {
    Word w = 0;
    for (std::size_t i = 0; i < sizeof(Word); ++i) w = static_cast<Word>((w << 8) | p[i]);
    return w;
}

template <class Word>
void storeBigEndian(Word w, std::uint8_t* p) {
    // The test comes before the decrement, so the body sees the last index down to 0 and the
    // unsigned counter never wraps inside it. The lowest byte of w goes to the highest address.
    for (std::size_t i = sizeof(Word); i-- > 0;) {
        p[i] = static_cast<std::uint8_t>(w);
        w = static_cast<Word>(w >> 8);
    }
}

template <class Word>
Word bigSigma(Word x, const int (&r)[3]) {
    return std::rotr(x, r[0]) ^ std::rotr(x, r[1]) ^ std::rotr(x, r[2]);
}

// Unlike bigSigma, the third amount is a plain shift, so those bits drop out instead of coming
// back at the top.
template <class Word>
Word smallSigma(Word x, const int (&r)[3]) {
    return std::rotr(x, r[0]) ^ std::rotr(x, r[1]) ^ (x >> r[2]);
}

// Mixes one full block into hash in place. It knows nothing of pending or bits, so buffering and
// length counting stay with absorb and finish.
template <class Params>
void compressBlock(typename Params::Word (&hash)[8], const std::uint8_t* block) {
    using Word = typename Params::Word;
    Word w[Params::kRounds];
    for (int t = 0; t < 16; ++t) w[t] = loadBigEndian<Word>(block + t * sizeof(Word));
    // Each further word depends on words up to 16 places back: w[16] uses w[14], w[9], w[1] and
    // w[0], so the words must be filled in ascending order. Sums wrap at the word size, as the
    // algorithm requires.
    for (int t = 16; t < Params::kRounds; ++t)
        w[t] = smallSigma(w[t - 2], Params::kSmallSigma1) + w[t - 7] + smallSigma(w[t - 15], Params::kSmallSigma0) +
               w[t - 16];

    Word a = hash[0], b = hash[1], c = hash[2], d = hash[3];
    Word e = hash[4], f = hash[5], g = hash[6], h = hash[7];
    for (int t = 0; t < Params::kRounds; ++t) {
        // Takes the bit of f where e has a 1 and the bit of g where it has a 0.
        const Word choose = (e & f) ^ (~e & g);
        // Each bit is the value that at least two of a, b and c share.
        const Word majority = (a & b) ^ (a & c) ^ (b & c);
        const Word t1 = h + bigSigma(e, Params::kBigSigma1) + choose + Params::kRoundConstants[t] + w[t];
        const Word t2 = bigSigma(a, Params::kBigSigma0) + majority;
        // The variables move down one place, starting from h so that each is copied before it is
        // overwritten. t1 and t2 are computed first because they need the old values.
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    // Adding to the previous hash, not replacing it, chains this block to those before it.
    hash[0] += a;
    hash[1] += b;
    hash[2] += c;
    hash[3] += d;
    hash[4] += e;
    hash[5] += f;
    hash[6] += g;
    hash[7] += h;
}

// The block buffer is left as it is: pending = 0 marks it empty, and finish zeroes whatever the
// message does not fill.
template <class State, class Word>
void initState(State& s, const Word (&initial)[8]) {
    std::memcpy(s.h, initial, sizeof s.h);
    s.pending = 0;
    s.bits = 0;
}

// Feeding 100 bytes to an empty SHA-256 state copies 64, compresses them and leaves 36 pending. A
// count of 0 reads nothing and changes nothing.
template <class Params, class State>
void absorb(State& s, const void* data, std::size_t count) {
    constexpr std::size_t kBlock = kBlockBytes<typename Params::Word>;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    // Counts the bytes as they arrive, since compressed blocks leave no other trace of the length.
    // The 64-bit counter holds for messages shorter than 2^61 bytes.
    s.bits += static_cast<std::uint64_t>(count) * 8;
    while (count > 0) {
        const std::size_t take = std::min<std::size_t>(kBlock - s.pending, count);
        std::memcpy(s.block + s.pending, bytes, take);
        s.pending += take;
        bytes += take;
        count -= take;
        // A full block is compressed at once, so pending is below the block size on return. finish
        // relies on this to have room for its 0x80 byte.
        if (s.pending == kBlock) {
            compressBlock<Params>(s.h, s.block);
            s.pending = 0;
        }
    }
}

// Pads with 0x80, zeros and the message length in bits (big-endian, in the last two words of a
// block), compresses what is left and writes the hash words big-endian.
template <class Params, class State>
void finish(State& s, std::uint8_t* out) {
    using Word = typename Params::Word;
    constexpr std::size_t kBlock = kBlockBytes<Word>;
    // Byte 56 of 64 for SHA-256, byte 112 of 128 for SHA-512.
    constexpr std::size_t kLengthAt = kBlock - 2 * sizeof(Word);
    const std::uint64_t bits = s.bits;

    s.block[s.pending++] = 0x80;
    // In SHA-256, 55 leftover bytes plus 0x80 make 56 and still fit, while 56 leftover bytes make
    // 57 and take a second block.
    if (s.pending > kLengthAt) {  // no room for the length: it goes into one more block
        std::memset(s.block + s.pending, 0, kBlock - s.pending);
        compressBlock<Params>(s.h, s.block);
        s.pending = 0;
    }
    std::memset(s.block + s.pending, 0, kBlock - s.pending);
    // Only the last 8 bytes carry the length. For SHA-512 the upper half of the 16-byte field
    // stays zero from the memset above.
    storeBigEndian<std::uint64_t>(bits, s.block + kBlock - sizeof bits);
    compressBlock<Params>(s.h, s.block);
    s.pending = 0;

    // Writes 32 or 64 bytes to out. The state keeps the finished hash and the old bit count, so it
    // needs init before another message.
    for (std::size_t i = 0; i < 8; ++i) storeBigEndian<Word>(s.h[i], out + i * sizeof(Word));
}

}  // namespace

void sha256Init(Sha256& s) { initState(s, kSha256Initial); }
// Runs the bare block function on 64 bytes at block, bypassing the buffer: pending and bits do not
// change, so a later sha256Final does not count these bytes in the length.
void sha256Compress(Sha256& s, const std::uint8_t* block) { compressBlock<Sha256Params>(s.h, block); }
void sha256Update(Sha256& s, const void* data, std::size_t count) { absorb<Sha256Params>(s, data, count); }
void sha256Final(Sha256& s, std::uint8_t out[32]) { finish<Sha256Params>(s, out); }

// Hashes one contiguous buffer and returns 64 hex digits.
std::string sha256Hex(const void* data, std::size_t count) {
    Sha256 s;
    sha256Init(s);
    sha256Update(s, data, count);
    std::uint8_t digest[32];
    sha256Final(s, digest);
    return toHex(digest, sizeof digest);
}

void sha512Init(Sha512& s) { initState(s, kSha512Initial); }
// As sha256Compress, but block must hold 128 bytes.
void sha512Compress(Sha512& s, const std::uint8_t* block) { compressBlock<Sha512Params>(s.h, block); }
void sha512Update(Sha512& s, const void* data, std::size_t count) { absorb<Sha512Params>(s, data, count); }
void sha512Final(Sha512& s, std::uint8_t out[64]) { finish<Sha512Params>(s, out); }

// Writes the high half of each byte first, so 0x0A becomes "0a" and leading zeros stay. An empty
// input gives an empty string.
std::string toHex(const void* data, std::size_t count) {
    static constexpr char kDigits[] = "0123456789abcdef";
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::string text(2 * count, '0');
    for (std::size_t i = 0; i < count; ++i) {
        text[2 * i] = kDigits[bytes[i] >> 4];
        text[2 * i + 1] = kDigits[bytes[i] & 0x0F];
    }
    return text;
}

}  // namespace km
