/*
 * Checks the pass that turns a drum loop into a kit of sounds and a grid of hits, mostly with
 * synthetic loops whose steps and tempo are known. The timing that would normally come from the
 * tempo analysis is handed in directly, so each test sets the bars, BPM and swing the pass starts
 * from, including wrong ones. A loop goes first through a preparation that may refuse it and
 * otherwise fills a working copy, then through the reading that finds hits, groups them into
 * sounds and lays them on steps. The results are compared with the pattern that was rendered, and
 * refusals by their exact message.
 */
#include "analysis/loop_kit_pass.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

#include "support/loop_kit_fixtures.h"
#include "support/one_shot_sounds.h"

namespace {

using kmtest::LoopPattern;
using kmtest::PatternPart;

// Runs both stages on one result. When preparation refuses the loop, the second stage is skipped
// and the result comes back with ok false and the refusal's message, so a caller can compare the
// message without knowing which stage gave it. In the timing, 0 bars stands for a loop not cut to
// whole bars.
km::LoopKitResult kitOf(const km::Sample& loop, const km::LoopKitTiming& timing, int mode = km::kLoopKitTempoAsFound,
                        const km::LoopKitOptions& options = {}) {
    km::LoopKitResult result;
    km::Sample working;
    if (km::prepareLoopForKit(result, loop, kmtest::loopKitReference(), options, working))
        km::kitFromTiming(result, working, timing, kmtest::loopKitReference(), options, mode);
    return result;
}

// Kick, snare and closed hat on steps of their own in each bar; the hat alternates loud and soft.
LoopPattern separatePattern(int bars, double bpm, double swing = 0.5) {
    LoopPattern p;
    p.bpm = bpm;
    p.bars = bars;
    p.swing = swing;
    // Only the hat gets gains; the kick and the snare leave theirs empty. Each bar has 3 kicks, 2
    // snares and 4 hats and no two share a step, so two bars hold 2 x 9 = 18 hits.
    PatternPart kick{kmtest::kitKick(), {}, {}}, snare{kmtest::kitSnare(), {}, {}}, hat{kmtest::kitClosedHat(), {}, {}};
    for (int bar = 0; bar < bars; ++bar) {
        for (int s : {0, 8, 11}) kick.steps.push_back(bar * 16 + s);
        for (int s : {4, 12}) snare.steps.push_back(bar * 16 + s);
        for (int s : {2, 6, 10, 14}) {
            hat.steps.push_back(bar * 16 + s);
            // Steps 2 and 10 leave 2 and are loud; steps 6 and 14 leave 6 and play at half gain.
            // The velocity check further down uses the same remainders.
            hat.gains.push_back(s % 8 == 2 ? 1.0f : 0.5f);
        }
    }
    // The parts are copied here, so they must be complete by now: a step added to kick, snare or
    // hat afterwards would not play.
    p.parts = {kick, snare, hat};
    return p;
}

// Gives the first sound of the role that has hits, or null when there is none; sounds of the role
// without hits are passed over. The pointer leads into the result's own vector, so the result must
// outlive it and its sounds must not be resized meanwhile.
const km::LoopKitSound* soundOfRole(const km::LoopKitResult& r, const std::string& role) {
    for (const km::LoopKitSound& s : r.sounds)
        if (s.role == role && s.hitCount > 0) return &s;
    return nullptr;
}

TEST(LoopKitPass, RefusalsBeforeTheAnalysis) {
    const km::LoopKitRef& ref = kmtest::loopKitReference();
    km::LoopKitRef noLibrary;
    auto sound = [](int rate, double seconds, float value) {
        km::Sample s;
        s.sample_rate = rate;
        // Rounding rather than truncating keeps the lengths near a limit exact: 0.99 s at 8000 Hz
        // is 7920 frames, just under a second, and 60.01 s is 480080, 80 over the limit.
        s.left.assign(static_cast<std::size_t>(std::llround(rate * seconds)), value);
        s.right = s.left;
        return s;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        km::Sample loop;
        const km::LoopKitRef* ref;
        const char* message;
    };
    km::Sample empty;
    // Some rows also fix the order of the checks. Rate 0 comes with no samples at all, yet the
    // rate is what gets reported. The 60 s row is all zeros, so being called silent proves that
    // exactly 60 s got past the length check.
    const Case cases[] = {
        {"rate 7999", sound(7999, 2.0, 0.5f), &ref, "Unsupported sample rate"},
        {"rate 0", sound(0, 0.0, 0.5f), &ref, "Unsupported sample rate"},
        {"no sound", empty, &ref, "The file holds no sound"},
        {"0.99 s", sound(8000, 0.99, 0.5f), &ref, "Too short for a loop (under a second)"},
        {"60.01 s", sound(8000, 60.01, 0.5f), &ref, "Too long: Loop to kit takes loops of up to 60 seconds (8 bars)"},
        {"60 s passes the length check", sound(8000, 60.0, 0.0f), &ref, "The file is silent"},
        {"no library", sound(8000, 2.0, 0.5f), &noLibrary, "The sound library is not loaded yet"},
        {"quiet", sound(8000, 2.0, 0.00009f), &ref, "The file is silent"},
        {"NaN", sound(8000, 2.0, nan), &ref, "The file is silent"},
    };
    for (const Case& c : cases) {
        km::LoopKitResult result;
        // Leftovers from an earlier use: a refusal must clear them and put the other fields back
        // to their defaults, not just set the message.
        result.sounds.resize(2);
        km::Sample working;
        EXPECT_FALSE(km::prepareLoopForKit(result, c.loop, *c.ref, km::LoopKitOptions{}, working)) << c.name;
        EXPECT_EQ(result.message, c.message) << c.name;
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.tempoBpm, 0.0f);
        EXPECT_EQ(result.swing, 0.5f);
        EXPECT_EQ(result.bars, 0);
        EXPECT_TRUE(result.wholeBars);
        EXPECT_TRUE(result.sounds.empty() && result.hits.empty());
    }
}

