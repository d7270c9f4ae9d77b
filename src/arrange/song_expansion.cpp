/*
 * Builds a song by walking a fixed list of sections and copying the bars of an arranged loop into
 * each, filtered by section and role. Rolls, pickups, fills and the drop crash are added to a
 * section after its bars are copied, since they build on those hits. Passes over the whole song
 * follow: phrase accents, variation, sorting, then the later limits on fills, crashes and reverse
 * parts. The rules version of the loop decides which of these run, so steps must keep both their
 * order and their version checks. The source loop is only read.
 */
#include "arrange/song_expansion.h"

#include <algorithm>
#include <initializer_list>

#include "arrange/crash_placement.h"
#include "arrange/fill_choice.h"
#include "arrange/fill_edits.h"
#include "arrange/fill_generator.h"
#include "arrange/fill_variant_limits.h"
#include "arrange/song_variation.h"
#include "generator/p27_style_values.h"
#include "generator/reverse_parts.h"
#include "rules/rulebook.h"

namespace km {
namespace {

constexpr int kPhraseBars = 4;
constexpr int kRollVelocityBase = 58;
constexpr double kRollVelocityRise = 62.0;
constexpr int kPickupEarlyVel = 80;
constexpr int kPickupLateVel = 96;

bool isSection(const Section& section, const char* name) { return section.name == name; }

bool hasRoleIn(Role role, std::initializer_list<Role> roles) {
    return std::find(roles.begin(), roles.end(), role) != roles.end();
}

// Whether a part plays in bar `b` of the section.
bool sectionCopies(const Section& section, int b, Role role) {
    if (isSection(section, "Intro")) return hasRoleIn(role, {RoleKick, RoleClosedHat, RoleShaker, RolePercLow});
    if (isSection(section, "Break")) {
        if (hasRoleIn(role, {RoleKick, RolePercLow, RoleTom})) return false;
        // Open hats also fall silent in the last two bars of the Break.
        return !(role == RoleOpenHat && b >= section.bars - 2);
    }
    if (isSection(section, "Build")) {
        if (hasRoleIn(role, {RoleClap, RoleSnare, RoleRim, RoleCrash})) return false;
        // The kick stops for the last bar of the Build, just before the Drop.
        return !(role == RoleKick && b == section.bars - 1);
    }
    return true;
}

// The first part of the first role of `roles` that has one, unlocked parts only when asked.
Track* firstPartOf(Loop& loop, std::initializer_list<Role> roles, bool unlockedOnly) {
    // The order of the roles outranks the order of the tracks: a snare further down the list still
    // wins over an earlier clap.
    for (const Role role : roles)
        for (Track& part : loop.tracks)
            if (part.role == role && !(unlockedOnly && part.lock_midi)) return &part;
    return nullptr;
}

Note writtenNote(int step, int vel, bool swing) { return Note(step, vel, swing, 0.0f); }

Note* noteAt(Track& part, int step) {
    auto at = std::find_if(part.notes.begin(), part.notes.end(), [step](const Note& n) { return n.step == step; });
    return at == part.notes.end() ? nullptr : &*at;
}

// Shared by the helpers below; `source` is read and `song` is written. expandSong keeps spb, beat
// and loopBars at 1 or more, because they serve as divisors or step widths.
struct SongBuild {
    const Loop& source;
    Loop& song;
    int spb = 1;
    int beat = 1;
    int loopBars = 1;
    int version = 1;
};

void copyBars(SongBuild& build, const Section& section, int start) {
    const bool intro = isSection(section, "Intro");
    for (int b = 0; b < section.bars; ++b) {
        // The loop restarts at each section. With a 4-bar loop of 16 steps, section bar 5 reads
        // source bar 1; in a section starting at bar 8, source step 20 lands on 13 * 16 + 4 = 212.
        const int sourceBar = b % build.loopBars;
        const int barStart = (start + b) * build.spb;
        for (std::size_t i = 0; i < build.source.tracks.size(); ++i) {
            const Track& part = build.source.tracks[i];
            if (!sectionCopies(section, b, part.role)) continue;
            // In the first four Intro bars everything but the kick plays at three quarters: 100
            // becomes 75.
            const bool softer = intro && b < 4 && part.role != RoleKick;
            // The song starts as a copy of the source, so the same index means the same part in
            // both.
            std::vector<Note>& out = build.song.tracks[i].notes;
            for (const Note& n : part.notes) {
                // Floor division: a hit before the loop's start belongs to no bar.
                if (n.step < 0 || n.step / build.spb != sourceBar) continue;
                // From version 5 only pattern crashes are copied. Marked ones belong to the loop's
                // own fills and accents, and the song places its own; copying them would repeat
                // them in every pass of the loop.
                if (build.version >= 5 && part.role == RoleCrash && n.mark != kMarkPattern) continue;
                Note copy = n;
                copy.step = barStart + n.step % build.spb;
                if (softer) copy.vel = std::max(1, copy.vel * 3 / 4);
                out.push_back(copy);
            }
        }
    }
}

void buildRoll(SongBuild& build, const Section& section, int start) {
    // A locked part may carry the roll too. sectionCopies keeps these roles out of the Build, so
    // the roll does not double copied hits.
    Track* roll = firstPartOf(build.song, {RoleSnare, RoleClap, RoleRim}, false);
    if (roll == nullptr) return;
    const int spb = build.spb;
    const int halfBeat = std::max(1, build.beat / 2);
    const double span = static_cast<double>(section.bars) * spb;
    for (int b = 0; b < section.bars; ++b) {
        // Strokes fall on beats in the first bar, on half beats in the second and on every step
        // after that.
        const int spacing = b == 0 ? build.beat : (b == 1 ? halfBeat : 1);
        for (int s = 0; s < spb; s += spacing) {
            // The rise runs over the whole section. In 4 bars of 16 steps the first stroke gets 58
            // and the last 63 * 62 / 64 + 58 = 119.
            const int vel = static_cast<int>((b * spb + s) * kRollVelocityRise / span) + kRollVelocityBase;
            roll->notes.push_back(writtenNote((start + b) * spb + s, vel, s % 2 != 0));
        }
    }
}

void sectionFill(SongBuild& build, int position, const std::string& tagTail, int step) {
    // The stream depends only on the loop's seed and the tag, so adding or dropping one fill
    // leaves the draws of the others alone. Within a song the tags must stay distinct: section
    // names for end fills, bar numbers for those inside.
    Rng rng(deriveStreamSeed(loopSeed(build.source), "song:fill:" + tagTail));
    // The kind is chosen first and the same stream goes on into the writing, so an extra draw in
    // the choice changes the fill as well.
    int kind = 0;
    if (!pickFillKind(build.song, rules().findStyle(build.source.genre), position, build.source.energy, rng, kind))
        return;
    SongFillContext context{build.song, build.source, build.version >= 5};
    songSectionFill(context, kind, step, rng);
}

void crescendo(SongBuild& build, Track& part, int barStart) {
    // Never below 1, so a one-step beat does not divide by zero. A 4-step beat gives 64, 80, 96,
    // 112.
    const int divisor = std::max(2, build.source.beat_steps) - 1;
    for (int i = 0; i < build.beat; ++i) {
        const int step = barStart + build.spb - build.beat + i;
        const int vel = 64 + (48 * i) / divisor;
        // An existing hit is only ever raised, so a loud backbeat is not weakened.
        if (Note* hit = noteAt(part, step)) hit->vel = std::max(hit->vel, vel);
        else part.notes.push_back(writtenNote(step, vel, step % 2 != 0));
    }
}

void tomPickup(SongBuild& build, int barStart) {
    Track* tom = firstPartOf(build.song, {RoleTom, RolePercLow, RolePercMid, RolePercHigh}, true);
    if (tom == nullptr) return;
    // The offsets count back from the bar's end: in a 16-step bar, step 13 at 80 and step 15 at
    // 96. A step that already has a hit is left as it is.
    for (const auto& [offset, vel] : {std::pair{3, kPickupEarlyVel}, std::pair{1, kPickupLateVel}}) {
        const int step = barStart + build.spb - offset;
        if (noteAt(*tom, step) == nullptr) tom->notes.push_back(writtenNote(step, vel, true));
    }
}

void pickupsAndFills(SongBuild& build, const Section& section, int start) {
    Track* backbeat = firstPartOf(build.song, {RoleSnare, RoleClap, RoleRim}, true);
    // Visits the last bar of each four-bar phrase: 3, 7, 11, 15. Every second one closes eight
    // bars and gets the larger gesture, if there is an unlocked backbeat part; otherwise it gets
    // the tom pickup.
    for (int b = 3; b < section.bars; b += 4) {
        const int barStart = (start + b) * build.spb;
        const bool eighth = (b + 1) % 8 == 0;
        if (eighth && backbeat != nullptr && build.version >= 2) {
            // The Groove's last bar is left to the section-end fill that expandSong writes. The
            // Drop has no such fill, so its last bar is filled here.
            if (b == section.bars - 1 && !isSection(section, "Drop")) continue;
            sectionFill(build, kFillInSection, std::to_string(start + b), barStart);
        } else if (eighth && backbeat != nullptr) {
            crescendo(build, *backbeat, barStart);
        } else {
            tomPickup(build, barStart);
        }
    }
}

void dropCrash(SongBuild& build, int start) {
    const int step = start * build.spb;
    for (Track& part : build.song.tracks) {
        if (part.role != RoleCrash) continue;
        Note crash = writtenNote(step, dropVelocity(build.source, step), false);
        // With the fill mark, phraseAccent does not count this crash as occupying the step.
        crash.mark = build.version >= 5 ? kMarkFillCrash : kMarkPattern;
        part.notes.push_back(crash);
    }
}

// The source's first fill edit of `id` at `step` switches the hit off.
bool accentSwitchedOff(const Loop& source, const std::string& id, int step) {
    // The first matching edit decides; later ones for the same hit are not looked at.
    for (const FillEdit& edit : source.fill_edits)
        if (edit.track == id && edit.step == step) return edit.off;
    return false;
}

void phraseAccent(SongBuild& build, Track& part, int songStep, int sourceStep) {
    const long long sourceLength = static_cast<long long>(build.source.steps_per_bar) * build.source.bars;
    // Before version 8 a hit switched off in the loop also silences its accent throughout the
    // song. A source step beyond the loop, such as bar 3 of a two-bar loop, has no edit to
    // consult.
    if (build.version < 8 && sourceStep < sourceLength && sourceLength >= 1 &&
        accentSwitchedOff(build.source, part.id, sourceStep))
        return;
    const bool taken = std::any_of(part.notes.begin(), part.notes.end(),
                                   [songStep](const Note& n) { return n.step == songStep && n.mark != kMarkFillCrash; });
    if (taken) return;
    Note accent = writtenNote(songStep, accentVelocity(build.source, songStep), false);
    accent.mark = kMarkPhraseAccent;
    part.notes.push_back(accent);
}

void phraseAccents(SongBuild& build, const std::vector<Section>& sections) {
    Track* accentPart = nullptr;
    // Only the first crash part with a phrase value of 0 or more carries accents.
    for (Track& part : build.song.tracks)
        if (part.role == RoleCrash && part.phrase >= 0) {
            accentPart = &part;
            break;
        }
    if (accentPart == nullptr) return;
    const bool firstBar = (accentPart->phrase & 1) != 0;
    // Both bits of 10 must be set: a phrase of 11 accents the first and third bars, 1 or 3 only
    // the first.
    const bool thirdBar = (accentPart->phrase & 10) == 10;
    int start = 0;
    for (const Section& section : sections) {
        if (!isSection(section, "Intro") && !isSection(section, "Build") && section.bars >= kPhraseBars) {
            // Only complete four-bar phrases count. An 8-bar section starting at bar 24 can take
            // accents at 24, 26, 28 and 30.
            for (int k = 0; k + kPhraseBars <= section.bars; k += kPhraseBars) {
                const int p = start + k;
                if (firstBar) phraseAccent(build, *accentPart, p * build.spb, 0);
                if (thirdBar) phraseAccent(build, *accentPart, (p + 2) * build.spb, 2 * build.spb);
            }
        }
        start += section.bars;
    }
}

}  // namespace

const std::vector<Section>& defaultSong() {
    // Built once and kept for the life of the program, so the returned reference stays valid.
    static const std::vector<Section> song{{"Intro", 8}, {"Groove", 16}, {"Break", 8}, {"Build", 4}, {"Drop", 16}};
    return song;
}

void songSectionFill(SongFillContext& context, int kind, int step, Rng& rng) {
    // The fill does not report what it adds, so new crashes are found by comparing with this
    // snapshot, which is taken only when marks are wanted.
    const PartHits before = context.marksFillCrashes ? copyPartHits(context.song) : PartHits{};
    writeFill(context.song, kind, step, context.source.energy, rng);
    if (context.marksFillCrashes) markNewCrashHits(before, context.song, kMarkFillCrash);
}

Loop expandSong(const Loop& source) {
    const std::vector<Section>& sections = defaultSong();
    const int spb = std::max(1, source.steps_per_bar);
    long long totalBars = 0;
    for (const Section& section : sections) totalBars += section.bars;
    // Compared in 64 bits before anything is built. At 52 bars, 39 steps per bar make 2028 and
    // still fit; 40 make 2080 and return the source as it is.
    if (totalBars * spb > kMaxSongSteps) return source;

    Loop song = source;
    song.bars = static_cast<int>(totalBars);
    // The parts stay and only their notes go; copyBars relies on the unchanged order.
    for (Track& part : song.tracks) part.notes.clear();
    SongBuild build{source, song, spb, std::max(1, source.beat_steps), std::max(1, source.bars), source.rules_version};

    int start = 0;
    for (const Section& section : sections) {
        copyBars(build, section, start);
        if (isSection(section, "Build") && !song.tracks.empty()) buildRoll(build, section, start);
        if (isSection(section, "Groove") || isSection(section, "Drop")) pickupsAndFills(build, section, start);
        if (build.version >= 2) {
            // Build and Drop get -1 and no end fill.
            const int position = isSection(section, "Intro")    ? kFillIntroEnd
                                 : isSection(section, "Groove") ? kFillGrooveEnd
                                 : isSection(section, "Break")  ? kFillBreakEnd
                                                                : -1;
            // The fill takes the section's last bar; for the Groove, starting at bar 8, that is
            // bar 23.
            if (position >= 0) sectionFill(build, position, section.name, (start + section.bars - 1) * spb);
        }
        if (isSection(section, "Drop")) dropCrash(build, start);
        start += section.bars;
    }
    // Accents wait until all sections are written, so they can see the crashes already on their
    // steps.
    if (build.version >= 5) phraseAccents(build, sections);
    mutateSong(song, source);
    for (Track& part : song.tracks) sortPartNotes(part.notes);
    if (build.version >= 4) {
        ReferenceHits reference;
        // The source's notes by part id, handed over as the reference for the variant pass along
        // with the loop's length.
        for (const Track& part : source.tracks) reference[part.id] = part.notes;
        fillVariantHits(song, reference, source.steps_per_bar * source.bars);
    }
    if (build.version >= 5) songFillHits(song);
    if (build.version >= 6) pruneReverseClap(song);
    return song;
}

}  // namespace km
