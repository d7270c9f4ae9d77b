/*
 * Works out, stores and looks up what parts play in bars 3-4 of a loop shown as two pages. While
 * loop.bars34 is 0 those notes are derived on demand: expandPartBars repeats the pattern and
 * varies it, and bars34Notes cuts out the second half. Once it is 1, a part with has_b holds its
 * own notes in notes_b, counted from bar 3, beside notes_a0 and gen_b, the pattern and generation
 * they came from. bars34Start is the gate for all this, its 0 meaning that the loop has no second
 * page.
 */
#include "generator/bars34.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "generator/reverse_parts.h"
#include "rules/sample_name.h"
#include "generator/sample_character.h"
#include "generator/ctx.h"
#include "model/rng.h"
#include "rules/rule_pack_wp2.h"

namespace km {

namespace {

// Chance in percent that the last repeat gains a hit rather than loses one.
constexpr double kAddHitPct = 55.0;
constexpr int kAddedHitVelocity = 54;
// Fewer off-beat hits than this in the last repeat and none is taken away.
constexpr std::size_t kMinRemovalCandidates = 3;
// The first rules version whose sound-group limits keep the added hit in check.
constexpr int kGroupLimitsFromRulesVersion = 4;
constexpr const char* kSweetMidsGroup = "Perc_Mids_Sweet";

bool variesInLastRepeat(const Track& part) {
    if (part.lock_midi) return false;
    switch (part.role) {
        case RoleClosedHat:
        case RoleOpenHat:
        case RoleShaker:
        case RoleRide:
        case RolePercLow:
        case RolePercMid:
        case RolePercHigh:
        case RoleTom:
            return true;
        default:
            return false;
    }
}

bool hasNoteAt(const std::vector<Note>& notes, int step) {
    return std::any_of(notes.begin(), notes.end(), [step](const Note& n) { return n.step == step; });
}

// Whether a hit added at `candidate` keeps the limits of the part's sound group.
bool groupAllowsAddedHit(const Loop& loop, const Track& part, const std::vector<Note>& notes, int candidate,
                         int total) {
    const Wp2Global& wp2 = wp2Block();
    if (part.role == RoleShaker && shakerKind(part.group) == kShakerKindOpen) {
        for (const Note& n : notes) {
            const int d = std::abs(candidate - n.step);
            // The distance is taken around the loop's end, since the loop repeats: with 64 steps,
            // a hit at 1 and a candidate at 63 are 2 apart, not 62.
            if (std::min(d, total - d) < wp2.shakerOpenMinGapSteps) return false;
        }
        return true;
    }
    if (part.group == wp2.closedHeavyBank) {
        const int barSteps = std::max(1, loop.steps_per_bar);
        const int bar = candidate / barSteps;
        const auto inBar =
            std::count_if(notes.begin(), notes.end(), [&](const Note& n) { return n.step / barSteps == bar; });
        // Strictly less, to leave room for the new hit: with a limit of 4, a bar holding 3 takes
        // one more and a bar holding 4 does not.
        return inBar < wp2.closedHeavyMaxPerBar;
    }
    return true;
}

void varyLastRepeat(const Loop& loop, const Track& part, int repeats, int patternSteps, std::vector<Note>& notes) {
    // The stream is named by part and rhythm generation, so repeated calls on an unchanged loop
    // give the same variation, and a new generation gets its own.
    Rng rng = loopStream(loop, part.id + ":arr:half:" + std::to_string(part.midi_gen));
    const double u = rng.uniform();
    // Both numbers are drawn before the branch, the first to choose between adding and removing,
    // the second to choose the hit. Changing their order changes the variation of existing loops.
    const std::uint64_t z = rng.next();
    const int first = (repeats - 1) * patternSteps;
    const int total = repeats * patternSteps;

    if (u * 100.0 < kAddHitPct) {
        std::vector<int> candidates;
        const bool limited = loop.rules_version >= kGroupLimitsFromRulesVersion;
        // From that rules version on, this group gets no added hit; it can still lose one in the
        // branch below.
        if (!(limited && part.group == kSweetMidsGroup)) {
            for (int step = first; step < total; ++step) {
                // Only free odd steps qualify. A 32-step pattern played twice offers 33, 35 and so
                // on up to 63.
                if (step % 2 == 0 || hasNoteAt(notes, step)) continue;
                if (limited && !groupAllowsAddedHit(loop, part, notes, step, total)) continue;
                candidates.push_back(step);
            }
        }
        if (candidates.empty()) return;
        Note added(candidates[z % candidates.size()], kAddedHitVelocity, true, 0.0f);
        // Appended out of order; expandPartBars sorts at its end.
        notes.push_back(added);
        return;
    }

    const int beat = std::max(loop.beat_steps, 1);
    // Holds indices into notes, not steps, so the erase below hits exactly the chosen note. Hits
    // on a beat are kept: with 4 steps to the beat, 38 may go but 36 and 40 stay.
    std::vector<std::size_t> candidates;
    for (std::size_t i = 0; i < notes.size(); ++i)
        if (notes[i].step >= first && notes[i].step % beat != 0) candidates.push_back(i);
    if (candidates.size() < kMinRemovalCandidates) return;
    notes.erase(notes.begin() + static_cast<std::ptrdiff_t>(candidates[z % candidates.size()]));
}

}  // namespace

std::vector<Note> expandPartBars(const Loop& loop, const Track& part, int repeats) {
    std::vector<Note> notes;
    if (repeats < 1) return notes;
    const int patternSteps = std::max(1, loop.bars * loop.steps_per_bar);
    for (int copy = 0; copy < repeats; ++copy) {
        for (Note note : part.notes) {
            note.step += copy * patternSteps;
            notes.push_back(note);
        }
    }
    if (variesInLastRepeat(part)) varyLastRepeat(loop, part, repeats, patternSteps, notes);
    // Runs for a pattern played exactly twice; a one-bar loop spread over four bars repeats four
    // times and skips it. The sort must stay last, after the steps that change notes.
    if (repeats == 2 && loop.rules_version >= kReversePartsFromRulesVersion) reverseBars34(loop, part, notes);
    sortPartNotes(notes);
    return notes;
}

int bars34Start(const Loop& loop) {
    const bool twoPages = loop.length_bars == 4 && (loop.bars == 1 || loop.bars == 2) && loop.steps_per_bar <= 32;
    // With 16 steps to the bar, bar 3 starts at step 32. The floor of 1 keeps the result of a
    // two-page loop above 0, which is reserved for "no second page".
    return twoPages ? 2 * std::max(1, loop.steps_per_bar) : 0;
}

bool hasWholeLoopLength(const Loop& loop, const Track& part) {
    // At 16 steps to the bar, lengths 0, 1 and 64 count as the whole loop, while 2 to 63 are the
    // part's own.
    return part.length_steps < 2 || part.length_steps >= 4 * std::max(1, loop.steps_per_bar);
}

// has_b alone is not enough: the stored notes count only while the loop is split and the part runs
// the whole loop length.
bool partHasOwnBars34(const Loop& loop, const Track& part) {
    return bars34Start(loop) > 0 && loop.bars34 == 1 && part.has_b && hasWholeLoopLength(loop, part);
}

void clearPartBars34(Track& part) {
    part.has_b = false;
    part.notes_b.clear();
    part.notes_a0.clear();
    part.gen_b = 0;
}

std::vector<Note> bars34Notes(const Loop& loop, const Track& part) {
    const int split = bars34Start(loop);
    if (split == 0) return {};
    // The split check above guarantees one or two bars, so the division gives 4 or 2 repeats. All
    // four bars are expanded because the variation falls in the last repeat: bar 4 of a one-bar
    // loop, bars 3-4 of a two-bar loop.
    const std::vector<Note> expanded = expandPartBars(loop, part, 4 / loop.bars);
    std::vector<Note> notes;
    for (Note note : expanded) {
        if (note.step < split || note.step >= 2 * split) continue;
        note.step -= split;
        notes.push_back(note);
    }
    return notes;
}

// Callers check bars34Start first, since has_b is set here even when the derived notes are empty.
// Own notes the part already had are overwritten.
int copyPartBars34(const Loop& loop, Track& part) {
    part.notes_b = bars34Notes(loop, part);
    part.notes_a0 = part.notes;
    part.gen_b = part.midi_gen;
    part.has_b = true;
    return part.midi_gen;
}

bool splitBars34(Loop& loop) {
    if (bars34Start(loop) == 0 || loop.bars34 == 1) return false;
    for (Track& part : loop.tracks) {
        if (hasWholeLoopLength(loop, part))
            copyPartBars34(loop, part);
        else
            clearPartBars34(part);
    }
    loop.bars34 = 1;
    return true;
}

namespace {

// Note by note on every saved field (the working mark is not one).
bool sameSavedNotes(const std::vector<Note>& a, const std::vector<Note>& b) {
    // Both ends are given, so lists of different length are unequal. Notes are compared by
    // position, which makes their order matter.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const Note& x, const Note& y) {
        return x.step == y.step && x.vel == y.vel && x.swing == y.swing && x.nudge_ms == y.nudge_ms &&
               x.prob == y.prob && x.ratchet == y.ratchet && x.pitch == y.pitch;
    });
}

}  // namespace

