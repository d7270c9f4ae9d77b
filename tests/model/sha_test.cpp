/*
 * Checks SHA-256 and SHA-512 against known digests, both for whole messages and for messages fed
 * in pieces. The helpers wrap the init, update, final sequence and return lower-case hex, so a
 * test compares plain strings. Lengths are chosen around the points where padding spills into
 * another block, and piece sizes around the block sizes, because buffering and padding change
 * course there.
 */
#include "model/sha.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

namespace km {
namespace {

const std::string kAbc = "abc";
// 56 bytes, which is already too long for SHA-256 to pad within one block.
const std::string k448Bits = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
// 112 bytes, the matching case for the 128-byte blocks of SHA-512.
const std::string k896Bits =
    "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu";

// A message of `n` bytes that is not one byte repeated.
std::string patterned(std::size_t n) {
    std::string m(n, '\0');
    // Starts 7, 38, 69 and wraps at 256. As 31 is odd, the values repeat only after 256 bytes, so
    // swapped or repeated blocks within that span would alter the digest. The digests below depend
    // on this formula.
    for (std::size_t i = 0; i < n; ++i) m[i] = static_cast<char>((i * 31 + 7) & 0xFF);
    return m;
}

std::string sha256Of(const std::string& m) { return sha256Hex(m.data(), m.size()); }

// A piece of 0 means one update with the whole message, which also makes an update call for an
// empty message; the loop would make none.
std::string sha512Of(const std::string& m, std::size_t piece = 0) {
    Sha512 s;
    sha512Init(s);
    if (piece == 0) {
        sha512Update(s, m.data(), m.size());
    } else {
        // The last piece is cut to what remains: 1000 bytes in pieces of 999 give updates of 999
        // and 1.
        for (std::size_t at = 0; at < m.size(); at += piece)
            sha512Update(s, m.data() + at, std::min(piece, m.size() - at));
    }
    std::uint8_t out[64];
    sha512Final(s, out);
    return toHex(out, sizeof out);
}

// The piece must be above zero, since it is the loop's step. Unlike sha512Of, this has no value
// that stands for the whole message.
std::string sha256InPieces(const std::string& m, std::size_t piece) {
    Sha256 s;
    sha256Init(s);
    for (std::size_t at = 0; at < m.size(); at += piece) sha256Update(s, m.data() + at, std::min(piece, m.size() - at));
    std::uint8_t out[32];
    sha256Final(s, out);
    return toHex(out, sizeof out);
}

// The digest is lower-case hex without separators, the form toHex returns; the comparison is by
// text, so upper-case digits would not match.
struct Vector {
    std::string message;
    const char* digest;
};

TEST(Sha256, StandardExamples) {
    const Vector vectors[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {kAbc, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {k448Bits, "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {k896Bits, "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
    };
    for (const Vector& v : vectors) EXPECT_EQ(sha256Of(v.message), v.digest) << v.message.size() << " bytes";
}

// Lengths around the 56-byte mark where the length field no longer fits and a block is added.
TEST(Sha256, BlockBoundaries) {
    // Padding takes one marker byte and an 8-byte length: 55 + 1 + 8 fills a 64-byte block
    // exactly, while 56 needs a second. 119 and 120 repeat this one block later, and 63, 64 and 65
    // straddle the end of a block.
    const struct {
        std::size_t length;
        const char* digest;
    } vectors[] = {
        {55, "8aa994584139d128848eeebc4e815639ba5ab6e6e39574195a63ac4f14f7c43b"},
        {56, "ad574708f75c044c9b85de64cb568ee7711ff4f36448c6242f053ba8f6cc2b63"},
        {63, "280ed3e8ff1df845b2e7dfe6ac6cee817bef20e783cc65abc41b818b4d2fe076"},
        {64, "c6ab9724ade5b6a7a1edfffb12f3aa9181351355af8fd08c919952ad211339dd"},
        {65, "788367c73c7ddf4c53f65e68cc0d943e6227ab55b0e78ba63ace822b1c6301c0"},
        {119, "3d610547d68216dedf7435a4fb6260353911f6b3fd3f18805ddb8be285d726fe"},
        {120, "1f80156a804cb7862ad113e8200e9d74499723e7c7854d5f48776d3148e09656"},
        {128, "cc548ca2dec1f6fe4f58b2e27aa9c7521607df1130d140b55a4dad0665302356"},
    };
    for (const auto& v : vectors) EXPECT_EQ(sha256Of(patterned(v.length)), v.digest) << v.length << " bytes";
}

TEST(Sha512, StandardExamples) {
    const Vector vectors[] = {
        {"",
         "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce"
         "47d0d13c5d85f2b0ff8318d2877eec2f63b931bd47417a81a538327af927da3e"},
        {kAbc,
         "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
         "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f"},
        {k448Bits,
         "204a8fc6dda82f0a0ced7beb8e08a41657c16ef468b228a8279be331a703c335"
         "96fd15c13b1b07f9aa1d3bea57789ca031ad85c7a71dd70354ec631238ca3445"},
        {k896Bits,
         "8e959b75dae313da8cf4f72814fc143f8f7779c6eb9f7fa17299aeadb6889018"
         "501d289e4900f7e4331b99dec4b5433ac7d329eeb6dd26545e96e55b874be909"},
    };
    for (const Vector& v : vectors) EXPECT_EQ(sha512Of(v.message), v.digest) << v.message.size() << " bytes";
}

// Lengths around the 112-byte mark, where the 16-byte length field no longer fits.
TEST(Sha512, BlockBoundaries) {
    // Here 111 + 1 + 16 fills a 128-byte block exactly and 112 needs another. 239 and 240 are the
    // same pair one block later; 128 and 256 leave no message bytes over for the padding block.
    const struct {
        std::size_t length;
        const char* digest;
    } vectors[] = {
        {111, "da780d8338a8a920ceb6892cb4ecbb0cc0c66956269aadd5dd0f48790a00857b"
              "d975890f3b2955a317738cc7a770820c29f922ffbc22020f1909d594cc987d1b"},
        {112, "053182f7fa4e59f8636e415a77ed4fdc650f0a43834c9d35adf899599c3ab9c4"
              "153f02ff50bd01888060cd36a6fa12d9db242fc35164c80135613514186d5843"},
        {127, "a7a75593826fd37d4e60f6101eabb9f8ab1cf4d5319ebc805266d5da8deb5097"
              "de1a235fc5d9d3d73c50ac100ffc75089fb454674ab61232091bd19cbdc67396"},
        {128, "df007a08f3aaae47e0c92ef840ecd43645ae6098c819f2a4a66174ef1cd49e5c"
              "6dfccf0616895e570b7564af641de5863dff9f89c752913d30cf0ecf678e1635"},
        {129, "a10ea769b79831bca33e9efb29fc501ded6e9c88885d079acb76eecaa8ac58d6"
              "8bdc7e00103053e1519352c0d064c87accc3d553a6039decc2c4f1e7667eef79"},
        {239, "38980139aa28f1ccec548e21fd73d927488c4aa749a4b304fe0c5f7797fb80a0"
              "3bc0557584ef42f47e0d3ff4eee0011084ac8421cf08dd2cea6a132bcd075c90"},
        {240, "eb5690f4b1753298de6626f031576ca2b93cec042d597a7a1f9e47534af610f4"
              "09acb608d88fdaeade8b36fd09a6cd81f2ff8ec10962e79cd791eebc26d569f5"},
        {256, "7629794792236644c8c5792257d9a64320b887aae34806f9bc3713c494ea7f17"
              "602e0a9a9009b1e69b31d189d89a4f599dd30891fa04a1668ff31e30d0719df4"},
    };
    for (const auto& v : vectors) EXPECT_EQ(sha512Of(patterned(v.length)), v.digest) << v.length << " bytes";
}

TEST(Sha, PiecesOfAnySizeGiveTheSameDigest) {
    // 1000 is a multiple of neither block size: it leaves 40 bytes after 15 blocks of 64, and 104
    // after 7 blocks of 128, so both hashes finish with a part-filled buffer.
    const std::string m = patterned(1000);
    const std::string whole256 = "5097e7d587352f5097062ae679f37bda5802d9f875aba14c8cb4d1a188ada179";
    const std::string whole512 =
        "b41d42e106eca6bf57123566b7ed1550c37d33af23afbfa8e302dfd44c988b30"
        "03a26b4140ef42f535e66ea424e7c4a31616307269e6d520a6508f726da23d0a";
    EXPECT_EQ(sha256Of(m), whole256);
    EXPECT_EQ(sha512Of(m), whole512);
    // Sizes just below, at and just above 64 and 128 make an update leave a block unfinished,
    // complete it exactly or run over into the next; 1 and 3 build up blocks from many small
    // calls.
    for (std::size_t piece : {1, 3, 55, 63, 64, 65, 127, 128, 129, 999}) {
        EXPECT_EQ(sha256InPieces(m, piece), whole256) << "pieces of " << piece;
        EXPECT_EQ(sha512Of(m, piece), whole512) << "pieces of " << piece;
    }

    // Empty updates in between, including one without a buffer, change nothing.
    Sha256 s;
    sha256Init(s);
    sha256Update(s, nullptr, 0);
    // 500 bytes are 7 blocks and 52 bytes, so the empty update that follows meets a part-filled
    // buffer and must keep it.
    sha256Update(s, m.data(), 500);
    sha256Update(s, m.data() + 500, 0);
    sha256Update(s, m.data() + 500, 500);
    std::uint8_t out[32];
    sha256Final(s, out);
    EXPECT_EQ(toHex(out, sizeof out), whole256);
}

TEST(Sha, OneMillionLetterA) {
    // For SHA-256 this is exactly 15625 blocks, so the padding gets a block of its own; for
    // SHA-512 it is 7812 blocks and a half.
    const std::string m(1000000, 'a');
    EXPECT_EQ(sha256Of(m), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
    EXPECT_EQ(sha256InPieces(m, 4096), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
    // Pieces of 1000 do not divide into 128-byte blocks, so the amount left in the buffer shifts
    // from call to call.
    EXPECT_EQ(sha512Of(m, 1000),
              "e718483d0ce769644e2e42c7bc15b4638e1f98b13b2044285632a803afa973eb"
              "de0ff244877ea60a4cb0432ce577c31beb009c5c2c49aa2e4eadb217ad8cc09b");
}

TEST(Sha, ToHex) {
    // 0x00 and 0x0F show that leading zeros are kept, and the bytes from 0x80 up that they are not
    // sign-extended.
    const std::uint8_t bytes[] = {0xAB, 0x00, 0x0F, 0xF0, 0x9C, 0xFF};
    EXPECT_EQ(toHex(bytes, 0), "");
    // With a length of zero the pointer may be null.
    EXPECT_EQ(toHex(nullptr, 0), "");
    EXPECT_EQ(toHex(bytes, 1), "ab");
    EXPECT_EQ(toHex(bytes, sizeof bytes), "ab000ff09cff");
}

TEST(Sha, Sha256HexIsAlways64LowerCaseDigits) {
    for (std::size_t n : {0, 1, 64, 1000}) {
        const std::string hex = sha256Of(patterned(n));
        // Stops the test on a wrong length; the digit check below would pass on an empty string.
        ASSERT_EQ(hex.size(), 64u);
        EXPECT_EQ(hex.find_first_not_of("0123456789abcdef"), std::string::npos) << hex;
    }
}

}  // namespace
}  // namespace km
