#include "engine/reverse_sound.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/shaped_sound.h"
#include "model/det_math.h"
#include "support/fake_catalog.h"

namespace {

constexpr double kRevTwoPi = 6.283185307179586;
constexpr int kRevRate = 44100;

// A clap-like hit: `silenceMs` of nothing, then a 1 kHz tone decaying over `bodyMs`.
std::vector<float> clapFixture(double silenceMs, double bodyMs) {
    const auto silence = static_cast<std::size_t>(silenceMs * kRevRate / 1000.0);
    const auto body = static_cast<std::size_t>(bodyMs * kRevRate / 1000.0);
    std::vector<float> out(silence + body, 0.0f);
    for (std::size_t i = 0; i < body; ++i) {
        const double t = static_cast<double>(i) / kRevRate;
        out[silence + i] = static_cast<float>(0.9 * std::exp(-t * 8.0) * std::sin(kRevTwoPi * 1000.0 * t));
    }
    return out;
}

// A hat-like hit played forwards: a loud 5 ms burst, a quiet ring of `ringMs`, then silence.
// Reversed, its loud moment lies about `ringMs` into the sound.
std::vector<float> hatFixture(double ringMs) {
    const auto burst = static_cast<std::size_t>(5.0 * kRevRate / 1000.0);
    const auto ring = static_cast<std::size_t>(ringMs * kRevRate / 1000.0);
    std::vector<float> out(burst + ring + 882, 0.0f);
    for (std::size_t i = 0; i < burst + ring; ++i) {
        const float level = i < burst ? 0.9f : 0.1f;
        out[i] = level * static_cast<float>(std::sin(kRevTwoPi * 6000.0 * static_cast<double>(i) / kRevRate));
    }
    return out;
}

struct Reversed {
    std::vector<float> left;
    std::vector<float> right;
    float leadMs = 0.0f;
};

Reversed reverseOf(km::Role role, std::vector<float> source, float leadMs, float lenMs = 0.0f, float limitMs = 0.0f,
                   float tailMs = 0.0f) {
    km::Track part;
    part.role = role;
    part.rev_len_ms = lenMs;
    part.rev_limit_ms = limitMs;
    part.rev_tail_ms = tailMs;
    Reversed r;
    r.left = std::move(source);
    r.leadMs = leadMs;
    km::shapeReverseSound(part, kRevRate, r.left, r.right, r.leadMs);
    return r;
}

double raisedCosineGain(std::size_t i, std::size_t n) {
    return 0.5 - 0.5 * km::detCos((static_cast<double>(i) + 0.5) * 3.14159265358979 / static_cast<double>(n));
}

TEST(ReverseClap, KeepsAtMostItsLengthOfSoundLeadingIntoTheTransient) {
    const std::vector<float> source = clapFixture(5.0, 600.0);
    const Reversed r = reverseOf(km::RoleReverseClap, source, 0.0f);
    ASSERT_EQ(r.left.size(), 11025u);  // 250 ms
    EXPECT_EQ(r.right, r.left);        // an empty right side becomes the left

    // Without a lead the segment starts at the first frame at a quarter of the peak.
    float peak = 0.0f;
    for (float v : source) peak = std::max(peak, std::fabs(v));
    std::size_t start = 0;
    while (std::fabs(source[start]) < 0.25f * peak) ++start;
    const std::size_t n = r.left.size();
    for (std::size_t k = 88; k < 400; ++k) ASSERT_EQ(r.left[n - 1 - k], source[start + k]) << k;
    EXPECT_NEAR(r.leadMs, (static_cast<double>(n) - static_cast<double>(start)) / 44.1, 1e-3);
}

TEST(ReverseClap, APreTransientStartsTheSegmentAndTheWholeLengthLeads) {
    const std::vector<float> source = clapFixture(10.0, 400.0);
    const Reversed r = reverseOf(km::RoleReverseClap, source, 10.0f, 100.0f);
    const std::size_t n = r.left.size();
    ASSERT_EQ(n, 4410u);
    EXPECT_FLOAT_EQ(r.leadMs, 100.0f);
    // The last frames are the transient at 10 ms (frame 441), under a 2 ms fade-out.
    for (std::size_t k = 88; k < 300; ++k) ASSERT_EQ(r.left[n - 1 - k], source[441 + k]) << k;
    EXPECT_NEAR(r.left[n - 1], source[441] * raisedCosineGain(0, 88), 1e-7);
    // A raised-cosine fade-in over 10 % of the length (441 frames).
    const float unfaded = source[441 + n - 1 - 220];
    EXPECT_NEAR(r.left[220], unfaded * raisedCosineGain(220, 441), 1e-6);
    EXPECT_EQ(r.left[441], source[441 + n - 1 - 441]);
}

TEST(ReverseClap, RefusesWhatItCannotPlace) {
    struct Case {
        const char* what;
        std::vector<float> source;
        float leadMs;
        std::int32_t rate;
    };
    const Case cases[] = {
        {"shorter than 12.5 ms", clapFixture(0.0, 10.0), 0.0f, kRevRate},
        {"a lead past the sound's end", clapFixture(0.0, 100.0), 500.0f, kRevRate},
        {"silence", std::vector<float>(4410, 0.0f), 0.0f, kRevRate},
        {"no audio", {}, 3.0f, kRevRate},
        {"no rate", clapFixture(0.0, 100.0), 0.0f, 0},
    };
    for (const Case& c : cases) {
        km::Track part;
        part.role = km::RoleReverseClap;
        std::vector<float> left = c.source;
        std::vector<float> right = c.source;
        float lead = c.leadMs;
        km::shapeReverseSound(part, c.rate, left, right, lead);
        EXPECT_TRUE(left.empty() && right.empty()) << c.what;
        EXPECT_EQ(lead, 0.0f) << c.what;
    }
}

TEST(ReverseHat, PlacesItsPeakAndKeepsItWithinTheLimits) {
    // Peak about 40 ms in: placed, the lead on the peak.
    Reversed r = reverseOf(km::RoleReverseHat, hatFixture(40.0), 0.0f);
    ASSERT_FALSE(r.left.empty());
    EXPECT_GT(r.leadMs, 38.0f);
    EXPECT_LT(r.leadMs, 43.0f);
    const float placedLead = r.leadMs;

    // A latest peak position trims the start until the peak fits.
    r = reverseOf(km::RoleReverseHat, hatFixture(60.0), 0.0f, 0.0f, 30.0f);
    ASSERT_FALSE(r.left.empty());
    EXPECT_LE(r.leadMs, 30.0f + 1.0f / 44.1f);
    EXPECT_GE(r.leadMs, 18.0f);

    // A wanted length trims from the start too.
    r = reverseOf(km::RoleReverseHat, hatFixture(60.0), 0.0f, 50.0f);
    EXPECT_EQ(r.left.size(), 2205u);
    EXPECT_GE(r.leadMs, 18.0f);

    // A tail keeps that much after the peak, faded out.
    r = reverseOf(km::RoleReverseHat, hatFixture(40.0), 0.0f, 0.0f, 0.0f, 2.0f);
    EXPECT_FLOAT_EQ(r.leadMs, placedLead);
    EXPECT_EQ(r.left.size(), 88u + static_cast<std::size_t>(std::lround(r.leadMs * 44.1)));
    EXPECT_EQ(r.right, r.left);
}

TEST(ReverseHat, RefusesAPeakTooEarlyOrOneThatCannotBeMovedInTime) {
    const Reversed early = reverseOf(km::RoleReverseHat, hatFixture(15.0), 0.0f);
    EXPECT_TRUE(early.left.empty());
    EXPECT_EQ(early.leadMs, 0.0f);

    const Reversed squeezed = reverseOf(km::RoleReverseHat, hatFixture(60.0), 0.0f, 0.0f, 1.0f);
    EXPECT_TRUE(squeezed.left.empty() && squeezed.right.empty());
    EXPECT_EQ(squeezed.leadMs, 0.0f);
}

TEST(ReverseSound, OtherRolesAreLeftAlone) {
    const std::vector<float> source = clapFixture(0.0, 50.0);
    const Reversed r = reverseOf(km::RoleClap, source, 4.0f);
    EXPECT_EQ(r.left, source);
    EXPECT_EQ(r.leadMs, 4.0f);
}

TEST(ReverseSound, ShapedSoundOfAReversePartIsReversed) {
    km::Sample clap = kmtest::librarySound("clap_1", "Clap_Main", "CLAP");
    clap.left = clapFixture(10.0, 400.0);
    clap.frames = clap.left.size();
    clap.pre_ms = 10.0f;
    auto catalog = kmtest::catalogOf({clap});
    km::Track part;
    part.role = km::RoleReverseClap;
    part.sample = "clap_1";
    part.rev_len_ms = 100.0f;
    auto shaped = km::renderShapedSound(part, *catalog);
    ASSERT_EQ(shaped->left.size(), 4410u);
    EXPECT_FLOAT_EQ(shaped->leadMs, 100.0f);
    EXPECT_NEAR(km::partLeadSeconds(part, *catalog, shaped.get()), 0.1, 1e-7);

    // A forward cut belongs to forward sounds only.
    part.fwd_cut_ms = 20.0f;
    EXPECT_EQ(km::renderShapedSound(part, *catalog)->left, shaped->left);
}

TEST(PeakOnsetFrame, FindsWhereTheLoudestWindowsBegin) {
    EXPECT_EQ(km::peakOnsetFrame({}, {}, 48000), 0u);
    // Windows of 96 frames every 48: the two windows holding frame 1000 start at 912 and 960.
    std::vector<float> click(3000, 0.0f);
    click[1000] = 1.0f;
    EXPECT_EQ(km::peakOnsetFrame(click, click, 48000), 960u);
    // The louder side counts.
    std::vector<float> quiet(3000, 0.0f);
    EXPECT_EQ(km::peakOnsetFrame(quiet, click, 48000), 960u);
    // Never past the end.
    EXPECT_EQ(km::peakOnsetFrame({1.0f, 1.0f}, {1.0f, 1.0f}, 48000), 2u);
}

TEST(FadeOutTail, FadesTheLastFramesOrTheWholeSound) {
    std::vector<float> left(10, 1.0f);
    std::vector<float> right(10, -1.0f);
    km::fadeOutTail(left, right, 100);
    for (std::size_t k = 0; k < 10; ++k) {
        EXPECT_NEAR(left[9 - k], raisedCosineGain(k, 10), 1e-7) << k;
        EXPECT_NEAR(right[9 - k], -raisedCosineGain(k, 10), 1e-7) << k;
    }
    std::vector<float> longer(20, 1.0f);
    std::vector<float> longerRight = longer;
    km::fadeOutTail(longer, longerRight, 4);
    EXPECT_EQ(longer[15], 1.0f);
    EXPECT_NEAR(longer[16], raisedCosineGain(3, 4), 1e-7);
}

}  // namespace
