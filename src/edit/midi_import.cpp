/*
 * Converts a file's notes to step positions, sorts them by part, groups ratchets, snaps each group
 * to the grid and writes the result as locked two-bar pages. Everything happens on a copy of the
 * loop that replaces the original at the very end, so each failure path leaves the caller's loop
 * alone. Missing parts must be added before hits are assigned, because the assignment reads the
 * note map and sizes its lists by the tracks. The result struct collects counts along the way, and
 * the report is worded from it.
 */
#include "edit/midi_import.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <utility>

#include "edit/part_ops.h"
#include "generator/bars34.h"
#include "generator/ctx.h"
#include "midi/note_map.h"

namespace km {

namespace {

constexpr double kStepsPerBeat = 4.0;
constexpr int kMaxImportStepsPerBar = 32;
// In steps, like the ratchet spacings it is compared with.
constexpr double kSpacingTolerance = 0.01;
constexpr int kRatchetVelocitySlack = 4;
// Distances closer than this count as equal, so floating-point noise can't decide between two
// steps.
constexpr double kGridTie = 1e-9;
constexpr double kFarDistance = 1e18;
constexpr double kFlamGapMs = 1.0;
constexpr int kImportedProbability = 100;
constexpr int kFirstFixedNote = 60;
constexpr int kLastFixedRoleNote = 76;  // role 16, the tamb layer
constexpr double kSpanTolerance = 1e-6;
constexpr int kReportedLeftOutNotes = 4;

struct RawHit {
    double pos;  // steps
    int vel;
    int pitch;
};

// A hit or ratchet group after snapping. `step` counts from the start of bar 1 across all four
// bars, and `nudge` is in milliseconds from the place on the grid.
struct PlacedHit {
    int step;
    int vel;
    int pitch;
    int count;  // hits of a ratchet group
    bool swing;
    float nudge;
};

// Spacings of a ratchet's later hits after its first, for groups of 4, 3 and 2.
struct RatchetShape {
    int count;
    double spacing[3];
};
constexpr RatchetShape kRatchetShapes[] = {
    {4, {0.25, 0.5, 0.75}},
    {3, {1.0 / 3.0, 2.0 / 3.0, 0.0}},
    {2, {0.5, 0.0, 0.0}},
};

// Size of the ratchet starting at hit `k`, or 1 for a single hit. The list must be sorted by
// position, and the group must be consecutive in it: a hit of another pitch in between breaks it.
// Hits at 8.0, 8.25, 8.5 and 8.75 give 4; 8.0 and 8.5 give 2. The first spacing differs between
// the shapes by more than the tolerance, so at most one fits.
int ratchetGroupSize(const std::vector<RawHit>& hits, std::size_t k) {
    for (const RatchetShape& shape : kRatchetShapes) {
        const auto later = static_cast<std::size_t>(shape.count - 1);
        if (hits.size() - k <= later) continue;
        bool fits = true;
        for (std::size_t j = 1; j <= later && fits; ++j) {
            const RawHit& h = hits[k + j];
            // Both spacing and velocity are measured from the group's first hit. Later hits may be
            // softer by any amount but louder by at most 4, so a soft hit leading into an accent
            // stays separate.
            fits = h.pitch == hits[k].pitch && std::fabs(h.pos - hits[k].pos - shape.spacing[j - 1]) <= kSpacingTolerance &&
                   h.vel - hits[k].vel <= kRatchetVelocitySlack;
        }
        if (fits) return shape.count;
    }
    return 1;
}

struct GridPlace {
    long long step = -1;
    bool swung = false;
};

// The nearest step to `pos`, straight or swung by `off`; ties go to the earlier step, and a
// swung place as near as the straight one wins except on the kick.
GridPlace placeOnGrid(double pos, double off, bool kick) {
    const auto f = static_cast<long long>(std::floor(pos));
    GridPlace best;
    double bestDistance = kFarDistance;
    // With `off` 0.25, position 3.2 is 0.2 from straight step 3 but 0.05 from its swung place at
    // 3.25, so the answer is step 3, swung. Only odd steps have a swung place. A position of -1.5
    // leaves no candidate at 0 or above, and the step stays -1 for the caller to reject.
    for (long long i = std::max(0LL, f - 1); i <= f + 1; ++i) {
        const double straight = std::fabs(pos - static_cast<double>(i));
        bool straightWon = false;
        if (straight < bestDistance - kGridTie) {
            bestDistance = straight;
            best = {i, false};
            straightWon = true;
        }
        if (i % 2 == 0) continue;
        const double swung = std::fabs(pos - (static_cast<double>(i) + off));
        if (swung < bestDistance - kGridTie) {
            bestDistance = swung;
            best = {i, true};
        } else if (straightWon && !kick && std::fabs(swung - straight) <= kGridTie) {
            // Reached only when this same step has just won as straight, so a tie can add the
            // swing flag but not move the hit to another step.
            best.swung = true;
        }
    }
    return best;
}

std::string joinedParts(const std::vector<std::string>& names) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
        text += names[i];
    }
    return text;
}

