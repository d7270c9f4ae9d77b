// Grouping the hits of a loop into sounds: per pad class, hits that sound alike (by their
// features over the first 50 ms) form clusters; the nearest library one-shots vote on each
// cluster's role and group. Hat rules split dense open hats and keep the open-hat name for the
// one that behaves like one; records of a class that point to the same part role merge.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "analysis/loop_kit_records.h"
#include "analysis/loop_kit_reference.h"

namespace km {

struct LoopKitCluster {
    std::int32_t padClass = 0;
    std::vector<std::uint64_t> hits;  // indices into the pass's hits
};

struct LoopKitRoleRecord {
    std::int32_t padClass = 0;
    std::string role;
    std::string group;
    std::int32_t confidence = 0;
    std::vector<std::uint64_t> hits;
    std::map<std::string, double> roleVotes;
    std::map<std::string, double> groupScores;
    double tailRatio = -1.0;  // -1: none measured
};

// The roles a pad class may take; the first is its default.
const std::vector<std::string>& rolesOfPadClass(std::int32_t padClass);

// The category of the first template of a group; empty when none.
std::string categoryOfReferenceGroup(const LoopKitRef& ref, const std::string& group);

// Late over early high-band energy of the listed hits, the upper median; -1 when none gives one.
double medianTailRatio(const std::vector<LoopKitWorkHit>& hits, const std::vector<std::uint64_t>& listed);

// Share of the listed hits on the off-beat eighths (step mod 4 = 2).
double offbeatShare(const std::vector<LoopKitWorkHit>& hits, const std::vector<std::uint64_t>& listed);

bool isOpenHatOrCrash(const std::string& role);

// Renames a record to whichever of closed hat and shaker has more votes, with its confidence
// and closest group.
void relabelClosedHatOrShaker(LoopKitRoleRecord& record, const LoopKitRef& ref);

// Features of every hit (by its room up to the next one) from the working copy of the loop.
void measureHitFeatures(std::vector<LoopKitWorkHit>& hits, const Sample& loop);

// Clusters of alike hits per pad class, at most `maxSounds` of them, largest first; needs the
// hits' features.
std::vector<LoopKitCluster> clusterHits(const std::vector<LoopKitWorkHit>& hits, const LoopKitRef& ref,
                                        std::uint64_t maxSounds);

// The role records of the clusters after the hat rules and the merge.
std::vector<LoopKitRoleRecord> decideRoles(const std::vector<LoopKitCluster>& clusters,
                                           const std::vector<LoopKitWorkHit>& hits, const LoopKitRef& ref,
                                           std::int32_t bars);

}  // namespace km
