#include "catalog/energy_envelope.h"

#include <vector>

#include <gtest/gtest.h>

namespace {

constexpr int kEnvelopeRate = 44100;  // windows of 88 frames every 44

struct Range {
    bool found;
    std::uint64_t first;
    std::uint64_t last;
};

Range envelopeOf(const std::vector<float>& left, const std::vector<float>* right = nullptr, int rate = kEnvelopeRate) {
    Range range{};
    range.found = km::energyEnvelope(left.data(), right ? right->data() : nullptr, left.size(), rate, range.first,
                                     range.last);
    return range;
}

// Silence with `level` in the frames [from, to).
std::vector<float> burst(std::size_t frames, std::size_t from, std::size_t to, float level = 0.5f) {
    std::vector<float> side(frames, 0.0f);
    for (std::size_t i = from; i < to; ++i) side[i] = (i % 2 == 0) ? level : -level;
    return side;
}

TEST(EnergyEnvelope, NothingToMeasureGivesNoRange) {
    std::uint64_t first = 7, last = 7;
    EXPECT_FALSE(km::energyEnvelope(nullptr, nullptr, 100, kEnvelopeRate, first, last));
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(last, 0u);
    const std::vector<float> sound = burst(1000, 0, 1000);
    EXPECT_FALSE(km::energyEnvelope(sound.data(), nullptr, 0, kEnvelopeRate, first, last));
    EXPECT_FALSE(km::energyEnvelope(sound.data(), nullptr, sound.size(), 0, first, last));
    EXPECT_EQ(km::activeLengthMs(sound.data(), nullptr, sound.size(), 0), 0.0);
}

TEST(EnergyEnvelope, QuietBuffersAtOrBelowTheFloorAreSilent) {
    // A constant level of the floor itself: every window's RMS equals it, which is not above it.
    const std::vector<float> atFloor(4410, static_cast<float>(km::kEnvelopeSilenceFloor * 0.999));
    EXPECT_FALSE(envelopeOf(atFloor).found);
    EXPECT_EQ(km::activeLengthMs(atFloor.data(), nullptr, atFloor.size(), kEnvelopeRate), 0.0);
}

TEST(EnergyEnvelope, ARunOfLoudWindowsGivesItsSpan) {
    // Loud from frame 4400 to 8800: windows 99..200 hold some of it.
    const std::vector<float> sound = burst(44100, 4400, 8800);
    const Range range = envelopeOf(sound);
    ASSERT_TRUE(range.found);
    EXPECT_EQ(range.first, 99u * 44);
    EXPECT_EQ(range.last, 199u * 44 + 88);
    EXPECT_DOUBLE_EQ(km::activeLengthMs(sound.data(), nullptr, sound.size(), kEnvelopeRate),
                     static_cast<double>(range.last - range.first) * 1000.0 / kEnvelopeRate);
}

TEST(EnergyEnvelope, AClickOfTwoWindowsSpansBoth) {
    // Frames 44..87 lie in windows 0 and 1 only (window 2 starts at 88).
    const std::vector<float> sound = burst(4410, 44, 88);
    const Range range = envelopeOf(sound);
    ASSERT_TRUE(range.found);
    EXPECT_EQ(range.first, 0u);
    EXPECT_EQ(range.last, 44u + 88);
}

TEST(EnergyEnvelope, AnIsolatedLateWindowDoesNotExtendARun) {
    std::vector<float> sound = burst(44100, 0, 100);  // windows 0..2 loud
    sound[30000] = 0.5f;                               // windows 680 and 681 only
    const Range range = envelopeOf(sound);
    ASSERT_TRUE(range.found);
    EXPECT_EQ(range.first, 0u);
    EXPECT_EQ(range.last, 2u * 44 + 88);
}

TEST(EnergyEnvelope, TheLouderSideDecidesAndAMissingRightSideIsTheLeft) {
    const std::vector<float> left = burst(8820, 1000, 2000);
    const std::vector<float> right = burst(8820, 3000, 5000);
    const Range both = envelopeOf(left, &right);
    EXPECT_EQ(both.first, 21u * 44);  // window 21 covers frames 924..1011
    EXPECT_EQ(both.last, 113u * 44 + 88);
    const Range alone = envelopeOf(left);
    const Range twice = envelopeOf(left, &left);
    EXPECT_EQ(alone.first, twice.first);
    EXPECT_EQ(alone.last, twice.last);
}

TEST(EnergyEnvelope, VeryLowRatesUseOneFrameWindowsAndShortLastWindowsTheirOwnLength) {
    // At 400 Hz both the window and the hop round to one frame.
    const std::vector<float> sound = burst(40, 10, 20);
    const Range range = envelopeOf(sound, nullptr, 400);
    ASSERT_TRUE(range.found);
    EXPECT_EQ(range.first, 10u);
    EXPECT_EQ(range.last, 20u);
    // A quiet body and a loud last 10 frames: the last window divides by its own 10 frames, so
    // the peak is the full level and the body falls below the threshold.
    std::vector<float> tail = burst(4410, 4400, 4410);
    for (std::size_t i = 0; i < 4400; ++i) tail[i] = 0.002f;
    const Range end = envelopeOf(tail);
    ASSERT_TRUE(end.found);
    EXPECT_EQ(end.first, 99u * 44);
    EXPECT_EQ(end.last, 4410u);
}

}  // namespace
