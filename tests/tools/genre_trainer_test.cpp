/*
 * Checks the path from a drum loop to a genre guess. Loops built by hand or drawn from a training
 * catalog go through resultOfLoop, which turns them into the per-pad-class steps and velocities
 * that the guesser takes as input. A freshly initialised network is quantised, checked as a model
 * and compared with a float forward pass written out in the test. The last test runs the whole
 * path on generated loops and counts how often the top family is right.
 */
#include <gtest/gtest.h>

#include <array>

#include "analysis/genre_guess.h"
#include "genre_trainer/genre_samples.h"
#include "genre_trainer/genre_training.h"
#include "model/loop.h"
#include "model/sha.h"
#include "rules/rulebook.h"

namespace {

km::Track trainerPart(const std::string& category, std::vector<km::Note> notes) {
    km::Track part;
    part.id = category;
    part.category = category;
    part.notes = std::move(notes);
    return part;
}

TEST(GenreTrainer, LoopsBecomeOneSoundPerPadClass) {
    km::Loop loop;
    loop.bpm = 128.0f;
    loop.bars = 2;
    loop.steps_per_bar = 16;
    loop.swing_ratio = 0.55f;
    loop.tracks.push_back(trainerPart("KICK", {{0, 120, false, 0.0f}, {16, 110, false, 0.0f}}));
    loop.tracks.push_back(trainerPart("CLAP", {{4, 90, false, 0.0f}}));
    // Clap and snare both land in pad class 1. Step 4 has velocities 90 and 100 and keeps 100,
    // while the snare's 10 at step 12 is raised to 20.
    loop.tracks.push_back(trainerPart("SNARE", {{4, 100, false, 0.0f}, {12, 10, false, 0.0f}}));
    km::Track muted = trainerPart("CLOSED_HAT", {{2, 80, false, 0.0f}});
    muted.mute = true;
    loop.tracks.push_back(muted);
    km::Note never(6, 100, false, 0.0f);
    never.prob = 0;
    loop.tracks.push_back(trainerPart("OPEN_HAT", {never, {40, 100, false, 0.0f}}));  // step 40 lies past the loop

    const km::LoopKitResult result = kmgenre::resultOfLoop(loop, 7, nullptr);
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.bars, 2);
    EXPECT_FLOAT_EQ(result.tempoBpm, 128.0f);
    EXPECT_FLOAT_EQ(result.swing, 0.55f);
    // Five parts give two sounds: the hat is muted, and the open hat has one note of probability 0
    // and one at step 40 of a 32-step loop.
    ASSERT_EQ(result.sounds.size(), 2u);
    EXPECT_EQ(result.sounds[0].padClass, 0);
    EXPECT_EQ(result.sounds[0].steps, (std::vector<std::int32_t>{0, 16}));
    EXPECT_EQ(result.sounds[1].padClass, 1);
    EXPECT_EQ(result.sounds[1].steps, (std::vector<std::int32_t>{4, 12}));
    EXPECT_EQ(result.sounds[1].velocities, (std::vector<std::int32_t>{100, 20}));  // the louder; at least 20

    // A 12-step bar lands on the sixteenths nearest in time.
    loop.steps_per_bar = 12;
    // Steps scale by 16/12: step 3 becomes 4, and step 13, the second of bar two, becomes 17.33
    // and rounds to 17.
    loop.tracks = {trainerPart("KICK", {{0, 100, false, 0.0f}, {3, 100, false, 0.0f}, {13, 100, false, 0.0f}})};
    EXPECT_EQ(kmgenre::resultOfLoop(loop, 7, nullptr).sounds[0].steps, (std::vector<std::int32_t>{0, 4, 17}));
}

TEST(GenreTrainer, JitteredReadsRepeatForTheirSeed) {
    const auto catalog = kmgenre::trainingCatalog(1);
    km::Loop loop;
    ASSERT_TRUE(kmgenre::labelLoop(*catalog, 0, 3, loop));
    // Two generators with equal seeds, because drawing from a shared one would advance it and give
    // the second read other values.
    km::Rng a(42), b(42);
    const km::LoopKitResult first = kmgenre::resultOfLoop(loop, 3, &a);
    const km::LoopKitResult second = kmgenre::resultOfLoop(loop, 3, &b);
    // Sizes must match before the loop indexes both lists.
    ASSERT_EQ(first.sounds.size(), second.sounds.size());
    for (std::size_t i = 0; i < first.sounds.size(); ++i) EXPECT_EQ(first.sounds[i].steps, second.sounds[i].steps);
    EXPECT_EQ(first.tempoBpm, second.tempoBpm);
}

