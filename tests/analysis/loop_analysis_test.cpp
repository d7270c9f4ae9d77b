#include "analysis/loop_analysis.h"

#include <cmath>

#include <gtest/gtest.h>

#include "support/drum_loop_audio.h"
#include "support/loop_kit_fixtures.h"
#include "support/one_shot_sounds.h"

namespace {

km::LoopAnalysis analyseLoop(const km::Sample& pcm, float lo = 60.0f, float hi = 200.0f,
                             const std::string& name = "loop.wav") {
    km::LoopAnalysis out;
    out.text = "stale";
    out.grooveMs.assign(3, 1.0f);
    km::analyseLoopAudio(out, pcm, lo, hi, name);
    return out;
}

// A failed analysis leaves every field but the reason at its default.
void expectRefused(const km::LoopAnalysis& r, const char* text) {
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.text, text);
    EXPECT_EQ(r.bpm, 0.0f);
    EXPECT_EQ(r.swing, 0.5f);
    EXPECT_EQ(r.energy, 50);
    EXPECT_EQ(r.bars, 0);
    EXPECT_TRUE(r.grooveMs.empty());
    EXPECT_TRUE(r.grooveVel.empty());
}

// Clicks every quarter of a second at a low rate, so two minutes analyse quickly.
km::Sample clickTrack(double seconds, int rate) {
    std::vector<float> left(static_cast<std::size_t>(std::llround(seconds * rate)), 0.0f);
    for (std::size_t i = 0; i < left.size(); i += static_cast<std::size_t>(rate / 4)) left[i] = 0.9f;
    km::Sample pcm;
    pcm.sample_rate = rate;
    pcm.right = left;
    pcm.left = std::move(left);
    return pcm;
}

TEST(LoopAnalysis, LengthBounds) {
    const int rate = 4000;
    expectRefused(analyseLoop(clickTrack(0.99, rate)), "Too short for a loop (under a second)");
    expectRefused(analyseLoop(clickTrack(120.01, rate)), "Too long: drop a loop of up to two minutes");
    expectRefused(analyseLoop(km::Sample{}), "Too short for a loop (under a second)");
    EXPECT_TRUE(analyseLoop(clickTrack(1.0, 44100)).ok);  // too few envelope steps at the low rate
    EXPECT_TRUE(analyseLoop(clickTrack(120.0, rate)).ok);
}

TEST(LoopAnalysis, SilenceHasNoHits) {
    km::Sample silence;
    silence.left.assign(88200, 0.0f);
    silence.right = silence.left;
    expectRefused(analyseLoop(silence), "No clear hits found in this file");
    // Samples that are not numbers count as silence rather than poisoning the sums.
    silence.left.assign(88200, NAN);
    silence.right.assign(88200, INFINITY);
    expectRefused(analyseLoop(silence), "No clear hits found in this file");
}

// Sound enough to have onset strength, and a periodicity that would name a tempo, but no hits a
// groove could be read from.
TEST(LoopAnalysis, AFileWithoutHitsIsRefused) {
    std::vector<float> square(4 * kmtest::kShotRate);
    for (std::size_t i = 0; i < square.size(); ++i) square[i] = (i * 100 / kmtest::kShotRate) % 2 == 0 ? 0.5f : -0.5f;
    std::vector<float> loneKick(static_cast<std::size_t>(4.3 * kmtest::kShotRate), 0.0f);
    kmtest::mixAt(loneKick, kmtest::kitKick().left, 0.1);
    std::vector<float> twoKicks = loneKick;
    kmtest::mixAt(twoKicks, kmtest::kitKick().left, 2.1);
    const std::pair<const char*, std::vector<float>> cases[] = {
        {"a steady 440 Hz sine", kmtest::decayingTone(440.0, 4.0, 0.0, kmtest::kShotRate, 0.5f)},
        {"white noise", kmtest::noiseHit(4.0, 0.0, 79)},
        {"a 100 Hz square", square},
        {"one kick, then four seconds of silence", loneKick},
        {"two kicks", twoKicks},
    };
    for (const auto& [name, audio] : cases) {
        SCOPED_TRACE(name);
        expectRefused(analyseLoop(kmtest::measuredSound(audio)), "No clear hits found in this file");
    }
}