bool ensurePartBars34(Loop& loop, const std::string& id) {
    Track* part = findTrack(loop, id);
    if (part == nullptr || bars34Start(loop) == 0 || loop.bars34 != 1) return false;
    if (partHasOwnBars34(loop, *part) || !hasWholeLoopLength(loop, *part)) return false;
    copyPartBars34(loop, *part);
    return true;
}

bool copyBars12To34(Loop& loop) {
    const int split = bars34Start(loop);
    if (split == 0) return false;
    bool changed = loop.bars34 != 1;
    loop.bars34 = 1;
    const int patternSteps = std::max(1, loop.bars * loop.steps_per_bar);
    // At 16 steps to the bar, a one-bar pattern fills the 32 steps with 2 copies and a two-bar
    // pattern with 1.
    const int repeats = split / patternSteps;
    for (Track& part : loop.tracks) {
        if (!hasWholeLoopLength(loop, part)) {
            changed = changed || part.has_b;
            clearPartBars34(part);
            continue;
        }
        std::vector<Note> copy;
        for (int r = 0; r < repeats; ++r) {
            for (Note note : part.notes) {
                note.step += r * patternSteps;
                copy.push_back(note);
            }
        }
        sortPartNotes(copy);
        // Must be worked out before the fields below are overwritten and copy is moved away.
        const bool same =
            part.has_b && sameSavedNotes(part.notes_b, copy) && sameSavedNotes(part.notes_a0, part.notes) &&
            part.gen_b == part.midi_gen;
        part.has_b = true;
        part.notes_b = std::move(copy);
        part.notes_a0 = part.notes;
        part.gen_b = part.midi_gen;
        changed = changed || !same;
    }
    return changed;
}

