// Pinned fills: the digest of the hits of every fill kind at every intensity, with and without a take, written
// into the last bar of a loop of a genre of each family and grid. Any change in what the fill
// writers draw, or in which order, shows here. When a change is meant, the failure gives the line.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "arrange/fill_generator.h"
#include "model/fill_kind.h"
#include "model/sha.h"
#include "support/loop_parts.h"

namespace km {
namespace {

struct PinnedFills {
    const char* genre;
    int stepsPerBar;
    int beatSteps;
    int rulesVersion;
    const char* digest;  // SHA-256 of every hit of every fill, one loop after another
};

const PinnedFills kPinnedFills[] = {
    {"classic_house", 16, 4, 8, "183a5b47a33dbcd5c41cddf8b93abcbad66067ccedb646ed28e97cc1b7662a6d"},
    {"techno", 16, 4, 8, "66e7bf401b239a756f639329f5b90a4af04d2778fd4cd02665866d3c71bd698e"},
    {"dnb", 16, 4, 8, "226717a310f44a0b21eb8d1c49f6967f242b5d158056c8fb5d68612f2623d36f"},
    {"trap", 16, 4, 8, "a5dfda129882291725a89fe680f5ef828b209f85a7255c186e82a4e9dba71fb9"},
    {"salsa", 16, 4, 8, "c27bed33c951e0caf6eef8267d6210f8c41a01b894a13b5fd5d1595abe69d3a0"},
    {"arabic_maqsum", 16, 4, 8, "7c5cb55107b83908d09a67a86638c57c85dfe52002ce7477265302941d56d188"},
    {"afrobeats", 16, 4, 8, "2bf070521a072c86e1bc1cb548e47766e65b19cb93e75ece103d8ae1a15b07e3"},
    {"bossa", 16, 4, 8, "169bf67dd6d472d983c742547ec5305a0c7b5f40a940a5034cceab0c39e32264"},
    {"rock", 16, 4, 4, "e473f9503a6560cf810d69b97a8b689b918c3401c15047c9bedba9d8447f442e"},
    {"shuffle_rock", 12, 3, 8, "9c6d500789d50a1121b76301e8bbf0172db82d8b4602e8f557093c6413d2e45c"},
    {"jazz_swing", 12, 3, 8, "a78cca547a04b41c28380d1a27598d4c3d5fd474a05f99deb95d054fe090404c"},
    {"turkish_9_8", 18, 2, 8, "d08d58d05851d0051b10e83874073de72a5edf99d7c513d30cbfdb06a837bbcb"},
    {"afro_6_8", 24, 6, 8, "46176e7fa8b833d208bf4dab09d970f9cddf8db0b0f77e20be7bccfd63159fdd"},
    {"disco", 16, 4, 2, "a502ffee262896eae938d2d56a1d399a6f9353e6268ea1cdb60732124c205e6b"},
    {"phonk", 16, 4, 8, "22b88e93ace867a82c607165062c2a39b441bf6ec0f529aefc4334383e055bfe"},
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
                    kmtest::appendHitText(text, loop);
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
