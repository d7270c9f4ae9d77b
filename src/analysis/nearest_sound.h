// The sound among candidates that sounds most like a given one, by the band shares, noisiness
// and decay of their features. The generator uses it to swap a part's sound for a similar one.
#pragma once

#include <string>
#include <vector>

namespace km {

class Catalog;

// The nearest candidate the catalog holds (the earliest of equals); the first held candidate when
// the catalog lacks the given sound; empty when it holds no candidate.
std::string nearestSoundByFeatures(const Catalog& catalog, const std::string& soundId,
                                   const std::vector<std::string>& candidateIds);

}  // namespace km
