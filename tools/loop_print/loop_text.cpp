/*
 * Turns a loop into readable text. describeLoop renders the loop once, then walks the parts of the
 * loop it was given, printing the stored hits first and the rendered ones under them where the
 * strokes differ. Both grids go through stepGrid, which takes its marks from hitMark and its
 * separators from beatGroups, so cells, beat marks and the meter line follow the same rules.
 * Details and fill steps share one bar.beat.step position text. The functions keep no state
 * between calls, and step and beat sizes are raised to at least 1 before anything is divided by
 * them.
 */
#include "loop_print/loop_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <vector>

#include "arrange/render_loop.h"
#include "catalog/library_version.h"
#include "generator/crash_decision.h"
#include "generator/family_choice.h"
#include "generator/reverse_parts.h"
#include "loop_print/rhythm_names.h"
#include "rules/rulebook.h"
#include "rules/style.h"

namespace km::looptext {

namespace {

// The three limits are inclusive lower bounds and must stay in ascending order, because hitMark
// tests them one after another with less-than: velocity 84 is still 'o', 85 is 'x'.
constexpr int kSoftFrom = 65;
constexpr int kNormalFrom = 85;
constexpr int kAccentFrom = 105;
constexpr int kStepsPerBpmBeat = 4;  // a step always lasts a sixteenth of the tempo
// Part ids and the labels and blanks in front of the grids are padded to this same width, which
// keeps the grids of all parts in line.
constexpr std::size_t kIdColumn = 12;
constexpr float kLoneNudgeMs = 10.0f;  // a nudge this large is a figure's own push or drag

// Text that fills the column still gets one space, so a 12-letter id ends up 13 wide and shifts
// its line instead of running into the next word.
std::string padded(const std::string& text, std::size_t width) {
    return text.size() >= width ? text + " " : text + std::string(width - text.size(), ' ');
}

// Of several hits on one step the grid shows the strongest mark.
int markRank(char mark) {
    // The place in this string is the rank, weakest first: '.' is 0 and 'R' is 5. A mark added to
    // hitMark needs a place here too, or it gets no rank.
    static const std::string kOrder = ".goxXR";
    return static_cast<int>(kOrder.find(mark));
}

std::string fixed(double value, int decimals) {
    // snprintf cuts a number that is too long for the buffer instead of writing past its end.
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    return buffer;
}

// Whole counts only: 18 steps of 2 give 9, and leftover steps are dropped. A beat longer than the
// bar gives 0, which beatGroups raises to one group.
int countsPerBar(const Loop& loop) { return std::max(loop.steps_per_bar, 1) / std::max(loop.beat_steps, 1); }

// Steps at which a beat group starts within the bar.
std::vector<int> groupStarts(const Loop& loop) {
    // Adds up the groups in steps: nine counts of 2 steps, grouped 2+2+2+3, start at steps 0, 4, 8
    // and 12.
    std::vector<int> starts;
    int step = 0;
    for (const int counts : beatGroups(loop)) {
        starts.push_back(step);
        step += counts * std::max(loop.beat_steps, 1);
    }
    return starts;
}

// "2.3.1": bar, beat and step within the beat, counted from 1.
std::string position(const Loop& loop, int step) {
    // With 16 steps a bar and 4 a beat, step 22 lies in bar 2 at step 6 of the bar, which reads
    // "2.2.3". The middle number counts single counts, not beat groups, also in odd meters.
    const int perBar = std::max(loop.steps_per_bar, 1);
    const int perBeat = std::max(loop.beat_steps, 1);
    const int inBar = step % perBar;
    return std::to_string(step / perBar + 1) + "." + std::to_string(inBar / perBeat + 1) + "." +
           std::to_string(inBar % perBeat + 1);
}

// The same strokes on the same steps; levels and timing a render reshapes do not count.
bool sameStrokes(const std::vector<Note>& a, const std::vector<Note>& b) {
    // Sorting makes the order in which hits are stored irrelevant, while two hits on one step
    // still count as two. A changed ratchet makes a difference; velocity, chance, nudge and pitch
    // do not.
    const auto strokes = [](const std::vector<Note>& hits) {
        std::vector<std::pair<int, int>> out;
        for (const Note& hit : hits) out.emplace_back(hit.step, hit.ratchet);
        std::sort(out.begin(), out.end());
        return out;
    };
    return strokes(a) == strokes(b);
}

// Negative numbers bring their own minus from the formatting, and zero stays without a sign.
std::string signedNumber(double value, int decimals) { return (value > 0 ? "+" : "") + fixed(value, decimals); }

// The part of the loop's style that a part plays, when the style writes its figures.
const StylePart* writtenPart(const Loop& loop, const Track& part) {
    // The style is looked up in the rules that belong to the loop's own library version, since the
    // figure names must come from the rules the loop goes with. A style of another engine, or a
    // style part found under another id, gives null, and the rhythm is then told without written
    // names.
    const Style* style = rulesForLibraryVersion(loop.lib, rules()).findStyle(loop.genre);
    if (style == nullptr || style->engine != kPatternsEngine) return nullptr;
    const StylePart* written = stylePartFor(*style, part);
    return written != nullptr && written->id == part.id ? written : nullptr;
}

// How many hits of a closed hat's written figure an open hat plays instead: the finishing pass
// takes a closed hat's hits where an open hat plays.
int hitsLeftToOpenHat(const Loop& loop, const Track& part, const StylePart& written) {
    if (part.role != RoleClosedHat) return 0;
    // The figure is found again by its name, so a rhythm whose name matches no written pattern
    // counts as no hits taken.
    const std::string name = figureName(part.rhythm, figureNames(written.patterns));
    const auto pattern = std::find_if(written.patterns.begin(), written.patterns.end(),
                                      [&](const Pattern& p) { return p.name == name; });
    if (pattern == written.patterns.end() || pattern->bars.empty()) return 0;
    const auto plays = [](const Track& t, int step) {
        return std::any_of(t.notes.begin(), t.notes.end(), [step](const Note& n) { return n.step == step; });
    };
    // Repeats the pattern over the loop's bars, so a two-bar pattern puts its first bar in bars 1
    // and 3. A written hit counts when the closed hat has no hit on that step and some open hat
    // has one; written hits that vanished for other reasons are left out.
    int left = 0;
    for (int bar = 0; bar < loop.bars; ++bar) {
        for (const PatternHit& hit : pattern->bars[static_cast<std::size_t>(bar) % pattern->bars.size()]) {
            const int step = bar * loop.steps_per_bar + hit.step;
            if (plays(part, step)) continue;
            const bool open = std::any_of(loop.tracks.begin(), loop.tracks.end(),
                                          [&](const Track& t) { return t.role == RoleOpenHat && plays(t, step); });
            if (open) ++left;
        }
    }
    return left;
}

// The part's rhythm in words: its figure's name, what the passes did, the hits an open hat took.
std::string partRhythmText(const Loop& loop, const Track& part) {
    if (part.rhythm.empty()) return "-";
    const StylePart* written = writtenPart(loop, part);
    std::string text = rhythmText(part.rhythm, written != nullptr ? figureNames(written->patterns) : std::vector<std::string>{});
    const int left = written != nullptr ? hitsLeftToOpenHat(loop, part, *written) : 0;
    if (left > 0) text += ", the open hat plays " + std::to_string(left) + " of its hits";
    return text;
}

}  // namespace

char hitMark(const Note& hit) {
    // The roll is tested first, so a roll shows 'R' at any velocity: ratchet 3 at velocity 50 is
    // not a ghost.
    if (hit.ratchet > 1) return 'R';
    if (hit.vel < kSoftFrom) return 'g';
    if (hit.vel < kNormalFrom) return 'o';
    if (hit.vel < kAccentFrom) return 'x';
    return 'X';
}

std::vector<int> beatGroups(const Loop& loop) {
    const int counts = countsPerBar(loop);
    // Groups must add up to the bar's counts, or the separators of stepGrid drift from the meter.
    // A group above 1 is also the sign by which meterText and pulseText recognise an odd meter.
    if (counts == 9) return {2, 2, 2, 3};
    if (counts == 10) return {3, 2, 2, 3};
    return std::vector<int>(static_cast<std::size_t>(std::max(counts, 1)), 1);
}

std::string meterText(const Loop& loop) {
    const int perBeat = std::max(loop.beat_steps, 1);
    std::string text = std::to_string(countsPerBar(loop)) + " counts of " + std::to_string(perBeat) + " steps";
    const std::vector<int> groups = beatGroups(loop);
    if (std::any_of(groups.begin(), groups.end(), [](int g) { return g > 1; })) {
        text += " (";
        for (std::size_t i = 0; i < groups.size(); ++i) text += (i > 0 ? "+" : "") + std::to_string(groups[i]);
        text += ")";
    }
    return text;
}

std::string pulseText(const Loop& loop) {
    const int perBeat = std::max(loop.beat_steps, 1);
    if (perBeat == kStepsPerBpmBeat) return "";
    // The tempo counts four-step beats, so 120 BPM with 6 steps a count gives 120 * 4 / 6 = 80 a
    // minute.
    const double countsPerMinute = static_cast<double>(loop.bpm) * kStepsPerBpmBeat / perBeat;
    // In an odd meter the pulse is the beat groups, uneven, not the counts inside them.
    const std::vector<int> groups = beatGroups(loop);
    if (std::any_of(groups.begin(), groups.end(), [](int g) { return g > 1; })) {
        // At 128 BPM, nine counts of 2 steps run at 256 a minute; four groups per nine counts make
        // that about 114. The division needs no guard, as groups above 1 exist only for 9 or 10
        // counts.
        const double groupsPerMinute = countsPerMinute * static_cast<double>(groups.size()) / countsPerBar(loop);
        return "felt pulse " + fixed(groupsPerMinute, 0) + "/min, uneven";
    }
    return "felt pulse " + fixed(countsPerMinute, 0) + "/min";
}

// Hits in notes_b matter only while has_b is set; without the flag they do not keep a part from
// being silent.
bool silentPart(const Track& part) { return part.notes.empty() && (!part.has_b || part.notes_b.empty()); }

bool fillOnlyPart(const Track& part) { return part.role == RoleSnareFill || part.role == RoleClapFill; }

bool silentWhenPlayed(const Track& part, const Track* played) {
    return silentPart(part) && (played == nullptr || played->notes.empty());
}

bool phrasePartPastLoop(const Track& part, const Track* played) {
    if (part.phrase < 0 || !silentWhenPlayed(part, played)) return false;
    // The phrase value is read in two ways: as bit flags for a crash, as a plain number above zero
    // for a reverse part. A negative value means no phrase and has been turned away before the
    // bits are tested.
    return (part.role == RoleCrash && (part.phrase & kCrashPlayed) != 0) || (isReversePart(part) && part.phrase > 0);
}

std::string stepGrid(const Loop& loop, const std::vector<Note>& hits) {
    const int perBar = std::max(loop.steps_per_bar, 1);
    const int length = std::max(loop.bars, 1) * perBar;
    const std::vector<int> starts = groupStarts(loop);
    std::vector<char> cells(static_cast<std::size_t>(length), '.');
    for (const Note& hit : hits) {
        // Hits outside the loop's bars have no cell and are skipped, which also keeps the index
        // below within the vector.
        if (hit.step < 0 || hit.step >= length) continue;
        char& cell = cells[static_cast<std::size_t>(hit.step)];
        // The strongest mark wins whatever the order of the hits: velocities 60 and 110 on one
        // step show 'X'.
        if (markRank(hitMark(hit)) > markRank(cell)) cell = hitMark(hit);
    }
    std::string grid = "|";
    for (int step = 0; step < length; ++step) {
        const int inBar = step % perBar;
        // A bar line replaces the beat mark at the start of a bar, and the first bar already has
        // its line from the opening "|". A 16-step bar in beats of 4 can read
        // "|X...:o...:X...:o...|".
        if (step > 0 && inBar == 0) {
            grid += '|';
        } else if (inBar != 0 && std::find(starts.begin(), starts.end(), inBar) != starts.end()) {
            grid += ':';
        }
        grid += cells[static_cast<std::size_t>(step)];
    }
    return grid + "|";
}

std::string hitDetails(const Loop& loop, const std::vector<Note>& hits) {
    std::string text;
    const auto add = [&text](const std::string& item) { text += (text.empty() ? "" : "  ") + item; };
    for (const Note& hit : hits) {
        const std::string at = position(loop, hit.step);
        // One hit can add several items: a roll of 3 with a 60% chance on step 10 of a 16-step bar
        // gives "roll 1.3.3 x3  chance 1.3.3 60%".
        if (hit.ratchet > 1) add("roll " + at + " x" + std::to_string(hit.ratchet));
        if (hit.prob < 100) add("chance " + at + " " + std::to_string(hit.prob) + "%");
        // The humanising moves hits by a few milliseconds; only a figure's own push or drag is told.
        if (std::fabs(hit.nudge_ms) >= kLoneNudgeMs) add("nudge " + at + " " + signedNumber(hit.nudge_ms, 0) + "ms");
        if (hit.pitch != 0) add("pitch " + at + " " + signedNumber(hit.pitch, 0));
    }
    return text;
}

std::string fillHitText(const Loop& loop, const std::vector<FillHit>& fillHits, const std::string& part) {
    std::string added;
    std::string cut;
    for (const FillHit& hit : fillHits) {
        if (hit.part != part) continue;
        // A step that has hits after the passes goes under "fill", even if it had some before; one
        // that lost its hits goes under "cut"; one empty both times is not told.
        if (hit.hasHits) {
            added += " " + position(loop, hit.step);
        } else if (hit.hadHits) {
            cut += " " + position(loop, hit.step);
        }
    }
    std::string text;
    if (!added.empty()) text += "fill" + added;
    if (!cut.empty()) text += (text.empty() ? "cut" : "  cut") + cut;
    return text;
}

std::string describeLoop(const Loop& loop) {
    std::vector<FillHit> fillHits;
    // The render also fills fillHits for all parts at once, and fillHitText later picks out the
    // entries of one part by id.
    const Loop played = renderLoop(loop, &fillHits);
    std::ostringstream text;
    const std::string pulse = pulseText(loop);
    text << loop.genre << "  seed " << loop.seed << "  " << fixed(loop.bpm, 1) << " BPM" << (loop.bpm_auto ? " (auto)" : "")
         << (pulse.empty() ? "" : ", " + pulse) << "  swing " << fixed(loop.swing_ratio, 3) << "  " << loop.bars
         << " bars of " << loop.steps_per_bar << " steps, " << meterText(loop) << "  rules " << loop.rules_version
         << "  backbeat " << loop.backbeat_mode << "  fill " << loop.fill;
    for (const BarFill& fill : loop.bar_fills) {
        // Bars are stored from 0 and printed from 1.
        if (fill.type != "none") text << "  bar " << fill.bar + 1 << " fill " << fill.type;
    }
    text << "\n";
    for (const Track& part : loop.tracks) {
        const Track* playedPart = findTrack(played, part.id);
        text << padded(part.id, kIdColumn) << roleId(part.role) << "  " << part.group << "  " << part.sample << "  level "
             << fixed(part.gain_pct, 1) << "  pan " << fixed(part.pan, 2);
        if (!part.layer.empty()) text << "  layer " << part.layer << " " << fixed(part.layer_gain, 1);
        if (part.phrase >= 0) text << "  phrase " << part.phrase;
        text << "  rhythm " << partRhythmText(loop, part) << "\n";
        if (silentWhenPlayed(part, playedPart)) {
            text << padded("", kIdColumn);
            if (fillOnlyPart(part)) {
                text << "(fill part: plays only in fills)\n";
            } else if (phrasePartPastLoop(part, playedPart)) {
                text << (part.role == RoleCrash ? "(phrase crash: the first bar of every four bars"
                                                : "(phrase part: plays only in bars 3-4")
                     << ", past this " << loop.bars << "-bar loop)\n";
            } else {
                text << "(silent: no hit in this loop)\n";
            }
            continue;
        }
        // A part that gets its hits only from the render skips the empty stored grid and shows
        // just the "plays" grid below.
        if (!silentPart(part)) {
            text << padded("", kIdColumn) << stepGrid(loop, part.notes) << "\n";
            const std::string details = hitDetails(loop, part.notes);
            if (!details.empty()) text << padded("", kIdColumn) << details << "\n";
            if (part.has_b) {
                text << padded("  bars 3-4", kIdColumn) << stepGrid(loop, part.notes_b) << "\n";
                const std::string detailsB = hitDetails(loop, part.notes_b);
                if (!detailsB.empty()) text << padded("", kIdColumn) << detailsB << "\n";
            }
        }
        // The render adds what the edited loop leaves to playback: fills, phrase crashes, reverse
        // parts, chances and rolls drawn.
        if (playedPart != nullptr && !(sameStrokes(playedPart->notes, part.notes) && played.bars == loop.bars)) {
            // Measured by the rendered copy, whose bar count may differ from the loop's; that
            // difference alone is enough to print this grid.
            text << padded("  plays", kIdColumn) << stepGrid(played, playedPart->notes) << "\n";
            std::string details = hitDetails(played, playedPart->notes);
            const std::string fills = fillHitText(played, fillHits, part.id);
            if (!fills.empty()) details += (details.empty() ? "" : "  ") + fills;
            if (!details.empty()) text << padded("", kIdColumn) << details << "\n";
        }
    }
    for (const std::string& warning : loop.warnings) text << "warning: " << warning << "\n";
    return text.str();
}

}  // namespace km::looptext