// A right channel shorter than the left is not padded or read past its end; the left stands in for
// both. The stray 7.0 comes back as 4.0, so the working copy limits extreme samples while the loop
// passed in may hold them.
TEST(LoopKitPass, WorkingCopyUsesTheLeftTwiceWhenTheRightIsShort) {
    km::Sample loop = kmtest::measuredSound(kmtest::noiseHit(1.5, 3.0, 5));
    loop.right.resize(100);
    loop.left[10] = 7.0f;
    km::LoopKitResult result;
    km::Sample working;
    ASSERT_TRUE(km::prepareLoopForKit(result, loop, kmtest::loopKitReference(), {}, working));
    EXPECT_EQ(working.right, working.left);
    EXPECT_EQ(working.left[10], 4.0f);
    EXPECT_EQ(working.gain, 1.0f);
}

TEST(LoopKitPass, KickSnareHatLoopGivesThreeSoundsWithRolesStepsAndVelocities) {
    const LoopPattern pattern = separatePattern(2, 120.0);
    const km::LoopKitResult r = kitOf(kmtest::renderPattern(pattern), {2, 120.0f, 0.5f});
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.tempoBpm, 120.0f);
    EXPECT_EQ(r.bars, 2);
    EXPECT_TRUE(r.wholeBars);
    EXPECT_EQ(r.swing, 0.5f);
    EXPECT_EQ(r.message, "120.0 BPM, 2 bars, straight - 18 hits, 3 sounds");

    const km::LoopKitSound* kick = soundOfRole(r, "KICK");
    const km::LoopKitSound* snare = soundOfRole(r, "SNARE");
    const km::LoopKitSound* hat = soundOfRole(r, "CLOSED_HAT");
    ASSERT_TRUE(kick && snare && hat);
    EXPECT_EQ(kick->steps, (std::vector<int>{0, 8, 11, 16, 24, 27}));
    EXPECT_EQ(snare->steps, (std::vector<int>{4, 12, 20, 28}));
    // The hat's own hits are the eighth off-beats; the snare's noise may carry it as a layer.
    std::vector<int> ownHat;
    // The address comparison works because hat points into r.sounds. It counts only hits whose
    // main sound is the hat, whereas hat->steps may also hold steps where it is a layer.
    for (const km::LoopKitHit& hit : r.hits)
        if (&r.sounds[hit.sound] == hat) ownHat.push_back(hit.step);
    EXPECT_EQ(ownHat, (std::vector<int>{2, 6, 10, 14, 18, 22, 26, 30}));
    EXPECT_EQ(kick->padClass, 0);
    EXPECT_EQ(snare->padClass, 1);
    EXPECT_EQ(hat->padClass, 2);
    // Loud hats at the top, soft ones (half the amplitude) near 120 x 0.5^(2/3) = 76.
    for (std::size_t i = 0; i < hat->steps.size(); ++i) {
        // A hat layered under a snare sits on step 4 or 12 of a bar, which leaves 4, so neither
        // branch judges it: its level there is not known from the pattern.
        if (hat->steps[i] % 8 == 2) {
            EXPECT_GE(hat->velocities[i], 115) << hat->steps[i];
        } else if (hat->steps[i] % 8 == 6) {
            EXPECT_NEAR(hat->velocities[i], 76, 8) << hat->steps[i];
        }
    }
    for (const km::LoopKitSound* s : {kick, snare, hat}) {
        EXPECT_TRUE(s->problem.empty());
        EXPECT_FALSE(s->sample.left.empty());
        EXPECT_TRUE(s->apply);
    }

    // Every hit sits at its known time and step.
    std::set<int> steps;
    for (const km::LoopKitHit& hit : r.hits) {
        EXPECT_NEAR(hit.timeSec, kmtest::patternStepTime(pattern, hit.step), 0.004) << hit.step;
        steps.insert(hit.step);
        ASSERT_GE(hit.sound, 0);
        ASSERT_LT(hit.sound, static_cast<int>(r.sounds.size()));
    }
    // Together with the 18 hits in the message, this shows that no step was hit twice and none was
    // missed.
    EXPECT_EQ(steps.size(), 18u);
}

