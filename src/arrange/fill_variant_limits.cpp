/*
 * Thins the hits added to certain parts while leaving a hit on each step the reference covers.
 * Each affected part is sorted, split into kept hits and extras, and the extras are then admitted
 * one by one under that part's limit. An admitted extra counts against those after it, so the
 * order of the extras decides which survive. The admitted set is sorted again and replaces the
 * part's notes.
 */
#include "arrange/fill_variant_limits.h"

#include <algorithm>
#include <cstdlib>
#include <set>

#include "generator/rhythm_tags.h"

namespace km {

namespace {

constexpr const char* kSweetMids = "Perc_Mids_Sweet";

bool isOpenShaker(const Track& part) {
    const std::string& g = part.group;
    return part.role == RoleShaker && g.size() >= 6 && g.starts_with("Shaker") && g.ends_with("_Open");
}

void sortByStepThenNudge(std::vector<Note>& hits) {
    std::stable_sort(hits.begin(), hits.end(), [](const Note& a, const Note& b) {
        if (a.step != b.step) return a.step < b.step;
        return a.nudge_ms < b.nudge_ms;
    });
}

// A negative remainder is lifted back into range, so step -1 with wrap 16 gives 15. With wrap 0 or
// below, steps are compared as they are.
int keyOf(int step, int wrap) {
    if (wrap <= 0) return step;
    const int m = step % wrap;
    return m < 0 ? m + wrap : m;
}

int wrapStep(int step, int n) {
    if (n <= 0) return step;
    const int m = step % n;
    return m < 0 ? m + n : m;
}

}  // namespace

bool isNoRollPart(const Track& part, const Wp2Global& wp2) {
    return wp2.noRollSnareBanks.count(part.group) != 0 || hasTag(part, kTagNoRoll);
}

void fillVariantHits(Loop& loop, const ReferenceHits& reference, int wrap, const Wp2Global& wp2) {
    if (!wp2.present) return;
    const int n = loop.steps_per_bar * loop.bars;
    for (Track& part : loop.tracks) {
        const bool openShaker = isOpenShaker(part);
        const bool closedHeavy = part.group == wp2.closedHeavyBank;
        const bool sweetMids = part.group == kSweetMids;
        const bool noRoll =
            (part.role == RoleClap || part.role == RoleSnare || part.role == RoleRim) && isNoRollPart(part, wp2);
        if (!openShaker && !closedHeavy && !sweetMids && !noRoll) continue;

        std::map<int, int> refMax;
        if (const auto it = reference.find(part.id); it != reference.end()) {
            for (const Note& hit : it->second) {
                // Several reference hits can fold onto one key; the highest ratchet among them
                // becomes the ceiling.
                int& best = refMax.try_emplace(keyOf(hit.step, wrap), 0).first->second;
                best = std::max(best, hit.ratchet);
            }
        }
        sortByStepThenNudge(part.notes);
        std::set<int> kept;
        std::vector<Note> out;
        std::vector<Note> extras;
        for (const Note& hit : part.notes) {
            const auto ref = refMax.find(keyOf(hit.step, wrap));
            // The kept test uses the raw step, not the folded key: with wrap 16, a reference hit
            // on 3 keeps a hit on 3 and one on 19. A second hit on the same step becomes an extra,
            // so the earliest nudge wins.
            if (ref != refMax.end() && kept.count(hit.step) == 0) {
                Note keptHit = hit;
                keptHit.ratchet = std::min(hit.ratchet, ref->second);
                out.push_back(keptHit);
                kept.insert(hit.step);
            } else {
                Note extra = hit;
                extra.ratchet = 1;
                extras.push_back(extra);
            }
        }
        auto isKept = [&](int step) { return kept.count(wrapStep(step, n)) != 0; };

        // A no-roll part that also belongs to one of the other groups follows that group's limit
        // instead.
        if (noRoll && !openShaker && !closedHeavy && !sweetMids) {
            for (const Note& hit : extras) {
                const int s = hit.step;
                // A further hit on a step already taken cannot lengthen a row, so it passes.
                if (kept.count(s) != 0) {
                    out.push_back(hit);
                    continue;
                }
                // The new step could end, join or begin a row of three. With 4 and 5 kept, 6 is
                // dropped. Neighbours wrap round the loop, so in 64 steps, step 0 looks back at 63
                // and 62.
                const bool three = (isKept(s - 1) && isKept(s - 2)) || (isKept(s - 1) && isKept(s + 1)) ||
                                   (isKept(s + 1) && isKept(s + 2));
                if (three) continue;
                out.push_back(hit);
                kept.insert(s);
            }
        } else if (openShaker) {
            for (const Note& hit : extras) {
                bool tooClose = false;
                for (const int k : kept) {
                    const int d = std::abs(hit.step - k);
                    // Distance is measured the short way round the loop: in 64 steps, 62 and 1 are
                    // 3 apart, not 61. A distance equal to the minimum gap is accepted.
                    if (std::min(d, n - d) < wp2.shakerOpenMinGapSteps) {
                        tooClose = true;
                        break;
                    }
                }
                if (tooClose) continue;
                out.push_back(hit);
                kept.insert(hit.step);
            }
        } else {
            const int bar = std::max(4, loop.steps_per_bar);
            const int window = sweetMids ? 2 * bar : bar;
            const int cap = sweetMids ? wp2.midSweetMaxPer2Bars : wp2.closedHeavyMaxPerBar;
            // Loudest extras go first, so the cap costs the quieter ones; the stable sort keeps
            // equal velocities in step order.
            std::stable_sort(extras.begin(), extras.end(), [](const Note& a, const Note& b) { return a.vel > b.vel; });
            for (const Note& hit : extras) {
                if (kept.count(hit.step) != 0) continue;
                // Reference hits in the window use up the cap too, but are not removed when they
                // alone exceed it.
                const int inWindow = static_cast<int>(std::count_if(
                    out.begin(), out.end(), [&](const Note& o) { return o.step / window == hit.step / window; }));
                if (inWindow >= cap) continue;
                out.push_back(hit);
                kept.insert(hit.step);
            }
        }
        sortByStepThenNudge(out);
        part.notes = std::move(out);
    }
}

}  // namespace km
