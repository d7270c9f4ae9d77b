/*
 * Finds the steps a pass changed by comparing hit snapshots, reports them, and reapplies the
 * user's edits to them. applyFillEdits groups each part's hits by step in up to three states
 * (earlier, before, now), compares the groups, and rebuilds the part when an edit applies.
 * Snapshots come from copyPartHits and must be taken before the pass runs, with the parts in the
 * same order. Hits are compared by value, so a new hit equal to an old one counts as old.
 */
#include "arrange/fill_edits.h"

#include <algorithm>
#include <map>

#include "model/rng.h"

namespace km {

namespace {

constexpr int kMaxEditRatchet = 4;

// Equal for the fill edits: every field but the working mark.
bool sameHit(const Note& a, const Note& b) {
    return a.step == b.step && a.vel == b.vel && a.swing == b.swing && a.nudge_ms == b.nudge_ms &&
           a.prob == b.prob && a.ratchet == b.ratchet && a.pitch == b.pitch;
}

// The two lists hold the same hits, repeats counted, in any order.
bool sameCollection(const std::vector<Note>& a, const std::vector<Note>& b) {
    if (a.size() != b.size()) return false;
    // Each hit of the second list can be matched once, so X, X, Y and X, Y, Y differ despite equal
    // sizes.
    std::vector<bool> used(b.size(), false);
    for (const Note& hit : a) {
        bool matched = false;
        for (std::size_t j = 0; j < b.size(); ++j) {
            if (!used[j] && sameHit(hit, b[j])) {
                used[j] = matched = true;
                break;
            }
        }
        if (!matched) return false;
    }
    return true;
}

// Repeats are not counted here: a second copy of a reference hit still counts as known.
bool inList(const std::vector<Note>& list, const Note& hit) {
    return std::any_of(list.begin(), list.end(), [&](const Note& other) { return sameHit(hit, other); });
}

using ByStep = std::map<int, std::vector<Note>>;

void groupInto(ByStep& out, const std::vector<Note>* hits, int steps) {
    if (hits == nullptr) return;
    for (const Note& hit : *hits)
        if (hit.step >= 0 && hit.step < steps) out[hit.step].push_back(hit);
}

const std::vector<Note>& at(const ByStep& groups, int step) {
    // The shared empty list lets a missing step be returned by reference without adding it to the
    // map.
    static const std::vector<Note> kNone;
    const auto it = groups.find(step);
    return it == groups.end() ? kNone : it->second;
}

const FillEdit* findEdit(const std::vector<FillEdit>& edits, const std::string& part, int step) {
    for (const FillEdit& edit : edits)
        if (edit.step == step && edit.track == part) return &edit;
    return nullptr;
}

// The edit's chance and roll applied to the new hits of one step; the chance is decided once
// for the step, so all of its new hits stay or go together.
void appendEdited(std::vector<Note>& out, const std::vector<Note>& current, const std::vector<Note>& reference,
                  const FillEdit& edit, const Loop& loop, const std::string& part, int step) {
    bool decided = false;
    bool keep = true;
    // Length of a quarter of a beat in milliseconds: 125 at 120 bpm.
    const double stepMs = 60000.0 / loop.bpm * 0.25;
    for (const Note& hit : current) {
        // Hits that were there before the pass are outside the edit and pass through unchanged.
        if (inList(reference, hit)) {
            out.push_back(hit);
            continue;
        }
        if (edit.prob <= 99 && !decided) {
            // The stream name carries part and step, so the decision belongs to this step rather
            // than to the order in which steps are visited.
            Rng rng = loopStream(loop, part + ":fprob:" + std::to_string(step));
            const std::uint64_t z = rng.next();
            // A chance of 0 or less drops all the new hits, because the remainder is never below
            // 0.
            keep = z % 100 < static_cast<std::uint64_t>(std::max(edit.prob, 0));
            decided = true;
        }
        if (!keep) continue;
        Note kept = hit;
        // The chance is already decided and the roll is written out below as separate hits, so
        // leaving either on the hit would apply it twice.
        kept.prob = 100;
        kept.ratchet = 1;
        out.push_back(kept);
        if (edit.ratchet < 2) continue;
        const int k = std::min(edit.ratchet, kMaxEditRatchet);
        for (int u = 1; u < k; ++u) {
            Note copy = kept;
            // The step is split evenly and the copies fade towards half velocity. At 120 bpm, 4
            // hits from velocity 100 add copies at +31.25, +62.5 and +93.75 ms with velocities 87,
            // 75 and 62.
            copy.nudge_ms = static_cast<float>(static_cast<double>(kept.nudge_ms) + u * stepMs / k);
            copy.vel = std::max(1, (2 * k - u) * kept.vel / (2 * k));
            out.push_back(copy);
        }
    }
}

}  // namespace

PartHits copyPartHits(const Loop& loop) {
    PartHits hits;
    hits.reserve(loop.tracks.size());
    for (const Track& part : loop.tracks) hits.push_back(part.notes);
    return hits;
}

const FillHit* findFillHit(const std::vector<FillHit>& hits, const std::string& part, std::int32_t step) {
    for (const FillHit& hit : hits)
        if (hit.step == step && hit.part == part) return &hit;
    return nullptr;
}

void applyFillEdits(Loop& loop, const PartHits& before, const PartHits* earlier, FillPass pass,
                    const std::vector<FillEdit>& edits, std::vector<FillHit>* fillHits,
                    std::vector<OffStep>* offSteps) {
    const int steps = loop.steps_per_bar * loop.bars;
    for (std::size_t i = 0; i < loop.tracks.size() && i < before.size(); ++i) {
        Track& part = loop.tracks[i];
        ByStep groupsA;
        ByStep groupsB;
        ByStep groupsC;
        if (earlier != nullptr && i < earlier->size())
            groupInto(groupsA, &(*earlier)[i], steps);
        groupInto(groupsB, &before[i], steps);
        groupInto(groupsC, &part.notes, steps);
        // The union of all three states is needed: a step that lost its hits is missing from the
        // current group, yet it can still be edited.
        std::vector<int> visit;
        for (const ByStep* groups : {&groupsA, &groupsB, &groupsC})
            for (const auto& entry : *groups) visit.push_back(entry.first);
        std::sort(visit.begin(), visit.end());
        visit.erase(std::unique(visit.begin(), visit.end()), visit.end());

        std::vector<Note> rebuilt;
        bool changed = false;
        for (const int step : visit) {
            const std::vector<Note>& a = at(groupsA, step);
            const std::vector<Note>& b = at(groupsB, step);
            const std::vector<Note>& c = at(groupsC, step);
            // Also true when the step lost its hits between the two snapshots, not only when it
            // gained some.
            const bool appeared = earlier != nullptr && (a.empty() != b.empty());
            // The fill pass counts any altered field. The detail pass counts only a step that went
            // from empty to filled or back, so a velocity tweak there is not listed.
            const bool touched = pass == FillPass::Fill ? !sameCollection(b, c) : (b.empty() != c.empty());
            if (!appeared && !touched) {
                rebuilt.insert(rebuilt.end(), c.begin(), c.end());
                continue;
            }
            // The reference is the state that switching the step off brings back, so it must
            // predate whichever change is being reported.
            const std::vector<Note>& reference = appeared ? a : b;
            std::vector<const Note*> fresh;
            for (const Note& hit : c)
                if (!inList(reference, hit)) fresh.push_back(&hit);

            // The first entry for a part and step wins, so a later call with the same list does
            // not overwrite its flags.
            if (fillHits != nullptr && findFillHit(*fillHits, part.id, step) == nullptr) {
                FillHit entry;
                entry.part = part.id;
                entry.step = step;
                entry.hasHits = !c.empty();
                entry.hadHits = !reference.empty();
                if (!fresh.empty()) {
                    // Chance and roll come from the first new hit; a step that only lost hits
                    // keeps the defaults 100 and 1.
                    entry.prob = fresh.front()->prob;
                    entry.ratchet = fresh.front()->ratchet;
                }
                if (appeared) entry.flags |= kFillHitAppeared;
                if (touched) {
                    if (pass == FillPass::Detail) {
                        entry.flags |= kFillHitDetailPass;
                    } else {
                        // Mark 1 is the phrase accent of placeCrashHits. Keeping such steps free
                        // of the fill-pass flag lets their edits survive dropReplacedFillEdits
                        // when the bar's fill is replaced.
                        const bool accentsOnly =
                            !fresh.empty() && std::all_of(fresh.begin(), fresh.end(), [](const Note* hit) { return hit->mark == 1; });
                        entry.flags |= accentsOnly ? kFillHitAccentOnly : kFillHitFillPass;
                    }
                }
                fillHits->push_back(entry);
            }

            const FillEdit* edit = findEdit(edits, part.id, step);
            if (edit == nullptr) {
                rebuilt.insert(rebuilt.end(), c.begin(), c.end());
            } else if (edit->off) {
                // Nothing was here before, so the removal is handed to the caller through the list
                // and the hits stay for now. Without a list, the empty reference silences the step
                // at once.
                if (offSteps != nullptr && reference.empty()) {
                    offSteps->push_back({i, step});
                    rebuilt.insert(rebuilt.end(), c.begin(), c.end());
                } else {
                    rebuilt.insert(rebuilt.end(), reference.begin(), reference.end());
                    changed = true;
                }
            } else {
                changed = true;
                appendEdited(rebuilt, c, reference, *edit, loop, part.id, step);
            }
        }
        // Without an applied edit the part keeps its own list and order.
        if (!changed) continue;
        // The grouping skipped hits outside the loop's steps, so they are put back here or the
        // rebuild would lose them.
        for (const Note& hit : part.notes)
            if (hit.step < 0 || hit.step >= steps) rebuilt.push_back(hit);
        sortPartNotes(rebuilt);
        part.notes = std::move(rebuilt);
    }
}

}  // namespace km
