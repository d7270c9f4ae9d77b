/*
 * For each tuned part a kick may first change its sound, then the pitch of the sound now in place
 * is fetched or measured, and the named note and the measurement together decide the shift.
 * Octaves are ignored, so a shift stays within six semitones either way. The caller's cache
 * carries measurements from one call to the next.
 */
#include "library/key_fitting.h"

#include <cmath>
#include <vector>

#include "analysis/pitch_estimate.h"
#include "catalog/catalog.h"
#include "model/rng.h"

namespace km {

namespace {

constexpr double kSemitones = 12.0;
constexpr double kA4Hz = 440.0;
constexpr double kA4Note = 69.0;
// A detected note this many semitones from the named one still agrees with it.
constexpr double kAgreementSemitones = 1.0;

bool detectable(float hz) { return hz > kKeyFitLowestHz && hz < kKeyFitHighestHz; }

// 440 Hz gives 69 and 220 Hz gives 57; fractions are kept.
double midiNoteOf(float hz) { return kSemitones * pitchLog2(static_cast<double>(hz) / kA4Hz) + kA4Note; }

bool tunedRole(Role role) {
    return role == RoleKick || role == RolePercLow || role == RolePercMid || role == RolePercHigh || role == RoleTom;
}

// A failed measurement is stored as 0 as well, so it is not tried again; 0 lies outside the
// detectable range and counts as no pitch.
float cachedPitch(const std::string& id, const Catalog& catalog, PitchCache& cache) {
    if (const auto found = cache.find(id); found != cache.end()) return found->second;
    float hz = 0.0f;
    const std::int32_t index = catalog.indexOf(id);
    if (index >= 0)
        if (const std::shared_ptr<const Sample> sound = catalog.sample(index)) hz = estimatePitchHz(*sound);
    cache.emplace(id, hz);
    return hz;
}

// Leaves a kick alone when it is locked, names no note or already names the key. The random stream
// is seeded from the loop, part and key, so the same inputs and candidates give the same choice.
void swapKickForKey(Track& part, const Loop& loop, const Catalog& catalog, std::int32_t key) {
    if (part.lock_sample) return;
    const std::int32_t index = catalog.indexOf(part.sample);
    if (index < 0) return;
    const std::int32_t named = catalog.entries[static_cast<std::size_t>(index)].pitch_class;
    if (named < 0 || named == key) return;

    std::vector<const std::string*> candidates;
    for (const std::int32_t i : catalog.samplesInGroup(part.group)) {
        const Sample& entry = catalog.entries[static_cast<std::size_t>(i)];
        if (entry.group == part.group && entry.pitch_class == key) candidates.push_back(&entry.id);
    }
    if (candidates.empty()) return;
    Rng rng(deriveStreamSeed(loopSeed(loop), part.id + ":key:" + std::to_string(key)));
    part.sample = *candidates[rng.next() % candidates.size()];
}

}  // namespace

bool keyFitPitch(std::int32_t keyRoot, std::int32_t namedClass, float hz, float& pitch) {
    const double k = keyRoot;
    if (namedClass >= 0 && namedClass < 12) {
        bool agrees = true;
        if (detectable(hz)) {
            const double detected = std::fmod(midiNoteOf(hz), kSemitones);
            // Distance around the octave, so 11.8 and 0 are close: 11.8 + 18 is 29.8, modulo 12 is
            // 5.8, less 6 is -0.2, which agrees.
            agrees = std::fabs(std::fmod(detected - namedClass + 18.0, kSemitones) - 6.0) <= kAgreementSemitones;
        }
        if (agrees) {
            // Takes the shorter way round: key 11 from note 0 gives 11, then -1. A distance of
            // exactly 6 stays upward.
            double o = std::fmod(k - namedClass + kSemitones, kSemitones);
            if (o > 6.0) o -= kSemitones;
            pitch = static_cast<float>(o);
            return true;
        }
    }
    if (!detectable(hz)) return false;
    // The remainder keeps the sign of the difference, so both ends need folding: key 0 and 55 Hz
    // (note 33) give -9, then 3.
    double o = std::fmod(k - midiNoteOf(hz), kSemitones);
    if (o > 6.0) o -= kSemitones;
    if (o <= -6.0) o += kSemitones;
    pitch = static_cast<float>(std::round(o));
    return true;
}

void resolvePartSounds(Loop& loop, const Catalog& catalog, PitchCache& pitchCache) {
    const std::int32_t key = loop.key_root;
    if (key < 0) return;
    for (Track& part : loop.tracks) {
        if (!tunedRole(part.role)) continue;
        if (part.role == RoleKick) swapKickForKey(part, loop, catalog, key);

        // Read after the swap, so a traded kick is tuned by its new sound.
        const float hz = cachedPitch(part.sample, catalog, pitchCache);
        const std::int32_t index = catalog.indexOf(part.sample);
        const std::int32_t named = index >= 0 ? catalog.entries[static_cast<std::size_t>(index)].pitch_class : -1;
        float pitch = 0.0f;
        if (keyFitPitch(key, named, hz, pitch)) part.pitch = pitch;
    }
}

}  // namespace km