TEST(LoopAnalysis, OneBarOfFourBeatsInTwoSeconds) {
    const km::LoopAnalysis r = analyseLoop(kmtest::renderDrumLoop(kmtest::houseLoop(120.0, 1)));
    ASSERT_TRUE(r.ok) << r.text;
    EXPECT_EQ(r.bpm, 120.0f);
    EXPECT_EQ(r.bars, 1);
    EXPECT_EQ(r.swing, 0.5f);
    EXPECT_EQ(r.text.substr(0, 27), "120.0 BPM, 1 bar, straight,");
    ASSERT_EQ(r.grooveMs.size(), 16u);
    ASSERT_EQ(r.grooveVel.size(), 16u);
}

TEST(LoopAnalysis, TempoBarsAndSwingOfKnownLoops) {
    struct Case {
        double bpm;
        int bars;
        double swing;
        float lo, hi;
        float wantBpm;
        float wantSwing;
    };
    const Case cases[] = {
        {124.0, 4, 0.5, 110.0f, 135.0f, 124.0f, 0.5f},  {124.0, 2, 0.5, 60.0f, 200.0f, 124.0f, 0.5f},
        {96.0, 2, 0.6, 70.0f, 180.0f, 96.0f, 0.6f},     {140.0, 4, 0.5, 130.0f, 150.0f, 140.0f, 0.5f},
        {174.0, 4, 0.5, 160.0f, 180.0f, 174.0f, 0.5f},  {88.0, 1, 0.66, 70.0f, 110.0f, 88.0f, 0.66f},
        {100.0, 2, 0.55, 80.0f, 120.0f, 100.0f, 0.55f},
    };
    for (const Case& c : cases) {
        const km::LoopAnalysis r = analyseLoop(kmtest::renderDrumLoop(kmtest::houseLoop(c.bpm, c.bars, c.swing)),
                                               c.lo, c.hi);
        ASSERT_TRUE(r.ok) << c.bpm;
        EXPECT_NEAR(r.bpm, c.wantBpm, 0.05) << c.bpm << " " << r.text;
        EXPECT_EQ(r.bars, c.bars) << c.bpm << " " << r.text;
        EXPECT_NEAR(r.swing, c.wantSwing, 0.011) << c.bpm << " " << r.text;
    }
}


TEST(LoopAnalysis, RateZeroCountsAs44100AndMonoReadsTheLeftSide) {
    const km::Sample stereo = kmtest::renderDrumLoop(kmtest::houseLoop(120.0, 2, 0.6));
    const km::LoopAnalysis want = analyseLoop(stereo);
    ASSERT_TRUE(want.ok);
    km::Sample noRate = stereo;
    noRate.sample_rate = 0;
    km::Sample mono = stereo;
    mono.right.clear();
    km::Sample shortRight = stereo;  // a right side that ends early is filled from the left
    shortRight.right.resize(stereo.right.size() / 2);
    for (const km::Sample* pcm : {&noRate, &mono, &shortRight}) {
        const km::LoopAnalysis r = analyseLoop(*pcm);
        EXPECT_EQ(r.text, want.text);
        EXPECT_EQ(r.bpm, want.bpm);
        EXPECT_EQ(r.swing, want.swing);
        EXPECT_EQ(r.grooveMs, want.grooveMs);
        EXPECT_EQ(r.grooveVel, want.grooveVel);
    }
}

TEST(LoopAnalysis, TempoOutsideTheRangeIsFoldedIntoIt) {
    // The same loop read in a slow genre's range comes out at half its tempo, in a fast one's at
    // double; ranges that are not numbers search all of 40..240.
    const km::Sample loop = kmtest::renderDrumLoop(kmtest::houseLoop(120.0, 2));
    EXPECT_EQ(analyseLoop(loop, 50.0f, 70.0f).bpm, 60.0f);
    EXPECT_EQ(analyseLoop(loop, 200.0f, 260.0f).bpm, 240.0f);
    EXPECT_EQ(analyseLoop(loop, NAN, NAN).bpm, 120.0f);
    EXPECT_EQ(analyseLoop(loop, 300.0f, 100.0f).ok, true);
    // A loop at 60 read within 70..180 is reported at its double.
    const km::LoopAnalysis slow = analyseLoop(kmtest::renderDrumLoop(kmtest::houseLoop(60.0, 1)), 70.0f, 180.0f);
    EXPECT_EQ(slow.bpm, 120.0f);
    EXPECT_EQ(slow.bars, 2);
}

