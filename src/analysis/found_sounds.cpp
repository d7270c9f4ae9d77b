/*
 * Works in passes that must keep their order. Role records become sounds with audio, hits are then
 * tied to those sounds by index, and this may append placeholders for layered classes. Only when
 * all hits are in are steps and velocities drawn up, and the marking of shadows and duplicates
 * reads those finished sounds. Hits and layers refer to sounds by their position in result.sounds,
 * so sounds are only appended, never removed or reordered; an unwanted one has its flags cleared.
 */
#include "analysis/found_sounds.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "analysis/hit_spectra.h"
#include "analysis/one_shot_check.h"
#include "analysis/pad_classes.h"
#include "catalog/sound_fingerprint.h"
#include "model/det_math.h"

namespace km {

namespace {

// An upper limit per record; a record with fewer hits is judged on as many checks as it has hits.
constexpr int kProblemChecks = 5;

// Seconds of room that count as a whole hit of a sound (half its longest cut).
double lengthFactor(std::int32_t padClass, const std::string& role) {
    // The kick class is settled before the role is looked at. Its 0.45 s means a cut of at most
    // 0.9 s.
    if (padClass == PadKick) return 0.45;
    if (role == "OPEN_HAT" || role == "CRASH" || role == "RIDE") return 0.6;
    return padClass == PadCymbal ? 0.15 : 0.35;
}

// Picks the hit that is purest in the record's pad class, with a preference for room, loudness and
// a small residual. The record must have at least one hit.
std::size_t representativeHit(const LoopKitRoleRecord& record, const std::vector<LoopKitWorkHit>& hits, double rate,
                              double q) {
    const std::int32_t pad = record.padClass;
    double maxE = 0.0;
    for (std::uint64_t i : record.hits) maxE = std::max(maxE, hits[i].classEnergy[pad]);
    double best = -1.0;
    std::size_t winner = record.hits.front();
    for (std::uint64_t i : record.hits) {
        const LoopKitWorkHit& hit = hits[i];
        double weights = 0.0;
        for (double w : hit.classWeight) weights += w;
        const double share = weights > 0.0 ? hit.classWeight[pad] / weights : 0.0;
        const double span = hit.end > hit.position ? static_cast<double>(hit.end - hit.position) : 0.0;
        // Room is measured against the sound's length factor and capped, so space beyond it earns
        // nothing.
        const double room = std::min(span / rate / q, 1.0);
        const double a = maxE > 0.0 ? std::sqrt(std::max(hit.classEnergy[pad], 0.0) / maxE) : 0.0;
        // The share is squared, so purity outweighs the rest. A share of 0.5 with half the room,
        // full loudness and a residual of 0.4 gives 0.25 * 0.65 * 1 * 0.8 = 0.13.
        const double score =
            share * share * (0.3 + 0.7 * room) * (0.4 + 0.6 * a) * (1.0 - 0.5 * std::min(hit.residual, 1.0));
        // Starting from -1 lets a score of 0 win, and equal scores keep the earlier hit.
        if (score > best) {
            best = score;
            winner = i;
        }
    }
    return winner;
}

std::string problemOf(const LoopKitRoleRecord& record, const std::vector<LoopKitWorkHit>& hits, const Sample& loop,
                      const std::string& role) {
    const std::size_t n = record.hits.size();
    const std::uint64_t total = loop.left.size();
    const double rate = loop.sample_rate;
    const auto shortest = static_cast<std::uint64_t>(0.1 * rate);
    const auto longest = static_cast<std::uint64_t>(0.4 * rate);
    int vocal = 0, fx = 0, tonal = 0, checks = 0;
    Sample cut;
    for (std::size_t i = 0; i < n && i < kProblemChecks; ++i) {
        // Steps of seven, wrapped round, spread the checks over the record: 20 hits give positions
        // 0, 7, 14, 1 and 8.
        const LoopKitWorkHit& hit = hits[record.hits[(7 * i) % n]];
        const std::uint64_t room = hit.end > hit.position ? hit.end - hit.position : 0;
        // Each cut is 0.1 to 0.4 s long whatever the room to the hit's end; the slice is then held
        // inside the loop.
        const std::uint64_t window = std::clamp(room, shortest, longest);
        sliceSample(cut, loop, hit.position, std::min(hit.position + window, total));
        const std::string verdict = checkOneShot(cut, role, kLoopKitVocalMs);
        ++checks;
        if (verdict == kVerdictVocal) ++vocal;
        if (verdict == kVerdictFx) ++fx;
        if (verdict == kVerdictTonal) ++tonal;
    }
    // Takes a strict majority of the checks: 3 of 5, and 2 of 2. Verdicts other than these three
    // are not counted, so they don't refuse the sound.
    if (2 * vocal > checks) return kVerdictVocal;
    if (2 * fx > checks) return kVerdictFx;
    if (2 * tonal > checks) return kVerdictTonal;
    return {};
}

// `outer` must be in ascending order for the binary search; steps taken from the level maps are.
// An empty `inner` counts as within, so callers rule that out first.
bool stepsWithin(const std::vector<std::int32_t>& inner, const std::vector<std::int32_t>& outer) {
    return std::all_of(inner.begin(), inner.end(),
                       [&](std::int32_t s) { return std::binary_search(outer.begin(), outer.end(), s); });
}

}  // namespace

// May append to result.sounds, which invalidates references into it; callers should hold indices.
// A placeholder carries its class, so the next call for that class finds it again.
std::int32_t strongestRoleSound(LoopKitResult& result, const LoopKitRef& ref, std::int32_t padClass) {
    std::int32_t best = -1;
    for (std::size_t i = 0; i < result.sounds.size(); ++i) {
        const LoopKitSound& s = result.sounds[i];
        if (s.padClass == padClass && (best < 0 || s.hitCount > result.sounds[best].hitCount))
            best = static_cast<std::int32_t>(i);
    }
    if (best >= 0) return best;
    LoopKitSound placeholder;
    placeholder.padClass = padClass;
    placeholder.role = padClass == PadKick ? "KICK" : padClass == PadBackbeat ? "CLAP" : padClass == PadCymbal ? "CLOSED_HAT" : "PERC";
    // The placeholder borrows the group of the first template with its role, or keeps an empty
    // group if there is none.
    for (const SpectrumTemplate& t : ref.templates) {
        if (t.category == placeholder.role) {
            placeholder.group = t.group;
            break;
        }
    }
    placeholder.add = false;
    result.sounds.push_back(std::move(placeholder));
    return static_cast<std::int32_t>(result.sounds.size() - 1);
}

void buildFoundSounds(LoopKitResult& result, const std::vector<LoopKitRoleRecord>& records,
                      const std::vector<LoopKitWorkHit>& hits, const Sample& loop, const LoopKitRef& ref) {
    const double rate = loop.sample_rate;
    // -1 marks a hit that belongs to no record; such hits are left out of the result.
    std::vector<std::int32_t> soundOfHit(hits.size(), -1);
    for (const LoopKitRoleRecord& record : records) {
        if (record.hits.empty()) continue;
        LoopKitSound sound;
        sound.padClass = record.padClass;
        sound.role = record.role;
        sound.group = record.group;
        sound.confidence = record.confidence;
        sound.hitCount = static_cast<std::int32_t>(record.hits.size());
        const double q = lengthFactor(record.padClass, record.role);
        const LoopKitWorkHit& winner = hits[representativeHit(record, hits, rate, q)];
        // Ends at twice the length factor or at the hit's own end, whichever comes first, so the
        // cut doesn't run into what follows.
        sliceSample(sound.sample, loop, winner.position,
                    std::min<std::uint64_t>(winner.position + static_cast<std::uint64_t>(std::floor(2.0 * q * rate)),
                                            winner.end));
        sound.problem = problemOf(record, hits, loop, sound.role);
        if (!sound.problem.empty()) {
            // Dropping the audio also keeps a refused sound out of the fingerprint pass at the
            // end.
            sound.sample = Sample{};
            sound.apply = false;
            sound.add = false;
        }
        const auto index = static_cast<std::int32_t>(result.sounds.size());
        for (std::uint64_t i : record.hits) soundOfHit[i] = index;
        result.sounds.push_back(std::move(sound));
    }

    // One map per sound from step to level. Being ordered, it later yields the steps in ascending
    // order, which stepsWithin relies on.
    std::vector<std::map<std::int32_t, double>> levels(result.sounds.size());
    auto raise = [&](std::int32_t sound, std::int32_t step, double level) {
        // strongestRoleSound may have appended a sound since `levels` was sized.
        if (levels.size() < result.sounds.size()) levels.resize(result.sounds.size());
        auto [it, inserted] = levels[sound].emplace(step, level);
        // Several hits on one step keep the loudest level.
        if (!inserted) it->second = std::max(it->second, level);
    };
    for (std::size_t i = 0; i < hits.size(); ++i) {
        const std::int32_t s = soundOfHit[i];
        if (s < 0) continue;
        const LoopKitWorkHit& work = hits[i];
        LoopKitHit hit;
        hit.timeSec = static_cast<double>(work.position) / rate;
        hit.step = work.step;
        hit.sound = s;
        const std::int32_t pad = std::clamp(work.padClass, 0, kPadClassCount - 1);
        hit.level = static_cast<float>(std::sqrt(std::max(work.classEnergy[pad], 0.0)));
        for (std::int32_t c = 0; c < kPadClassCount; ++c) {
            // Only further classes flagged on the hit become layers; its own class is already
            // covered by its sound.
            if (c == work.padClass || !work.classFlags[c]) continue;
            const std::int32_t t = strongestRoleSound(result, ref, c);
            // A record's sound can carry a class other than its hit's, so the strongest sound of
            // the flagged class may be this very one; it isn't layered on itself.
            if (t == s) continue;
            hit.layers.push_back(t);
            ++result.sounds[t].layerCount;
            raise(t, work.step, std::sqrt(std::max(work.classEnergy[c], 0.0)));
        }
        raise(s, work.step, hit.level);
        result.hits.push_back(std::move(hit));
    }
    levels.resize(result.sounds.size());

    for (std::size_t s = 0; s < result.sounds.size(); ++s) {
        LoopKitSound& sound = result.sounds[s];
        double maxL = 0.0;
        for (const auto& [step, level] : levels[s]) maxL = std::max(maxL, level);
        for (const auto& [step, level] : levels[s]) {
            sound.steps.push_back(step);
            const std::int32_t v =
                maxL == 0.0 ? 100 : static_cast<std::int32_t>(std::lround(120.0 * detPow(level / maxL, 2.0 / 3.0)));
            sound.velocities.push_back(std::clamp(v, 20, 127));
        }
        if (sound.sample.left.empty()) sound.add = false;
    }

    for (std::size_t p = 0; p < result.sounds.size(); ++p) {
        if (result.sounds[p].problem.empty()) continue;
        for (std::size_t q = 0; q < result.sounds.size(); ++q) {
            LoopKitSound& shadow = result.sounds[q];
            // A shadow has no hits of its own and exists through layers alone. When all its steps
            // fall on those of a refused sound, it is taken as part of that sound and inherits the
            // problem.
            if (q == p || shadow.hitCount != 0 || !shadow.problem.empty() || shadow.steps.empty()) continue;
            if (!stepsWithin(shadow.steps, result.sounds[p].steps)) continue;
            shadow.problem = result.sounds[p].problem;
            shadow.apply = false;
            shadow.add = false;
        }
    }
    for (std::size_t p = 0; p < result.sounds.size(); ++p) {
        const LoopKitSound& hat = result.sounds[p];
        if (hat.padClass != PadCymbal || !hat.problem.empty() || hat.steps.empty()) continue;
        for (std::size_t q = 0; q < result.sounds.size(); ++q) {
            LoopKitSound& shadow = result.sounds[q];
            if (q == p || shadow.padClass == PadCymbal || shadow.hitCount != 0 || !shadow.problem.empty() ||
                shadow.steps.empty())
                continue;
            // A shadow of another class under a good cymbal sound is only switched off, with no
            // problem set. It must cover at least half the cymbal's steps: with 8 of those, 4
            // steps are enough and 3 are not.
            if (stepsWithin(shadow.steps, hat.steps) && 2 * shadow.steps.size() >= hat.steps.size()) {
                shadow.apply = false;
                shadow.add = false;
            }
        }
    }

    // Sounds are compared in result order, so the first of two equal ones stays on offer and the
    // later one names it.
    std::map<std::uint64_t, std::string> seen;
    for (LoopKitSound& sound : result.sounds) {
        if (sound.sample.left.empty()) continue;
        const std::uint64_t fp = soundFingerprint(sound.sample);
        if (fp == 0) continue;  // no fingerprint: nothing to compare
        const auto library = ref.fingerprints.find(fp);
        if (library != ref.fingerprints.end()) {
            sound.duplicateOf = library->second;
        } else if (const auto earlier = seen.find(fp); earlier != seen.end()) {
            sound.duplicateOf = earlier->second;
        } else {
            seen.emplace(fp, percDisplayName(sound.role, sound.group));
        }
        // Only `add` is cleared; a duplicate keeps its `apply` setting.
        if (!sound.duplicateOf.empty()) sound.add = false;
    }
}

}  // namespace km
