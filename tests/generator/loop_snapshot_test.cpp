// Pinned loops: the digest of the saved form of loops made for a fixed set of genres and seeds on
// the demo libraries. Any change in what the generator draws, or in which order, shows here.
// When a change is meant, the failure message gives the line to paste.
#include <gtest/gtest.h>

#include <string>

#include "generator/generate.h"
#include "project/project_json_writer.h"
#include "model/sha.h"
#include "support/generation_libraries.h"

namespace km {
namespace {

struct PinnedLoop {
    std::int32_t library;
    const char* genre;
    std::uint64_t seed;
    const char* digest;  // SHA-256 of the loop's state JSON
};

// A genre of every family, profile and patterns styles, styles without rule packs and styles
// on grids of 12, 18 and 24 steps.
const PinnedLoop kPinnedLoops[] = {
    {3, "classic_house", 1, "c9f7d47aa11e18088a837216e21fc84fd8320c04c1be9e8dd5dfd0475252c353"},
    {3, "classic_house", 2, "fff3cd204594ac9edf1f902e00082c045a223f0466b904caf964eafe624dd2a9"},
    {3, "deep_house", 7, "5eab3f22470595ae64e073e299dbbaefa248f4d12c323dcd7a7e4527c5272147"},
    {3, "tech_house", 3, "dfd86f16e32f266e26d70c8ed79653866426f6e29dafc561bd0166b0ccf72d9c"},
    {3, "house_bigroom", 1, "ada8e43101a2d33b3d1014526f76222b987a9255eb42031e94e7dfc50bd1373b"},
    {3, "techno_minimal", 1, "99ffc96eb76ba25537829a4762a61bdc6bcbd3d40099c300e7d36188b78e83d2"},
    {3, "trance", 5, "5c89b1a7ef9d3377dc2411cdc4c8a8bf9b7338dee503418241fd2219787eb764"},
    {3, "hardstyle", 1, "834c3bc74bef081a939fa30c1c24f230b4fdeb291961e06730dc1256b3d45643"},
    {3, "ukg_2step", 2, "d7db84ef6d5985f42388adb3e51a2923ccd327c24c17febdade02e5fe66ef7bc"},
    {3, "dubstep", 1, "fa5217718e1ceec699ae6b99a2c7f4d87222d1ffa09b391c6550ed78207b29fb"},
    {3, "trap", 1, "f311f1f8193f09b6f0a8955a8617eae654d7b71d9c8486d6f99352c0e00aeb08"},
    {3, "hiphop_boombap", 4, "4a356b0cc7c5af6178529840fc5a3d5c4ec64e6804480f960f248d51be7ff00a"},
    {3, "reggaeton", 1, "9a13a2ce69665df63f0e2e2da5198c0e06f5c13a5c39831e5bca8522c5e5ca1f"},
    {3, "salsa", 1, "5639cfea0f6f205f3b72f2d945d8c65ca223c25dade2e6491693a81a94ca1fd5"},
    {3, "bossa", 1, "c04f25747c6555681fae5e307c29f1ce14d9f27af3df4574b151963a72ecdc2c"},
    {3, "amapiano", 2, "b51b4564a5d17293941a4c737da9dff00e0cc7e5366563ba1bcbba32328ed447"},
    {3, "afro_6_8", 1, "4601c40d8968e3c64bb9dcb56de7b0e43d1a0c6bdf8d110f1f2349b50edbee7d"},
    {3, "arabic_maqsum", 1, "f5119cadd29c29186182ebecf6b6f04bd2738c46090167a8537042afbaeb9c37"},
    {3, "turkish_9_8", 2, "21e81f86282602368171bf16964bd3356150be93d63c5e771494b3dccad3be55"},
    {3, "bhangra", 1, "88a6349881cf3d15a0ab6dbb001044f54ac3b079ba6e1e21aedd7b0ddbb2eb85"},
    {3, "disco", 3, "a510602f161223468b5158781e027ac20c16dd5d15b42a48352eaad4eaeba1d0"},
    {3, "rock", 1, "75746b9f68b51541b11e6161723034b2b6509c0f05868b387fdbd2b1184afd79"},
    {3, "jazz_swing", 1, "2110f2e22276d85ac46939b18b9232aa396a376ff7724c2e8add5d0ce0481298"},
};

std::string loopDigest(const Loop& loop) {
    const std::string json = writeStateJson(loop, 0);
    return sha256Hex(json.data(), json.size());
}

TEST(LoopSnapshot, PinnedLoopsKeepTheirDigest) {
    for (const PinnedLoop& pinned : kPinnedLoops) {
        const Ctx ctx = kmtest::shippedContext(kmtest::demoCatalog(pinned.library), pinned.genre);
        const std::string digest = loopDigest(generateLoop(ctx, pinned.seed, 0.0f));
        EXPECT_EQ(digest, pinned.digest) << "the loop of " << pinned.genre << " seed " << pinned.seed
                                         << " on demo library " << pinned.library << " changed; if that is meant:\n"
                                         << "    {" << pinned.library << ", \"" << pinned.genre << "\", "
                                         << pinned.seed << ", \"" << digest << "\"},";
    }
}

}  // namespace
}  // namespace km
