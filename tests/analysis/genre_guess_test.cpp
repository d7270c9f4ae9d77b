/*
 * Tests the genre guess made from a loop's hits: the feature vector, its rounding to 8-bit
 * integers, and the genres and families named from it. Hand-written loop results go through
 * featuresOf for exact feature values or through guessOnWorker for the whole guess. A guess needs
 * a thread marked as an ML worker, which is why guessOnWorker opens a scope before it calls the
 * model. Which genres can be named depends on the rulebook passed in, so small rulebooks are used
 * to narrow the choice.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <set>
#include <thread>

#include "analysis/genre_guess.h"
#include "rules/rulebook.h"
#include "rules/rules.h"
#include "rules/style.h"
#include "support/fixture_rulebooks.h"

namespace {

// hitCount is read from sound.steps because the parameter has been moved from by then. The
// velocity list may be shorter than the steps, which the feature test uses on purpose.
km::LoopKitSound guessSound(int padClass, std::vector<std::int32_t> steps, std::vector<std::int32_t> velocities) {
    km::LoopKitSound sound;
    sound.padClass = padClass;
    sound.steps = std::move(steps);
    sound.velocities = std::move(velocities);
    sound.hitCount = static_cast<std::int32_t>(sound.steps.size());
    return sound;
}

// Two bars of a four-on-the-floor loop: kick on the beats, clap on 2 and 4, off-beat hats.
km::LoopKitResult fourToTheFloor(float tempo) {
    km::LoopKitResult result;
    result.ok = true;
    result.bars = 2;
    result.tempoBpm = tempo;
    result.swing = 0.5f;
    result.sounds.push_back(guessSound(0, {0, 4, 8, 12, 16, 20, 24, 28}, {120, 110, 115, 110, 120, 110, 115, 110}));
    result.sounds.push_back(guessSound(1, {4, 12, 20, 28}, {100, 100, 100, 100}));
    result.sounds.push_back(guessSound(2, {2, 6, 10, 14, 18, 22, 26, 30}, {90, 80, 90, 80, 90, 80, 90, 80}));
    return result;
}

// Filled with -9 first, a value none of the tests expects, so that a feature loopFeatures leaves
// unwritten shows up instead of passing for a zero.
std::array<float, km::kGenreInputs> featuresOf(const km::LoopKitResult& result) {
    std::array<float, km::kGenreInputs> f{};
    f.fill(-9.0f);
    km::loopFeatures(result, f.data());
    return f;
}

// The guess starts with an old error and an old genre, so the tests also show that guessLoopGenres
// clears what an earlier call left behind, on refusal as well as on success.
km::GenreGuess guessOnWorker(const km::LoopKitResult& result, const km::Rules& rules) {
    km::MlWorkerScope worker;
    km::GenreModelWork work;
    km::GenreGuess guess;
    guess.error = "left over";
    guess.genres.push_back({"x", "y", 5});
    km::guessLoopGenres(work, guess, result, rules);
    return guess;
}

TEST(GenreGuess, OnlyOnMarkedThreads) {
    EXPECT_FALSE(km::onMlWorker());
    km::GenreModelWork work;
    km::GenreGuess guess;
    km::guessLoopGenres(work, guess, fourToTheFloor(124.0f), km::rules());
    EXPECT_FALSE(guess.ok);
    EXPECT_EQ(guess.error, "not on an ML worker thread");
    EXPECT_TRUE(guess.genres.empty());

    // The mark is counted: two enters need two leaves, so an inner user cannot unmark the thread
    // for an outer one.
    km::enterMlWorker();
    km::enterMlWorker();
    km::leaveMlWorker();
    EXPECT_TRUE(km::onMlWorker());  // nested: still marked
    km::leaveMlWorker();
    EXPECT_FALSE(km::onMlWorker());
    try {
        // The throw leaves the block early, and the scope's destructor has to take the mark off
        // while the stack unwinds.
        km::MlWorkerScope scope;
        EXPECT_TRUE(km::onMlWorker());
        throw 1;
    } catch (int) {
    }
    EXPECT_FALSE(km::onMlWorker());
    // The mark belongs to its thread.
    km::MlWorkerScope scope;
    // Starts as true so that the check passes only if the new thread really stored false.
    bool other = true;
    std::thread([&] { other = km::onMlWorker(); }).join();
    EXPECT_FALSE(other);
}

TEST(GenreGuess, RefusesResultsWithoutSounds) {
    km::LoopKitResult empty;
    empty.ok = true;
    // The two refusals share one message: here the result is ok but has no sounds, below it has
    // sounds but is not ok.
    EXPECT_EQ(guessOnWorker(empty, km::rules()).error, "no usable Loop to kit result");
    km::LoopKitResult refused = fourToTheFloor(124.0f);
    refused.ok = false;
    const km::GenreGuess guess = guessOnWorker(refused, km::rules());
    EXPECT_FALSE(guess.ok);
    EXPECT_EQ(guess.error, "no usable Loop to kit result");
    EXPECT_TRUE(guess.genres.empty());
    EXPECT_TRUE(guess.families.empty());
}

TEST(GenreGuess, FeaturesCountHitsPerClassAndSixteenth) {
    km::LoopKitResult result;
    result.ok = true;
    result.bars = 4;
    result.tempoBpm = 120.0f;
    result.swing = 0.5f;
    // A kick on every quarter of four bars.
    std::vector<std::int32_t> quarters, loud;
    // Each beat is hit once in each of the four bars, twice at 127 and twice at 63. The mean
    // velocity is (127 + 127 + 63 + 63) / 4 = 95, hence the 95 / 127 expected below.
    for (int s = 0; s < 64; s += 4) {
        quarters.push_back(s);
        loud.push_back(s < 32 ? 127 : 63);
    }
    result.sounds.push_back(guessSound(0, quarters, loud));
    // Two snares on step 4 of bar 1; one lists step 20 twice (counted once), the velocity list
    // is shorter than the steps (the extra step is ignored), one negative step is skipped.
    result.sounds.push_back(guessSound(1, {4, 20, 20, -3, 36}, {100, 50, 127, 127}));
    result.sounds.push_back(guessSound(1, {4}, {20}));
    // Skipped: a sound with a problem and a sound of no pad class.
    km::LoopKitSound vocal = guessSound(2, {0, 1, 2}, {100, 100, 100});
    vocal.problem = "Vocal";
    result.sounds.push_back(vocal);
    result.sounds.push_back(guessSound(4, {1}, {100}));
    result.sounds.push_back(guessSound(-1, {1}, {100}));

    const auto f = featuresOf(result);
    // Counts are stored at class * 24 + sixteenth, and mean velocities 96 places further on. Four
    // kicks in four bars make 4 / 4 = 1.
    for (int s : {0, 4, 8, 12}) {
        EXPECT_FLOAT_EQ(f[static_cast<std::size_t>(s)], 1.0f) << s;
        EXPECT_FLOAT_EQ(f[static_cast<std::size_t>(96 + s)], 95.0f / 127.0f) << s;
    }
    EXPECT_FLOAT_EQ(f[1], 0.0f);
    // Step 36 also falls on this sixteenth, since 36 - 32 = 4, so counting it would give 4 / 4.
    // The repeated step 20 keeps its first velocity of 50, and the mean is (100 + 50 + 20) / 3,
    // about 56.7.
    EXPECT_FLOAT_EQ(f[24 + 4], 3.0f / 4.0f);  // steps 4, 20 and 4 again: three hits at the 16th
    EXPECT_FLOAT_EQ(f[96 + 24 + 4], (100.0f + 50.0f + 20.0f) / 3.0f / 127.0f);
    // Wrapped into a bar, -3 would land on 13, so a hit here would mean the negative step had been
    // folded in.
    EXPECT_FLOAT_EQ(f[24 + 13], 0.0f);  // step -3 skipped
    for (int i = 0; i < 24; ++i) {
        EXPECT_FLOAT_EQ(f[static_cast<std::size_t>(48 + i)], 0.0f) << i;  // hats only from the vocal
        EXPECT_FLOAT_EQ(f[static_cast<std::size_t>(72 + i)], 0.0f) << i;
    }
    for (int i = 16; i < 24; ++i) EXPECT_FLOAT_EQ(f[static_cast<std::size_t>(i)], 0.0f);
    EXPECT_FLOAT_EQ(f[192], 0.0f);
    EXPECT_FLOAT_EQ(f[193], 1.0f);
    EXPECT_FLOAT_EQ(f[194] + f[195] + f[196], 0.0f);
    EXPECT_FLOAT_EQ(f[197], 0.0f);
    EXPECT_FLOAT_EQ(f[199], 1.0f);
    EXPECT_FLOAT_EQ(f[200], 0.0f);
    for (int i = 201; i < 205; ++i) EXPECT_FLOAT_EQ(f[static_cast<std::size_t>(i)], 1.0f);

    // One bar counts as one: two hits at a 16th still cap at 1.
    result.bars = 1;
    // Four kicks and three snares now fall on their sixteenth in a single bar, which would be 4
    // and 3 without the cap.
    EXPECT_FLOAT_EQ(featuresOf(result)[0], 1.0f);
    EXPECT_FLOAT_EQ(featuresOf(result)[24 + 4], 1.0f);
}

TEST(GenreGuess, TempoAndSwingFeatures) {
    struct Case {
        float tempo;
        float swing;
        float t;
        float swingFeature;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The tempo feature is log2(tempo / 120), held between 40 and 240 BPM: 300 gives 1 like 240,
    // and 20 gives log2(40 / 120) = -1.585. The swing feature is (swing - 0.5) / 0.25, so 0.66
    // gives 0.64 and 0.45 gives -0.2. NaN counts as the neutral value, 120 BPM and no swing.
    const Case cases[] = {
        {240.0f, 0.5f, 1.0f, 0.0f},   {300.0f, 0.66f, 1.0f, 0.64f},           {20.0f, 0.5f, -1.5849625f, 0.0f},
        {60.0f, 0.75f, -1.0f, 1.0f},  {nan, nan, 0.0f, 0.0f},                 {120.0f, 0.45f, 0.0f, -0.2f},
    };
    for (const Case& c : cases) {
        km::LoopKitResult result = fourToTheFloor(c.tempo);
        result.swing = c.swing;
        const auto f = featuresOf(result);
        EXPECT_NEAR(f[197], c.t, 1e-6) << c.tempo;
        EXPECT_NEAR(f[198], c.t * c.t, 1e-5) << c.tempo;
        EXPECT_NEAR(f[200], c.swingFeature, 1e-6) << c.swing;
    }
}

TEST(GenreGuess, QuantisationRoundsHalfAwayFromZero) {
    // Each value is multiplied by 127, rounded and held within -127 to 127, so -128 does not
    // appear: -3 becomes -127. 0.5 / 127 lands on a half and goes to 1, 0.4 / 127 goes to 0,
    // infinity takes the upper bound and NaN becomes 0.
    std::array<float, km::kGenreInputs> f{};
    f[0] = 0.5f / 127.0f;
    f[1] = -0.5f / 127.0f;
    f[2] = 1.0f;
    f[3] = 2.5f;
    f[4] = -3.0f;
    f[5] = std::numeric_limits<float>::quiet_NaN();
    f[6] = 0.4f / 127.0f;
    f[7] = std::numeric_limits<float>::infinity();
    std::array<std::int8_t, km::kGenreInputs> q{};
    km::quantiseGenreFeatures(f.data(), q.data());
    EXPECT_EQ(q[0], 1);
    EXPECT_EQ(q[1], -1);
    EXPECT_EQ(q[2], 127);
    EXPECT_EQ(q[3], 127);
    EXPECT_EQ(q[4], -127);
    EXPECT_EQ(q[5], 0);
    EXPECT_EQ(q[6], 0);
    EXPECT_EQ(q[7], 127);
}

TEST(GenreGuess, NamesOnlySixteenStepGenresOfTheRulebook) {
    const km::GenreGuess guess = guessOnWorker(fourToTheFloor(124.0f), km::rules());
    ASSERT_TRUE(guess.ok) << guess.error;
    EXPECT_EQ(guess.error, "");
    ASSERT_EQ(guess.genres.size(), 3u);
    std::set<std::string> ids;
    float held = 0.0f;
    for (std::size_t i = 0; i < guess.genres.size(); ++i) {
        const km::GenreScore& g = guess.genres[i];
        const km::Style* style = km::rules().findStyle(g.id);
        ASSERT_NE(style, nullptr) << g.id;
        EXPECT_EQ(style->stepsPerBar, 16) << g.id;
        EXPECT_EQ(g.name, style->name);
        EXPECT_GE(g.percent, 1);
        if (i > 0) {
            EXPECT_LE(g.percent, guess.genres[i - 1].percent);
        }
        // The set drops repeats, so its size of 3 below shows that no genre is named twice.
        ids.insert(g.id);
        held += static_cast<float>(g.percent) / 100.0f;
    }
    EXPECT_EQ(ids.size(), 3u);
    ASSERT_FALSE(guess.families.empty());
    EXPECT_LE(guess.families.size(), 3u);
    // Starts at the second family: the order needs a predecessor, and the floor of 5 percent is
    // checked for the further families only.
    for (std::size_t i = 1; i < guess.families.size(); ++i) {
        EXPECT_LE(guess.families[i].percent, guess.families[i - 1].percent);
        EXPECT_GE(guess.families[i].percent, 5);
    }
    // A plain four-to-the-floor loop at 124 is heard as house or techno.
    EXPECT_TRUE(guess.families[0].family == "House" || guess.families[0].family == "Techno") << guess.families[0].family;
    // The flag follows the unrounded shares; the rounded ones lie within 2 % of them.
    if (guess.confident) {
        // Three rounded shares can be off by half a point each, 1.5 points together. Both bounds
        // therefore leave 0.02 around 0.53, and a sum between them may go with either flag.
        EXPECT_GE(held, 0.51f);
    } else {
        EXPECT_LE(held, 0.55f);
    }

    // The same guess on another thread with its own work memory.
    km::GenreGuess other;
    std::thread([&] { other = guessOnWorker(fourToTheFloor(124.0f), km::rules()); }).join();
    ASSERT_TRUE(other.ok);
    EXPECT_EQ(other.genres[0].id, guess.genres[0].id);
    EXPECT_EQ(other.genres[0].percent, guess.genres[0].percent);
    EXPECT_EQ(other.families[0].percent, guess.families[0].percent);
}

TEST(GenreGuess, SmallRulebooksLimitTheChoice) {
    // classic_house and techno on 16 steps, afro_6_8 on 24: only the first two can be named.
    const km::Rules small = kmtest::readRulebook(kmtest::baseRulebookFixture());
    const km::GenreGuess guess = guessOnWorker(fourToTheFloor(124.0f), small);
    ASSERT_TRUE(guess.ok) << guess.error;
    ASSERT_EQ(guess.genres.size(), 2u);
    int total = 0;
    for (const km::GenreScore& g : guess.genres) {
        EXPECT_TRUE(g.id == "classic_house" || g.id == "techno") << g.id;
        total += g.percent;
    }
    // The percentages are shares among the genres that can be named, so these two hold everything
    // between them; one point is left for rounding.
    EXPECT_GE(total, 99);
    EXPECT_TRUE(guess.confident);
    for (const km::FamilyScore& f : guess.families) EXPECT_TRUE(f.family == "House" || f.family == "Techno") << f.family;

    // Without a 16-step genre of the table, nothing can be named.
    std::string error;
    // Erasing both 16-step styles leaves afro_6_8 with its 24 steps. The error check that follows
    // makes sure this rulebook still loads, so the refusal comes from the guess and not from a
    // failed read.
    const km::Rules none = kmtest::readRulebook(
        kmtest::mutated(kmtest::mutated(kmtest::baseRulebookFixture(), "/styles/classic_house", kmtest::kErase),
                        "/styles/techno", kmtest::kErase),
        &error);
    ASSERT_EQ(error, "");
    const km::GenreGuess refused = guessOnWorker(fourToTheFloor(124.0f), none);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.error, "no genre of the model is in the rulebook");
    EXPECT_TRUE(refused.families.empty());
}

}  // namespace
