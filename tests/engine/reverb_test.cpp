/*
 * Runs km::Reverb on impulses and mixed signals and checks the wet output against worked-out
 * numbers. A reverb gives silence until resize has set its rate and room size; after that process
 * takes one frame and processBlock a run of frames, both moving the same delay-line state on.
 * reverbImpulseResponse does not reset the reverb it is handed, so a test can also use it to read
 * out what earlier calls left ringing. Where two routes must lead to the same tail, the outputs
 * are compared exactly, without a tolerance.
 */
#include "engine/reverb.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/allocation_counter.h"

namespace {

std::shared_ptr<std::vector<float>> reverbKeptBuffer;  // escapes, so its allocation stays

// The wet output of `frames` frames after one impulse on each send.
std::vector<float> reverbImpulseResponse(km::Reverb& reverb, float left, float right, int frames) {
    // Interleaved, left before right: frame f lies at out[2 * f] and out[2 * f + 1], so the result
    // holds twice `frames` values.
    std::vector<float> out;
    for (int f = 0; f < frames; ++f) {
        float wl = 0.0f;
        float wr = 0.0f;
        reverb.process(f == 0 ? left : 0.0f, f == 0 ? right : 0.0f, wl, wr);
        out.push_back(wl);
        out.push_back(wr);
    }
    return out;
}

TEST(Reverb, LinesFollowTheFreeverbTuningsScaledToTheRate) {
    km::Reverb reverb;
    reverb.resize(44100, 35);
    const int combs[] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
    const int allpasses[] = {556, 441, 341, 225};
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(reverb.lineLength(k), static_cast<std::size_t>(combs[k])) << k;
        EXPECT_EQ(reverb.lineLength(k + 8), static_cast<std::size_t>(combs[k] + 23)) << k;
    }
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(reverb.lineLength(16 + k), static_cast<std::size_t>(allpasses[k])) << k;
        EXPECT_EQ(reverb.lineLength(20 + k), static_cast<std::size_t>(allpasses[k] + 23)) << k;
    }

    reverb.resize(48000, 35);
    // 1116 x 48000 / 44100 is 1214.69, so rounding instead of cutting would give 1215. The next
    // check catches a spread added without scaling: 1214 + 23 is only 1237.
    EXPECT_EQ(reverb.lineLength(0), 1214u);
    EXPECT_EQ(reverb.lineLength(8), 1239u);  // trunc(1139 x 48000 / 44100)
    EXPECT_EQ(reverb.lineLength(23), 269u);  // trunc(248 x 48000 / 44100)
}

TEST(Reverb, EveryRateTheEngineTakesGivesLinesOfAtLeastOneFrame) {
    struct Case {
        std::int32_t rate;
        std::size_t firstComb;
    };
    const Case cases[] = {
        {8000, 202},      // the lowest rate: trunc(1116 x 8000 / 44100)
        {768000, 19435},  // the highest
        {0, 1116},        // no rate: 44100
        {-1, 1116},
        {1000, 202},        // held to 8000
        {2000000, 19435},   // held to 768000
    };
    for (const Case& c : cases) {
        km::Reverb reverb;
        reverb.resize(c.rate, 35);
        EXPECT_EQ(reverb.lineLength(0), c.firstComb) << c.rate;
        for (int line = 0; line < km::Reverb::kLines; ++line) EXPECT_GE(reverb.lineLength(line), 1u) << c.rate;
        const std::vector<float> out = reverbImpulseResponse(reverb, 1.0f, 0.0f, 25000);  // past the longest comb
        // Silence is finite too, so the isfinite check alone would pass for a reverb that gives
        // nothing.
        bool heard = false;
        for (float v : out) {
            ASSERT_TRUE(std::isfinite(v)) << c.rate;
            heard = heard || v != 0.0f;
        }
        EXPECT_TRUE(heard) << c.rate;
    }
}

