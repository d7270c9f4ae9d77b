// Pinned renders: the digest of the hits that play for loops of several genres and seeds, over
// one, two and four bars, with energy, feel, detail, groove, chances, ratchets, chosen fills and
// takes. Any change in what the arrangement draws, or in which order, shows here. When a change
// is meant, the failure gives the line.
#include <gtest/gtest.h>

#include <string>

#include "arrange/render_loop.h"
#include "model/sha.h"
#include "support/loop_parts.h"

namespace km {
namespace {

struct PinnedRender {
    const char* genre;
    std::uint64_t seed;
    int bars;
    int lengthBars;
    int rulesVersion;
    const char* digest;  // SHA-256 of the rendered hits and the fill-hit list
};

const PinnedRender kPinnedRenders[] = {
    {"classic_house", 1, 2, 0, 8, "c66121a00651731eec4543ec554efbb2e710a652690028467dffae357693e8fd"},
    {"classic_house", 2, 1, 4, 8, "25c80d79397fe165ac1780ff86d23f523db998ce7f08d7bd163b6e6031978bbb"},
    {"techno", 3, 2, 4, 5, "aff162d82b0f8d1a32cde78f67ff952e0157e28061d26188814272c3e0030519"},
    {"dnb", 4, 2, 0, 4, "39ec9f520dbf94984017ae1f5ad2bcd426841c0ea723e406fa5f6014ff294dd2"},
    {"trap", 5, 1, 2, 3, "01b50b63a0627abe9d86b6de244a5adf8b635744086eaa452ac0ebcca5ec96a2"},
    {"disco", 6, 2, 0, 2, "30917d0fc91ba316377ab7a66fccdf7f8a79c60c45b24c1e8546f0980af7d7d8"},
    {"rock", 7, 2, 0, 1, "1149ad9463ede4802ee560b0a051d90154bfd4d303593a9f233c361b4ee75c76"},
};

Loop pinnedLoop(const PinnedRender& pinned) {
    Loop loop = kmtest::fillTestLoop(pinned.genre, 16, 4, pinned.rulesVersion);
    loop.seed = pinned.seed;
    loop.length_bars = pinned.lengthBars;
    loop.last_bar_fill = true;
    loop.energy = 70;
    loop.feel = 40;
    loop.detail = 60;
    loop.groove_ms.assign(16, 0.0f);
    loop.groove_vel.assign(16, 1.0f);
    loop.groove_ms[2] = 6.0f;
    loop.groove_vel[3] = 0.8f;
    loop.tracks[4].notes[3].prob = 50;
    loop.tracks[4].notes[5].ratchet = 3;
    loop.tracks[9].length_steps = 3;
    loop.bar_fills = {BarFill{0, "tom_run", 7}};
    loop.fill_edits = {FillEdit{"snare", 14, false, 50, 2}};
    if (pinned.bars == 1) {
        for (Track& part : loop.tracks) std::erase_if(part.notes, [](const Note& n) { return n.step >= 16; });
        loop.bars = 1;
    }
    return loop;
}

TEST(RenderSnapshot, PinnedRendersKeepTheirDigest) {
    for (const PinnedRender& pinned : kPinnedRenders) {
        std::vector<FillHit> hits;
        const Loop out = renderLoop(pinnedLoop(pinned), &hits);
        std::string text = std::to_string(out.bars) + '\n';
        kmtest::appendHitText(text, out);
        for (const FillHit& hit : hits)
            text += hit.part + ' ' + std::to_string(hit.step) + ',' + std::to_string(hit.hasHits) + ',' +
                    std::to_string(hit.hadHits) + ',' + std::to_string(hit.flags) + '\n';
        const std::string digest = sha256Hex(text.data(), text.size());
        EXPECT_EQ(digest, pinned.digest) << "the render of " << pinned.genre << " changed; if that is meant:\n"
                                         << "    {\"" << pinned.genre << "\", " << pinned.seed << ", " << pinned.bars
                                         << ", " << pinned.lengthBars << ", " << pinned.rulesVersion << ", \"" << digest
                                         << "\"},";
    }
}

}  // namespace
}  // namespace km