// The role a note the loop lacks brings in, or false when it brings none.
bool roleForMissingNote(const Loop& loop, int note, Role& role) {
    // With the compact map, a slot can still name a part that is no longer in the loop; that
    // slot's role is the one to bring back. Slots whose part is present are skipped, and if
    // several absent ones share the note, the last wins.
    if (isCompactNoteMap(loop)) {
        bool found = false;
        for (const NoteSlot& slot : loop.note_slots) {
            if (slot.note != note) continue;
            const bool present = std::any_of(loop.tracks.begin(), loop.tracks.end(), [&](const Track& t) {
                return t.id == slot.id && t.role == slot.role;
            });
            if (present) continue;
            role = slot.role;
            found = true;
        }
        return found;
    }
    // The fixed map gives each role the note 60 plus its number, so note 62 is role 2. The tom
    // variants have further notes of their own, checked next.
    if (note >= kFirstFixedNote && note <= kLastFixedRoleNote) {
        role = static_cast<Role>(note - kFirstFixedNote);
        return true;
    }
    for (const int tomNote : kTomVariantFixedNote) {
        if (note == tomNote) {
            role = RoleTom;
            return true;
        }
    }
    return false;
}

bool isTomVariantNote(const NoteMap& map, int note) {
    return map.tomPart >= 0 && std::find(map.tomNotes.begin(), map.tomNotes.end(), note) != map.tomNotes.end();
}

bool isPartNote(const NoteMap& map, int note) {
    return std::find(map.notes.begin(), map.notes.end(), note) != map.notes.end();
}

void addMissingParts(const Ctx& ctx, Loop& copy, const MidiData& data, MidiImportResult& result) {
    std::set<int> fileNotes;
    // The set visits each note number once, in ascending order, which also fixes the order in
    // which parts are added.
    for (const MidiNote& n : data.notes) fileNotes.insert(n.note);
    NoteMap map = buildNoteMap(copy);
    for (const int note : fileNotes) {
        if (isPartNote(map, note) || isTomVariantNote(map, note)) continue;
        Role role = RoleKick;
        // A role the loop already has isn't added twice; its unmatched note is left for hitsByPart
        // to count.
        if (!roleForMissingNote(copy, note, role) || hasRole(copy, role)) continue;
        if (!ops::addPart(ctx, copy, role, nullptr)) continue;
        // The new part starts empty so that it holds just the file's hits, not a generated rhythm.
        copy.tracks.back().notes.clear();
        result.addedParts.emplace_back(roleLabel(role));
        // Slots and map are renewed after each addition, because the next file note is looked up
        // against them.
        refreshNoteSlots(copy);
        map = buildNoteMap(copy);
    }
}