TEST(Reverb, RoomSizeMapsToFeedbackAndDamping) {
    struct Case {
        std::int32_t size;
        float feedback;
        float damping;
    };
    // Feedback is 0.7 + 0.27 x size / 100 and damping 0.4 - 0.2 x size / 100, with the size held
    // to 0..100. Size 35 gives 0.7 + 0.0945 = 0.7945 and 0.4 - 0.07 = 0.33.
    const Case cases[] = {{0, 0.7f, 0.4f}, {35, 0.7945f, 0.33f}, {100, 0.97f, 0.2f},
                          {250, 0.97f, 0.2f}, {-20, 0.7f, 0.4f}};
    for (const Case& c : cases) {
        km::Reverb reverb;
        reverb.resize(44100, c.size);
        EXPECT_NEAR(reverb.feedback(), c.feedback, 1e-6) << c.size;
        EXPECT_NEAR(reverb.damping(), c.damping, 1e-6) << c.size;
        reverb.setSize(0);
        EXPECT_NEAR(reverb.feedback(), 0.7f, 1e-6);
    }
}

TEST(Reverb, IsFedInMonoSoEitherSendGivesTheSameTail) {
    km::Reverb fromLeft;
    km::Reverb fromRight;
    fromLeft.resize(48000, 60);
    fromRight.resize(48000, 60);
    const std::vector<float> a = reverbImpulseResponse(fromLeft, 0.8f, 0.0f, 6000);
    const std::vector<float> b = reverbImpulseResponse(fromRight, 0.0f, 0.8f, 6000);
    EXPECT_EQ(a, b);
    // The spread makes the two wet channels differ.
    bool channelsDiffer = false;
    for (std::size_t i = 0; i + 1 < a.size(); i += 2) channelsDiffer = channelsDiffer || a[i] != a[i + 1];
    EXPECT_TRUE(channelsDiffer);
}

TEST(Reverb, IsSilentUntilSizedAndAfterAClear) {
    km::Reverb unsized;
    EXPECT_FALSE(unsized.isSized());
    for (float v : reverbImpulseResponse(unsized, 1.0f, 1.0f, 100)) EXPECT_EQ(v, 0.0f);

    km::Reverb reverb;
    reverb.resize(44100, 100);
    EXPECT_TRUE(reverb.isSized());
    const std::vector<float> ringing = reverbImpulseResponse(reverb, 1.0f, 1.0f, 3000);
    float last = 0.0f;
    float wr = 0.0f;
    reverb.process(0.0f, 0.0f, last, wr);
    ASSERT_NE(last, 0.0f);  // still ringing

    // A size change keeps the tail; a clear silences it from the next frame on.
    reverb.setSize(10);
    reverb.process(0.0f, 0.0f, last, wr);
    EXPECT_NE(last, 0.0f);
    reverb.clear();
    // With no impulse, whatever sounds here comes from the lines. The longest is 1617 + 23 = 1640
    // frames at this rate, so 3000 frames read each of them through at least once.
    for (float v : reverbImpulseResponse(reverb, 0.0f, 0.0f, 3000)) EXPECT_EQ(v, 0.0f);
}

TEST(Reverb, TailDecaysToExactZeroWithoutDenormals) {
    km::Reverb reverb;
    // The lowest rate and the smallest room give the shortest lines and the least feedback, 0.7.
    // Plain multiplying would still not reach zero: 0.7 of the smallest subnormal float rounds
    // back to that same float, so the tail needs an explicit cut to zero.
    reverb.resize(8000, 0);
    const std::vector<float> out = reverbImpulseResponse(reverb, 1.0f, 1.0f, 200000);
    for (float v : out) ASSERT_NE(std::fpclassify(v), FP_SUBNORMAL);
    // 2000 values are 1000 frames, over three trips round the longest line (297 frames at 8000),
    // so a leftover sample cannot hide between echoes.
    for (std::size_t i = out.size() - 2000; i < out.size(); ++i) ASSERT_EQ(out[i], 0.0f) << i;
}

TEST(Reverb, ABadSendSampleDoesNotPoisonTheTail) {
    km::Reverb reverb;
    reverb.resize(44100, 50);
    float wl = 0.0f;
    float wr = 0.0f;
    reverb.process(NAN, 0.0f, wl, wr);
    // The two infinities add up to NaN, so a mono sum can be bad in a way neither side is alone.
    // One such value written into a feedback line would go round for good.
    reverb.process(INFINITY, -INFINITY, wl, wr);
    for (float v : reverbImpulseResponse(reverb, 1.0f, 0.0f, 5000)) ASSERT_TRUE(std::isfinite(v));
}