TEST(LoopAnalysis, ATempoInTheNameTipsAnAmbiguousLoop) {
    // Even 8ths at 120 BPM are just as well 16ths at 60: the name decides; a tempo in the name
    // that the audio does not repeat at changes nothing.
    kmtest::DrumLoopSpec spec;
    spec.bpm = 120.0;
    spec.bars = 2;
    spec.kickOnBeats = false;
    for (int step = 0; step < 16; step += 2) spec.stepLevels[step] = 0.6f;
    const km::Sample loop = kmtest::renderDrumLoop(spec);
    const std::pair<const char*, float> cases[] = {
        {"even.wav", 120.0f}, {"even_60bpm.wav", 60.0f}, {"Even 60 BPM.aif", 60.0f}, {"even_80bpm.wav", 120.0f},
    };
    for (const auto& [name, bpm] : cases) EXPECT_EQ(analyseLoop(loop, 40.0f, 240.0f, name).bpm, bpm) << name;
}

TEST(LoopAnalysis, SwingIsCappedAtThreeQuarters) {
    const km::LoopAnalysis r = analyseLoop(kmtest::renderDrumLoop(kmtest::houseLoop(100.0, 2, 0.8)), 80.0f, 120.0f);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.swing, 0.75f);
    EXPECT_NE(r.text.find("swing 75%"), std::string::npos) << r.text;
}

TEST(LoopAnalysis, GrooveFollowsLateAndSoftSixteenths) {
    // The second 16th of every beat 12 ms late and soft, the third left out, the fourth on time.
    // At this rate one envelope step is 10 ms and a 16th 15 of them, so every hit starts in a step
    // of its own and the search resolves to a step.
    kmtest::DrumLoopSpec spec = kmtest::houseLoop(100.0, 2);
    spec.rate = 25600;
    spec.stepShiftMs.assign(16, 0.0);
    for (int step = 0; step < 16; ++step) {
        spec.stepLevels[step] = step % 4 == 0 ? 0.9f : step % 4 == 1 ? 0.3f : 0.6f;
        if (step % 4 == 1) spec.stepShiftMs[step] = 12.0;
        if (step % 4 == 2) spec.stepLevels[step] = 0.0f;
    }
    const km::LoopAnalysis r = analyseLoop(kmtest::renderDrumLoop(spec), 80.0f, 120.0f);
    ASSERT_TRUE(r.ok) << r.text;
    ASSERT_EQ(r.bpm, 100.0f);
    ASSERT_EQ(r.grooveMs.size(), 16u);
    for (int i = 0; i < 16; i += 4) {
        EXPECT_EQ(r.grooveMs[i], 0.0f);
        EXPECT_NEAR(r.grooveMs[i + 1], 12.0f, 2.5f) << i;
        EXPECT_EQ(r.grooveMs[i + 2], 0.0f) << "an empty 16th keeps its place";
        EXPECT_NEAR(r.grooveMs[i + 3], 0.0f, 2.5f) << i;
        EXPECT_LT(r.grooveVel[i + 1], r.grooveVel[i]);
        EXPECT_EQ(r.grooveVel[i + 2], 0.7f);
        EXPECT_GE(r.grooveVel[i], 0.7f);
        EXPECT_LE(r.grooveVel[i], 1.05f);
    }
}

// Single-sample clicks in the middle of envelope steps of 10 ms (256 frames at 25.6 kHz), each
// step given with its level. An isolated click's onset strength goes with the square root of its
// level, so levels set the strengths' ratios exactly.
km::Sample clicksOnSteps(int steps, const std::vector<std::pair<int, float>>& clicks) {
    km::Sample pcm;
    pcm.sample_rate = 25600;
    pcm.left.assign(static_cast<std::size_t>(steps) * 256, 0.0f);
    for (const auto& [step, level] : clicks) pcm.left[static_cast<std::size_t>(step) * 256 + 128] = level;
    pcm.right = pcm.left;
    return pcm;
}

