// What Loop to kit compares a dropped loop with, built from the library's one-shots in one sweep:
// a normalised hit spectrum of each sound (to decompose hits into pad classes), the sounds'
// features over four attack windows (to name roles and groups), and their fingerprints (to spot
// a hit that is a copy of a library sound). Immutable once built; shared between threads.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "analysis/loop_kit_records.h"
#include "analysis/reference_votes.h"

namespace km {

class Catalog;

struct SpectrumTemplate {
    std::string group;
    std::string category;
    std::int32_t padClass = 3;
    HitSpectrum spectrum{};  // sums to 1
};

// Attack windows of the feature sets, in their order.
constexpr int kLoopKitWindowCount = 4;
constexpr double kLoopKitWindowsMs[kLoopKitWindowCount] = {50.0, 100.0, 200.0, 400.0};

struct LoopKitRef {
    std::vector<SpectrumTemplate> templates;  // catalog order
    std::vector<std::unique_ptr<SoundReferenceSet>> featureSets;  // one per window
    std::map<std::uint64_t, std::string> fingerprints;  // the first library sound of each
};

// Sounds from the user's indexed folders, sounds filed by a folder rule and rates below 8 kHz
// are passed over; unconfirmed My Sounds count only for the fingerprints. A sound whose audio
// can no longer be loaded gives nothing but its stored fingerprint.
std::shared_ptr<const LoopKitRef> buildLoopKitRef(const Catalog& catalog);

}  // namespace km
