/*
 * Turns weights into one winner with at most one uniform draw per call, so the stream moves on by
 * the same step whichever key wins. The key picks filter the table into two parallel lists, draw
 * an index over the weights and go back to the key through it; the lists must stay in step.
 */
#include "generator/weighted_pick.h"

namespace km {

int weightedIndex(Rng& rng, const std::vector<double>& weights) {
    double sum = 0.0;
    int lastPositive = -1;
    for (std::size_t i = 0; i < weights.size(); ++i) {
        if (weights[i] > 0.0) {
            sum += weights[i];
            lastPositive = static_cast<int>(i);
        }
    }
    if (lastPositive < 0 || !(sum > 0.0)) return -1;
    // Weights 2, 0, 3 and u = 0.5 give r = 2.5, which passes 2, falls to 0.5 and picks index 2.
    double r = rng.uniform() * sum;
    for (std::size_t i = 0; i < weights.size(); ++i) {
        if (!(weights[i] > 0.0)) continue;
        if (r < weights[i]) return static_cast<int>(i);
        r -= weights[i];
    }
    return lastPositive;
}

std::string weightedPick(Rng& rng, const WeightMap& table, const GroupFilter& filter) {
    std::vector<const std::string*> keys;
    std::vector<double> weights;
    for (const auto& [key, weight] : table) {
        if (filter && !filter(key)) continue;
        keys.push_back(&key);
        weights.push_back(weight);
    }
    const int chosen = weightedIndex(rng, weights);
    return chosen < 0 ? std::string() : *keys[static_cast<std::size_t>(chosen)];
}

std::string weightedPick(Rng& rng, const WeightMap* table, const GroupFilter& filter) {
    return table == nullptr ? std::string() : weightedPick(rng, *table, filter);
}

std::string weightedChoice(Rng& rng, const WeightMap& weights) { return weightedPick(rng, weights); }

}  // namespace km
