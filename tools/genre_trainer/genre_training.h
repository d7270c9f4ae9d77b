// The genre trainer's network work: a float network of the fixed shape trained with Adam on the
// quantised features (deterministic: one thread, a fixed order, km::Rng and km::detExp), its
// quantisation to the integer layout, and the top-1 scores of an integer network.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "analysis/genre_network.h"
#include "model/rng.h"

namespace kmgenre {

struct TrainingSample {
    std::array<std::int8_t, km::kGenreInputs> input;
    int label = 0;
};

struct FloatNetwork {
    std::vector<float> w1, b1, w2, b2, w3, b3;  // rows x cols, row after row
};

struct TrainingSettings {
    int epochs = 40;
    int batch = 64;
    double learningRate = 0.002;
    double weightDecay = 1e-4;
    double dropout = 0.1;       // of hidden units while training
    double labelSmoothing = 0.05;
};

// Starts from small random weights drawn from `rng`.
FloatNetwork initialNetwork(km::Rng& rng);

// Trains in place; `progress` is called after each epoch with the epoch and mean loss.
void train(FloatNetwork& net, std::vector<TrainingSample>& samples, const TrainingSettings& settings, km::Rng& rng,
           void (*progress)(int epoch, double loss));

// The integer network: its arrays and the layer table pointing into them.
struct QuantisedNetwork {
    std::array<std::vector<std::int8_t>, km::kGenreLayerCount> weights;
    std::array<std::vector<std::int32_t>, km::kGenreLayerCount> bias;
    std::array<std::vector<std::int32_t>, km::kGenreLayerCount> multiplier;
    std::array<std::vector<std::uint8_t>, km::kGenreLayerCount> shift;
    std::array<km::GenreLayer, km::kGenreLayerCount> layers;
    void point();  // sets `layers` to the arrays
    std::string bytes() const;  // the serialised layers (the weights file)
};

// Rebalances the hidden units on the calibration inputs (same function, better use of the int8
// ranges) and quantises to the fixed input and output scales.
QuantisedNetwork quantise(FloatNetwork net, const std::vector<TrainingSample>& calibration);

struct Accuracy {
    int count = 0;
    int genreTop1 = 0;
    int familyTop1 = 0;
};

// Top-1 genre (over genres the guess may name) and top-1 family (temperature 0.95 sums) of the
// integer network on the samples; `usable` marks the outputs the guess may name.
Accuracy score(const std::array<km::GenreLayer, km::kGenreLayerCount>& layers,
               const std::vector<TrainingSample>& samples, const std::array<bool, km::kGenreOutputs>& usable);

}  // namespace kmgenre