TEST(GenreTrainer, QuantisedNetworkPassesTheCheckAndKeepsItsChoices) {
    km::Rng rng(5);
    kmgenre::FloatNetwork net = kmgenre::initialNetwork(rng);
    std::vector<kmgenre::TrainingSample> inputs(64);
    for (kmgenre::TrainingSample& s : inputs) {
        // The remainder stays within 0 to 127, so the cast to int8 never wraps and the division by
        // 127 further down gives 0 to 1.
        for (std::int8_t& v : s.input) v = static_cast<std::int8_t>(rng.next() % 128);
    }
    const kmgenre::QuantisedNetwork q = kmgenre::quantise(net, inputs);
    km::GenreModel model;
    const std::string bytes = q.bytes();
    // The hash is taken from the same bytes the layers serialise to, so the check covers a network
    // made on the spot, not a pinned one.
    km::checkGenreModel(model, q.layers.data(), q.layers.size(), km::sha256Hex(bytes.data(), bytes.size()));
    EXPECT_TRUE(model.ok) << model.error;
    EXPECT_EQ(bytes.size(), 77844u);
    // Label each input with the float network's choice: the integer one agrees on most.
    std::array<bool, km::kGenreOutputs> all{};
    all.fill(true);
    // The reference pass: two hidden layers and an output layer. Each weight matrix is stored row
    // by row, one row per receiving unit, so unit i reads its weights from i times the width of
    // the layer before it.
    for (kmgenre::TrainingSample& s : inputs) {
        std::array<float, km::kGenreHidden> h1{}, h2{};
        std::array<float, km::kGenreInputs> x{};
        for (std::size_t j = 0; j < x.size(); ++j) x[j] = static_cast<float>(s.input[j]) / 127.0f;
        for (int i = 0; i < km::kGenreHidden; ++i) {
            float acc = net.b1[static_cast<std::size_t>(i)];
            for (int j = 0; j < km::kGenreInputs; ++j) acc += net.w1[static_cast<std::size_t>(i * km::kGenreInputs + j)] * x[static_cast<std::size_t>(j)];
            // Negative sums are cut to zero before they feed the next layer; the output layer has
            // no such cut.
            h1[static_cast<std::size_t>(i)] = std::max(acc, 0.0f);
        }
        for (int i = 0; i < km::kGenreHidden; ++i) {
            float acc = net.b2[static_cast<std::size_t>(i)];
            for (int j = 0; j < km::kGenreHidden; ++j) acc += net.w2[static_cast<std::size_t>(i * km::kGenreHidden + j)] * h1[static_cast<std::size_t>(j)];
            h2[static_cast<std::size_t>(i)] = std::max(acc, 0.0f);
        }
        int best = 0;
        float top = -1e30f;
        for (int k = 0; k < km::kGenreOutputs; ++k) {
            float acc = net.b3[static_cast<std::size_t>(k)];
            for (int j = 0; j < km::kGenreHidden; ++j) acc += net.w3[static_cast<std::size_t>(k * km::kGenreHidden + j)] * h2[static_cast<std::size_t>(j)];
            // The strict comparison lets the lowest index win a tie.
            if (acc > top) {
                top = acc;
                best = k;
            }
        }
        s.label = best;
    }
    const kmgenre::Accuracy agree = kmgenre::score(q.layers, inputs, all);
    // 48 of 64 is 75 percent, which leaves room for close scores that change order when weights
    // are rounded.
    EXPECT_GE(agree.genreTop1, 48) << agree.genreTop1;
}

TEST(GenreTrainer, CommittedNetworkKnowsFamiliesOfUnseenLoops) {
    const auto catalog = kmgenre::trainingCatalog(2);
    km::MlWorkerScope worker;
    km::GenreModelWork work;
    int right = 0, count = 0;
    // One genre of each family on two seeds the trainer never used.
    for (const int label : {0, 14, 23, 28, 30, 43, 49, 65, 70, 81, 82, 87, 92}) {
        for (const std::uint64_t seed : {777001u, 777002u}) {
            km::Loop loop;
            ASSERT_TRUE(kmgenre::labelLoop(*catalog, label, seed, loop));
            km::GenreGuess guess;
            km::guessLoopGenres(work, guess, kmgenre::resultOfLoop(loop, seed, nullptr), km::rules());
            ASSERT_TRUE(guess.ok) << guess.error;
            ++count;
            // Only the family has to match, so a wrong genre within the right family still counts.
            if (guess.families[0].family == km::genreLabels[static_cast<std::size_t>(label)].family) ++right;
        }
    }
    // Whole-number form of at least 75 percent: 13 labels on two seeds make 26 loops, so 20 must
    // be right, as 2000 reaches 1950 and 1900 does not.
    EXPECT_GE(right * 100, count * 75) << right << " of " << count;
}

}  // namespace