bool joinBars34(Loop& loop) {
    bool changed = loop.bars34 != 0;
    const int split = bars34Start(loop);
    // Fill edits are placed on the four-bar timeline, so those from split on belong to bars 3-4.
    // Without this check a split of 0 would erase the edits of the whole loop.
    if (split > 0) {
        const auto before = loop.fill_edits.size();
        std::erase_if(loop.fill_edits, [split](const FillEdit& edit) { return edit.step >= split; });
        changed = changed || loop.fill_edits.size() != before;
    }
    loop.bars34 = 0;
    for (Track& part : loop.tracks) {
        // Looked at before the clearing, which would hide that there was something to forget.
        changed = changed || !part.notes_b.empty() || part.has_b;
        clearPartBars34(part);
    }
    return changed;
}

namespace {

int patternStep(const Loop& loop, int step) {
    const int pattern = std::max(1, loop.bars * loop.steps_per_bar);
    const int r = step % pattern;
    // The remainder of a negative step is negative in C++, so it is shifted up: in a 32-step
    // pattern, 40 becomes 8 and -3 becomes 29.
    return r < 0 ? r + pattern : r;
}

const Note* firstNoteAt(const std::vector<Note>& notes, int step) {
    const auto it = std::find_if(notes.begin(), notes.end(), [step](const Note& n) { return n.step == step; });
    return it == notes.end() ? nullptr : &*it;
}

}  // namespace

PageStep pageStep(const Loop& loop, const Track& part, int step, bool separatePages) {
    const int split = bars34Start(loop);
    // Does not ask for has_b, so the step can land in bars 3-4 of a part with no notes of its own
    // there; in a split loop ensurePartBars34 provides them. At 16 steps to the bar, step 40 gives
    // step 8 of bars 3-4.
    if (split > 0 && step >= split && step < 2 * split && hasWholeLoopLength(loop, part) &&
        (loop.bars34 == 1 || separatePages))
        return {step - split, true};
    return {patternStep(loop, step), false};
}

const Note* noteAtStep(const Loop& loop, const std::string& id, int step) {
    const Track* part = findTrack(loop, id);
    if (part == nullptr) return nullptr;
    const int split = bars34Start(loop);
    if (split > 0 && loop.bars34 == 1 && part->has_b && hasWholeLoopLength(loop, *part) && step >= split &&
        step < 2 * split)
        return firstNoteAt(part->notes_b, step - split);
    return firstNoteAt(part->notes, patternStep(loop, step));
}

const FillEdit* findFillEdit(const Loop& loop, const std::string& id, int step) {
    const auto it = std::find_if(loop.fill_edits.begin(), loop.fill_edits.end(),
                                 [&](const FillEdit& e) { return e.step == step && e.track == id; });
    return it == loop.fill_edits.end() ? nullptr : &*it;
}

}  // namespace km
