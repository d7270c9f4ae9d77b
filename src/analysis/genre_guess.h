// Which genres a Loop to kit result resembles: its 205 features (hits and velocities per pad
// class and sixteenth, tempo, swing), the genre network's scores, kept to genres the rulebook
// builds on a 16-step grid, as up to three genres and three families with percentages.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "analysis/genre_network.h"
#include "analysis/loop_kit_records.h"

namespace km {

class Rules;

// The ML-worker mark of the calling thread (a depth, so it nests).
void enterMlWorker();
void leaveMlWorker();
bool onMlWorker();

// Holds the mark for its lifetime, also when an exception passes.
class MlWorkerScope {
public:
    MlWorkerScope() { enterMlWorker(); }
    ~MlWorkerScope() { leaveMlWorker(); }
    MlWorkerScope(const MlWorkerScope&) = delete;
    MlWorkerScope& operator=(const MlWorkerScope&) = delete;
};

struct GenreScore {
    std::string id;
    std::string name;
    std::int32_t percent = 0;
};

struct FamilyScore {
    std::string family;
    std::int32_t percent = 0;
};

struct GenreGuess {
    bool ok = false;
    std::vector<FamilyScore> families;  // up to 3, best first
    std::vector<GenreScore> genres;     // up to 3, best first
    bool confident = false;
    std::string error;
};

// The caller's work memory for one guess; needs no initialisation.
struct GenreModelWork {
    std::array<std::int8_t, kGenreHidden> hidden1;
    std::array<std::int8_t, kGenreHidden> hidden2;
    std::array<float, kGenreInputs> features;
    std::array<std::int8_t, kGenreInputs> input;
    std::array<std::int32_t, kGenreOutputs> logits;
    std::array<float, kGenreOutputs> p;
    std::array<float, kGenreOutputs> p95;
};

void loopFeatures(const LoopKitResult& result, float* out);

// The network's int8 input for a feature vector (rounding half away from zero, NaN as 0).
void quantiseGenreFeatures(const float* features, std::int8_t* input);

// Fills a fresh guess; only on an ML worker thread.
void guessLoopGenres(GenreModelWork& work, GenreGuess& out, const LoopKitResult& result, const Rules& rules);

}  // namespace km