// Each part's hits, by the note map; the rest are counted as left out.
std::vector<std::vector<RawHit>> hitsByPart(const Loop& copy, const MidiData& data, MidiImportResult& result) {
    const NoteMap map = buildNoteMap(copy);
    std::vector<std::vector<RawHit>> hits(copy.tracks.size());
    std::set<int> leftOut;
    for (const MidiNote& n : data.notes) {
        int part = -1;
        int pitch = 0;
        // The first part with this note takes the hit, so two parts sharing a note don't both get
        // it. Tom variants are tried only when no part matches, and they also set the hit's pitch.
        for (std::size_t i = 0; i < map.notes.size() && i < hits.size(); ++i) {
            if (map.notes[i] == n.note) {
                part = static_cast<int>(i);
                break;
            }
        }
        if (part < 0 && map.tomPart >= 0 && static_cast<std::size_t>(map.tomPart) < hits.size()) {
            for (int v = 0; v < kTomVariantCount; ++v) {
                if (map.tomNotes[static_cast<std::size_t>(v)] == n.note) {
                    part = map.tomPart;
                    pitch = kTomVariantPitch[v];
                    break;
                }
            }
        }
        if (part < 0) {
            leftOut.insert(n.note);
            // Counts hits, while the set keeps distinct notes: five hits on one unknown note give
            // 5 here and one entry in the list.
            ++result.leftOut;
            continue;
        }
        // Beats become 16th steps: beat 1.5 is step 6.
        hits[static_cast<std::size_t>(part)].push_back({n.beat * kStepsPerBeat, n.velocity, pitch});
    }
    result.leftOutNotes.assign(leftOut.begin(), leftOut.end());
    return hits;
}

}  // namespace

