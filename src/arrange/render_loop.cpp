/*
 * Arranges a loop and settles which fill hits are reported for it. When a part has its own bars
 * 3-4, the whole loop is arranged twice and the two results are joined at the split step;
 * otherwise one arrangement is enough. The crash pass and the fill-hit check then run in that
 * order, because the check compares the list with the notes that finally play.
 */
#include "arrange/render_loop.h"

#include <algorithm>

#include "arrange/arrange_loop.h"
#include "arrange/crash_placement.h"
#include "generator/bars34.h"

namespace km {
namespace {

bool splitsIntoPages(const Loop& loop) {
    // A split at step 0 counts as no second page.
    if (bars34Start(loop) == 0 || loop.tracks.empty()) return false;
    return std::any_of(loop.tracks.begin(), loop.tracks.end(),
                       [&loop](const Track& part) { return partHasOwnBars34(loop, part); });
}

bool playsAt(const Loop& arranged, const std::string& id, int step) {
    const Track* part = findTrack(arranged, id);
    return part != nullptr &&
           std::any_of(part->notes.begin(), part->notes.end(), [step](const Note& n) { return n.step == step; });
}

bool userEdited(const Loop& input, const FillHit& entry) {
    return std::any_of(input.fill_edits.begin(), input.fill_edits.end(), [&entry](const FillEdit& edit) {
        return edit.track == entry.part && edit.step == entry.step;
    });
}

Loop renderTwoPages(const Loop& loop, std::vector<FillHit>* fillHits) {
    const int split = bars34Start(loop);
    std::vector<FillHit> firstHits;
    std::vector<FillHit> secondHits;
    // Both pages are arranged over the full length, so their steps already agree and nothing is
    // shifted when they are joined.
    Loop result = arrangeLoop(loop, false, fillHits != nullptr ? &firstHits : nullptr);

    Loop own = loop;
    for (Track& part : own.tracks) {
        if (!partHasOwnBars34(loop, part)) continue;
        part.notes = part.notes_a0;
        part.midi_gen = part.gen_b;
    }
    const Loop second = arrangeLoop(own, true, fillHits != nullptr ? &secondHits : nullptr);

    // Parts are paired by index, and the shorter list sets the limit.
    const std::size_t common = std::min(result.tracks.size(), second.tracks.size());
    for (std::size_t i = 0; i < common; ++i) {
        std::vector<Note>& hits = result.tracks[i].notes;
        // The first page keeps the steps before the split and the second supplies the rest.
        // Dropping the old tail first prevents doubled hits.
        std::erase_if(hits, [split](const Note& n) { return n.step >= split; });
        for (const Note& hit : second.tracks[i].notes)
            if (hit.step >= split) hits.push_back(hit);
    }
    if (fillHits != nullptr) {
        // Entries are cut at the same step as the notes, so each one describes the page it is
        // heard on.
        for (const FillHit& entry : firstHits)
            if (entry.step < split) fillHits->push_back(entry);
        for (const FillHit& entry : secondHits)
            if (entry.step >= split) fillHits->push_back(entry);
    }
    return result;
}

}  // namespace

Loop renderLoop(const Loop& loop, std::vector<FillHit>* fillHits) {
    // Emptied first because the two-page path only appends.
    if (fillHits != nullptr) fillHits->clear();
    Loop result = splitsIntoPages(loop) ? renderTwoPages(loop, fillHits) : arrangeLoop(loop, false, fillHits);
    if (loop.rules_version >= 5) songFillHits(result);
    reconcileFillEdits(loop, result, fillHits);
    return result;
}

void reconcileFillEdits(const Loop& input, const Loop& arranged, std::vector<FillHit>* fillHits) {
    if (fillHits == nullptr) return;
    std::vector<FillHit> kept;
    kept.reserve(fillHits->size());
    for (FillHit& entry : *fillHits) {
        // An edited entry is kept exactly as it came, even if the step now matches the part before
        // the fill; hasHits is not refreshed.
        if (userEdited(input, entry)) {
            kept.push_back(std::move(entry));
            continue;
        }
        const bool present = playsAt(arranged, entry.part, entry.step);
        // Kept when the step gained or lost its hit, or when it had one, has one after the fill
        // and still plays. A step that was silent and stays silent is dropped.
        if (present != entry.hadHits || (present && entry.hadHits && entry.hasHits)) {
            entry.hasHits = present;
            kept.push_back(std::move(entry));
        }
    }
    *fillHits = std::move(kept);
}

}  // namespace km
