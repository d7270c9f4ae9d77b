/*
 * Checks the master effect from its single functions up to whole renders. Most tests switch an
 * effect on, run tones or silence through it, and then read both the samples and the internal
 * state. Smoothing, tail and limiter carry over from one call to the next, so the order of calls
 * and the exact frame counts matter. The offline tests compare a warmed-up loop with the second
 * pass of the same loop played twice. The last tests hold block processing to a plain
 * frame-by-frame reference and the vector paths to one another.
 */
#include "engine/master_effect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/allocation_counter.h"
#include "support/vector_paths.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;

// A stereo test signal: a low tone on the left, a brighter one on the right.
void masterTone(std::vector<double>& left, std::vector<double>& right, std::size_t frames, double rate, double amplitude) {
    // Each channel adds a second tone at 0.3 of the amplitude, so peaks can come near 1.3 x
    // amplitude: an amplitude of 1.0 goes over full scale.
    left.resize(frames);
    right.resize(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        left[i] = amplitude * std::sin(kTwoPi * 110.0 * t) + 0.3 * amplitude * std::sin(kTwoPi * 3500.0 * t);
        right[i] = amplitude * std::sin(kTwoPi * 220.0 * t) + 0.3 * amplitude * std::sin(kTwoPi * 5000.0 * t);
    }
}

// The same signal in floats, as the master effect takes it.
void masterTone(std::vector<float>& left, std::vector<float>& right, std::size_t frames, double rate, double amplitude) {
    // Computed in double and rounded once at the end, so both overloads describe the same signal
    // and differ only by float rounding.
    std::vector<double> l64, r64;
    masterTone(l64, r64, frames, rate, amplitude);
    left.assign(l64.begin(), l64.end());
    right.assign(r64.begin(), r64.end());
}