TEST(LoopAnalysis, GrooveVelocityAddsThirtyFiveHundredthsOfTheSlotsShare) {
    // 100 BPM: a beat is 60 steps, a 16th 15. Loud clicks on the beats, softer ones on the third
    // 16th: velocity factor 0.7 + 0.35 x (the slot's strength / the strongest slot's); empty
    // slots get 0.7.
    struct Row {
        float level;  // of the third 16th, against 0.8 on the beat
        float third;
    };
    for (const Row row : {Row{0.2f, 0.875f}, Row{0.45f, 0.9625f}}) {
        std::vector<std::pair<int, float>> clicks;
        for (int beat = 0; beat < 8; ++beat) {
            clicks.emplace_back(10 + 60 * beat, 0.8f);
            clicks.emplace_back(40 + 60 * beat, row.level);
        }
        const km::LoopAnalysis r = analyseLoop(clicksOnSteps(480, clicks), 80.0f, 120.0f);
        ASSERT_TRUE(r.ok) << r.text;
        ASSERT_EQ(r.bpm, 100.0f) << r.text;
        ASSERT_EQ(r.swing, 0.5f);
        ASSERT_EQ(r.grooveVel.size(), 16u);
        for (int i = 0; i < 16; i += 4) {
            EXPECT_NEAR(r.grooveVel[i], 1.05f, 1e-5f) << i;
            EXPECT_NEAR(r.grooveVel[i + 1], 0.7f, 1e-5f) << i;
            EXPECT_NEAR(r.grooveVel[i + 2], row.third, 1e-5f) << row.level << " " << i;
            EXPECT_NEAR(r.grooveVel[i + 3], 0.7f, 1e-5f) << i;
        }
    }
}

TEST(LoopAnalysis, ACandidateFoldedIntoTheRangeKeepsFourFifthsOfItsScore) {
    // Three clicks: a and b 100 steps apart (one beat at 60 BPM), b and c 60 apart (one beat at
    // 100 BPM). With strengths 1, 1 and r both candidates score 1.3125 x their pair's product, so
    // 100 BPM scores r against 60 BPM's 1; in 70..180 the 60 is doubled to 120 and keeps 0.8 of
    // its score. So r = 0.85 reads 100 BPM and r = 0.75 reads 120 BPM.
    struct Row {
        double ratio;
        float bpm;
    };
    for (const Row row : {Row{0.85, 100.0f}, Row{0.75, 120.0f}}) {
        const float c = static_cast<float>(0.8 * row.ratio * row.ratio);
        const km::LoopAnalysis r = analyseLoop(clicksOnSteps(1000, {{200, 0.8f}, {300, 0.8f}, {360, c}}), 70.0f, 180.0f);
        ASSERT_TRUE(r.ok) << r.text;
        EXPECT_EQ(r.bpm, row.bpm) << row.ratio << ": " << r.text;
    }
}

TEST(LoopAnalysis, NoGrooveWhenTheLoopIsShorterThanABeat) {
    // One second at 40..41 BPM holds no whole beat: the tempo stands but the groove is left out.
    const km::LoopAnalysis r = analyseLoop(clickTrack(1.0, 44100), 40.0f, 41.0f);
    ASSERT_TRUE(r.ok) << r.text;
    EXPECT_GE(r.bpm, 40.0f);
    EXPECT_LE(r.bpm, 41.0f);
    EXPECT_TRUE(r.grooveMs.empty());
    EXPECT_TRUE(r.grooveVel.empty());
}

TEST(LoopAnalysis, DensityFollowsTheHitsPerBeat) {
    struct Case {
        int every;  // a hit every this many 16ths
        const char* word;
        int energy;
    };
    // Hits per beat x 25: quarters 25, 8ths 50, 16ths 100.
    for (const Case c : {Case{4, "sparse", 25}, Case{2, "medium", 50}, Case{1, "busy", 100}}) {
        kmtest::DrumLoopSpec spec;
        spec.bpm = 120.0;
        spec.bars = 2;
        spec.kickOnBeats = false;
        for (int step = 0; step < 16; step += c.every) spec.stepLevels[step] = 0.6f;
        const km::LoopAnalysis r = analyseLoop(kmtest::renderDrumLoop(spec), 100.0f, 140.0f);
        ASSERT_TRUE(r.ok);
        EXPECT_NEAR(r.energy, c.energy, 3) << c.every;
        EXPECT_EQ(r.text.substr(r.text.rfind(", ") + 2), c.word) << r.text;
    }
}