bool importMidiIntoLoop(const Ctx* ctx, Loop& loop, const MidiData& data, MidiImportResult& result,
                        std::string* message) {
    result = MidiImportResult{};
    auto fail = [message](std::string text) {
        if (message != nullptr) *message = std::move(text);
        return false;
    };
    if (loop.bars != 2 || loop.steps_per_bar > kMaxImportStepsPerBar)
        return fail("This loop's meter can't take a MIDI file.");

    Loop copy = loop;
    // The check above has no lower limit for steps per bar; at least 1 keeps the divisions below
    // valid.
    const int spb = std::max(1, copy.steps_per_bar);
    const double bpm = static_cast<double>(copy.bpm);
    // The swing delay of an odd step, in steps: a ratio of 0.5 gives 0, and 0.625 gives 0.25.
    const double off = 2.0 * static_cast<double>(copy.swing_ratio) - 1.0;
    // At 120 BPM a step lasts 125 ms, so a nudge is held within 62.5 ms either way.
    const double msPerStep = 60000.0 / bpm / kStepsPerBeat;
    const double nudgeLimit = 0.5 * msPerStep;
    // Last step of bar 4: 63 with 16 steps a bar.
    const long long lastStep = 4LL * spb - 1;

    if (ctx != nullptr) addMissingParts(*ctx, copy, data, result);
    std::vector<std::vector<RawHit>> hits = hitsByPart(copy, data, result);

    // Placed hits of each part, by step; the grid keeps them in the order they were placed.
    std::vector<std::map<int, std::vector<PlacedHit>>> placed(copy.tracks.size());
    int maxStep = -1;
    for (std::size_t part = 0; part < hits.size(); ++part) {
        std::vector<RawHit>& list = hits[part];
        // Ratchet grouping needs ascending positions. The stable sort keeps hits at the same
        // position in file order.
        std::stable_sort(list.begin(), list.end(), [](const RawHit& a, const RawHit& b) { return a.pos < b.pos; });
        const bool kick = copy.tracks[part].role == RoleKick;
        for (std::size_t k = 0; k < list.size();) {
            const int count = ratchetGroupSize(list, k);
            const RawHit& hit = list[k];
            k += static_cast<std::size_t>(count);
            // Far beyond bar 4 the grid could only answer a step past it as well.
            if (!(hit.pos <= static_cast<double>(lastStep) + 2.0)) {
                // The negated comparison also catches NaN, and keeps huge positions from reaching
                // the integer conversion in placeOnGrid. A dropped ratchet counts with all its
                // hits.
                result.pastBar4 += count;
                continue;
            }
            const GridPlace place = placeOnGrid(hit.pos, off, kick);
            if (place.step > lastStep || place.step < 0) {
                result.pastBar4 += count;
                continue;
            }
            const int step = static_cast<int>(place.step);
            // Without a swing delay the straight and swung places coincide, so placement can't
            // tell them apart. Odd steps are then marked as swung, except on the kick, and will
            // follow if swing is raised later.
            const bool swing = off <= 0.0 ? (step % 2 != 0 && !kick) : place.swung;
            // Measured from the place where the step sounds, swing included. Position 3.2 on swung
            // step 3 with `off` 0.25 is -0.05 steps, or -6.25 ms at 120 BPM.
            double nudge = (hit.pos - (step + (swing ? off : 0.0))) * msPerStep;
            // A tempo of 0 makes the step length infinite; the nudge then falls back to 0.
            nudge = std::isfinite(nudge) ? std::clamp(nudge, -nudgeLimit, nudgeLimit) : 0.0;
            placed[part][step].push_back({step, hit.vel, hit.pitch, count, swing, static_cast<float>(nudge)});
            maxStep = std::max(maxStep, step);
        }
    }

    if (maxStep < 0) {
        if (data.notes.empty()) return fail("The MIDI file has no notes.");
        return fail("No note of the file plays a part of this loop. " + midiImportReport(result));
    }

    // Bars needed, by the last placed step or by the file's length, whichever is more, so silence
    // at the end counts. With 16 steps a bar, 8 beats give 2 bars and 8.1 beats give 3, which
    // becomes a 4-bar import. The tolerance keeps a rounding error just over a whole bar from
    // adding one.
    const double spanFromNotes = static_cast<double>(maxStep / spb + 1);
    const double spanFromLength = std::ceil(data.lengthBeats * kStepsPerBeat / spb - kSpanTolerance);
    const double span = std::max(spanFromNotes, spanFromLength);
    const int bars = span >= 3.0 ? 4 : 2;
    result.bars = bars;

    if (bars == 4) {
        copy.length_bars = 4;
        if (copy.bars34 != 1) {
            // Runs before the pages are written below, so the split works on the parts' earlier
            // notes, and is skipped for a loop already split.
            splitBars34(copy);
            copy.bars34 = 1;
        }
    }

    const int pageSteps = 2 * spb;
    for (std::size_t part = 0; part < placed.size(); ++part) {
        // A part that no hit landed on keeps its notes and its lock state.
        if (placed[part].empty()) continue;
        std::vector<Note> pageA;
        std::vector<Note> pageB;
        for (auto& [step, atStep] : placed[part]) {
            // Loudest first, and the earlier one first at equal velocity, so index 0 is the main
            // hit and index 1 the only candidate for a grace hit.
            std::stable_sort(atStep.begin(), atStep.end(), [](const PlacedHit& a, const PlacedHit& b) {
                return a.vel != b.vel ? a.vel > b.vel : a.nudge < b.nudge;
            });
            std::vector<Note> kept;
            auto noteOf = [](const PlacedHit& h) {
                Note note(h.step, h.vel, h.swing, h.nudge);
                note.prob = kImportedProbability;
                note.ratchet = h.count;
                note.pitch = h.pitch;
                return note;
            };
            kept.push_back(noteOf(atStep[0]));
            result.imported += atStep[0].count;
            std::size_t next = 1;
            if (atStep.size() >= 2) {
                // A flam needs two single hits of the same pitch at least 1 ms apart. Velocity 100
                // at 0 ms with velocity 40 at -20 ms keeps both; at the same nudge the softer one
                // is counted as doubled.
                const PlacedHit& main = atStep[0];
                const PlacedHit& grace = atStep[1];
                if (main.count == 1 && grace.count == 1 && main.pitch == grace.pitch &&
                    std::fabs(static_cast<double>(main.nudge) - static_cast<double>(grace.nudge)) >= kFlamGapMs) {
                    kept.push_back(noteOf(grace));
                    result.imported += 1;
                    result.flams += 1;
                    next = 2;
                }
            }
            for (std::size_t i = next; i < atStep.size(); ++i) result.doubled += atStep[i].count;
            for (Note& note : kept) {
                if (note.step < pageSteps) {
                    pageA.push_back(note);
                } else {
                    // Bars 3-4 are stored from step 0: with 16 steps a bar, step 40 becomes step 8
                    // of the second page.
                    note.step -= pageSteps;
                    pageB.push_back(note);
                }
            }
        }
        // A one-bar file is repeated in bar 2 to fill the two-bar page. The size is taken
        // beforehand because the list grows inside the loop, and the copies don't add to the
        // imported count.
        if (span <= 1.0) {
            const std::size_t firstBar = pageA.size();
            for (std::size_t i = 0; i < firstBar; ++i) {
                Note again = pageA[i];
                again.step += spb;
                pageA.push_back(again);
            }
        }
        sortPartNotes(pageA);
        sortPartNotes(pageB);

        Track& track = copy.tracks[part];
        // Copied rather than moved, as the same page may be moved into `notes_a0` below.
        track.notes = pageA;
        // newRhythm seeds its random stream from this counter, so it must move on with the new
        // content. `gen_b` takes the raised value further down.
        track.midi_gen += 1;
        track.rhythm = "imported";
        // The lock makes newRhythm refuse the part until it is unlocked. The lines after it drop
        // the part's own length, swing and phrase role, which belonged to the old rhythm.
        track.lock_midi = true;
        track.length_steps = 0;
        track.swing_pct = 0.0f;
        track.phrase = -1;
        if (bars == 4) {
            track.has_b = true;
            track.notes_b = std::move(pageB);
            track.notes_a0 = std::move(pageA);
            track.gen_b = track.midi_gen;
        } else {
            clearPartBars34(track);
        }
        result.intoParts.push_back(partLabel(copy, static_cast<int>(part)));
    }

    // Bars count from 0 here: 3 is the last of four bars, 1 the last of two. A loop already set to
    // four bars keeps 3 even when the import fills two.
    const int fillBar = bars == 4 || copy.length_bars == 4 ? 3 : 1;
    copy.bar_fills.assign(1, BarFill{fillBar, "none", 0});
    copy.fill_edits.clear();
    copy.last_bar_fill = false;
    refreshNoteSlots(copy);
    loop = std::move(copy);
    return true;
}

