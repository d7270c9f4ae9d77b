/*
 * Checks how a part's settings turn into a rendered sound. needsShaping decides whether a part
 * needs a render at all, shapeKey writes its settings as text, renderShapedSound makes the audio
 * with its lead, rate and gain, and ShapedSoundCache reuses renders between passes. The tests put
 * synthetic sounds into a fake catalog, change a few settings on an otherwise default part and
 * compare single frames with values worked out by hand. The inputs are chosen so that the output
 * can be read directly: constant audio shows a fade's gain, a ramp shows which source position was
 * read, and a sine shows what a filter lets through.
 */
#include "engine/shaped_sound.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/shaped_sound_cache.h"
#include "support/fake_catalog.h"

namespace {

constexpr double kShapeTwoPi = 6.283185307179586;

// Leaves the right side unset, which makes the sound mono unless the test fills `right` itself.
km::Sample soundWithAudio(const std::string& id, std::vector<float> left, std::int32_t rate = 44100, float preMs = 0.0f,
                          float gain = 1.0f) {
    km::Sample s = kmtest::librarySound(id, "Kick_Main", "KICK");
    s.sample_rate = rate;
    s.left = std::move(left);
    // Counted on s.left because the parameter has just been moved from.
    s.frames = s.left.size();
    s.pre_ms = preMs;
    s.gain = gain;
    return s;
}

std::vector<float> constantAudio(std::size_t frames, float value = 1.0f) { return std::vector<float>(frames, value); }

std::vector<float> sineAudio(double hz, std::size_t frames, std::int32_t rate, float amplitude = 0.5f) {
    std::vector<float> out(frames);
    for (std::size_t i = 0; i < frames; ++i) out[i] = static_cast<float>(amplitude * std::sin(kShapeTwoPi * hz * i / rate));
    return out;
}

// The value names the source position: 0.0505 can only come from halfway between frames 50 and 51.
std::vector<float> rampAudio(std::size_t frames) {
    std::vector<float> out(frames);
    for (std::size_t i = 0; i < frames; ++i) out[i] = static_cast<float>(i) / 1000.0f;
    return out;
}

// `from` skips the start, where a filter is still settling. It must be below the size: the
// subtraction is unsigned, and an equal value divides by zero.
double rmsOf(const std::vector<float>& side, std::size_t from) {
    double sum = 0.0;
    for (std::size_t i = from; i < side.size(); ++i) sum += static_cast<double>(side[i]) * side[i];
    return std::sqrt(sum / static_cast<double>(side.size() - from));
}

// The defaults are the neutral settings: pitch 0, decay 100 %, low-pass 20000, high-pass 20, drive
// 0 and no layer, with a layer gain of 60 standing ready.
km::Track partOf(const std::string& sample) {
    km::Track part;
    part.sample = sample;
    return part;
}

TEST(ShapedSound, ShapingStartsPastEachThreshold) {
    struct Case {
        const char* what;
        std::function<void(km::Track&)> change;
        bool shaped;
    };
    // Most cases come in pairs on either side of a threshold. The limit itself still counts as
    // unshaped: low-pass 19900, high-pass 21, drive 0.5 and layer gain 0.5 all give false.
    const Case cases[] = {
        {"untouched", [](km::Track&) {}, false},
        {"pitch 0.005", [](km::Track& p) { p.pitch = 0.005f; }, false},
        {"pitch 0.02", [](km::Track& p) { p.pitch = 0.02f; }, true},
        {"pitch -0.02", [](km::Track& p) { p.pitch = -0.02f; }, true},
        {"decay 99.6", [](km::Track& p) { p.decay_pct = 99.6f; }, false},
        {"decay 99.4", [](km::Track& p) { p.decay_pct = 99.4f; }, true},
        {"low-pass 19900", [](km::Track& p) { p.lowpass_hz = 19900.0f; }, false},
        {"low-pass 19899", [](km::Track& p) { p.lowpass_hz = 19899.0f; }, true},
        {"high-pass 21", [](km::Track& p) { p.highpass_hz = 21.0f; }, false},
        {"high-pass 21.5", [](km::Track& p) { p.highpass_hz = 21.5f; }, true},
        {"drive 0.5", [](km::Track& p) { p.drive = 0.5f; }, false},
        {"drive 0.6", [](km::Track& p) { p.drive = 0.6f; }, true},
        {"layer at 0.5 %", [](km::Track& p) { p.layer = "snap_1"; p.layer_gain = 0.5f; }, false},
        {"layer at 0.6 %", [](km::Track& p) { p.layer = "snap_1"; p.layer_gain = 0.6f; }, true},
        {"layer gain without a layer", [](km::Track& p) { p.layer_gain = 100.0f; }, false},
        {"forward cut", [](km::Track& p) { p.fwd_cut_ms = 40.0f; }, true},
        {"reverse clap", [](km::Track& p) { p.role = km::RoleReverseClap; }, true},
        {"reverse hat", [](km::Track& p) { p.role = km::RoleReverseHat; }, true},
        {"reverb is a send", [](km::Track& p) { p.reverb = 80.0f; }, false},
    };
    for (const Case& c : cases) {
        // A fresh part for each case, so that no change carries over into the next one.
        km::Track part = partOf("kick_1");
        c.change(part);
        EXPECT_EQ(km::needsShaping(part), c.shaped) << c.what;
    }
}

TEST(ShapedSound, KeyHoldsEveryInputOfTheRender) {
    km::Track part = partOf("kick_1");
    // The order is sound, pitch, decay, low-pass, high-pass, drive, layer, layer gain. The layer
    // gain is written even when there is no layer.
    EXPECT_EQ(km::shapeKey(part), "kick_1|0.00|100.0|20000|20|0.0||60.0");

    part.pitch = -3.456f;
    part.decay_pct = 42.25f;
    part.lowpass_hz = 8000.4f;
    part.highpass_hz = 120.6f;
    part.drive = 33.33f;
    part.layer = "snap_2";
    part.layer_gain = 75.0f;
    // Settings are rounded as they are written, so parts whose settings differ by less than a
    // printed step share a key: a low-pass of 8000.4 reads the same as 8000. The pitch keeps two
    // decimals, the cutoffs none and the rest one. 42.25 is exact in binary, and the tie goes to
    // the even digit, 42.2.
    EXPECT_EQ(km::shapeKey(part), "kick_1|-3.46|42.2|8000|121|33.3|snap_2|75.0");

    km::Track hat = partOf("hat_3");
    hat.role = km::RoleReverseHat;
    hat.rev_len_ms = 120.0f;
    hat.rev_limit_ms = 30.126f;
    hat.rev_tail_ms = 10.0f;
    // The extra fields are the role's number, then length, limit, tail and forward cut. The
    // literal 18 also pins the value of RoleReverseHat, so renumbering the roles shows up here.
    EXPECT_EQ(km::shapeKey(hat), "hat_3|0.00|100.0|20000|20|0.0||60.0|rev18|120.00|30.13|10.00|0.00");
    km::Track forward = partOf("hat_4");
    forward.role = km::RoleClosedHat;
    forward.fwd_cut_ms = 55.5f;
    // A forward cut brings in the same suffix on a part that is not reversed, with the three
    // reverse settings at zero.
    EXPECT_EQ(km::shapeKey(forward), "hat_4|0.00|100.0|20000|20|0.0||60.0|rev" +
                                         std::to_string(static_cast<int>(km::RoleClosedHat)) + "|0.00|0.00|0.00|55.50");

    // A long sound id never pushes the settings out of the key.
    km::Track longA = partOf(std::string(400, 'x'));
    km::Track longB = longA;
    longB.drive = 50.0f;
    // The two parts differ in drive alone. A key cut off at a fixed length would lose that field,
    // and two different sounds would then pass for one.
    EXPECT_NE(km::shapeKey(longA), km::shapeKey(longB));
}

TEST(ShapedSound, DecayKeepsAShareAndFadesItsLastThird) {
    auto catalog = kmtest::catalogOf({soundWithAudio("kick_1", constantAudio(1000))});
    km::Track part = partOf("kick_1");
    part.decay_pct = 50.0f;
    auto shaped = km::renderShapedSound(part, *catalog);
    ASSERT_TRUE(shaped);
    ASSERT_EQ(shaped->left.size(), 500u);
    EXPECT_EQ(shaped->left[333], 1.0f);
    EXPECT_EQ(shaped->left[334], 1.0f);  // the first fade frame has gain 1
    // 500 frames are kept and 500 / 3 = 166 of them fade, from frame 334 on. Fade frame j has gain
    // ((166 - j) / 166) squared, so frame 335 is j = 1 and frame 499, j = 165, ends just above
    // zero.
    EXPECT_FLOAT_EQ(shaped->left[335], static_cast<float>((165.0 / 166.0) * (165.0 / 166.0)));
    EXPECT_FLOAT_EQ(shaped->left[499], static_cast<float>((1.0 / 166.0) * (1.0 / 166.0)));
    EXPECT_EQ(shaped->right, shaped->left);  // a mono source fills both sides

    struct Case {
        float decay;
        std::size_t frames;
    };
    // Decay is held to at least 5 %, so 2 % also leaves 50 frames. 99.6 % lies above the 99.5 %
    // threshold and 120 % above the whole, so neither cuts anything.
    const Case cases[] = {{2.0f, 50u}, {5.0f, 50u}, {99.6f, 1000u}, {120.0f, 1000u}};
    for (const Case& c : cases) {
        part.decay_pct = c.decay;
        EXPECT_EQ(km::renderShapedSound(part, *catalog)->left.size(), c.frames) << c.decay;
    }
    // Never shorter than 16 frames.
    auto tiny = kmtest::catalogOf({soundWithAudio("kick_1", constantAudio(100))});
    part.decay_pct = 5.0f;
    // 5 % of 100 frames would be 5, which the minimum raises to 16.
    EXPECT_EQ(km::renderShapedSound(part, *tiny)->left.size(), 16u);
}

TEST(ShapedSound, PitchResamplesAndMovesTheLeadWithinTwoOctaves) {
    auto catalog = kmtest::catalogOf({soundWithAudio("kick_1", rampAudio(1000), 44100, 8.0f)});
    struct Case {
        float pitch;
        std::size_t frames;
        float leadMs;
    };
    // The step through the source is 2^(pitch / 12), and both the frame count and the lead are
    // divided by it. At 0.02 the step is 1.001156: 1000 frames become 998.8, cut to 998. The lead
    // has to move with the audio, or the transient would no longer fall on the beat.
    const Case cases[] = {
        {30.0f, 250u, 2.0f},    // held to +24: a quarter
        {24.0f, 250u, 2.0f},
        {-12.0f, 2000u, 16.0f},
        {-40.0f, 4000u, 32.0f},  // held to -24
        {0.02f, 998u, static_cast<float>(8.0 / std::pow(2.0, 0.02 / 12.0))},
    };
    for (const Case& c : cases) {
        km::Track part = partOf("kick_1");
        part.pitch = c.pitch;
        auto shaped = km::renderShapedSound(part, *catalog);
        EXPECT_EQ(shaped->left.size(), c.frames) << c.pitch;
        EXPECT_NEAR(shaped->leadMs, c.leadMs, 1e-5) << c.pitch;
        EXPECT_EQ(shaped->rate, 44100) << c.pitch;
    }
    // An octave down reads the ramp at half steps, with straight lines between frames.
    km::Track down = partOf("kick_1");
    down.pitch = -12.0f;
    auto shaped = km::renderShapedSound(down, *catalog);
    // Frame 101 reads source position 50.5, the middle of 0.050 and 0.051. Frame 1998 reads
    // position 999, the last frame there is.
    EXPECT_NEAR(shaped->left[101], 0.0505f, 1e-6);
    EXPECT_NEAR(shaped->left[1998], 0.999f, 1e-6);
    EXPECT_EQ(shaped->left[1999], 0.999f);  // past the last pair: the last frame
}

TEST(ShapedSound, CutFiltersRemoveWhatLiesBeyondTheirCutoff) {
    struct Case {
        const char* what;
        float highpass;
        float lowpass;
        double toneHz;
        double lowestRatio;
        double highestRatio;
    };
    // The ratio is output level over input level: close to 0 means stopped, close to 1 means kept.
    // In the last case 30000 Hz lies above the 22050 Hz Nyquist limit of a 44100 rate, where a
    // filter design formula no longer holds, so the cutoff has to be pulled down first.
    const Case cases[] = {
        {"high-pass stops a low tone", 500.0f, 20000.0f, 50.0, 0.0, 0.05},
        {"high-pass keeps a high tone", 500.0f, 20000.0f, 5000.0, 0.95, 1.05},
        {"low-pass stops a high tone", 20.0f, 1000.0f, 10000.0, 0.0, 0.05},
        {"low-pass keeps a low tone", 20.0f, 1000.0f, 100.0, 0.95, 1.05},
        {"a cutoff above the band is held below Nyquist", 30000.0f, 20000.0f, 100.0, 0.0, 0.01},
    };
    for (const Case& c : cases) {
        const std::vector<float> tone = sineAudio(c.toneHz, 8820, 44100);
        auto catalog = kmtest::catalogOf({soundWithAudio("tone", tone)});
        km::Track part = partOf("tone");
        part.highpass_hz = c.highpass;
        part.lowpass_hz = c.lowpass;
        auto shaped = km::renderShapedSound(part, *catalog);
        // Both levels leave out the first 2205 frames (50 ms), so the filter's start-up does not
        // count and the same stretch is compared.
        const double ratio = rmsOf(shaped->left, 2205) / rmsOf(tone, 2205);
        EXPECT_GE(ratio, c.lowestRatio) << c.what;
        EXPECT_LE(ratio, c.highestRatio) << c.what;
    }
    // At the thresholds nothing is filtered.
    const std::vector<float> tone = sineAudio(60.0, 2000, 44100);
    auto catalog = kmtest::catalogOf({soundWithAudio("tone", tone)});
    km::Track part = partOf("tone");
    part.highpass_hz = 21.0f;
    part.lowpass_hz = 19900.0f;
    // Exact equality shows that the filters are skipped here. Even a filter that hardly changes
    // the level would alter some of the bits.
    EXPECT_EQ(km::renderShapedSound(part, *catalog)->left, tone);
    part.highpass_hz = 21.5f;
    EXPECT_NE(km::renderShapedSound(part, *catalog)->left, tone);
}

TEST(ShapedSound, DriveSaturatesButKeepsThePeak) {
    // A hit that dies away keeps its tail far below its peak. Saturation lifts that tail, so the
    // overall level rises by more than half while the peak stays put.
    std::vector<float> decaying(4410);
    for (std::size_t i = 0; i < decaying.size(); ++i) {
        decaying[i] = static_cast<float>(0.8 * std::exp(-static_cast<double>(i) / 800.0) * std::sin(kShapeTwoPi * 80.0 * i / 44100.0));
    }
    auto catalog = kmtest::catalogOf({soundWithAudio("kick_1", decaying)});
    km::Track part = partOf("kick_1");
    float peakIn = 0.0f;
    for (float v : decaying) peakIn = std::max(peakIn, std::fabs(v));

    for (float drive : {100.0f, 250.0f}) {
        part.drive = drive;
        auto shaped = km::renderShapedSound(part, *catalog);
        // The curve is tanh(k x v / peak) / tanh(k) x peak, which gives back the peak exactly
        // where v is the peak. k is 1 + 7 x drive / 100, with drive held to 100.
        EXPECT_NEAR(shaped->peak, peakIn, 1e-6) << drive;
        EXPECT_GT(rmsOf(shaped->left, 0), 1.5 * rmsOf(decaying, 0)) << drive;
        // k = 8 from drive 100 on: the same curve.
        if (drive == 250.0f) {
            part.drive = 100.0f;
            EXPECT_EQ(shaped->left, km::renderShapedSound(part, *catalog)->left);
        }
    }
    part.drive = 0.5f;
    EXPECT_EQ(km::renderShapedSound(part, *catalog)->left, decaying);
    // Drive 30: k = 3.1, the sample at the peak stays at the peak.
    part.drive = 30.0f;
    auto mild = km::renderShapedSound(part, *catalog);
    const float small = decaying[1];
    // Close to zero tanh is almost a straight line, so this quiet frame grows by about 3.1 /
    // tanh(3.1) = 3.11 times.
    EXPECT_NEAR(mild->left[1], std::tanh(small * 3.1f / peakIn) / std::tanh(3.1f) * peakIn, 1e-6);
}

TEST(ShapedSound, ForwardCutEndsTheSoundWithALinearFade) {
    auto catalog = kmtest::catalogOf({soundWithAudio("hat_1", constantAudio(4410))});
    km::Track part = partOf("hat_1");
    part.role = km::RoleClosedHat;
    part.fwd_cut_ms = 10.0f;  // 441 frames, a 132-frame fade (3 ms)
    auto shaped = km::renderShapedSound(part, *catalog);
    ASSERT_EQ(shaped->left.size(), 441u);
    EXPECT_EQ(shaped->left[308], 1.0f);
    EXPECT_EQ(shaped->left[309], 1.0f);
    // The fade falls in a straight line, unlike the squared fade of the decay: with a fade of n
    // frames, fade frame j has gain (n - j) / n.
    EXPECT_FLOAT_EQ(shaped->left[310], 131.0f / 132.0f);
    EXPECT_FLOAT_EQ(shaped->left[440], 1.0f / 132.0f);

    part.fwd_cut_ms = 0.1f;  // at least 16 frames, a fade of half of them
    shaped = km::renderShapedSound(part, *catalog);
    // 0.1 ms is only 4 frames, so the minimum of 16 applies. A 132-frame fade would not fit, so 8
    // frames fade, starting at frame 8 with gain 1.
    ASSERT_EQ(shaped->left.size(), 16u);
    EXPECT_EQ(shaped->left[8], 1.0f);
    EXPECT_FLOAT_EQ(shaped->left[15], 1.0f / 8.0f);

    part.fwd_cut_ms = 500.0f;  // longer than the sound: nothing cut
    EXPECT_EQ(km::renderShapedSound(part, *catalog)->left.size(), 4410u);
}

TEST(ShapedSound, LayerIsAlignedOnThePreTransients) {
    std::vector<float> mainAudio(2000, 0.0f);
    mainAudio[0] = 1.0f;
    std::vector<float> layerAudio(500, 0.0f);
    layerAudio[0] = 0.5f;
    // The main sound's gain of 2 is there to show up in the layer's level, and the different
    // pre-transients to show up as waiting times.
    auto catalog = kmtest::catalogOf({soundWithAudio("kick_1", mainAudio, 44100, 4.0f, 2.0f),
                                      soundWithAudio("snap_1", layerAudio, 44100, 10.0f, 1.0f),
                                      soundWithAudio("snap_slow", layerAudio, 22050, 0.0f, 1.0f),
                                      soundWithAudio("snap_long", std::vector<float>(3000, 0.25f), 44100, 0.0f, 2.0f)});
    km::Track part = partOf("kick_1");
    part.layer = "snap_1";
    part.layer_gain = 60.0f;
    auto shaped = km::renderShapedSound(part, *catalog);
    // The main sound waits 6 ms (llround(264.6) frames); the layer starts at once.
    EXPECT_NEAR(shaped->leadMs, 10.0f, 1e-6);
    // 2000 main frames after a wait of 265. The main audio is not scaled by its own gain, so frame
    // 265 is still 1.
    ASSERT_EQ(shaped->left.size(), 2265u);
    EXPECT_EQ(shaped->left[265], 1.0f);
    // The render carries the main sound's gain, to be applied on playback. Dividing by it here
    // cancels that: 0.15 in the buffer times 2 is 0.3, the layer's 0.5 at 60 %.
    EXPECT_FLOAT_EQ(shaped->left[0], 0.5f * 0.6f * 1.0f / 2.0f);  // gain x layer gain / main gain
    EXPECT_EQ(shaped->right, shaped->left);

    // A layer at half the rate is read at half steps and waits for the main sound's 4 ms
    // (llround(176.4) frames); a layer gain above 200 % counts as 200 %.
    part.layer = "snap_slow";
    part.layer_gain = 300.0f;
    shaped = km::renderShapedSound(part, *catalog);
    EXPECT_EQ(shaped->left[0], 1.0f);
    // 300 % counts as 200 %, so 0.5 x 2 x 1 / 2 = 0.5. The next frame reads layer position 0.5,
    // between 0.5 and 0, and gives 0.25.
    EXPECT_FLOAT_EQ(shaped->left[176], 0.5f * 2.0f / 2.0f);
    EXPECT_FLOAT_EQ(shaped->left[177], 0.25f);  // halfway to the next layer frame
    EXPECT_EQ(shaped->left[178], 0.0f);
    EXPECT_NEAR(shaped->leadMs, 4.0f, 1e-6);

    // A longer layer makes the sound longer.
    part.layer = "snap_long";
    part.layer_gain = 100.0f;
    shaped = km::renderShapedSound(part, *catalog);
    // The layer waits 176 frames and then runs for 3000. Frame 2500 lies past the main sound's
    // 2000 frames, so it holds the layer alone: 0.25 x 1 x 2 / 2.
    ASSERT_EQ(shaped->left.size(), 3176u);
    EXPECT_FLOAT_EQ(shaped->left[2500], 0.25f);

    // A missing layer, the part's own sound or a silent layer gain change nothing.
    const std::vector<float> plainLeft = mainAudio;
    for (const std::string& layer : {std::string("nowhere"), std::string("kick_1")}) {
        part.layer = layer;
        part.layer_gain = 100.0f;
        part.pitch = 0.5f;  // shaped for another reason
        // The reference has the same pitch but no layer, so any difference between the two renders
        // would come from the layer.
        km::Track unlayered = partOf("kick_1");
        unlayered.pitch = 0.5f;
        EXPECT_EQ(km::renderShapedSound(part, *catalog)->left, km::renderShapedSound(unlayered, *catalog)->left) << layer;
    }
}

TEST(ShapedSound, EachSideIsShapedOnItsOwn) {
    // The right side is the left turned over: every step here is odd-symmetric, so the shaped
    // right must be the shaped left turned over, frame for frame.
    km::Sample stereo = soundWithAudio("kick_1", sineAudio(70.0, 6000, 44100, 0.7f));
    stereo.right = stereo.left;
    for (float& v : stereo.right) v = -v;
    std::vector<float> layerLeft = sineAudio(900.0, 3000, 44100, 0.3f);
    km::Sample layer = soundWithAudio("snap_1", layerLeft, 44100, 2.0f);
    layer.right = layerLeft;
    for (float& v : layer.right) v = -v;
    auto catalog = kmtest::catalogOf({stereo, layer});
    km::Track part = partOf("kick_1");
    // Pitch, decay, both filters, drive and layer are all active at once. If one of them let
    // filter memory or samples from the left side into the right, the mirror image would break.
    part.pitch = -5.0f;
    part.decay_pct = 70.0f;
    part.highpass_hz = 40.0f;
    part.lowpass_hz = 5000.0f;
    part.drive = 60.0f;
    part.layer = "snap_1";
    auto shaped = km::renderShapedSound(part, *catalog);
    ASSERT_EQ(shaped->left.size(), shaped->right.size());
    // Two empty sides would pass the loop below without a single comparison.
    ASSERT_GT(shaped->left.size(), 1000u);
    for (std::size_t i = 0; i < shaped->left.size(); ++i) ASSERT_EQ(shaped->right[i], -shaped->left[i]) << i;
}

TEST(ShapedSound, MissingSoundsAndLeads) {
    auto catalog = kmtest::catalogOf({soundWithAudio("kick_1", constantAudio(800), 48000, 3.0f, 1.5f),
                                      soundWithAudio("gone", {}, 22050, 7.0f, 0.5f)});
    km::Track part = partOf("nowhere");
    part.drive = 40.0f;
    // A sound the catalog does not know gives a null result, and its lead counts as 0.
    EXPECT_FALSE(km::renderShapedSound(part, *catalog));
    EXPECT_EQ(km::partLeadSeconds(part, *catalog, nullptr), 0.0);

    part.sample = "gone";
    // A known sound without audio does give a result: empty sides, a lead of 0 and the sound's own
    // rate. Callers must tell this apart from null.
    auto empty = km::renderShapedSound(part, *catalog);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->left.empty() && empty->right.empty());
    EXPECT_EQ(empty->leadMs, 0.0f);
    EXPECT_EQ(empty->rate, 22050);
    // Without a shaped sound the lead comes from the catalog's pre-transient, 7 ms, even though
    // that sound holds no audio.
    EXPECT_FLOAT_EQ(km::partLeadSeconds(part, *catalog, nullptr), 0.007);

