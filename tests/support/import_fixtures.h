// Sound files for the import tests, written quickly (no sync): distinct short drum hits as 16-bit
// mono WAV or AIFF bytes, and the classified record the import panel would hand to the writer.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "analysis/classify_sound.h"

namespace kmtest {

// A 16-bit mono WAV of a short hit; `seed` makes each one different.
std::string importWavBytes(std::uint64_t seed);
// Any mono sound as 16-bit WAV.
std::string monoWavBytes(const std::vector<float>& mono, int rate);
// A two-and-a-half-second drum loop: a hit every half second.
std::string importLoopWavBytes();
// The same hit as 16-bit mono AIFF.
std::string importAiffBytes(std::uint64_t seed);

// A record as the import panel hands it over: usable, ticked, of `category` and `group`.
km::SoundClassification tickedSound(const std::filesystem::path& path, const std::string& category,
                                    const std::string& group);

}  // namespace kmtest