TEST(LoopKitPass, OverlappingHitsLayerTheOtherClasses) {
    const LoopPattern pattern = kmtest::kickSnareHatPattern(2, 124.0);
    const km::LoopKitResult r = kitOf(kmtest::renderPattern(pattern), {2, 124.0f, 0.5f});
    ASSERT_TRUE(r.ok) << r.message;
    const km::LoopKitSound* kick = soundOfRole(r, "KICK");
    ASSERT_TRUE(kick);
    EXPECT_EQ(kick->steps, (std::vector<int>{0, 4, 8, 12, 16, 20, 24, 28}));
    // Counted so that the loop below cannot pass merely because no hit had a layer.
    int layered = 0;
    for (const km::LoopKitHit& hit : r.hits) {
        for (int layer : hit.layers) {
            EXPECT_NE(layer, hit.sound);
            ++layered;
        }
    }
    EXPECT_GT(layered, 0);
    for (const km::LoopKitSound& s : r.sounds) EXPECT_EQ(s.steps.size(), s.velocities.size());
}

TEST(LoopKitPass, AKickUnderAFlammedClapIsReadFromItsOwnTransient) {
    // The clap's first bursts come 25 ms before the beat, so its hit starts there; read from that
    // start the kick under it fell into the spectrum's tail and was lost on beats two and four.
    LoopPattern pattern = kmtest::kickSnareHatPattern(2, 124.0);
    const km::Sample clap = kmtest::demoVoice("CLAP", "Clap_Main");
    // Guards the fixture: with a clap that starts on the beat, the test would pass without meeting
    // the case it is for.
    ASSERT_GT(clap.pre_ms, 15.0f);
    pattern.parts[1].voice = clap;
    const km::LoopKitResult r = kitOf(kmtest::renderPattern(pattern), {2, 124.0f, 0.5f});
    ASSERT_TRUE(r.ok) << r.message;
    const km::LoopKitSound* kick = soundOfRole(r, "KICK");
    ASSERT_TRUE(kick);
    EXPECT_EQ(kick->steps, (std::vector<int>{0, 4, 8, 12, 16, 20, 24, 28}));
}