// Comparing bytes is stricter than ==: 0.0 and -0.0 differ here, and a NaN matches itself when its
// bits are the same.
bool bitwiseEqual(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// Switched on at `percent` and reset, so the mix starts fully processed.
void switchOn(km::MasterEffect& effect, float percent, double rate = 48000.0) {
    // The reset has to come last, because it jumps the smoothed values to the targets set just
    // before it. Without it the mix would start at 0 and fade in.
    effect.setSampleRate(rate);
    effect.setAmount(percent);
    effect.setEnabled(true);
    effect.reset();
}

// Silence still moves the smoothing, the tail count and the limiter on by one step a frame, so
// this serves as a clock for the tests. It allocates its buffers, so it must stay out of
// allocation-counted scopes.
void runSilence(km::MasterEffect& effect, std::size_t frames) {
    std::vector<double> l(frames, 0.0), r(frames, 0.0);
    effect.process(l.data(), r.data(), frames);
}

// A tail count equal to the tail length means the tail has run out, which is why a new effect is
// idle.
TEST(MasterEffect, StartsIdleAt48kWithAQuarterSecondTail) {
    km::MasterEffect effect;
    EXPECT_EQ(effect.sampleRate(), 48000.0);
    EXPECT_EQ(effect.tailLength(), 12000u);
    EXPECT_EQ(effect.tailCount(), 12000u);
    EXPECT_FALSE(effect.isActive());

    struct Case {
        double rate;
        double used;
        std::uint64_t tail;
        std::size_t widenerDelay;
    };
    // The tail is a quarter of the rate, and the widener delay is the rate x 0.00023 rounded:
    // 48000 gives 11.04, so 11, and 8000 gives 1.84, so 2. Rates below 8000, above 768000 or not a
    // number are replaced by 48000.
    const Case cases[] = {
        {44100, 44100, 11025, 10}, {48000, 48000, 12000, 11}, {8000, 8000, 2000, 2},
        {768000, 768000, 192000, 127},  // lround(176.64) held to the ring
        {7999, 48000, 12000, 11},       {1e6, 48000, 12000, 11}, {NAN, 48000, 12000, 11},
    };
    // One effect takes all the rates in turn, so 7999 arriving after 768000 shows that a refused
    // rate falls back to 48000 and does not keep the previous one.
    for (const Case& c : cases) {
        effect.setSampleRate(c.rate);
        EXPECT_EQ(effect.sampleRate(), c.used) << c.rate;
        EXPECT_EQ(effect.tailLength(), c.tail) << c.rate;
        EXPECT_EQ(effect.tailCount(), c.tail) << c.rate;
        EXPECT_EQ(effect.state()->widenerDelay, c.widenerDelay) << c.rate;
    }
}

TEST(MasterEffect, DriveAndWidenerFollowTheAmount) {
    struct Case {
        float amount;
        float drive;
        float widener;
    };
    // The drive is 12 dB times the amount: 0.25 gives 3 dB, a factor of 1.4125. The widener weight
    // has two straight parts, amount / 3 up to 0.1 at 0.3, then a slower rise to 0.15 at 1: at
    // 0.65 it is halfway between, 0.125.
    const Case cases[] = {
        {0.0f, 1.0f, 0.0f},          {0.25f, 1.4125375f, 0.0833333f}, {0.3f, 1.5135612f, 0.1f},
        {0.65f, 2.4547089f, 0.125f}, {1.0f, 3.9810717f, 0.15f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(km::masterDrive(c.amount), c.drive, 1e-5) << c.amount;
        EXPECT_NEAR(km::masterWidenerWeight(c.amount), c.widener, 1e-6) << c.amount;
    }
}

TEST(MasterEffect, OwnTanhIsWithinOneUnitInTheLastPlace) {
    // The step widens with the distance from 0, so the sweep is dense where tanh bends and still
    // reaches about 17.8 on both sides.
    for (int i = -24000; i <= 24000; ++i) {
        const float x = static_cast<float>(i) * 0.0005f * (1.0f + std::fabs(static_cast<float>(i)) * 0.00002f);
        const float want = static_cast<float>(std::tanh(static_cast<double>(x)));  // correctly rounded
        const float got = km::masterTanh(x);
        // The allowed error is the gap between the wanted float and its neighbour, so it shrinks
        // with the result. At x = 0 only the smallest denormal is left as slack.
        ASSERT_LE(std::fabs(got - want), std::fabs(std::nextafter(want, 2.0f) - want)) << x;
    }
    // The values just below and at 0.55 and 9.1 catch a jump between neighbouring inputs. The tiny
    // ones need a result as exact as the input itself, and the huge ones have to settle at 1 or
    // -1.
    for (float x : {1e-30f, -3e-8f, 0.5499999f, 0.55f, 9.0999f, 9.1f, 50.0f, -1e30f}) {
        const float want = static_cast<float>(std::tanh(static_cast<double>(x)));
        EXPECT_LE(std::fabs(km::masterTanh(x) - want), std::fabs(std::nextafter(want, 2.0f) - want)) << x;
    }
    EXPECT_EQ(km::masterTanh(0.0f), 0.0f);
    EXPECT_EQ(km::masterTanh(INFINITY), 1.0f);
    EXPECT_EQ(km::masterTanh(-INFINITY), -1.0f);
    EXPECT_TRUE(std::isnan(km::masterTanh(NAN)));
}

TEST(MasterEffect, OwnSineIsWithinOneUnitInTheLastPlace) {
    // The high band's driven values stay within a few units; far beyond them, and for what is
    // not a number, the library's sinf answers.
    const auto within = [](float x) {
        const float want = static_cast<float>(std::sin(static_cast<double>(x)));  // correctly rounded
        const float got = km::masterSin(x);
        return std::fabs(got - want) <= std::fabs(std::nextafter(want, 2.0f) - want);
    };
    // The same widening sweep as for tanh, here reaching 200 on both sides, which is more than 30
    // full turns each way.
    for (int i = -400000; i <= 400000; ++i) {
        const float x = static_cast<float>(i) * 0.0001f * (1.0f + std::fabs(static_cast<float>(i)) * 0.00001f);
        ASSERT_TRUE(within(x)) << x;
    }
    // Close to a multiple of pi the sine is almost 0 and so is the allowed error: 355 is nearly
    // 113 pi and its sine is only about -0.00003. An inexact reduction of the angle would show
    // here first.
    for (float x : {1e-30f, -3e-8f, 0.001f, 3.14159274f, -3.14159274f, 1.57079637f, 6.28318548f, 355.0f, 32767.9f,
                    32768.0f, 40000.0f, -1e30f}) {
        EXPECT_TRUE(within(x)) << x;
    }
    EXPECT_EQ(km::masterSin(0.0f), 0.0f);
    EXPECT_TRUE(std::isnan(km::masterSin(INFINITY)));
    EXPECT_TRUE(std::isnan(km::masterSin(NAN)));
}

TEST(MasterEffect, AmountIsReadFromAPercentAndItsDropStartsTheTail) {
    km::MasterEffect effect;
    effect.setEnabled(true);
    // Percents are held to 0 to 100 before they become an amount: 150 gives 1.0 and -5 gives 0.
    // NaN also gives 0, so it cannot reach the smoothing.
    const float percents[] = {50.0f, 150.0f, -5.0f, NAN, 100.0f};
    const double amounts[] = {0.5, 1.0, 0.0, 0.0, 1.0};
    for (int i = 0; i < 5; ++i) {
        effect.setAmount(percents[i]);
        EXPECT_DOUBLE_EQ(effect.amount(), amounts[i]) << percents[i];
    }
    // Processing with an amount holds the tail count at 0. Dropping the amount to 0 therefore
    // leaves the full 12000 frames to run before the effect goes idle.
    runSilence(effect, 256);
    EXPECT_EQ(effect.tailCount(), 0u);
    effect.setAmount(0.0f);
    EXPECT_EQ(effect.tailCount(), 0u);
    EXPECT_TRUE(effect.isActive());
    runSilence(effect, 12000);
    EXPECT_FALSE(effect.isActive());
}

TEST(MasterEffect, MixFadesInAndOutWithEightMillisecondSmoothing) {
    km::MasterEffect effect;
    effect.setAmount(100.0f);
    effect.setEnabled(true);
    // The share of the remaining distance covered in one frame. 8 ms at 48 kHz are 384 frames, so
    // this is 1 - exp(-1/384), about 0.0026, and after 384 frames 1 - exp(-1), about 0.63, is
    // covered.
    const double c = 1.0 - std::exp(-1000.0 / (48000.0 * 8.0));
    runSilence(effect, 1);
    EXPECT_NEAR(effect.state()->smoothedMix, c, 1e-7);
    runSilence(effect, 383);  // 8 ms in all: one time constant
    EXPECT_NEAR(effect.state()->smoothedMix, 1.0 - std::exp(-1.0), 2e-3);
    EXPECT_NEAR(effect.state()->smoothedAmount, 1.0 - std::exp(-1.0), 2e-3);
    // 25 time constants. The exact comparison below holds only because the smoothing sets the
    // value to its target once it is close.
    runSilence(effect, 9600);
    EXPECT_EQ(effect.state()->smoothedMix, 1.0f);  // snapped

    // Switched off: processed for exactly 12000 more frames while fading to dry, then idle.
    effect.setEnabled(false);
    EXPECT_TRUE(effect.isActive());
    runSilence(effect, 384);
    EXPECT_NEAR(effect.state()->smoothedMix, std::exp(-1.0), 2e-3);
    // 384 + 11615 = 11999 frames since the switch-off, so the effect must still be active, and the
    // single frame after it completes the 12000.
    runSilence(effect, 12000 - 384 - 1);
    EXPECT_TRUE(effect.isActive());
    runSilence(effect, 1);
    EXPECT_FALSE(effect.isActive());
    EXPECT_EQ(effect.state()->smoothedMix, 0.0f);

    // A reset jumps straight to the target.
    effect.setEnabled(true);
    effect.reset();
    EXPECT_EQ(effect.state()->smoothedMix, 1.0f);
    EXPECT_EQ(effect.tailCount(), 0u);
}

TEST(MasterEffect, PassesTheInputThroughUntouchedWhileIdle) {
    std::vector<double> left, right;
    masterTone(left, right, 3000, 48000.0, 0.4);
    left[5] = 0.1;  // not a float value: a round trip through float would change it
    const std::vector<double> inLeft = left, inRight = right;

    // Enabled with no amount, and an amount without being enabled, are both idle. The samples must
    // then skip the conversion to float altogether, or the 0.1 above would come back changed.
    km::MasterEffect enabledAtZero;
    enabledAtZero.setEnabled(true);
    enabledAtZero.process(left.data(), right.data(), left.size());
    EXPECT_TRUE(bitwiseEqual(left, inLeft));
    EXPECT_TRUE(bitwiseEqual(right, inRight));

    km::MasterEffect disabledWithAmount;
    disabledWithAmount.setAmount(80.0f);
    disabledWithAmount.process(left.data(), nullptr, left.size());
    EXPECT_TRUE(bitwiseEqual(left, inLeft));

    // With an amount and switched on the signal is processed.
    km::MasterEffect on;
    switchOn(on, 80.0f);
    on.process(left.data(), right.data(), left.size());
    EXPECT_FALSE(bitwiseEqual(left, inLeft));
    EXPECT_FALSE(bitwiseEqual(right, inRight));
}

TEST(MasterEffect, DryReferenceIsPhaseMatchedWithoutChangingLevel) {
    // At a tiny amount the result is the dry reference: the input through the bands' allpasses,
    // every frequency at its own level.
    for (double hz : {40.0, 300.0, 1000.0, 4000.0, 12000.0}) {
        km::MasterEffect effect;
        // A hundredth of a percent is enough to make the effect run, but adds next to no drive or
        // widening.
        switchOn(effect, 0.01f);
        std::vector<double> left(24000), right(24000);
        for (std::size_t i = 0; i < left.size(); ++i) left[i] = right[i] = 0.5 * std::sin(kTwoPi * hz * i / 48000.0);
        const std::vector<double> input = left;
        effect.process(left.data(), right.data(), left.size());
        double inEnergy = 0.0;
        double outEnergy = 0.0;
        // The first 12000 frames are left out while the filters settle. The other 12000 hold whole
        // cycles of every tone, 10 of them at 40 Hz, so a phase shift alone cannot change the
        // energy.
        for (std::size_t i = 12000; i < left.size(); ++i) {
            inEnergy += input[i] * input[i];
            outEnergy += left[i] * left[i];
        }
        EXPECT_NEAR(std::sqrt(outEnergy / inEnergy), 1.0, 2e-3) << hz;
        EXPECT_FALSE(bitwiseEqual(left, input)) << hz;  // shifted in phase
    }
}

TEST(MasterEffect, LimiterHoldsLoudInputBelowFullScaleAndRecovers) {
    km::MasterEffect effect;
    switchOn(effect, 100.0f);
    std::vector<double> left, right;
    masterTone(left, right, 48000, 48000.0, 1.0);
    effect.process(left.data(), right.data(), left.size());
    EXPECT_LT(effect.state()->limiterGain, 0.7f);
    double peak = 0.0;
    // The first 100 ms are skipped, so only the settled limiter is judged. The lower bound of 0.5
    // keeps a limiter that simply crushes the signal from passing.
    for (std::size_t i = 4800; i < left.size(); ++i) peak = std::max({peak, std::fabs(left[i]), std::fabs(right[i])});
    EXPECT_LT(peak, 1.0);
    EXPECT_GT(peak, 0.5);

    runSilence(effect, 24000);  // the 50 ms release, ten times over
    EXPECT_GT(effect.state()->limiterGain, 0.999f);

    // Quiet material never engages it.
    km::MasterEffect quiet;
    switchOn(quiet, 100.0f);
    masterTone(left, right, 4800, 48000.0, 0.02);
    quiet.process(left.data(), right.data(), left.size());
    // Exactly 1, not nearly: the gain must never have moved. The input peaks at no more than
    // 0.026, far below full scale even with the full drive of about 4.
    EXPECT_EQ(quiet.state()->limiterGain, 1.0f);
}

TEST(MasterEffect, NonFiniteInputIsSilenceAndAnOverflowRecovers) {
    km::MasterEffect effect;
    switchOn(effect, 60.0f);
    std::vector<double> left, right;
    masterTone(left, right, 2048, 48000.0, 0.3);
    // Samples that are not finite are replaced by 0 before they reach the bands, so they leave the
    // state intact and the error count at 0.
    left[100] = NAN;
    right[200] = INFINITY;
    effect.process(left.data(), right.data(), left.size());
    for (std::size_t i = 0; i < left.size(); ++i) ASSERT_TRUE(std::isfinite(left[i]) && std::isfinite(right[i])) << i;
    EXPECT_EQ(effect.state()->errorCount, 0u);

    // A huge finite sample overflows inside the bands: that frame stays dry, the state starts
    // again and the effect fades back in.
    masterTone(left, right, 2048, 48000.0, 0.3);
    // 3e38 is still a finite float, just under the largest, so it passes the input check and only
    // overflows in the arithmetic behind it.
    left[10] = 3e38;
    effect.process(left.data(), right.data(), left.size());
    EXPECT_EQ(effect.state()->errorCount, 1u);
    for (std::size_t i = 0; i < left.size(); ++i) ASSERT_TRUE(std::isfinite(left[i]) && std::isfinite(right[i])) << i;
    // The loud frame itself stays in the output as dry signal, so the level is checked only well
    // after it.
    for (std::size_t i = 1024; i < left.size(); ++i) ASSERT_LT(std::fabs(left[i]) + std::fabs(right[i]), 2.0) << i;
    // The mix restarted from 0 at frame 10 and has had 2037 frames, about 5.3 time constants, to
    // return: near 0.995, but not yet snapped to 1.
    EXPECT_GT(effect.state()->smoothedMix, 0.9f);
    EXPECT_LT(effect.state()->smoothedMix, 1.0f);
}

TEST(MasterEffect, MonoUseProcessesTheLeftOnlyWithoutWidening) {
    km::MasterEffect effect;
    switchOn(effect, 100.0f);
    std::vector<double> left, right;
    masterTone(left, right, 4096, 48000.0, 0.5);
    const std::vector<double> inLeft = left;
    effect.process(left.data(), nullptr, left.size());
    EXPECT_FALSE(bitwiseEqual(left, inLeft));
    // A mono call has no side signal to delay, so nothing may have been written into the widener's
    // ring.
    for (float v : effect.state()->widener) EXPECT_EQ(v, 0.0f);
}

TEST(MasterEffect, WorksAtEveryRateTheEngineTakes) {
    for (double rate : {8000.0, 22050.0, 44100.0, 96000.0, 384000.0, 768000.0}) {
        km::MasterEffect effect;
        switchOn(effect, 100.0f, rate);
        std::vector<double> left, right;
        masterTone(left, right, 8192, rate, 0.8);
        effect.process(left.data(), right.data(), left.size());
        double energy = 0.0;
        for (std::size_t i = 0; i < left.size(); ++i) {
            ASSERT_TRUE(std::isfinite(left[i]) && std::isfinite(right[i])) << rate;
            energy += left[i] * left[i];
        }
        // An output of all zeros would pass the finite check, so some energy is asked for as well.
        EXPECT_GT(energy, 1.0) << rate;
        EXPECT_EQ(effect.state()->errorCount, 0u) << rate;
    }
}

TEST(MasterEffect, ProcessingAllocatesNothing) {
    km::MasterEffect effect;
    effect.setAmount(70.0f);
    effect.setEnabled(true);
    std::vector<double> left, right;
    // Built before the counter starts, so that the buffers' own allocations are not counted.
    masterTone(left, right, 1000, 48000.0, 0.5);
    std::uint64_t allocations = 0;
    {
        kmtest::AllocationCounter counter;
        effect.process(left.data(), right.data(), left.size());
        // Dropping the amount, switching off, the fading tail in mono and the reset are covered
        // too, not just steady processing.
        effect.setAmount(20.0f);
        effect.setEnabled(false);
        effect.process(left.data(), nullptr, left.size());
        effect.reset();
        allocations = counter.count();
    }
    EXPECT_EQ(allocations, 0u);
}

TEST(ApplyMasterOffline, WarmUpStartsTheLoopInTheStateItsEndLeaves) {
    std::vector<float> loopL, loopR;
    // 6000 frames at 44.1 kHz last about 0.14 s, well within the two seconds a warm-up may run, so
    // the whole loop is played ahead and the match can be exact.
    masterTone(loopL, loopR, 6000, 44100.0, 0.7);

    // The loop played twice in a row: the second time round is what a warmed-up render gives.
    std::vector<float> twiceL = loopL, twiceR = loopR;
    twiceL.insert(twiceL.end(), loopL.begin(), loopL.end());
    twiceR.insert(twiceR.end(), loopR.begin(), loopR.end());
    km::applyMasterOffline(twiceL.data(), twiceR.data(), twiceL.size(), 44100.0, 75.0f, false);

    std::vector<float> warmL = loopL, warmR = loopR;
    km::applyMasterOffline(warmL.data(), warmR.data(), warmL.size(), 44100.0, 75.0f, true);
    EXPECT_EQ(warmL, std::vector<float>(twiceL.begin() + 6000, twiceL.end()));
    EXPECT_EQ(warmR, std::vector<float>(twiceR.begin() + 6000, twiceR.end()));

    std::vector<float> coldL = loopL, coldR = loopR;
    km::applyMasterOffline(coldL.data(), coldR.data(), coldL.size(), 44100.0, 75.0f, false);
    // The cold render has to equal the first pass, and differ from the warm one. Otherwise a
    // warm-up that did nothing would pass as well.
    EXPECT_EQ(coldL, std::vector<float>(twiceL.begin(), twiceL.begin() + 6000));
    EXPECT_NE(coldL, warmL);
}

TEST(ApplyMasterOffline, ALoopLongerThanTheWarmUpStartsInItsEndStateToFloatRounding) {
    // 2.5 s at 8 kHz, loud for its first 0.4 s: the warm-up runs only the last two seconds.
    constexpr double kRate = 8000.0;
    std::vector<double> l64, r64;
    masterTone(l64, r64, 20000, kRate, 0.2);
    // The loud 3200 frames lie inside the first 4000, which a warm-up over the last 16000 of the
    // 20000 frames never plays. Any trace they leave in the state shows up as a difference.
    for (std::size_t i = 0; i < 3200; ++i) {
        l64[i] *= 4.5;
        r64[i] *= 4.5;
    }
    const std::vector<float> loopL(l64.begin(), l64.end()), loopR(r64.begin(), r64.end());
    std::vector<float> twiceL = loopL, twiceR = loopR;
    twiceL.insert(twiceL.end(), loopL.begin(), loopL.end());
    twiceR.insert(twiceR.end(), loopR.begin(), loopR.end());
    km::applyMasterOffline(twiceL.data(), twiceR.data(), twiceL.size(), kRate, 75.0f, false);
    std::vector<float> warmL = loopL, warmR = loopR, coldL = loopL, coldR = loopR;
    km::applyMasterOffline(warmL.data(), warmR.data(), warmL.size(), kRate, 75.0f, true);
    km::applyMasterOffline(coldL.data(), coldR.data(), coldL.size(), kRate, 75.0f, false);
    double warmOff = 0.0, coldOff = 0.0;
    for (std::size_t i = 0; i < loopL.size(); ++i) {
        // Both renders are measured against the second pass, which begins at frame 20000 of the
        // doubled loop.
        warmOff = std::max({warmOff, std::fabs(double(warmL[i]) - twiceL[20000 + i]), std::fabs(double(warmR[i]) - twiceR[20000 + i])});
        coldOff = std::max(coldOff, std::fabs(double(coldL[i]) - twiceL[20000 + i]));
    }
    // What came before the last two seconds has faded from the state, except where a float
    // smoothing step (the limiter's recovery) stalled a few units of the last place short of its
    // target: that can stay, well below -80 dB.
    EXPECT_LT(warmOff, 1e-4);
    // The cold start is off by more than ten times the limit above, so that limit does tell a
    // warmed-up start from a cold one.
    EXPECT_GT(coldOff, 1e-3);
}

TEST(ApplyMasterOffline, LeavesTheRenderAloneWithoutAnAmount) {
    std::vector<float> inL, inR;
    masterTone(inL, inR, 1000, 48000.0, 0.5);
    // Zero, negative and NaN percents all count as no amount, and asking for a warm-up as well
    // must not change a sample.
    for (float percent : {0.0f, -10.0f, NAN}) {
        std::vector<float> l = inL, r = inR;
        km::applyMasterOffline(l.data(), r.data(), l.size(), 48000.0, percent, true);
        EXPECT_EQ(l, inL);
        EXPECT_EQ(r, inR);
    }
    // A rate it cannot use counts as 48000.
    std::vector<float> odd = inL, oddR = inR, plain = inL, plainR = inR;
    km::applyMasterOffline(odd.data(), oddR.data(), odd.size(), 3.0, 50.0f, false);
    km::applyMasterOffline(plain.data(), plainR.data(), plain.size(), 48000.0, 50.0f, false);
    EXPECT_EQ(odd, plain);
    // Makes sure the effect ran at all, since two untouched renders would be equal too.
    EXPECT_NE(plain, inL);
}

// The effect frame by frame, as its description gives it: smoothing, the band processing of one
// frame, the mix, and the restart after a result that is not finite.
float masterSmoothed(float value, float target, float coefficient) {
    const float next = value + (target - value) * coefficient;
    // Near 1.0 a gap of 1.1e-5 times a coefficient of 0.0026 is less than half the spacing of
    // floats, so the addition changes nothing and the value would stall there for good. Both a
    // stalled step and a gap under 1e-5 therefore land on the target.
    return next == value || std::fabs(target - next) < 1e-5f ? target : next;
}

void masterFrameByFrame(km::MasterDsp& d, float* left, float* right, std::size_t frames, float amount) {
    const bool stereo = right != nullptr;
    for (std::size_t i = 0; i < frames; ++i) {
        // The smoothing moves before the frame is processed, so the first frame already uses the
        // first step and not the starting value.
        d.smoothedMix = masterSmoothed(d.smoothedMix, 1.0f, d.paramSmoothing);
        d.smoothedAmount = masterSmoothed(d.smoothedAmount, amount, d.paramSmoothing);
        if (!std::isfinite(left[i])) left[i] = 0.0f;
        if (stereo && !std::isfinite(right[i])) right[i] = 0.0f;
        const float l = left[i];
        // In mono the left sample stands in for both sides, and only out[0] is checked and mixed.
        const float r = stereo ? right[i] : l;
        float out[2];
        km::masterProcessBands(d, out, l, r, stereo, d.smoothedAmount);
        if (std::isfinite(out[0]) && (!stereo || std::isfinite(out[1]))) {
            left[i] = l + (out[0] - l) * d.smoothedMix;
            if (stereo) right[i] = r + (out[1] - r) * d.smoothedMix;
        } else {
            // Rebuilding at a fixed 48000 ties this reference to states designed for that rate.
            // The failed frame keeps its dry input, and the mix starts again from 0.
            const km::MasterDsp fresh = [&] {
                km::MasterDsp f;
                km::MasterEffect::design(f, 48000.0, amount, true);
                return f;
            }();
            // Read before the state is overwritten, because the fresh state would lose the count
            // of earlier errors.
            const std::uint64_t errors = d.errorCount + 1;
            d = fresh;
            d.smoothedMix = 0.0f;
            d.errorCount = errors;
        }
    }
}

TEST(MasterEffect, ProcessingByBlocksGivesWhatFrameByFrameGives) {
    // Stereo and mono, lengths that are no whole number of blocks, an amount that moves, and a
    // frame that overflows inside the bands in the middle of a block.
    for (const bool stereo : {true, false}) {
        std::vector<float> left, right;
        masterTone(left, right, 3001, 48000.0, 0.9);
        // Frame 1500 is frame 500 of the second call, so the restart happens within a call and
        // under its amount of 0.4.
        left[1500] = 3e38f;
        std::vector<float> refLeft = left, refRight = right;

        auto blocks = std::make_unique<km::MasterDsp>();
        auto frames = std::make_unique<km::MasterDsp>();
        km::MasterEffect::design(*blocks, 48000.0, 0.2, true);
        km::MasterEffect::design(*frames, 48000.0, 0.2, true);
        float* r = stereo ? right.data() : nullptr;
        float* rr = stereo ? refRight.data() : nullptr;
        km::masterProcess(*blocks, left.data(), r, 1000, 0.9f, true);
        masterFrameByFrame(*frames, refLeft.data(), rr, 1000, 0.9f);
        km::masterProcess(*blocks, left.data() + 1000, stereo ? r + 1000 : nullptr, 2001, 0.4f, true);
        masterFrameByFrame(*frames, refLeft.data() + 1000, stereo ? rr + 1000 : nullptr, 2001, 0.4f);

        EXPECT_EQ(left, refLeft) << stereo;
        EXPECT_EQ(right, refRight) << stereo;
        EXPECT_EQ(blocks->errorCount, 1u) << stereo;
        // Equal samples could still hide a state that has drifted, so some of the limiter, tail
        // and filter state is compared as well.
        EXPECT_EQ(blocks->limiterGain, frames->limiterGain) << stereo;
        EXPECT_EQ(blocks->tailMeasure, frames->tailMeasure) << stereo;
        EXPECT_EQ(blocks->outputFilter[1].s1[0], frames->outputFilter[1].s1[0]) << stereo;
    }
}

TEST(MasterEffect, EveryVectorPathGivesTheSameBits) {
    // Stereo and mono, an amount that moves, a block cut short and a frame that overflows.
    for (const bool stereo : {true, false}) {
        std::vector<float> inLeft, inRight;
        masterTone(inLeft, inRight, 5003, 44100.0, 0.95);
        // The first call ends at frame 1777, so this one falls at frame 445 of the second call,
        // and each path has to restart in mid-call.
        inLeft[2222] = 3e38f;
        std::vector<std::vector<float>> outs;
        kmtest::forEachVectorPath([&](const char* path) {
            std::vector<float> left = inLeft, right = inRight;
            auto dsp = std::make_unique<km::MasterDsp>();
            km::MasterEffect::design(*dsp, 44100.0, 0.3, true);
            km::masterProcess(*dsp, left.data(), stereo ? right.data() : nullptr, 1777, 0.9f, true);
            km::masterProcess(*dsp, left.data() + 1777, stereo ? right.data() + 1777 : nullptr, 3226, 0.5f, true);
            EXPECT_EQ(dsp->errorCount, 1u) << path;
            // The right channel is appended so that one comparison covers both. In mono it is the
            // untouched input and equal for every path.
            left.insert(left.end(), right.begin(), right.end());
            outs.push_back(left);
        });
        // Each path is held against the first one run. Where only one path is run, there is
        // nothing to compare and the loop is empty.
        for (std::size_t p = 1; p < outs.size(); ++p) EXPECT_EQ(outs[p], outs[0]) << stereo << " path " << p;
    }
}

}  // namespace