TEST(LoopAnalysis, ALengthBetweenWholeBarsHasNoBarCount) {
    kmtest::DrumLoopSpec spec = kmtest::houseLoop(120.0, 2);
    spec.tailSeconds = 0.5;  // a quarter bar more
    const km::LoopAnalysis r = analyseLoop(kmtest::renderDrumLoop(spec), 100.0f, 140.0f);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.bpm, 120.0f);
    EXPECT_EQ(r.bars, 0);
    EXPECT_EQ(r.text.substr(0, 20), "120.0 BPM, straight,");
}

}  // namespace

namespace {

// Four on the floor, snare on two and four, an open hat on the off-beats and soft sixteenth
// hats between: a loop the periodicity alone hears at half its tempo.
km::Sample backbeatLoop(double bpm, int bars, double swing) {
    kmtest::LoopPattern p;
    p.bpm = bpm;
    p.bars = bars;
    p.swing = swing;
    kmtest::PatternPart kick{kmtest::kitKick(), {}, {}}, snare{kmtest::kitSnare(), {}, {}};
    kmtest::PatternPart open{kmtest::kitOpenHat(), {}, {}}, hat{kmtest::kitClosedHat(), {}, {}};
    for (int bar = 0; bar < bars; ++bar) {
        for (int beat = 0; beat < 4; ++beat) {
            kick.steps.push_back(bar * 16 + beat * 4);
            open.steps.push_back(bar * 16 + beat * 4 + 2);
            for (int odd : {1, 3}) {
                hat.steps.push_back(bar * 16 + beat * 4 + odd);
                hat.gains.push_back(0.35f);
            }
        }
        for (int step : {4, 12}) snare.steps.push_back(bar * 16 + step);
    }
    p.parts = {kick, snare, open, hat};
    return kmtest::renderPattern(p);
}

// Eighth notes only: kick on one and three, snare on two and four, closed hats on every eighth.
// Its odd sixteenths are empty, as they would be at twice its tempo.
km::Sample eighthNoteLoop(double bpm, int bars) {
    kmtest::LoopPattern p;
    p.bpm = bpm;
    p.bars = bars;
    kmtest::PatternPart kick{kmtest::kitKick(), {}, {}}, snare{kmtest::kitSnare(), {}, {}};
    kmtest::PatternPart hat{kmtest::kitClosedHat(), {}, {}};
    for (int bar = 0; bar < bars; ++bar) {
        for (int step : {0, 8}) kick.steps.push_back(bar * 16 + step);
        for (int step : {4, 12}) snare.steps.push_back(bar * 16 + step);
        for (int step = 0; step < 16; step += 2) hat.steps.push_back(bar * 16 + step);
    }
    p.parts = {kick, snare, hat};
    return kmtest::renderPattern(p);
}

TEST(LoopAnalysis, AnEighthNoteLoopKeepsAUsualTempoInTheWidestRange) {
    for (const double bpm : {114.0, 132.0}) {
        const km::LoopAnalysis r = analyseLoop(eighthNoteLoop(bpm, 2), 40.0f, 240.0f);
        ASSERT_TRUE(r.ok) << bpm;
        EXPECT_NEAR(r.bpm, bpm, 0.05) << r.text;
    }
}

// Kick and snare alternate on the beats, so half the tempo puts the snare on every off-beat.
TEST(LoopAnalysis, AFastBackbeatWithEighthNoteHatsIsNotHeardAtHalfTempo) {
    for (const float lo : {70.0f, 40.0f}) {
        for (const double bpm : {160.0, 174.0, 180.0}) {
            const km::LoopAnalysis r = analyseLoop(eighthNoteLoop(bpm, 2), lo, lo == 70.0f ? 180.0f : 240.0f);
            ASSERT_TRUE(r.ok) << bpm;
            EXPECT_NEAR(r.bpm, bpm, 0.05) << "from " << lo << ": " << r.text;
        }
    }
}

// Kick on every beat, clap on two and four and closed hats on the off-beats, the hats speaking
// `hatsAheadMs` before the beat.
km::Sample hardKickLoop(double bpm, const char* kickGroup, const char* clapGroup, const char* hatGroup,
                        double hatsAheadMs) {
    kmtest::LoopPattern p;
    p.bpm = bpm;
    p.bars = 4;
    kmtest::PatternPart kick{kmtest::demoVoice("KICK", kickGroup), {}, {}};
    kmtest::PatternPart clap{kmtest::demoVoice("CLAP", clapGroup), {}, {}};
    kmtest::PatternPart hat{kmtest::demoVoice("CLOSED_HAT", hatGroup), {}, {}};
    hat.voice.pre_ms += hatsAheadMs;
    for (int beat = 0; beat < 4 * p.bars; ++beat) {
        kick.steps.push_back(beat * 4);
        if (beat % 2 == 1) clap.steps.push_back(beat * 4);
        hat.steps.push_back(beat * 4 + 2);
    }
    p.parts = {kick, clap, hat};
    return kmtest::renderPattern(p);
}

// A hardstyle kick starts in the low mids and sweeps down, so its attack holds little low end and
// its tail is louder; an industrial kick's low end builds up after its attack, and hats ahead of
// it pull the grid early. Both are kicks on every beat, not a slow loop's eighths.
TEST(LoopAnalysis, AKickWhoseLowEndComesAfterItsAttackStillMarksTheBeat) {
    struct Case {
        const char* kick;
        const char* clap;
        const char* hat;
        double hatsAheadMs;
        double bpm;
    };
    const Case cases[] = {
        {"Kick_Hardstyle", "Clap_Main", "Closed_Hat_Main", 0.0, 150.0},
        {"Kick_Hardstyle", "Clap_Main", "Closed_Hat_Main", 0.0, 168.0},
        {"Kick_Hardstyle", "Clap_Main", "Closed_Hat_Main", 0.0, 174.0},
        {"Kick_Hardstyle", "Clap_Main", "Closed_Hat_Main", 0.0, 180.0},
        {"Kick_Techno_Industrial", "Clap_Reflected", "Closed_Hat_Grain", 25.0, 168.0},
        {"Kick_Techno_Industrial", "Clap_Reflected", "Closed_Hat_Grain", 25.0, 180.0},
    };
    for (const Case& c : cases) {
        const km::Sample loop = hardKickLoop(c.bpm, c.kick, c.clap, c.hat, c.hatsAheadMs);
        for (const float lo : {70.0f, 40.0f}) {
            const km::LoopAnalysis r = analyseLoop(loop, lo, lo == 70.0f ? 180.0f : 240.0f);
            ASSERT_TRUE(r.ok) << c.kick << " " << c.bpm;
            EXPECT_NEAR(r.bpm, c.bpm, 0.05) << c.kick << " at " << c.bpm << " from " << lo << ": " << r.text;
        }
    }
}

TEST(LoopAnalysis, FastLoopsAreNotHeardAtHalfTempo) {
    struct Case {
        double bpm;
        double swing;
        int bars;
        float lo, hi;
    };
    const Case cases[] = {
        {140.0, 0.5, 4, 70.0f, 180.0f}, {160.0, 0.5, 4, 70.0f, 180.0f}, {174.0, 0.5, 4, 70.0f, 180.0f},
        {140.0, 0.5, 1, 40.0f, 240.0f}, {160.0, 0.5, 4, 40.0f, 240.0f}, {174.0, 0.5, 2, 40.0f, 240.0f},
        {150.0, 0.5, 2, 70.0f, 180.0f}, {165.0, 0.5, 4, 70.0f, 180.0f}, {178.0, 0.5, 1, 70.0f, 180.0f},
        {150.0, 0.5, 4, 40.0f, 240.0f}, {165.0, 0.5, 2, 40.0f, 240.0f}, {178.0, 0.5, 1, 40.0f, 240.0f},
        {160.0, 0.5, 3, 70.0f, 180.0f}, {160.0, 0.5, 3, 40.0f, 240.0f},  // two of three bars fit 106.7
        {140.0, 0.6, 2, 70.0f, 180.0f},  // its half, 70, lies just inside the range
        {88.0, 0.6, 2, 70.0f, 180.0f},   // its double, 176, too
    };
    for (const Case& c : cases) {
        const km::LoopAnalysis r = analyseLoop(backbeatLoop(c.bpm, c.bars, c.swing), c.lo, c.hi);
        ASSERT_TRUE(r.ok) << c.bpm;
        EXPECT_NEAR(r.bpm, c.bpm, 0.05) << c.bpm << " in " << c.lo << ".." << c.hi << ": " << r.text;
        EXPECT_EQ(r.bars, c.bars) << c.bpm << ": " << r.text;
        EXPECT_NEAR(r.swing, c.swing, 0.011) << c.bpm << ": " << r.text;
    }
}

}  // namespace