    part.sample = "kick_1";
    part.pitch = 12.0f;
    auto shaped = km::renderShapedSound(part, *catalog);
    EXPECT_EQ(shaped->rate, 48000);
    EXPECT_EQ(shaped->gain, 1.5f);
    // An octave up halves the 3 ms lead to 1.5 ms. Passing null for a part that plays its shaped
    // sound would place it by the unshaped 3 ms, 1.5 ms off.
    EXPECT_NEAR(km::partLeadSeconds(part, *catalog, shaped.get()), 0.0015, 1e-9);
    EXPECT_NEAR(km::partLeadSeconds(part, *catalog, nullptr), 0.003, 1e-9);
}

TEST(ShapedSoundCache, MakesEachKeyOnceAndHandsBackWhatIsNoLongerUsed) {
    auto catalog = kmtest::catalogOf({soundWithAudio("kick_1", constantAudio(1000)),
                                      soundWithAudio("clap_1", constantAudio(1200))});
    km::ShapedSoundCache cache;
    km::Track kick = partOf("kick_1");
    kick.decay_pct = 60.0f;
    km::Track clap = partOf("clap_1");
    clap.drive = 20.0f;

    // A pass is a run of take calls closed by finishPass. Taking a key marks it as used, and
    // finishPass gives up the entries that went untaken since the pass before.
    auto first = cache.take(kick, *catalog);
    auto twin = cache.take(kick, *catalog);  // a second part with the same key in one pass
    auto clapSound = cache.take(clap, *catalog);
    EXPECT_EQ(first.get(), twin.get());
    EXPECT_TRUE(cache.finishPass().empty());
    EXPECT_EQ(cache.size(), 2u);

    // Next publication: the kick is unchanged, the clap changed.
    EXPECT_EQ(cache.take(kick, *catalog).get(), first.get());
    // 20.0 and 21.0 are written differently in the key, so this is a new entry. The old clap stays
    // in the cache until the pass is finished.
    clap.drive = 21.0f;
    auto newClap = cache.take(clap, *catalog);
    EXPECT_NE(newClap.get(), clapSound.get());
    // The kick was taken again and stays; the old clap was not. It is handed to the caller instead
    // of just being dropped, so the caller decides when its memory is released.
    const auto dropped = cache.finishPass();
    ASSERT_EQ(dropped.size(), 1u);
    EXPECT_EQ(dropped[0].get(), clapSound.get());

    const auto all = cache.clear();
    EXPECT_EQ(all.size(), 2u);
    EXPECT_EQ(cache.size(), 0u);
    // Comparing addresses works because `first` and `all` still hold the old sound, so a new one
    // cannot be placed at the same address.
    EXPECT_NE(cache.take(kick, *catalog).get(), first.get());  // made anew after a clear
}

}  // namespace
