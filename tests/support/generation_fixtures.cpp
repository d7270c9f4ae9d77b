/*
 * Builds contexts, loops, parts and random streams for the generator tests. The stream helpers run
 * the generator's mixing backwards: a wanted draw is turned into the state that yields it, and the
 * distance between two states into a count of draws. Their integer arithmetic wraps modulo 2^64,
 * which is what makes the inverses exact.
 */
#include "generation_fixtures.h"

#include <stdexcept>

namespace kmtest {

namespace {
// The inverse of an odd number modulo 2^64, by Newton's iteration.
std::uint64_t inverseOf(std::uint64_t odd) {
    std::uint64_t x = odd;  // correct to 3 bits
    // Each round doubles the correct low bits: 3, 6, 12, 24, 48, then past 64, so six rounds cover
    // the whole word.
    for (int i = 0; i < 6; ++i) x *= 2 - odd * x;
    return x;
}

// Undoes `x ^= x >> shift`.
std::uint64_t unshift(std::uint64_t x, int shift) {
    std::uint64_t result = x;
    // For shift 27 this folds in x >> 27 and x >> 54; further multiples would shift everything
    // out.
    for (int s = shift; s < 64; s += shift) result ^= x >> s;
    return result;
}

// The inverse of the SplitMix64 finaliser.
std::uint64_t unmix(std::uint64_t z) {
    z = unshift(z, 31);
    z *= inverseOf(0x94D049BB133111EBull);
    z = unshift(z, 27);
    z *= inverseOf(0xBF58476D1CE4E5B9ull);
    return unshift(z, 30);
}
}  // namespace

km::Ctx contextFor(const km::Rules& rules, const std::string& styleId) {
    km::Ctx ctx;
    ctx.rules = &rules;
    ctx.style = rules.findStyle(styleId);
    if (ctx.style == nullptr) throw std::logic_error("no fixture style " + styleId);
    return ctx;
}

km::Rng streamWithNextUniform(double u) {
    // Needs 0 <= u < 1: 0.5 becomes 2^52 and, shifted by 11, 2^63, while 1.0 would wrap to 0.
    const auto mantissa = static_cast<std::uint64_t>(u * 0x1.0p53);
    // next() adds the increment, then mixes the state plus the increment.
    return km::Rng(unmix(mantissa << 11) - 2 * km::rng_detail::kGolden);
}

std::uint64_t drawsBetween(const km::Rng& before, const km::Rng& after) {
    return (after.state - before.state) * inverseOf(km::rng_detail::kGolden);
}

km::Loop loopOfMeter(int bars, int stepsPerBar, int beatSteps) {
    km::Loop loop;
    loop.bars = bars;
    loop.steps_per_bar = stepsPerBar;
    loop.beat_steps = beatSteps;
    loop.bpm = 124.0f;
    return loop;
}

km::Track partInGroup(const std::string& id, km::Role role, const std::string& group) {
    km::Track part;
    part.id = id;
    part.role = role;
    part.group = group;
    part.sample = group + "_1";
    return part;
}

km::Track partWithHits(const std::string& id, km::Role role, std::initializer_list<int> steps) {
    km::Track part;
    part.id = id;
    part.role = role;
    for (const int step : steps) {
        km::Note hit;
        hit.step = step;
        part.notes.push_back(hit);
    }
    return part;
}

std::vector<int> stepsOf(const std::vector<km::Note>& hits) {
    std::vector<int> steps;
    for (const km::Note& hit : hits) steps.push_back(hit.step);
    return steps;
}

km::Rng streamWhere(const std::function<bool(km::Rng&)>& wanted) {
    for (std::uint64_t seed = 1;; ++seed) {
        km::Rng probe(seed);
        // The probe is advanced by the test, so a fresh stream of the same seed is returned. A
        // condition that no seed meets never ends the loop.
        if (wanted(probe)) return km::Rng(seed);
    }
}

}  // namespace kmtest
