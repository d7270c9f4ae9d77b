#include "arrange/voice_cut_points.h"

#include <gtest/gtest.h>

namespace km {
namespace {

TEST(VoiceCutPoints, OldestSoundingVoiceGoesFirst) {
    const struct {
        const char* name;
        std::vector<std::int32_t> starts, lengths;
        int limit, period;
        std::vector<std::int64_t> expect;
    } cases[] = {
        {"fourth sound takes the first voice", {0, 100, 200, 300}, {1000, 1000, 1000, 1000}, 3, 0, {300, -1, -1, -1}},
        {"an ended sound frees its voice", {0, 100, 200, 300}, {250, 250, 250, 250}, 3, 0, {-1, -1, -1, -1}},
        {"same frame: lowest index goes", {50, 50, 50, 50}, {100, 100, 100, 100}, 3, 0, {50, -1, -1, -1}},
        {"next pass takes the voice", {900, 100}, {400, 10}, 1, 1000, {1100, -1}},
        {"order of the list does not matter", {300, 200, 100, 0}, {1000, 1000, 1000, 1000}, 3, 0, {-1, -1, -1, 300}},
        {"no voices: nothing is cut", {0, 10}, {100, 100}, 0, 0, {-1, -1}},
        {"empty", {}, {}, 3, 0, {}},
        {"zero lengths hold no voice", {0, 0, 5}, {0, 0, 0}, 1, 0, {-1, -1, -1}},
        {"negative start frames", {-500, -400}, {1000, 1000}, 1, 0, {-400, -1}},
    };
    for (const auto& c : cases) EXPECT_EQ(renderHitMap(c.starts, c.lengths, c.limit, c.period), c.expect) << c.name;
}

TEST(VoiceCutPoints, LongSongsAtHighRatesDoNotOverflow) {
    // A 52-bar song at 60 BPM and 768 kHz runs about 160 million frames; a sound longer than two
    // passes makes repetitions whose frames pass the 32-bit range.
    const std::int32_t period = 159'744'000;
    const std::vector<std::int32_t> starts{0, period - 1000};
    const std::vector<std::int32_t> lengths{2'000'000'000, 2'000'000'000};
    const std::vector<std::int64_t> cuts = renderHitMap(starts, lengths, 3, period);
    ASSERT_EQ(cuts.size(), 2u);
    // Every sound outlives many passes, so each loses its voice to a later start, past the period.
    for (const std::int64_t cut : cuts) {
        EXPECT_GT(cut, 0);
        EXPECT_EQ(cut % period == 0 || (cut + 1000) % period == 0, true) << cut;
    }
    EXPECT_GT(cuts[0], static_cast<std::int64_t>(period));
}

TEST(VoiceCutPoints, LongestSongAtTheSlowestTempoAndHighestRate) {
    // 2048 steps at 20 BPM and 768 kHz: 1,179,648,000 frames, so two passes either side pass the
    // 32-bit range. A sound ringing over the end takes the start of the next pass; the pass
    // before takes the voice of nothing that has ended.
    const std::int32_t period = 1'179'648'000;
    const std::vector<std::int32_t> starts{period - 1000, 2000};
    const std::vector<std::int32_t> lengths{5000, 10};
    const std::vector<std::int64_t> cuts = renderHitMap(starts, lengths, 1, period);
    EXPECT_EQ(cuts, (std::vector<std::int64_t>{static_cast<std::int64_t>(period) + 2000, -1}));
}

}  // namespace
}  // namespace km