TEST(LoopKitPass, AKicksOwnTailIsNoSecondKick) {
    // The hard kick's body sweeps into the lowest bands about 90 ms after its attack, which makes
    // a rise there of its own on the step after every kick.
    LoopPattern pattern;
    // At 150 BPM a step lasts 60 / 150 / 4 = 0.1 s, so a rise 90 ms after the attack lands almost
    // exactly on the next step.
    pattern.bpm = 150.0;
    pattern.bars = 2;
    PatternPart kick{kmtest::hardKick(), {}, {}}, snare{kmtest::kitSnare(), {}, {}}, hat{kmtest::kitOpenHat(), {}, {}};
    std::vector<int> beats;
    for (int bar = 0; bar < pattern.bars; ++bar) {
        for (int beat = 0; beat < 4; ++beat) beats.push_back(bar * 16 + beat * 4);
        for (int s : {4, 12}) snare.steps.push_back(bar * 16 + s);
        for (int s : {2, 6, 10, 14}) hat.steps.push_back(bar * 16 + s);
    }
    kick.steps = beats;
    pattern.parts = {kick, snare, hat};
    const km::LoopKitResult r = kitOf(kmtest::renderPattern(pattern), {2, 150.0f, 0.5f});
    ASSERT_TRUE(r.ok) << r.message;
    int kicks = 0;
    // Goes through all the sounds instead of using soundOfRole, which stops at the first kick and
    // would hide a second one.
    for (const km::LoopKitSound& s : r.sounds) {
        if (s.role != "KICK" || s.hitCount == 0) continue;
        ++kicks;
        EXPECT_EQ(s.steps, beats) << s.group;
    }
    EXPECT_EQ(kicks, 1);
}

TEST(LoopKitPass, GridFindsSwing) {
    LoopPattern pattern = separatePattern(2, 110.0, 0.6);
    PatternPart shaker{kmtest::kitClosedHat(1), {}, {}};
    // Swing shows only in the odd steps, and the base pattern has just one of them a bar, the kick
    // on 11. The shaker fills all 16 odd steps of the two bars.
    for (int s = 1; s < 32; s += 2) shaker.steps.push_back(s);
    pattern.parts.push_back(shaker);
    const km::LoopKitResult r = kitOf(kmtest::renderPattern(pattern), {2, 110.0f, 0.6f});
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_NEAR(r.swing, 0.6f, 0.015f);
    EXPECT_NE(r.message.find("swing 4"), std::string::npos) << r.message;
    for (const km::LoopKitHit& hit : r.hits)
        EXPECT_NEAR(hit.timeSec, kmtest::patternStepTime(pattern, hit.step), 0.006) << hit.step;

    // A straight loop stays straight even when every swing is tried (mode 2 on a 1-bar reading).
    const km::LoopKitResult straight = kitOf(kmtest::renderPattern(separatePattern(2, 110.0)), {0, 55.0f, 0.5f},
                                             km::kLoopKitTempoDoubled);
    ASSERT_TRUE(straight.ok) << straight.message;
    EXPECT_EQ(straight.swing, 0.5f);
}

TEST(LoopKitPass, TempoWithoutWholeBarsFollowsTheFittedStep) {
    // At 119.8 BPM a step is about 0.2 ms longer than at 120, which adds up to some 6 ms by step
    // 30. The hits must correct this, since without whole bars the length does not settle the
    // tempo.
    const km::LoopKitResult r = kitOf(kmtest::renderPattern(separatePattern(2, 120.0)), {0, 119.8f, 0.5f});
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_FALSE(r.wholeBars);
    EXPECT_EQ(r.tempoBpm, 120.0f);
    EXPECT_EQ(r.bars, 2);
    EXPECT_NE(r.message.find("2 bars (not cut to whole bars)"), std::string::npos) << r.message;
}