std::string midiImportReport(const MidiImportResult& result) {
    // Nothing placed: no parts to name, and parts added for the file's notes were taken back.
    const bool placed = result.imported > 0;
    std::string text = "Imported " + std::to_string(result.imported) + (result.imported == 1 ? " hit" : " hits");
    text += placed ? " into " + joinedParts(result.intoParts) + " (" + std::to_string(result.bars) +
                         " bars, locked; fills off)."
                   : ".";
    if (placed && !result.addedParts.empty()) {
        text += " Added ";
        for (std::size_t i = 0; i < result.addedParts.size(); ++i) {
            if (i > 0) text += ", ";
            text += result.addedParts[i];
        }
        text += ".";
    }
    if (!result.leftOutNotes.empty()) {
        text += " Left out " + std::to_string(result.leftOut) + " on ";
        // Names at most four notes; with six left out, four names and "..." follow the total
        // number of hits.
        const std::size_t shown = std::min<std::size_t>(result.leftOutNotes.size(), kReportedLeftOutNotes);
        for (std::size_t i = 0; i < shown; ++i) {
            if (i > 0) text += ", ";
            text += noteName(static_cast<unsigned>(std::clamp(result.leftOutNotes[i], 0, 127)));
        }
        if (result.leftOutNotes.size() > shown) text += "...";
        text += " (no part).";
    }
    if (result.flams != 0)
        text += " " + std::to_string(result.flams) +
                (result.flams == 1 ? " flam kept with its grace hit." : " flams kept with their grace hits.");
    if (result.doubled != 0)
        text += " " + std::to_string(result.doubled) + (result.doubled == 1 ? " doubled hit" : " doubled hits") +
                " inside a 16th: the louder hit kept.";
    if (result.pastBar4 != 0) text += " " + std::to_string(result.pastBar4) + " past bar 4 left out.";
    return text;
}

}  // namespace km