TEST(Reverb, ProcessingAllocatesNothing) {
    km::Reverb reverb;
    reverb.resize(48000, 35);
    std::vector<float> sendL(512, 0.25f), sendR(512, -0.1f), wetL(512), wetR(512);
    std::uint64_t allocations = 0;
    {
        kmtest::AllocationCounter counter;
        reverb.processBlock(sendL.data(), sendR.data(), wetL.data(), wetR.data(), sendL.size());
        float l = 0.0f;
        float r = 0.0f;
        reverb.process(0.5f, 0.5f, l, r);
        reverb.setSize(80);
        reverb.clear();
        // Read before the counter's scope ends and before any gtest macro runs, since those may
        // allocate themselves.
        allocations = counter.count();
    }
    EXPECT_EQ(allocations, 0u);
    // The counter itself sees allocations.
    kmtest::AllocationCounter counter;
    reverbKeptBuffer = std::make_shared<std::vector<float>>(100);
    EXPECT_GE(counter.count(), 1u);
}

}  // namespace

namespace {

TEST(Reverb, ABlockGivesWhatFrameByFrameGives) {
    // 8 kHz: the shortest line is 40 frames, so blocks of every length cross many wraps.
    for (const std::int32_t rate : {8000, 48000}) {
        km::Reverb byBlock;
        km::Reverb byFrame;
        byBlock.resize(rate, 80);
        byFrame.resize(rate, 80);
        std::vector<float> sendL(5000), sendR(5000);
        for (std::size_t i = 0; i < sendL.size(); ++i) {
            sendL[i] = (i % 700) < 20 ? 0.8f : 0.0f;
            sendR[i] = (i % 333) < 5 ? -0.5f : 0.01f;
        }
        // The blocks below start at frames 0, 1, 64, 128, 193, 393 and 1893, so both bad samples
        // fall well inside a block, not on its edge.
        sendL[1234] = NAN;
        sendR[2001] = -INFINITY;
        std::vector<float> blockL(sendL.size()), blockR(sendL.size()), frameL(sendL.size()), frameR(sendL.size());
        std::size_t at = 0;
        for (const std::size_t n : {1ul, 63ul, 64ul, 65ul, 200ul, 1500ul, 3107ul}) {
            byBlock.processBlock(sendL.data() + at, sendR.data() + at, blockL.data() + at, blockR.data() + at, n);
            at += n;
        }
        ASSERT_EQ(at, sendL.size());
        for (std::size_t i = 0; i < sendL.size(); ++i) byFrame.process(sendL[i], sendR[i], frameL[i], frameR[i]);
        // Vector equality compares floats with ==, and NaN differs from itself, so this also shows
        // that the bad sends left no NaN in the output.
        EXPECT_EQ(blockL, frameL) << rate;
        EXPECT_EQ(blockR, frameR) << rate;
        // Written over its own sends, the wet is the same.
        km::Reverb inPlace;
        inPlace.resize(rate, 80);
        std::vector<float> overL = sendL, overR = sendR;
        // Holds only if both sends of a frame are read before either wet value is written, as the
        // outputs land on the inputs.
        inPlace.processBlock(overL.data(), overR.data(), overL.data(), overR.data(), overL.size());
        EXPECT_EQ(overL, frameL) << rate;
        EXPECT_EQ(overR, frameR) << rate;
        float l = 0.0f, r = 0.0f, l2 = 0.0f, r2 = 0.0f;
        // One more frame on both shows a read position or filter memory that the block path left
        // different, even when its 5000 outputs matched.
        byBlock.process(0.1f, 0.0f, l, r);
        byFrame.process(0.1f, 0.0f, l2, r2);
        EXPECT_EQ(l, l2) << "the same state afterwards";
        EXPECT_EQ(r, r2);
    }
}

}  // namespace
