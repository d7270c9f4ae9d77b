// The genre network of Loop to kit's genre guess: a small integer network (205 loop features to
// 101 genre scores) whose trained weights are compiled into the program, the once-per-process
// check that guards them (shapes, ranges, digest) and the allocation-free integer inference.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace km {

constexpr int kGenreInputs = 205;
constexpr int kGenreHidden = 160;
constexpr int kGenreOutputs = 101;
constexpr int kGenreLayerCount = 3;

struct GenreLayer {
    std::int32_t rows = 0;
    std::int32_t cols = 0;
    const std::int8_t* weights = nullptr;      // rows x cols, row after row
    const std::int32_t* bias = nullptr;        // rows
    const std::int32_t* multiplier = nullptr;  // rows; null in the output layer
    const std::uint8_t* shift = nullptr;       // rows; null in the output layer
};

struct GenreLabel {
    const char* genre;
    const char* family;
};

// The output table, in output order.
extern const std::array<GenreLabel, kGenreOutputs> genreLabels;

constexpr float kGenreInputScale = 1.0f / 127.0f;
constexpr float kGenreOutputScale = 0.0002983266895171255f;
constexpr float kGenreTemperature = 1.0f;
constexpr float kGenreFamilyTemperature = 0.95f;
constexpr float kGenreConfidence = 0.53f;
constexpr float kGenreFamilyFloor = 0.05f;

// The three layers of the compiled-in network (decoded once from the embedded weights).
const std::array<GenreLayer, kGenreLayerCount>& genreLayers();

// The digest the compiled-in weights must have, 64 lower-case hex digits.
const std::string& genreWeightsSha256();

struct GenreModel {
    bool ok = false;
    std::string sha256;
    std::string error;
};

// The process's checked model record; the first call runs the check (thread-safe).
const GenreModel& genreModel();

// The check of a layer table against an expected digest. genreModel() runs it on the
// compiled-in network; it is open for tests of tampered tables.
void checkGenreModel(GenreModel& model, const GenreLayer* layers, std::size_t layerCount, const std::string& expected);

// The bytes a layer contributes to the digest (also the storage format of the weights file).
void appendGenreLayerBytes(std::string& out, const GenreLayer& layer);

// Integer inference; all buffers belong to the caller. Reentrant, allocates nothing.
void runGenreModel(const std::array<GenreLayer, kGenreLayerCount>& layers, const std::int8_t* input,
                   std::int32_t* output, std::int8_t* hidden1, std::int8_t* hidden2);

}  // namespace km