TEST(LoopKitPass, DoubledModeAndTheBarLimit) {
    const km::Sample loop = kmtest::renderPattern(separatePattern(2, 90.0));
    const km::LoopKitResult doubled = kitOf(loop, {2, 90.0f, 0.5f}, km::kLoopKitTempoDoubled);
    ASSERT_TRUE(doubled.ok) << doubled.message;
    // Doubling keeps the duration: 2 bars at 90 BPM and 4 bars at 180 both last 5.33 s.
    EXPECT_EQ(doubled.bars, 4);
    EXPECT_EQ(doubled.tempoBpm, 180.0f);

    km::LoopKitOptions oneBar;
    oneBar.maxBars = 1;
    const km::LoopKitResult first = kitOf(loop, {2, 90.0f, 0.5f}, km::kLoopKitTempoAsFound, oneBar);
    ASSERT_TRUE(first.ok) << first.message;
    EXPECT_EQ(first.bars, 1);
    EXPECT_NE(first.message.find("1 bar (the first of the file)"), std::string::npos) << first.message;
    for (const km::LoopKitHit& hit : first.hits) EXPECT_LT(hit.step, 16);
}

TEST(LoopKitPass, RefusalsAfterTheAnalysis) {
    // Under three quarters of a bar at the analysed tempo.
    const km::Sample loop = kmtest::renderPattern(separatePattern(1, 120.0));
    // One bar at 120 BPM lasts 2 s, while a bar at 70 BPM takes 3.43 s, so the loop fills only
    // about 0.58 of one.
    EXPECT_EQ(kitOf(loop, {0, 70.0f, 0.5f}).message, "Too short: Loop to kit needs at least one bar");

    // One lone hit: nothing to lay on a grid.
    km::Sample lone = kmtest::measuredSound(std::vector<float>(88200, 0.0f));
    std::vector<float> left = lone.left;
    kmtest::mixAt(left, kmtest::kitKick().left, 0.5);
    lone = kmtest::measuredSound(left);
    EXPECT_EQ(kitOf(lone, {1, 120.0f, 0.5f}).message, "No clear drum hits found - Loop to kit needs a drum loop");

    // An 808 kick and two faint thumps in its decay, 90 and 180 ms after it: the hits found are
    // enough for a kit until the kick's tail is taken out, which leaves the kick alone.
    const km::Sample boom = kmtest::boomKick();
    const std::vector<float> bump = kmtest::decayingTone(70.0, 0.1, 1.0 / 0.012, kmtest::kShotRate, 0.03f * boom.peak);
    std::vector<float> tails(88200, 0.0f);
    kmtest::mixAt(tails, boom.left, 0.5);
    for (double after : {0.09, 0.18}) kmtest::mixAt(tails, bump, 0.5 + after);
    EXPECT_EQ(kitOf(kmtest::measuredSound(tails), {1, 120.0f, 0.5f}).message,
              "No clear drum hits found - Loop to kit needs a drum loop");

    // Held chords that change every half second.
    std::vector<float> chords;
    const double roots[] = {220.0, 261.6, 196.0, 246.9};
    // Eight chords of 22050 samples, half a second each, make 4 s, which is the two bars at 120
    // BPM given below.
    for (int i = 0; i < 8; ++i) {
        std::vector<float> chord(22050, 0.0f);
        for (double ratio : {1.0, 1.26, 1.5}) {
            const std::vector<float> tone = kmtest::decayingTone(roots[i % 4] * ratio, 0.5, 0.5, kmtest::kShotRate, 0.25f);
            for (std::size_t k = 0; k < chord.size(); ++k) chord[k] += tone[k];
        }
        kmtest::mixAt(chords, chord, i * 0.5);
    }
    const km::LoopKitResult music = kitOf(kmtest::measuredSound(chords), {2, 120.0f, 0.5f});
    EXPECT_FALSE(music.ok);
    // Either refusal will do: the chord changes may give too few clear hits, or enough of them to
    // be judged as music.
    EXPECT_TRUE(music.message == "This sounds like music more than drums - Loop to kit needs a drum loop" ||
                music.message == "No clear drum hits found - Loop to kit needs a drum loop")
        << music.message;
}

}  // namespace
