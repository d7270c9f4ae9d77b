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
    {3, "house_bigroom", 1, "5e646ffc0727d185c5881853379f39ac11f98f8e19611e836853e53b913dd6e3"},
    {3, "techno_minimal", 1, "b10a4e68e0d3dba8b3d2ff28df02c140634a57c46dda057502ce2513f75edd3b"},
    {3, "trance", 5, "29698de4243ad241c650346755b492a0f21690a55f934c65adc677b02d8bcaa4"},
    {3, "hardstyle", 1, "f3b11335d3dd550f599b897fcccc7bfba5eb89c34c9b5aeaa671fd20eefd27f8"},
    {3, "ukg_2step", 2, "6ddfde735298f141f0500320390a3ce424e984a7c398f790596fcd2bab6e385e"},
    {3, "dubstep", 1, "5f10a71b0364bac129718fbdff3f6e99dc0430e4f70a9bcbbd091d5941a827fc"},
    {3, "trap", 1, "4c1811b9f7265ebf7feb30da1c605aba2789ee837ca3d89fba7a4dd143be955b"},
    {3, "hiphop_boombap", 4, "5a534e6babee3c6bb79bc63ad3654366965858cd1a67e248d666c975f568bf65"},
    {3, "reggaeton", 1, "56253a2b761aaae47af5bb80851bea6fe3cec57319a710a8f58129988eea4be6"},
    {3, "salsa", 1, "d5ca5147fe077bc075fb480817f4620f16dcfcfa4a97e14c23d2d3adbd833807"},
    {3, "bossa", 1, "9ed19d969d787b400d892fc79c468b0d9e4115357afdf909f1307e352bd4390e"},
    {3, "amapiano", 2, "848bf784654004afe8982b6089edafb162a0cc534f107d10140606c5be338f4c"},
    {3, "afro_6_8", 1, "3ece8f4a59f8844ec619f1d59d6a1c21cf36f3ea890481d8042144586336ae1c"},
    {3, "arabic_maqsum", 1, "eaec5c47b243003f171345174d7dcba471168278ab3c4200355fc665340aafd9"},
    {3, "turkish_9_8", 2, "31dc98f4ad607f80e1bff861534c20d6a82c287a2e92e5cd09923d2607e345f2"},
    {3, "bhangra", 1, "43c61fd22bd195ce78d1ecd0f65a43369a9bc19f0071108663d6e9b116b5376e"},
    {3, "disco", 3, "e503f6154556028f5c05affa779c74c784e89d3f57ace1f8538b7e059c628712"},
    {3, "rock", 1, "8c39b369b4d43e39ba91b514f1be424dacdca246bbb222cec685eb51f0d7f790"},
    {3, "jazz_swing", 1, "fcb6a2a6f5e4c930a3e7497dd34184cdd79f7e1939b38c455ca96c3aeecfc300"},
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
