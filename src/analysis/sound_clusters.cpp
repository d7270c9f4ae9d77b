/*
 * Groups the hits of a loop into sounds and gives each a role, a group and a confidence.
 * measureHitFeatures comes first: clusterHits compares the 50 ms features it stores, and
 * decideRoles votes with its features and length class. decideRoles then corrects open cymbals by
 * rhythm and tail and joins records that play the same part. Clusters and records hold indices
 * into the hit list, so its order must not change between the calls.
 */
#include "analysis/sound_clusters.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "analysis/hit_spectra.h"
#include "analysis/pad_classes.h"
#include "platform/os/job_stop.h"

namespace km {

namespace {

constexpr double kMergeDistance = 18.0;
constexpr double kSingletonDistance = 45.0;
constexpr std::size_t kNeighbours = 5;
constexpr double kDenseStepShare = 0.45;

// Hit-to-hit distances of one pad class, computed once.
class PairDistances {
public:
    // The matrix is indexed by place in `members`, not by hit index. Both halves are filled, so
    // clusters() takes its lists in either order. Memory grows with the square: 1000 members need
    // 8 MB.
    PairDistances(const std::vector<LoopKitWorkHit>& hits, const std::vector<std::uint64_t>& members,
                  const SoundReferenceSet& set)
        : n_(members.size()), d_(n_ * n_, 0.0) {
        for (std::size_t a = 0; a < n_; ++a)
            for (std::size_t b = a + 1; b < n_; ++b)
                d_[a * n_ + b] = d_[b * n_ + a] = set.distance(hits[members[a]].features50, hits[members[b]].features50);
    }
    // Mean over all pairs of the two clusters (local member indices).
    double clusters(const std::vector<std::size_t>& a, const std::vector<std::size_t>& b) const {
        double sum = 0.0;
        for (std::size_t i : a)
            for (std::size_t j : b) sum += d_[i * n_ + j];
        // Neither list may be empty, or this is 0 / 0; clusterHits keeps at least one member in
        // each cluster.
        return sum / static_cast<double>(a.size() * b.size());
    }

private:
    // Must stay declared before d_, whose initialiser uses it.
    std::size_t n_;
    std::vector<double> d_;
};

std::string bestGroupOfRole(const LoopKitRoleRecord& record, const LoopKitRef& ref, const std::string& role) {
    double best = -1.0;
    std::string group;
    for (const auto& [name, score] : record.groupScores) {
        if (categoryOfReferenceGroup(ref, name) == role && score > best) {
            best = score;
            group = name;
        }
    }
    // No group of this role has a score, as when relabelClosedHatOrShaker settles on CLOSED_HAT
    // without a vote for it. The category's first template stands in, or an empty name if there is
    // none.
    if (best > -1.0) return group;
    for (const SpectrumTemplate& t : ref.templates)
        if (t.category == role) return t.group;
    return {};
}

std::size_t distinctSteps(const std::vector<LoopKitWorkHit>& hits, const std::vector<std::uint64_t>& listed) {
    std::set<std::int32_t> steps;
    for (std::uint64_t i : listed) steps.insert(hits[i].step);
    return steps.size();
}

}  // namespace

// The first role of each list is the one decideRoles falls back on when votes or a category are
// missing, so the order matters.
const std::vector<std::string>& rolesOfPadClass(std::int32_t padClass) {
    static const std::vector<std::string> kick = {"KICK"};
    static const std::vector<std::string> backbeat = {"CLAP", "SNARE", "SNAP"};
    static const std::vector<std::string> cymbal = {"CLOSED_HAT", "OPEN_HAT", "SHAKER", "RIDE", "CRASH"};
    static const std::vector<std::string> other = {"PERC", "TOM"};
    switch (padClass) {
        case PadKick: return kick;
        case PadBackbeat: return backbeat;
        case PadCymbal: return cymbal;
        default: return other;
    }
}

std::string categoryOfReferenceGroup(const LoopKitRef& ref, const std::string& group) {
    for (const SpectrumTemplate& t : ref.templates)
        if (t.group == group) return t.category;
    return {};
}

// Per hit, the scaled sum of bins 24 to 31 is divided by that of bins 8 to 15. If both sums are
// 30, they scale to 1 and 2 and the ratio is 0.5. A hit with an invalid bin in either range is
// left out; -1 means that no hit could be used.
double medianTailRatio(const std::vector<LoopKitWorkHit>& hits, const std::vector<std::uint64_t>& listed) {
    std::vector<double> ratios;
    for (std::uint64_t i : listed) {
        const LoopKitWorkHit& hit = hits[i];
        if (hit.shortGap) continue;
        bool valid = true;
        for (int k = 8; k < 16 && valid; ++k) valid = hit.binValid[k] && hit.binValid[k + 16];
        if (!valid) continue;
        double early = 0.0, late = 0.0;
        for (int k = 8; k < 16; ++k) {
            early += hit.spectrum[k] / 15.0f;
            late += hit.spectrum[k + 16] / 30.0f;
        }
        if (early > 0.0) ratios.push_back(late / early);
    }
    if (ratios.empty()) return -1.0;
    std::sort(ratios.begin(), ratios.end());
    // With an even count this is the upper of the two middle values: 0.2 and 0.4 give 0.4.
    return ratios[ratios.size() / 2];
}

// With 16 steps to the bar, the off-beats are steps 2, 6, 10 and 14. A hit with a negative step
// counts in the total but not as an off-beat.
double offbeatShare(const std::vector<LoopKitWorkHit>& hits, const std::vector<std::uint64_t>& listed) {
    if (listed.empty()) return 0.0;
    std::size_t off = 0;
    for (std::uint64_t i : listed)
        if (hits[i].step >= 0 && hits[i].step % 4 == 2) ++off;
    return static_cast<double>(off) / static_cast<double>(listed.size());
}

bool isOpenHatOrCrash(const std::string& role) { return role == "OPEN_HAT" || role == "CRASH"; }

// Chooses between the two roles from the votes already in the record; a tie, even at 0, gives
// CLOSED_HAT. The other roles stay in the sum, so the confidence shows how weak the choice is:
// OPEN_HAT 3 and CLOSED_HAT 1 give 25.
void relabelClosedHatOrShaker(LoopKitRoleRecord& record, const LoopKitRef& ref) {
    auto vote = [&](const char* role) {
        const auto found = record.roleVotes.find(role);
        return found == record.roleVotes.end() ? 0.0 : found->second;
    };
    const double closed = vote("CLOSED_HAT");
    const double shaker = vote("SHAKER");
    record.role = shaker > closed ? "SHAKER" : "CLOSED_HAT";
    double sum = 0.0;
    for (const auto& [role, v] : record.roleVotes) sum += v;
    record.confidence = sum > 0.0 ? static_cast<std::int32_t>(std::lround(100.0 * std::max(closed, shaker) / sum)) : 0;
    record.group = bestGroupOfRole(record, ref, record.role);
}

void measureHitFeatures(std::vector<LoopKitWorkHit>& hits, const Sample& loop) {
    const std::uint64_t n = loop.left.size();
    const double rate = loop.sample_rate;
    Sample cut;
    for (std::size_t i = 0; i < hits.size(); ++i) {
        platform::throwIfJobStopped();  // the hits of a long loop take a while
        LoopKitWorkHit& hit = hits[i];
        // Relies on hits sorted by position: each has room up to the next one, the last up to the
        // end of the loop.
        const std::uint64_t next = i + 1 < hits.size() ? std::min(hits[i + 1].position, n) : n;
        const double room = next > hit.position ? static_cast<double>(next - hit.position) * 1000.0 / rate : 0.0;
        // 250 ms of room gives class 2. The class picks the window measured here and also the
        // reference set decideRoles votes with, so both must use the same classes.
        hit.lengthClass = room >= 400.0 ? 3 : room >= 200.0 ? 2 : room >= 100.0 ? 1 : 0;
        const double lengthMs = kLoopKitWindowsMs[hit.lengthClass];
        sliceSample(cut, loop, hit.position,
                    std::min<std::uint64_t>(hit.position + static_cast<std::uint64_t>(std::floor(lengthMs * rate / 1000.0)), n));
        hit.features = soundFeatures(cut);
        // features50 gives every hit a record of the same length, so hits with different room can
        // be compared. Class 0 reuses its own record, which is right only while its window is 50
        // ms.
        if (hit.lengthClass == 0) {
            hit.features50 = hit.features;
        } else {
            sliceSample(cut, loop, hit.position,
                        std::min<std::uint64_t>(hit.position + static_cast<std::uint64_t>(std::floor(0.05 * rate)), n));
            hit.features50 = soundFeatures(cut);
        }
    }
}

std::vector<LoopKitCluster> clusterHits(const std::vector<LoopKitWorkHit>& hits, const LoopKitRef& ref,
                                        std::uint64_t maxSounds) {
    std::vector<LoopKitCluster> all;
    // The set for length class 0, in line with features50. at() throws if the library has no
    // feature sets.
    const SoundReferenceSet& set50 = *ref.featureSets.at(0);
    for (std::int32_t pad = 0; pad < kPadClassCount; ++pad) {
        std::vector<std::uint64_t> members;
        for (std::size_t i = 0; i < hits.size(); ++i)
            if (hits[i].padClass == pad) members.push_back(i);
        if (members.empty()) continue;
        const PairDistances distances(hits, members, set50);
        std::vector<std::vector<std::size_t>> clusters;
        for (std::size_t m = 0; m < members.size(); ++m) clusters.push_back({m});
        // Merges the closest pair until the mean distance passes the limit. With AB 10, AC 16 and
        // BC 24, A and B merge first; C is then (16 + 24) / 2 = 20 away, above 18, and stays
        // alone. On equal distances the earlier pair wins.
        while (clusters.size() >= 2) {
            double best = 0.0;
            std::size_t bi = 0, bj = 0;
            bool found = false;
            for (std::size_t i = 0; i < clusters.size(); ++i)
                for (std::size_t j = i + 1; j < clusters.size(); ++j) {
                    const double d = distances.clusters(clusters[i], clusters[j]);
                    if (!found || d < best) {
                        best = d;
                        bi = i;
                        bj = j;
                        found = true;
                    }
                }
            if (best > kMergeDistance) break;
            clusters[bi].insert(clusters[bi].end(), clusters[bj].begin(), clusters[bj].end());
            // bj is greater than bi, so the erase does not shift the merged cluster.
            clusters.erase(clusters.begin() + static_cast<std::ptrdiff_t>(bj));
        }
        // Lone hits get a second chance at a looser limit, so the C above joins at 20. Only
        // clusters of two or more can take one in, so two lone hits never pair up here.
        std::size_t at = 0;
        while (at < clusters.size() && clusters.size() > 1) {
            if (clusters[at].size() != 1) {
                ++at;
                continue;
            }
            double best = 0.0;
            std::size_t target = 0;
            bool found = false;
            for (std::size_t k = 0; k < clusters.size(); ++k) {
                if (k == at || clusters[k].size() < 2) continue;
                const double d = distances.clusters(clusters[at], clusters[k]);
                if (!found || d < best) {
                    best = d;
                    target = k;
                    found = true;
                }
            }
            if (found && best < kSingletonDistance) {
                // Added before the erase, which shifts the clusters behind `at`, perhaps the
                // target too. `at` then already points to the next cluster and is not advanced.
                clusters[target].push_back(clusters[at].front());
                clusters.erase(clusters.begin() + static_cast<std::ptrdiff_t>(at));
            } else {
                ++at;
            }
        }
        for (const auto& local : clusters) {
            LoopKitCluster cluster;
            cluster.padClass = pad;
            for (std::size_t m : local) cluster.hits.push_back(members[m]);
            all.push_back(std::move(cluster));
        }
    }
    // Being stable, the sort leaves clusters of equal size in pad order, which makes the cut below
    // repeatable.
    std::stable_sort(all.begin(), all.end(),
                     [](const LoopKitCluster& a, const LoopKitCluster& b) { return a.hits.size() > b.hits.size(); });
    // Takes the smallest cluster off the end and gives its hits to the first, and so largest,
    // cluster of the same pad. If that pad has none left, the hits go with it.
    while (all.size() > maxSounds) {
        LoopKitCluster last = std::move(all.back());
        all.pop_back();
        for (LoopKitCluster& c : all) {
            if (c.padClass != last.padClass) continue;
            c.hits.insert(c.hits.end(), last.hits.begin(), last.hits.end());
            break;
        }
    }
    return all;
}

std::vector<LoopKitRoleRecord> decideRoles(const std::vector<LoopKitCluster>& clusters,
                                           const std::vector<LoopKitWorkHit>& hits, const LoopKitRef& ref,
                                           std::int32_t bars) {
    std::vector<LoopKitRoleRecord> records;
    for (const LoopKitCluster& cluster : clusters) {
        LoopKitRoleRecord record;
        record.padClass = cluster.padClass;
        record.hits = cluster.hits;
        const std::vector<std::string>& allowed = rolesOfPadClass(cluster.padClass);
        for (std::uint64_t i : cluster.hits) {
            const LoopKitWorkHit& hit = hits[i];
            std::map<std::string, double> nearest;
            const double total =
                nearestReferenceSounds(*ref.featureSets.at(static_cast<std::size_t>(hit.lengthClass)), hit.features,
                                       &allowed, nearest, kNeighbours);
            // Each hit hands out one vote in all, however near its references are: weights 4 and 1
            // become 0.8 and 0.2. A total of 0 means no reference of an allowed role was found,
            // and the hit does not vote.
            if (total > 0.0)
                for (const auto& [group, score] : nearest) record.groupScores[group] += score / total;
        }
        double voteTotal = 0.0;
        for (const auto& [group, score] : record.groupScores) {
            std::string role = categoryOfReferenceGroup(ref, group);
            if (role.empty()) role = allowed.front();
            record.roleVotes[role] += score;
            voteTotal += score;
        }
        record.role = allowed.front();
        double bestVote = 0.0;
        bool voted = false;
        for (const auto& [role, v] : record.roleVotes) {
            if (!voted || v > bestVote) {
                bestVote = v;
                record.role = role;
                voted = true;
            }
        }
        record.group = bestGroupOfRole(record, ref, record.role);
        // CLAP 3 and SNARE 1 give 75. Without votes the role stays the pad's first and the
        // confidence 0.
        record.confidence =
            voteTotal > 0.0 && voted ? static_cast<std::int32_t>(std::lround(100.0 * bestVote / voteTotal)) : 0;
        record.tailRatio = medianTailRatio(hits, record.hits);
        records.push_back(std::move(record));
    }

    const double steps = static_cast<double>(bars) * 16.0;
    // An open hat or crash on very many steps is doubted: in two bars the limit is 14.4, so 15
    // distinct steps. The loop also reaches the records appended below; holding only off-beats, a
    // quarter of the grid, they stay under the limit while steps lie within the bars.
    for (std::size_t r = 0; r < records.size(); ++r) {
        if (records[r].padClass != PadCymbal || !isOpenHatOrCrash(records[r].role)) continue;
        if (static_cast<double>(distinctSteps(hits, records[r].hits)) < kDenseStepShare * steps) continue;
        std::vector<std::uint64_t> off, rest;
        for (std::uint64_t i : records[r].hits) (hits[i].step % 4 == 2 ? off : rest).push_back(i);
        // The off-beat hits must number at least 60 % of the beats: two bars have 8 beats, so 5
        // hits pass and 4 do not. Otherwise, or with no other hits to split from, the whole record
        // is relabelled.
        if (10 * off.size() < 6 * static_cast<std::size_t>(std::max(1, bars * 16 / 4)) || rest.empty()) {
            relabelClosedHatOrShaker(records[r], ref);
            continue;
        }
        // The off-beat hits keep the open role, group and confidence in a record of their own,
        // while the rest become closed hat or shaker. Both tails are measured again because the
        // median depends on the hits listed.
        LoopKitRoleRecord copy = records[r];
        copy.hits = std::move(off);
        copy.tailRatio = medianTailRatio(hits, copy.hits);
        records[r].hits = std::move(rest);
        records[r].tailRatio = medianTailRatio(hits, records[r].hits);
        relabelClosedHatOrShaker(records[r], ref);
        records.push_back(std::move(copy));
    }

    std::vector<std::size_t> open;
    for (std::size_t r = 0; r < records.size(); ++r)
        if (records[r].padClass == PadCymbal && isOpenHatOrCrash(records[r].role)) open.push_back(r);
    if (open.size() >= 2) {
        std::size_t main = open.front();
        double bestShare = -1.0;
        for (std::size_t r : open) {
            const double share = offbeatShare(hits, records[r].hits);
            if (share > bestShare) {
                bestShare = share;
                main = r;
            }
        }
        const bool byOffbeat = bestShare >= 0.6;
        if (!byOffbeat) {
            // Starts below -1 so that a record without a tail reading can still be chosen.
            double bestTail = -2.0;
            for (std::size_t r : open)
                if (records[r].tailRatio > bestTail) {
                    bestTail = records[r].tailRatio;
                    main = r;
                }
        }
        const double mainTail = records[main].tailRatio;
        for (std::size_t r : open) {
            // Only records with the main one's role are questioned, so a crash beside an open hat
            // stays. One with half its hits on off-beats is also left alone.
            if (r == main || records[r].role != records[main].role) continue;
            if (offbeatShare(hits, records[r].hits) >= 0.5) continue;
            const double t = records[r].tailRatio;
            // With a main tail of 0.5 chosen by off-beats, a tail of 0.35 is relabelled and 0.45
            // stays, the limit being 0.4. Chosen by tail, the limit is 0.25, and at a main tail of
            // 0.3 or less only records without a reading are relabelled.
            const bool shadow = byOffbeat ? (t < 0.0 || mainTail < 0.0 || t < 0.8 * mainTail)
                                          : (t < 0.0 || (mainTail > 0.3 && t < 0.5 * mainTail));
            if (shadow) relabelClosedHatOrShaker(records[r], ref);
        }
    }

    // The part a record's group plays, by the category the library gives it: the process-wide
    // rulebook does not list every group of every library (its library-3 kicks among them).
    const auto partOf = [&ref](const std::string& group) {
        return roleOfCategory(categoryOfReferenceGroup(ref, group), group);
    };
    // Runs last so that relabelled records can join an existing closed hat or shaker. The earlier
    // record keeps its role, group and tail ratio and takes over the hits.
    for (std::size_t i = 0; i < records.size(); ++i) {
        const Role role = partOf(records[i].group);
        std::size_t j = i + 1;
        while (j < records.size()) {
            if (records[j].padClass != records[i].padClass || partOf(records[j].group) != role) {
                ++j;
                continue;
            }
            const double ni = static_cast<double>(records[i].hits.size());
            const double nj = static_cast<double>(records[j].hits.size());
            // Weighted by hits: 6 hits at 80 and 2 at 40 give 70.
            records[i].confidence =
                static_cast<std::int32_t>(std::lround((ni * records[i].confidence + nj * records[j].confidence) / (ni + nj)));
            records[i].hits.insert(records[i].hits.end(), records[j].hits.begin(), records[j].hits.end());
            records.erase(records.begin() + static_cast<std::ptrdiff_t>(j));
        }
    }
    return records;
}

}  // namespace km
