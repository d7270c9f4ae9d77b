/*
 * Builds small audio files in memory and a ready-made classification record for import tests. The
 * WAV and AIFF makers share importHit, so one seed gives the same sound in both formats, and the
 * WAV ones all encode through monoWavBytes.
 */
#include "support/import_fixtures.h"

#include <cmath>
#include <vector>

#include "platform/os/paths.h"
#include "support/audio_fixtures.h"
#include "support/one_shot_sounds.h"
#include "support/sound_library.h"

namespace kmtest {

namespace {

constexpr double kImportHitSeconds = 0.06;
constexpr double kPcm16Scale = 32767.0;

std::vector<float> importHit(std::uint64_t seed) { return synthOneShot(seed, kImportHitSeconds).left; }

}  // namespace

std::string monoWavBytes(const std::vector<float>& mono, int rate) {
    std::vector<std::int32_t> values;
    // Full scale 1.0 becomes 32767 and -1.0 becomes -32767. Nothing is clamped, so samples must
    // lie within that range.
    for (const float x : mono) values.push_back(static_cast<std::int32_t>(std::lround(x * kPcm16Scale)));
    return wavPcm(1, 1, static_cast<std::uint32_t>(rate), 16, wavIntegers(values, 2));
}

std::string importWavBytes(std::uint64_t seed) { return monoWavBytes(importHit(seed), kOneShotRate); }

std::string importLoopWavBytes() {
    std::vector<float> loop;
    for (int hit = 0; hit < 5; ++hit) mixAt(loop, decayingTone(400.0, 0.05, 40.0), hit * 0.5);
    // The last hit starts at 2.0 s; setting the length to 2.5 s gives it the same half-second slot
    // as the others.
    loop.resize(static_cast<std::size_t>(2.5 * kShotRate), 0.0f);
    return monoWavBytes(loop, kShotRate);
}

std::string importAiffBytes(std::uint64_t seed) { return writeAiff(importHit(seed), 1, kOneShotRate, 16, "NONE"); }

km::SoundClassification tickedSound(const std::filesystem::path& path, const std::string& category,
                                    const std::string& group) {
    // Filled from the arguments alone; the file is neither opened nor classified.
    km::SoundClassification record;
    record.path = path;
    record.fileName = platform::pathToUtf8(path.filename());
    record.ok = true;
    record.chosen = true;
    record.category = category;
    record.group = group;
    record.foundBy = "name";
    return record;
}

}  // namespace kmtest
