// One sound folder into entries of a catalog under construction: the library folder (with its
// links file, ignored folders and the group rules of its edition) or the user's My Sounds (the
// file name alone decides). Every accepted file is read, measured, given its level gain and
// released again; whatever cannot be used is counted in one of the catalog's lists, so a bad
// file never stops a load. Sounds no loop could use (no frames, an absurd rate, samples that are
// not finite, longer than a one-shot, no sound at all) are refused with their reason; a folder
// entry that cannot be read is skipped and counted, the first hundred with a warning each, and
// the walk goes on. Only sounds are kept: a file no rule places or that is no sound, named like
// one or not, is counted and only the first ones in catalog order are named (decision D63), so
// a load's memory grows with the sounds it finds. Every stage asks the job's stop flag.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "catalog/sound_measures.h"
#include "rules/rules.h"

namespace km {

enum class ScanKind { library, mySounds };

// Longest sound the scan takes, from the file's header before any of it is decoded: every sound
// of a library is a one-shot, and a longer file would only cost memory.
constexpr double kOneShotMaxMs = 30000.0;
// Sample rates a sound may have; outside them its length and pitch mean nothing.
constexpr std::int32_t kLowestSoundRate = 1000;
constexpr std::int32_t kHighestSoundRate = 768000;

// `bankNames`: every group of the rulebook's inventory, sorted; `rules`: the base rules or their
// library-3 variant, as chosen for the library. `measures`, when given, stands in for decoding an
// unchanged file and keeps what was measured anew. The files are read and measured on up to
// `threads` threads (0: every core); the entries come out the same for any number.
void scanSoundFolder(Catalog& catalog, const std::filesystem::path& folder, const std::vector<std::string>& bankNames,
                     const Rules& rules, ScanKind kind, SoundMeasures* measures = nullptr, unsigned threads = 0);

}  // namespace km
