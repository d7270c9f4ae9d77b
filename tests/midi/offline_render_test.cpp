/*
 * Checks the offline renderer sample by sample. Synthetic sounds go into a catalog, the parts of a
 * loop refer to them by id, and renderLoopOffline fills an OfflineRender with a mix, a stem for
 * each part whose sound is found, and a reverb stem when something is sent there. The sounds are
 * mostly constants, ramps and sines, so the frame and level of a hit can be worked out by hand;
 * where an effect takes part, the expected samples come from running the reverb, pump, master or
 * shaping code separately. Cases that expect plain levels keep the mix peak below 0.891, since a
 * louder mix is scaled down together with its stems.
 */
#include "midi/offline_render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/master_effect.h"
#include "engine/reverb.h"
#include "engine/shaped_sound.h"
#include "model/pump.h"
#include "support/fake_catalog.h"
#include "support/vector_paths.h"

namespace km {
namespace {

// One bar of 16 steps at 120 BPM rendered at 8 kHz: a step is 1000 frames, the loop 16000.
constexpr int kRenderRate = 8000;
// A beat at 120 BPM lasts 0.5 s and spans four steps, so a step is 0.125 s. kStepFrames holds for
// that tempo at 8 kHz; kLoopFrames also needs a single bar, so tests that change any of these work
// out their own lengths.
constexpr std::size_t kStepFrames = 1000;
constexpr std::size_t kLoopFrames = 16000;

// A sound whose recorded peak makes the loop gain 1 when it is the reference part, so a hit of
// velocity 127 in the middle adds the sound's own samples.
Sample renderSound(const std::string& id, std::vector<float> audio, int rate = kRenderRate, float preMs = 0.0f) {
    Sample s = kmtest::librarySound(id, "g", "");
    // The copy into left must come before the move, because a moved-from vector can't be relied on
    // to keep its samples. The frame count is then read from left.
    s.left = audio;
    s.right = std::move(audio);
    s.frames = s.left.size();
    s.sample_rate = rate;
    s.peak = 0.251f;
    s.gain = 1.0f;
    s.pre_ms = preMs;
    return s;
}

std::vector<float> constantSound(std::size_t frames, float value) { return std::vector<float>(frames, value); }

Track renderPart(const std::string& id, Role role, const std::string& sample, std::vector<int> steps) {
    Track t;
    t.id = id;
    t.role = role;
    t.sample = sample;
    // Velocity acts as (vel / 127) to the power 1.5, so 127 leaves the level unchanged; a test
    // that wants a softer hit lowers the note afterwards.
    for (int step : steps) t.notes.push_back(Note(step, 127, false, 0.0f));
    return t;
}

Loop renderLoopOf(std::vector<Track> parts) {
    Loop loop;
    loop.bpm = 120.0f;
    loop.bars = 1;
    loop.steps_per_bar = 16;
    // Version 6 brings the three-voice limit for rides; the tests of older hat and ride behaviour
    // lower it themselves.
    loop.rules_version = 6;
    loop.tracks = std::move(parts);
    return loop;
}

OfflineRender renderOf(const Loop& loop, const Catalog& catalog, int rate = kRenderRate) {
    OfflineRender out;
    std::string error;
    // This is EXPECT and not ASSERT because googletest's fatal assertions return without a value,
    // which a function with a result doesn't allow. After a failed render the test goes on with
    // whatever out holds.
    EXPECT_TRUE(renderLoopOffline(loop, catalog, rate, out, error)) << error;
    return out;
}

// The reference points into r, so r must outlive it; a temporary render will do only within a
// single expression. An unknown name records a failure and yields an empty buffer, which is static
// so that the returned reference stays valid.
const StereoBuffer& stemNamed(const OfflineRender& r, const std::string& name) {
    for (const RenderStem& s : r.stems) {
        if (s.name == name) return s.audio;
    }
    ADD_FAILURE() << "no stem " << name;
    static const StereoBuffer none;
    return none;
}

std::vector<std::string> stemNames(const OfflineRender& r) {
    std::vector<std::string> names;
    for (const RenderStem& s : r.stems) names.push_back(s.name);
    return names;
}

std::size_t lastNonZero(const std::vector<float>& v) {
    // Keeping i one above the index lets the unsigned count end at 0 without wrapping. A result of
    // 0 means either silence or sound on frame 0 alone, so the tests for silence check the first
    // sample as well.
    for (std::size_t i = v.size(); i > 0; --i) {
        if (v[i - 1] != 0.0f) return i - 1;
    }
    return 0;
}

TEST(OfflineRender, EveryBufferIsOneLoopLongWithAStemPerFoundPart) {
    const auto catalog = kmtest::catalogOf({renderSound("K", constantSound(100, 0.1f)), renderSound("H", constantSound(100, 0.1f)),
                                            renderSound("S", constantSound(100, 0.1f))});
    // The ghost part names a sound the catalog lacks, so it gets no stem but still occupies
    // tracks[1]. The snare is therefore tracks[3] although its stem is the third.
    Loop loop = renderLoopOf({renderPart("kick", RoleKick, "K", {0}), renderPart("ghost", RoleClap, "nowhere", {4}),
                              renderPart("hat", RoleClosedHat, "H", {2}), renderPart("snare", RoleSnare, "S", {4})});
    loop.tracks[3].mute = true;
    loop.tracks[3].reverb = 50.0f;  // muted: sends nothing
    loop.bars = 2;

    struct Case {
        float bpm;
        std::size_t frames;
    };
    // Two bars are 8 beats, and 8 * 60 / 120 = 4 s is 192000 frames at 48 kHz. At 124 BPM the same
    // sum gives 185806.45, of which 185806 whole frames remain.
    for (const Case& c : {Case{120.0f, 192000}, Case{124.0f, 185806}}) {
        loop.bpm = c.bpm;
        const OfflineRender r = renderOf(loop, *catalog, 48000);
        EXPECT_EQ(r.rate, 48000);
        EXPECT_EQ(stemNames(r), (std::vector<std::string>{"kick_K", "hat_H", "snare_S"})) << "no reverb stem, no missing part";
        EXPECT_EQ(r.mix.left.size(), c.frames);
        for (const RenderStem& s : r.stems) {
            EXPECT_EQ(s.audio.left.size(), c.frames) << s.name;
            EXPECT_EQ(s.audio.right.size(), c.frames) << s.name;
        }
        EXPECT_EQ(lastNonZero(stemNamed(r, "snare_S").left), 0u) << "a muted part's stem is silent";
        EXPECT_EQ(stemNamed(r, "snare_S").left[0], 0.0f);
    }

    // Another part's solo silences the rest the same way.
    loop.tracks[3].mute = false;
    // tracks[2] is the hat. The snare is no longer muted and its send is still 50, so the absence
    // of a reverb stem is due to the solo alone. Back at 120 BPM and 8 kHz, the hat's step 2 falls
    // on frame 2000.
    loop.tracks[2].solo = true;
    loop.bpm = 120.0f;
    const OfflineRender soloed = renderOf(loop, *catalog);
    EXPECT_EQ(lastNonZero(stemNamed(soloed, "kick_K").left), 0u);
    EXPECT_EQ(stemNamed(soloed, "kick_K").left[0], 0.0f);
    EXPECT_NE(stemNamed(soloed, "hat_H").left[2 * kStepFrames], 0.0f);
    EXPECT_EQ(stemNames(soloed).back(), "snare_S") << "an unsoloed send reaches no reverb";

    // Two renders of the same loop are the same.
    const OfflineRender again = renderOf(loop, *catalog);
    EXPECT_EQ(again.mix.left, soloed.mix.left);
    EXPECT_EQ(again.stems.back().audio.right, soloed.stems.back().audio.right);
}

TEST(OfflineRender, HitsLandOnTheirFramesWithLevelPanAndVelocity) {
    const auto catalog = kmtest::catalogOf({renderSound("K", {1.0f, 0.5f, 0.25f})});
    Loop loop = renderLoopOf({renderPart("kick", RoleKick, "K", {0, 4})});
    loop.tracks[0].notes[1].vel = 64;
    loop.tracks[0].notes[1].nudge_ms = 10.0f;  // 80 frames late
    loop.tracks[0].pan = -1.0f;
    loop.tracks[0].gain_pct = 50.0f;  // the kick is the reference at 100 whatever its own level
    loop.tracks[0].notes.push_back(Note(8, 127, false, 0.0f));

    const OfflineRender r = renderOf(loop, *catalog);
    const StereoBuffer& kick = stemNamed(r, "kick_K");
    // In the middle each side gets 1, and hard left raises the left side to sqrt(2) and empties
    // the right. With the part at 50 percent that makes 0.5 * 1.414 = 0.707.
    const float full = 0.5f * std::sqrt(2.0f);  // half level, all of it on the left
    EXPECT_NEAR(kick.left[0], full, 1e-6);
    EXPECT_NEAR(kick.left[1], full * 0.5f, 1e-6);
    EXPECT_NEAR(kick.left[2], full * 0.25f, 1e-6);
    EXPECT_EQ(kick.left[3], 0.0f);
    EXPECT_NEAR(kick.right[0], 0.0f, 1e-7);
    // Velocity 64 gives (64 / 127)^1.5 = 0.358, so the soft hit starts at about 0.253.
    const float soft = full * std::pow(64.0f / 127.0f, 1.5f);
    // Step 4 begins at frame 4000 and the nudge moves the hit 80 frames on, so 4079 must still be
    // silent.
    EXPECT_EQ(kick.left[4 * kStepFrames + 79], 0.0f);
    EXPECT_NEAR(kick.left[4 * kStepFrames + 80], soft, 1e-6);
    EXPECT_NEAR(kick.left[8 * kStepFrames], full, 1e-6);

    // A reference gain of the loop sets the level the kick is brought to.
    loop.ref_gain = 200.0f;
    // The kick was brought to 100 before; aiming at 200 halves the gain of the loop, from 0.707 to
    // 0.354. The temporary render lives until the end of this expression, so the reference taken
    // from it is still valid.
    EXPECT_NEAR(stemNamed(renderOf(loop, *catalog), "kick_K").left[0], full / 2.0f, 1e-6);
}

TEST(OfflineRender, TailsAndLeadInsWrapAroundTheLoop) {
    // A crash on the last step that rings three steps: two of them are heard at the loop's start.
    std::vector<float> ramp(3 * kStepFrames);
    // The ramp climbs from 0.1 to 0.3999 and gives each frame its own value, so a tail resumed at
    // the wrong offset would not match.
    for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = 0.1f + 0.0001f * static_cast<float>(i);
    const auto catalog = kmtest::catalogOf({renderSound("C", ramp), renderSound("L", constantSound(1000, 0.2f), 48000, 10.0f)});
    const OfflineRender crash = renderOf(renderLoopOf({renderPart("crash", RoleCrash, "C", {15})}), *catalog);
    const StereoBuffer& c = stemNamed(crash, "crash_C");
    // The hit starts at frame 15000 and 1000 frames fit before the end. Sample 1000 therefore
    // lands on frame 0 with the value 0.2, sample 2999 on frame 1999, and frame 2000 is silent
    // again.
    EXPECT_NEAR(c.left[15 * kStepFrames], ramp[0], 1e-6);
    EXPECT_NEAR(c.left[kLoopFrames - 1], ramp[kStepFrames - 1], 1e-6);
    EXPECT_NEAR(c.left[0], ramp[kStepFrames], 1e-6);
    EXPECT_NEAR(c.right[2 * kStepFrames - 1], ramp.back(), 1e-6);
    EXPECT_EQ(c.left[2 * kStepFrames], 0.0f);
    EXPECT_EQ(crash.mix.left[0], c.left[0]) << "the mix hears the tail too";

    // A hit on step 0 whose sound has 10 ms before its transient: 480 frames land at the end.
    Loop lead = renderLoopOf({renderPart("perc", RolePercLow, "L", {0})});
    const OfflineRender led = renderOf(lead, *catalog, 48000);
    const std::vector<float>& p = stemNamed(led, "perc_L").left;
    ASSERT_EQ(p.size(), 96000u);
    // The lead-in fills frames 95520 to 95999 and the other 520 samples fill 0 to 519, which puts
    // the transient exactly on step 0. The pairs of checks on either side of each edge would catch
    // a shift of one frame.
    EXPECT_EQ(p[96000 - 481], 0.0f);
    EXPECT_NE(p[96000 - 480], 0.0f);
    EXPECT_NE(p[519], 0.0f) << "1000 frames in all";
    EXPECT_EQ(p[520], 0.0f);

    // An octave up plays twice as fast and its lead is halved.
    lead.tracks[0].notes[0].pitch = 12;
    const OfflineRender octave = renderOf(lead, *catalog, 48000);
    const std::vector<float>& up = stemNamed(octave, "perc_L").left;
    // At double speed the 1000 frames shrink to 500 and the lead-in to 240, which leaves 260
    // frames from the loop's start.
    EXPECT_EQ(up[96000 - 241], 0.0f);
    EXPECT_NE(up[96000 - 240], 0.0f);
    EXPECT_NE(up[259], 0.0f);
    EXPECT_EQ(up[260], 0.0f);
}

TEST(OfflineRender, SoundsAtOtherRatesAreInterpolated) {
    // A sound at half the render rate: every second output frame lies between two source frames.
    const auto catalog = kmtest::catalogOf({renderSound("K", {0.0f, 0.4f, 0.8f, 0.2f}, kRenderRate / 2)});
    const OfflineRender r = renderOf(renderLoopOf({renderPart("kick", RoleKick, "K", {0})}), *catalog);
    const std::vector<float>& k = stemNamed(r, "kick_K").left;
    // The kick's recorded peak sets the loop gain 1; the pan law gives 1 in the middle.
    const std::vector<float> expected = {0.0f, 0.2f, 0.4f, 0.6f, 0.8f, 0.5f, 0.2f, 0.2f, 0.0f};
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(k[i], expected[i], 1e-6) << i;
}

TEST(OfflineRender, AnOpenHatStopsAtTheNextClosedHat) {
    // The open hat is a constant that rings for 4000 frames, so a drop within that time can only
    // be the choke. The closed hat has a stem of its own and does not disturb the measurement.
    const auto catalog = kmtest::catalogOf({renderSound("O", constantSound(4 * kStepFrames, 0.5f)),
                                            renderSound("C", constantSound(10, 0.1f))});
    struct Case {
        const char* what;
        bool choke;
        int rules;
        std::vector<int> openSteps;
        std::vector<int> closedSteps;
        std::size_t chokeFrame;  // 0: rings out
        // Length of the fade in frames at 8 kHz: 40 is 5 ms and 80 is 10 ms.
        std::size_t fade;
    };
    // In the same-step case the closed hat on 4 is passed over and the one on 7 does the choking.
    // In the next-pass case the open hat starts at frame 14000 and would ring on to frame 2000 of
    // the following pass, but the closed hat on step 1 cuts it at frame 1000.
    for (const Case& c : std::vector<Case>{
             {"two steps later", true, 5, {4}, {6}, 6 * kStepFrames, 40},
             {"older rules fade longer", true, 4, {4}, {6}, 6 * kStepFrames, 80},
             {"choke off", false, 5, {4}, {6}, 0, 0},
             {"same step does not choke", true, 5, {4}, {4, 7}, 7 * kStepFrames, 40},
             {"next pass", true, 5, {14}, {1}, kStepFrames, 40},
         }) {
        Loop loop = renderLoopOf({renderPart("open", RoleOpenHat, "O", c.openSteps), renderPart("closed", RoleClosedHat, "C", c.closedSteps)});
        loop.hat_choke = c.choke;
        loop.rules_version = c.rules;
        const OfflineRender r = renderOf(loop, *catalog);
        const std::vector<float>& open = stemNamed(r, "open_O").left;
        const std::size_t start = static_cast<std::size_t>(c.openSteps[0]) * kStepFrames;
        if (c.chokeFrame == 0) {
            // Left alone, the hat still sounds on the last of its 4000 frames, here 7999. The
            // modulo brings the index back to the start for a hit that rings past the loop's end.
            EXPECT_NE(open[(start + 4 * kStepFrames - 1) % kLoopFrames], 0.0f) << c.what;
            continue;
        }
        // The kick-less loop's reference is the open hat itself at level 100: the hit adds 0.5.
        const float level = open[start];
        EXPECT_FLOAT_EQ(level, 0.5f) << c.what;
        EXPECT_EQ(open[c.chokeFrame - 1], level) << c.what;
        EXPECT_EQ(open[c.chokeFrame], level) << c.what << ": the fade starts at 1";
        // With a choke at 6000 and a fade of 40, the level is 0.5 at 6000, 0.25 at 6020, still
        // above zero at 6039 and exactly zero at 6040.
        EXPECT_NEAR(open[c.chokeFrame + c.fade / 2], level / 2.0f, 1e-6) << c.what;
        EXPECT_GT(open[c.chokeFrame + c.fade - 1], 0.0f) << c.what;
        EXPECT_EQ(open[c.chokeFrame + c.fade], 0.0f) << c.what;
    }
}

TEST(OfflineRender, ARideKeepsThreeVoicesFromRulesVersionSix) {
    // Each ride rings four steps; hits every step give four at once from the fourth hit on.
    const auto catalog = kmtest::catalogOf({renderSound("R", constantSound(4 * kStepFrames, 0.3f))});
    Loop loop = renderLoopOf({renderPart("ride", RoleRide, "R", {0, 1, 2, 3})});
    const OfflineRender limited = renderOf(loop, *catalog);
    const std::vector<float>& ride = stemNamed(limited, "ride_R").left;
    const std::size_t fade = 640;  // 80 ms at 8 kHz
    // Only the first hit sounds at frame 10, so this is the level of one voice as rendered. It is
    // about 0.223 and not 0.3, because four voices reach 1.2 at frame 3000 and the whole render is
    // scaled down by 0.891 / 1.2; the checks below therefore count in multiples of it.
    const float one = ride[10];
    // At step 3 the first hit fades out over 80 ms while the other three ring on.
    EXPECT_NEAR(ride[3 * kStepFrames - 1], 3.0f * one, 1e-5);
    EXPECT_NEAR(ride[3 * kStepFrames], 4.0f * one, 1e-5);
    EXPECT_NEAR(ride[3 * kStepFrames + fade / 2], 3.5f * one, 1e-5);
    EXPECT_NEAR(ride[3 * kStepFrames + fade], 3.0f * one, 1e-5);

    loop.rules_version = 5;
    const OfflineRender older = renderOf(loop, *catalog);
    const std::vector<float>& free = stemNamed(older, "ride_R").left;
    // Frame 3640 is still inside the first hit's 4000 frames, so a missing fourth voice here could
    // only come from the limit. Both renders peak at four voices and are scaled alike, which is
    // why the level measured in the first one serves here too.
    EXPECT_NEAR(free[3 * kStepFrames + fade], 4.0f * one, 1e-5) << "no voice limit before rules version 6";
}

TEST(OfflineRender, TheReverbStemIsTheSecondPassOfTheSends) {
    const auto catalog = kmtest::catalogOf({renderSound("K", constantSound(200, 0.3f)), renderSound("S", constantSound(300, 0.2f))});
    Loop loop = renderLoopOf({renderPart("kick", RoleKick, "K", {0, 8}), renderPart("snare", RoleSnare, "S", {12})});
    loop.tracks[1].reverb = 40.0f;
    loop.tracks[1].pan = 0.5f;
    loop.room = 70;
    const OfflineRender r = renderOf(loop, *catalog);
    ASSERT_EQ(stemNames(r), (std::vector<std::string>{"kick_K", "snare_S", "reverb"}));

    const StereoBuffer& snare = stemNamed(r, "snare_S");
    Reverb reverb;
    reverb.resize(kRenderRate, 70);
    std::vector<float> wetLeft(kLoopFrames);
    std::vector<float> wetRight(kLoopFrames);
    for (int pass = 0; pass < 2; ++pass) {
        // The send is taken from the finished snare stem, after level and pan, at 40 percent. The
        // first pass only builds up the tail: the second overwrites its output, and one Reverb
        // object must serve both or the tail would be lost.
        for (std::size_t i = 0; i < kLoopFrames; ++i) reverb.process(snare.left[i] * 0.4f, snare.right[i] * 0.4f, wetLeft[i], wetRight[i]);
    }
    const StereoBuffer& wet = stemNamed(r, "reverb");
    for (std::size_t i : {0ul, 1000ul, 12500ul, 15999ul}) {
        EXPECT_EQ(wet.left[i], wetLeft[i] * 1.6f) << i;
        EXPECT_EQ(wet.right[i], wetRight[i] * 1.6f) << i;
    }
    // The snare is what feeds the reverb and it first sounds at frame 12000, so anything wet at
    // frame 100 was carried over from the pass before.
    EXPECT_NE(wet.left[100], 0.0f) << "the tail of the loop's end rings at its start";

    // The mix is the sum of the stems in their order, the reverb included.
    for (std::size_t i : {0ul, 100ul, 8000ul, 12010ul}) EXPECT_EQ(r.mix.left[i], (r.stems[0].audio.left[i] + snare.left[i]) + wet.left[i]);
}

TEST(OfflineRender, PumpDucksTheStemsLikePlayback) {
    const auto catalog = kmtest::catalogOf({renderSound("K", constantSound(50, 0.2f)), renderSound("H", constantSound(kLoopFrames, 0.2f))});
    Loop loop = renderLoopOf({renderPart("kick", RoleKick, "K", {0, 4, 8, 12}), renderPart("hat", RoleShaker, "H", {0})});
    // The shaker fills the loop with a constant 0.2, so its stem traces the pump curve directly.
    // This dry render has to be made before sidechain is set, as it is the baseline for the ducked
    // ones. The stem is called hat_H because names come from the part's id, not its role.
    const OfflineRender dry = renderOf(loop, *catalog);
    const std::vector<float>& plain = stemNamed(dry, "hat_H").left;
    loop.sidechain = 60;
    const OfflineRender global = renderOf(loop, *catalog);
    const std::vector<float> curve = applyGlobalPump(loop, kRenderRate, kLoopFrames);
    const std::vector<float>& hat = stemNamed(global, "hat_H").left;
    for (std::size_t i : {0ul, 10ul, 300ul, 4100ul, 15000ul}) EXPECT_EQ(hat[i], plain[i] * curve[i]) << i;
    // Frame 10 comes right after the kick on step 0, while frame 3000 is well into the recovery
    // and still 1000 frames ahead of the next kick.
    EXPECT_LT(hat[10], hat[3000]);
    EXPECT_EQ(stemNamed(global, "kick_K").left[10], stemNamed(dry, "kick_K").left[10]) << "the kick is never ducked";

    // Per part: only a part with its own PUMP on is ducked, by its own curve.
    loop.per_part_processing = 1;
    loop.tracks[1].pump.on = true;
    loop.tracks[1].pump.amount = 80.0f;
    loop.tracks[1].pump.mode = 1;
    ASSERT_TRUE(isPartDucked(loop, loop.tracks[1]));
    const std::vector<float> own = partDuckCurve(loop, loop.tracks[1], kRenderRate, kLoopFrames);
    const OfflineRender perPart = renderOf(loop, *catalog);
    const std::vector<float>& ducked = stemNamed(perPart, "hat_H").left;
    for (std::size_t i : {0ul, 10ul, 300ul, 4100ul, 15000ul}) EXPECT_EQ(ducked[i], plain[i] * own[i]) << i;
    loop.tracks[1].pump.on = false;
    EXPECT_EQ(stemNamed(renderOf(loop, *catalog), "hat_H").left[10], plain[10]);
}

TEST(OfflineRender, LoudMixesAreBroughtDownEverywhereAndTheMasterEffectWorksOnTheMix) {
    const auto catalog = kmtest::catalogOf({renderSound("K", constantSound(100, 0.5f)), renderSound("S", constantSound(100, 0.5f))});
    Loop loop = renderLoopOf({renderPart("kick", RoleKick, "K", {0, 8}), renderPart("snare", RoleSnare, "S", {0})});

    loop.tracks[1].notes.clear();
    const OfflineRender quiet = renderOf(loop, *catalog);
    EXPECT_FLOAT_EQ(quiet.mix.left[0], 0.5f) << "a peak of 0.5 is left alone";

    loop.tracks[1].notes = {Note(0, 127, false, 0.0f)};
    const OfflineRender loud = renderOf(loop, *catalog);
    // The divisor is the mix peak, 0.5 + 0.5 where kick and snare meet on frame 0. One factor
    // serves the whole render, so the kick on step 8 also falls to 0.4455 although it plays alone
    // there.
    const float by = 0.891f / 1.0f;
    EXPECT_NEAR(loud.mix.left[0], 0.891f, 1e-6);
    EXPECT_NEAR(stemNamed(loud, "kick_K").left[0], 0.5f * by, 1e-6);
    EXPECT_NEAR(stemNamed(loud, "snare_S").right[0], 0.5f * by, 1e-6);
    EXPECT_NEAR(stemNamed(loud, "kick_K").left[8 * kStepFrames], 0.5f * by, 1e-6);

    loop.tracks[0].notes[0].vel = 127;
    loop.tracks[1].gain_pct = 200.0f;  // 0.5 + 1.0: the 1.5 peak of the text
    const OfflineRender louder = renderOf(loop, *catalog);
    EXPECT_NEAR(louder.mix.left[0], 0.891f, 1e-6);
    // 0.891 / 1.5 = 0.594, so the kick comes to 0.297 and the snare to 0.594. Scaling mix and
    // stems by the same factor keeps the stems adding up to the mix, as the loop below checks.
    EXPECT_NEAR(stemNamed(louder, "kick_K").left[0], 0.5f * 0.594f, 1e-6);
    for (std::size_t i : {0ul, 50ul, 8000ul}) {
        EXPECT_NEAR(louder.mix.left[i], stemNamed(louder, "kick_K").left[i] + stemNamed(louder, "snare_S").left[i], 1e-6) << i;
    }

    // The master effect runs on the mix alone, warmed up over one pass of the loop; then the peak
    // is taken from its output.
    loop.tracks[1].gain_pct = 40.0f;
    loop.orlo_on = true;
    loop.orlo_amount = 70;
    const OfflineRender mastered = renderOf(loop, *catalog);
    const StereoBuffer& kick = stemNamed(mastered, "kick_K");
    const StereoBuffer& snare = stemNamed(mastered, "snare_S");
    EXPECT_FLOAT_EQ(kick.left[0], 0.5f) << "stems stay as they were before the master effect";
    std::vector<float> left(kLoopFrames);
    std::vector<float> right(kLoopFrames);
    for (std::size_t i = 0; i < kLoopFrames; ++i) {
        left[i] = kick.left[i] + snare.left[i];
        right[i] = kick.right[i] + snare.right[i];
    }
    applyMasterOffline(left.data(), right.data(), kLoopFrames, kRenderRate, 70.0f, true);
    float peak = 0.0f;
    for (std::size_t i = 0; i < kLoopFrames; ++i) peak = std::max({peak, std::fabs(left[i]), std::fabs(right[i])});
    // A peak of 0.891 or more would have the rendered mix scaled down, and the exact comparison
    // below would then fail for a reason that has nothing to do with the effect.
    ASSERT_LT(peak, 0.891f) << "this case stays below the normalisation";
    for (std::size_t i : {0ul, 1ul, 99ul, 500ul, 8000ul, 15999ul}) EXPECT_EQ(mastered.mix.left[i], left[i]) << i;
    // The hits last 100 frames and the next one comes at 8000, so the effect's input at frame 500
    // is zero.
    EXPECT_NE(mastered.mix.left[500], 0.0f) << "the effect's filters ring after the hit";

    loop.orlo_on = false;
    EXPECT_EQ(renderOf(loop, *catalog).mix.left[500], 0.0f) << "off, the mix is the sum of the stems";
}

TEST(OfflineRender, AShapedPartPlaysItsShapedSound) {
    std::vector<float> tone(2000);
    for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = 0.5f * std::sin(0.05f * static_cast<float>(i));
    const auto catalog = kmtest::catalogOf({renderSound("T", tone)});
    Loop loop = renderLoopOf({renderPart("tom", RoleTom, "T", {2})});
    loop.tracks[0].decay_pct = 40.0f;
    loop.tracks[0].lowpass_hz = 1000.0f;
    ASSERT_TRUE(needsShaping(loop.tracks[0]));
    // The expected samples come from shaping the part separately. The test thus shows that the
    // render plays this sound in place of the raw tone, and says nothing about how shaping should
    // sound.
    const auto shaped = renderShapedSound(loop.tracks[0], *catalog);
    ASSERT_TRUE(shaped != nullptr);
    ASSERT_LT(shaped->left.size(), tone.size());

    const OfflineRender r = renderOf(loop, *catalog);
    const std::vector<float>& tom = stemNamed(r, "tom_T").left;
    const std::size_t at = 2 * kStepFrames;
    for (std::size_t i : {0ul, 7ul, 300ul}) EXPECT_NEAR(tom[at + i], shaped->left[i], 1e-6) << i;
    // Because the shaped sound is shorter, the end tells the two apart: the raw tone would run on
    // to about frame 3999.
    EXPECT_EQ(lastNonZero(tom), at + shaped->left.size() - 1);
}

TEST(OfflineRender, RenderingAgainIntoAKeptResultGivesWhatAFreshOneGives) {
    const auto catalog = kmtest::catalogOf({renderSound("K", constantSound(3000, 0.3f), 11025),
                                            renderSound("S", constantSound(700, 0.2f)), renderSound("H", constantSound(90, 0.1f))});
    // This loop is one bar with four stems, the reverb among them. The other one is two bars with
    // two stems, no reverb and a muted hat, so nearly everything a kept result holds changes
    // between them.
    Loop withReverb = renderLoopOf({renderPart("kick", RoleKick, "K", {0, 8}), renderPart("snare", RoleSnare, "S", {4, 12}),
                                    renderPart("hat", RoleClosedHat, "H", {2, 6, 10, 14})});
    withReverb.tracks[1].reverb = 30.0f;
    withReverb.tracks[0].notes[1].pitch = 3;
    Loop other = renderLoopOf({renderPart("hat", RoleClosedHat, "H", {1, 3}), renderPart("snare", RoleSnare, "S", {15})});
    other.bars = 2;
    other.tracks[0].mute = true;

    const auto expectSame = [](const OfflineRender& kept, const OfflineRender& fresh) {
        EXPECT_EQ(stemNames(kept), stemNames(fresh));
        EXPECT_EQ(kept.mix.left, fresh.mix.left);
        EXPECT_EQ(kept.mix.right, fresh.mix.right);
        // Taking the smaller count keeps the index valid when the stem lists differ; the
        // comparison of names has reported that already.
        for (std::size_t s = 0; s < std::min(kept.stems.size(), fresh.stems.size()); ++s) {
            EXPECT_EQ(kept.stems[s].audio.left, fresh.stems[s].audio.left) << s;
            EXPECT_EQ(kept.stems[s].audio.right, fresh.stems[s].audio.right) << s;
        }
    };
    OfflineRender kept;
    std::string error;
    // Going to the other loop and back makes the kept buffers grow and shrink and the reverb stem
    // go and return. Audio left behind by an earlier render would then differ from the fresh one.
    for (const Loop* loop : {&withReverb, &other, &withReverb}) {
        ASSERT_TRUE(renderLoopOffline(*loop, *catalog, kRenderRate, kept, error)) << error;
        const OfflineRender fresh = renderOf(*loop, *catalog);
        expectSame(kept, fresh);
        // The thread's kept result, as exports and drags use it; its user's answer comes back.
        for (const bool answer : {true, false}) {
            // Both answers are tried because the function hands back what its callback returns.
            // The count shows that a false came from a callback that ran, not from a refused
            // render.
            int calls = 0;
            EXPECT_EQ(withKeptOfflineRender(*loop, *catalog, kRenderRate,
                                            [&](const OfflineRender& r) {
                                                ++calls;
                                                expectSame(r, fresh);
                                                return answer;
                                            },
                                            error),
                      answer);
            EXPECT_EQ(calls, 1);
        }
    }
}

TEST(OfflineRender, EveryVectorPathRendersTheSameBits) {
    // Reverb sends, global PUMP, the master effect and a loud mix brought down: every pass that
    // has wider forms. Sounds that move, so a lane mixed up or a frame dropped would show.
    std::vector<float> tone(2500);
    for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = 0.7f * std::sin(0.05f * static_cast<float>(i)) * (1.0f - i / 2500.0f);
    // The hat is cut to 333 frames, which is no multiple of 4, 8 or 16 (333 = 8 * 41 + 5), so code
    // that takes it in blocks of such a size is left with a remainder.
    const auto catalog = kmtest::catalogOf({renderSound("K", tone, 44100), renderSound("S", constantSound(900, 0.4f)),
                                            renderSound("H", std::vector<float>(tone.begin(), tone.begin() + 333))});
    Loop loop = renderLoopOf({renderPart("kick", RoleKick, "K", {0, 6, 8}), renderPart("snare", RoleSnare, "S", {4, 12}),
                              renderPart("hat", RoleClosedHat, "H", {1, 2, 3, 6, 10, 14, 15})});
    loop.tracks[1].reverb = 40.0f;
    loop.tracks[2].reverb = 15.0f;
    loop.tracks[2].gain_pct = 180.0f;
    loop.sidechain = 70;
    loop.orlo_on = true;
    loop.orlo_amount = 80;
    std::vector<OfflineRender> renders;
    // The first path's render is the baseline and the others must equal it exactly, without a
    // tolerance. If the helper runs just one path, nothing is compared.
    kmtest::forEachVectorPath([&](const char*) { renders.push_back(renderOf(loop, *catalog)); });
    for (std::size_t r = 1; r < renders.size(); ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(renders[r].mix.left, renders[0].mix.left);
        EXPECT_EQ(renders[r].mix.right, renders[0].mix.right);
        ASSERT_EQ(renders[r].stems.size(), renders[0].stems.size());
        for (std::size_t s = 0; s < renders[0].stems.size(); ++s) {
            EXPECT_EQ(renders[r].stems[s].audio.left, renders[0].stems[s].audio.left) << s;
            EXPECT_EQ(renders[r].stems[s].audio.right, renders[0].stems[s].audio.right) << s;
        }
    }
}

TEST(OfflineRender, ARenderTooLargeIsRefusedWithAMessage) {
    const auto catalog = kmtest::catalogOf({renderSound("K", constantSound(10, 0.5f))});
    Loop loop = renderLoopOf({renderPart("kick", RoleKick, "K", {0})});
    // Four beats at 0.01 BPM last 24000 s, which at 48 kHz would be 1.152 billion frames for each
    // channel of each buffer.
    loop.bpm = 0.01f;  // one bar lasts 400 minutes
    OfflineRender out;
    // An old stem is put in first to show that a refusal empties the result and doesn't leave
    // earlier audio in it.
    out.stems.push_back({"old", {}});
    std::string error;
    EXPECT_FALSE(renderLoopOffline(loop, *catalog, 48000, out, error));
    EXPECT_EQ(error, "the loop is too long to render");
    EXPECT_TRUE(out.stems.empty());
    EXPECT_TRUE(out.mix.left.empty());
    EXPECT_TRUE(renderLoopOffline(loop, *catalog, 48000).mix.left.empty());
    // Clearing the text first proves that the second call sets the message itself. Its callback
    // would answer true, so the false can only mean the refusal.
    error.clear();
    EXPECT_FALSE(withKeptOfflineRender(loop, *catalog, 48000, [](const OfflineRender&) { return true; }, error));
    EXPECT_EQ(error, "the loop is too long to render");
}

}  // namespace
}  // namespace km
