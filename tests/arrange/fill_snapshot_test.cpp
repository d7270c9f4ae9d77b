// Pinned fills: the digest of every fill kind at every intensity, with and without a take, written
// into the last bar of a loop of a genre of each family and grid. Any change in what the fill
// writers draw, or in which order, shows here. When a change is meant, the failure gives the line.
#include <gtest/gtest.h>

#include <string>

#include "arrange/fill_generator.h"
#include "model/fill_kind.h"
#include "project/project_json_writer.h"
#include "model/sha.h"
#include "support/loop_parts.h"

namespace km {
namespace {

struct PinnedFills {
    const char* genre;
    int stepsPerBar;
    int beatSteps;
    int rulesVersion;
    const char* digest;  // SHA-256 of the loops' state JSON, one after another
};

const PinnedFills kPinnedFills[] = {
    {"classic_house", 16, 4, 8, "94ca74723d4affa39cd4172ce9bb6a112bf24f111a6fa0e95d624b00c9ef3338"},
    {"techno", 16, 4, 8, "0a3ba7f1284947ef2f4b9ba2731f5aa522ca45bce5d2753d538d90d2578d936b"},
    {"dnb", 16, 4, 8, "91e49539050ebe19453e944a5b10ae721f261f7c51667e4ac6cec78a54f191ce"},
    {"trap", 16, 4, 8, "30eaeb21063fa4bb80ac613dec54b46c91ba1a98c19749740c9bc9062165e2b0"},
    {"salsa", 16, 4, 8, "72f0651f5c039b3c7264db35b63d0321bcfac8552d19bbb7a1bcbce5cca2f1a0"},
    {"arabic_maqsum", 16, 4, 8, "2d05bcd7fdfa577c8769916eb95fb50ae2db3d5c1e62aa8c441ffe96a38d38bf"},
    {"afrobeats", 16, 4, 8, "52bf2b55ec82a3033187bb5385fb47319308d9fe20c620052f79e0cf11ba7dfa"},
    {"bossa", 16, 4, 8, "b352c91fabc2b37b9d987ec720591a61a25cb4bed448f106c4d8b70a40503ecc"},
    {"rock", 16, 4, 4, "0c6bc282e9b0f38e704f6e006795b70896c7a95de8128bbdb642a20196104dcd"},
    {"shuffle_rock", 12, 3, 8, "10c382b661e0432bbc606cbcf1a84aa32937eb8cfeac344c1c0a55d3ea6034ee"},
    {"jazz_swing", 12, 3, 8, "4b404ac902ceb6f6ec3b2195e0d9007908e8a083cc3295bb9d92b9845b2d917f"},
    {"turkish_9_8", 18, 2, 8, "87bf6ff4709a36a2d74d1a7f68904a4b541a348e1fd56f8f44578e6fd3c6329c"},
    {"afro_6_8", 24, 6, 8, "344b7c9b730865a27cb576a8a21838524f62b3b2ae1480d39ee72d3efcaf6f48"},
    {"disco", 16, 4, 2, "df99e509f5f97e565abdb28717c7048c9dcd322a7cbc163e213f04113b89e0ef"},
    {"phonk", 16, 4, 8, "154a5427adec3f1ad03f92d5b6e948295d0f932ee44fc4a4e4d00aefe3ba8794"},
};

TEST(FillSnapshot, PinnedFillsKeepTheirDigest) {
    for (const PinnedFills& pinned : kPinnedFills) {
        const Loop base = kmtest::fillTestLoop(pinned.genre, pinned.stepsPerBar, pinned.beatSteps, pinned.rulesVersion);
        std::string text;
        for (int kind = 0; kind < kFillKindCount; ++kind) {
            for (int intensity = 0; intensity <= 2; ++intensity) {
                for (const bool take : {false, true}) {
                    Loop loop = base;
                    Rng rng = loopStream(loop, "arr:fill:bar:1");
                    if (take) {
                        generateFill(loop, kind, pinned.stepsPerBar, intensity, rng, true);
                    } else {
                        writeFill(loop, kind, pinned.stepsPerBar, 20 + 35 * intensity, rng);
                    }
                    text += writeStateJson(loop, 0);
                }
            }
        }
        const std::string digest = sha256Hex(text.data(), text.size());
        EXPECT_EQ(digest, pinned.digest) << "the fills of " << pinned.genre << " changed; if that is meant:\n"
                                         << "    {\"" << pinned.genre << "\", " << pinned.stepsPerBar << ", "
                                         << pinned.beatSteps << ", " << pinned.rulesVersion << ", \"" << digest
                                         << "\"},";
    }
}

}  // namespace
}  // namespace km
