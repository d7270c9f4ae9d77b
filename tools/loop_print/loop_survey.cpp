/*
 * Generates and renders many loops of one genre and sets how often each part and figure plays
 * against the shares its style asks for. surveyGenre() builds one row per written part, from the
 * style's own parts for the patterns engine and from a fixed kick, backbeat and cymbal list
 * otherwise, then counts every seed into those rows. Expected shares come from plannedShares(),
 * which settles the backbeat first because other parts depend on it. The verdict functions only
 * read the counts. Shares are percentages, and a written share of -1 means that none can be given.
 */
#include "loop_print/loop_survey.h"

#include <algorithm>
#include <cstdint>

#include "arrange/render_loop.h"
#include "generator/crash_decision.h"
#include "generator/generate.h"
#include "loop_print/loop_text.h"
#include "loop_print/rhythm_names.h"
#include "rules/style.h"

namespace km::looptext {

namespace {

constexpr double kSmallSharePct = 15.0;  // below this a share may play less than half of it
// A little above 0.5, so a straight loop's ratio is not taken for swing through rounding.
constexpr float kSwungFrom = 0.505f;
// countFigure() tells the sets apart by this text, so the set of shared patterns must carry
// exactly this label.
constexpr const char* kSharedLabel = "+bb";
constexpr const char* kOutsideLabel = "outside the backbeat";

double percentOf(double presence) { return std::clamp(presence, 0.0, 100.0); }

bool isCrashPlannedByBits(const Ctx& ctx, const StylePart& part) {
    return ctx.rulesVersion() >= kCrashDecisionRulesVersion && part.role == roleId(RoleCrash);
}

// The share, in percent, of each backbeat candidate: the backbeat's chance times its mode's
// share of the weights of the modes that name a part.
std::map<std::string, double> backbeatShares(const Ctx& ctx) {
    std::map<std::string, double> shares;
    const Style& style = *ctx.style;
    const Wp2Style& wp2 = style.wp2;
    if (!ctx.wp2Active() || !wp2.backbeat || wp2.backbeatParts.empty()) return shares;
    double chance = wp2.backbeatPresence;
    // A negative presence means none is given, so the chance is that at least one candidate plays.
    // Candidates of 60 and 50 percent are both absent in 0.4 x 0.5 = 0.2 of loops, which gives 80.
    // Shared parts are left out of the product.
    if (chance < 0.0) {
        double none = 1.0;
        for (const StylePart& part : style.parts) {
            const bool candidate = std::any_of(wp2.backbeatParts.begin(), wp2.backbeatParts.end(), [&](const auto& m) {
                return m.second == part.id && wp2.backbeatShared.count(part.id) == 0;
            });
            if (candidate) none *= 1.0 - percentOf(part.presence) / 100.0;
        }
        chance = 100.0 * (1.0 - none);
    }
    // Only modes that name a part share the chance. With a chance of 80 and weights 3 and 1 for
    // two parts, plus 2 for a mode without one, the total is 4 and the parts get 60 and 20.
    double total = 0.0;
    for (const auto& [mode, weight] : wp2.backbeatModes) {
        if (weight > 0.0 && wp2.backbeatParts.count(mode) != 0) total += weight;
    }
    if (total <= 0.0) return shares;
    for (const auto& [mode, weight] : wp2.backbeatModes) {
        const auto named = wp2.backbeatParts.find(mode);
        // Added up, since two modes may name the same part.
        if (weight > 0.0 && named != wp2.backbeatParts.end()) shares[named->second] += percentOf(chance) * weight / total;
    }
    return shares;
}

// The weights of a list of figures as shares in percent.
std::vector<FigureShare> figureShares(const std::vector<Pattern>& patterns) {
    double total = 0.0;
    // A negative weight counts as none: 3, 1 and -2 give 75, 25 and 0. Figures without weight stay
    // in the list, so that their plays can still be counted.
    for (const Pattern& p : patterns) total += std::max(p.weight, 0.0);
    std::vector<FigureShare> out;
    for (const Pattern& p : patterns) {
        out.push_back({p.name, total > 0.0 ? 100.0 * std::max(p.weight, 0.0) / total : 0.0, 0});
    }
    return out;
}

FigureSet figureSet(std::string label, const std::vector<Pattern>& patterns) {
    FigureSet set;
    set.label = std::move(label);
    set.figures = figureShares(patterns);
    return set;
}

// The weights of a profile style's figures of one role as shares in percent.
FigureSet profileSet(const Style& style, const std::string& role) {
    FigureSet set;
    const auto table = style.rhythmFamilyWeights.find(role);
    // An empty set tells profileParts() to leave it out, and the row then counts no figures.
    if (table == style.rhythmFamilyWeights.end()) return set;
    double total = 0.0;
    for (const auto& [name, weight] : table->second) total += std::max(weight, 0.0);
    for (const auto& [name, weight] : table->second) {
        set.figures.push_back({name, total > 0.0 ? 100.0 * std::max(weight, 0.0) / total : 0.0, 0});
    }
    return set;
}

// What a survey counts of one written part: which loop parts are it, and the figures it draws.
struct WrittenPart {
    PartShare share;
    std::vector<Role> roles;  // a profile backbeat is any of these; empty: the part's id
    const StylePart* part = nullptr;
};

std::vector<WrittenPart> patternsParts(const Ctx& ctx) {
    std::vector<WrittenPart> out;
    const std::vector<double> shares = plannedShares(ctx);
    const Wp2Style& wp2 = ctx.style->wp2;
    for (std::size_t i = 0; i < ctx.style->parts.size(); ++i) {
        const StylePart& part = ctx.style->parts[i];
        WrittenPart written;
        written.part = &part;
        written.share.id = part.id;
        written.share.role = part.role;
        written.share.presencePct = percentOf(part.presence);
        // plannedShares() returns one entry per part in the style's order, so the index fits.
        // presencePct keeps the style's raw number, and partVerdict() compares the two.
        written.share.writtenPct = shares[i];
        const auto shared = wp2.backbeatShared.find(part.id);
        if (ctx.wp2Active() && shared != wp2.backbeatShared.end()) {
            written.share.sets.push_back(figureSet(kSharedLabel, shared->second.patterns));
            std::vector<Pattern> outside;
            // Indexes outside the part's list are passed over. The shares are then worked out
            // among the chosen patterns alone: weights 2 and 3 become 40 and 60, whatever the
            // other patterns weigh.
            for (const std::int32_t index : shared->second.outside) {
                if (index >= 0 && static_cast<std::size_t>(index) < part.patterns.size()) {
                    outside.push_back(part.patterns[static_cast<std::size_t>(index)]);
                }
            }
            written.share.sets.push_back(figureSet(kOutsideLabel, outside));
        } else {
            written.share.sets.push_back(figureSet("", part.patterns));
        }
        out.push_back(std::move(written));
    }
    return out;
}

double tableShare(const WeightMap& table, const std::string& key) {
    const auto found = table.find(key);
    return found == table.end() ? 0.0 : percentOf(found->second);
}

std::vector<WrittenPart> profileParts(const Ctx& ctx) {
    const Style& style = *ctx.style;
    std::vector<WrittenPart> out;
    WrittenPart kick;
    kick.share = {"kick", "kick", 100.0, 100.0, 0, 0, {}, {}};
    out.push_back(kick);
    WrittenPart backbeat;
    const bool wp2Backbeat = ctx.wp2Active() && style.wp2.backbeat && !style.wp2.backbeatModes.empty();
    backbeat.share = {"backbeat", "backbeat", 0.0, 0.0, 0, 0, {}, {}};
    // The style's own backbeat presence wins when it is given; otherwise the role table decides,
    // and a role missing there counts as 0.
    backbeat.share.writtenPct = wp2Backbeat && style.wp2.backbeatPresence >= 0.0
                                    ? percentOf(style.wp2.backbeatPresence)
                                    : tableShare(style.rolePresencePct, "backbeat");
    backbeat.share.presencePct = backbeat.share.writtenPct;
    backbeat.roles = {RoleClap, RoleSnare, RoleRim, RoleSnap};
    out.push_back(backbeat);
    for (const Role role : {RoleClosedHat, RoleOpenHat, RoleShaker, RoleRide, RoleCrash}) {
        WrittenPart cymbal;
        const std::string id = roleId(role);
        const bool byBits = role == RoleCrash && ctx.rulesVersion() >= kCrashDecisionRulesVersion;
        const double presence = tableShare(style.rolePresencePct, id);
        // From the crash decision's rules version on, the crash has no share to compare with, so
        // it gets -1 while its presence is still reported.
        cymbal.share = {id, id, presence, byBits ? -1.0 : presence, 0, 0, {}, {}};
        FigureSet set = profileSet(style, id);
        if (!set.figures.empty()) cymbal.share.sets.push_back(std::move(set));
        out.push_back(cymbal);
    }
    return out;
}

bool isPart(const WrittenPart& written, const Track& track) {
    if (written.roles.empty()) return track.id == written.share.id;
    return std::find(written.roles.begin(), written.roles.end(), track.role) != written.roles.end();
}

// Counts the figure a planned part played in one loop.
void countFigure(WrittenPart& written, const Track& track) {
    PartShare& share = written.share;
    const bool shared = playsSharedBackbeat(track.rhythm);
    for (FigureSet& set : share.sets) {
        // A track playing the shared backbeat is looked up only in the set with that label, any
        // other track only in the rest. A figure found in none of them goes to ownFigures, so
        // set.loops stays the sum of its figures' loops.
        if ((set.label == kSharedLabel) != shared) continue;
        std::vector<std::string> names;
        for (const FigureShare& f : set.figures) names.push_back(f.name);
        const std::string name = figureName(track.rhythm, names);
        const auto figure = std::find_if(set.figures.begin(), set.figures.end(), [&](const FigureShare& f) { return f.name == name; });
        if (figure == set.figures.end()) continue;
        ++figure->loops;
        ++set.loops;
        return;
    }
    ++share.ownFigures[figureName(track.rhythm, {})];
}

}  // namespace

std::vector<double> plannedShares(const Ctx& ctx) {
    const Style& style = *ctx.style;
    const std::map<std::string, double> backbeat = backbeatShares(ctx);
    std::vector<double> shares;
    std::map<std::string, double> planned;  // share of each part planned before the current one
    for (const StylePart& part : style.parts) {
        double share = 0.0;
        const bool candidate = std::any_of(style.wp2.backbeatParts.begin(), style.wp2.backbeatParts.end(),
                                           [&](const auto& m) { return m.second == part.id; }) &&
                               style.wp2.backbeatShared.count(part.id) == 0 && ctx.wp2Active() && style.wp2.backbeat;
        const auto chosen = backbeat.find(part.id);
        const double chosenPct = chosen == backbeat.end() ? 0.0 : chosen->second;
        if (candidate) {
            share = chosenPct;
        } else if (ctx.wp2Active() && style.wp2.backbeatShared.count(part.id) != 0) {
            const bool outside = !style.wp2.backbeatShared.at(part.id).outside.empty();
            // The part plays when the backbeat chose it, or else by its own presence if it has
            // patterns for that. Chosen in 40 percent with a presence of 50, it gets 40 + 60 x 0.5
            // = 70.
            share = chosenPct + (outside ? (100.0 - chosenPct) * percentOf(part.presence) / 100.0 : 0.0);
        } else if (isCrashPlannedByBits(ctx, part)) {
            share = -1.0;
        } else {
            share = percentOf(part.presence);
            // Only a part earlier in the style's order can be found here; a later one has no
            // effect. A presence of 50 that gives way to a part of 40 becomes 30. An unknown share
            // of -1 is taken as 0 and so takes nothing away.
            const auto excluded = planned.find(part.excludes);
            if (!part.excludes.empty() && excluded != planned.end()) share *= 1.0 - std::max(excluded->second, 0.0) / 100.0;
        }
        planned[part.id] = share;
        shares.push_back(share);
    }
    return shares;
}

// With 20 percent written and 100 loops, 41 plays or more are high and 9 or fewer low; 40 and 10
// still pass. Below kSmallSharePct only "high" can come back.
std::string shareVerdict(double writtenPct, int played, int loops) {
    if (writtenPct < 0.0 || loops <= 0) return "";
    const double playedPct = 100.0 * played / loops;
    if (playedPct > 2.0 * writtenPct) return "high";
    if (writtenPct >= kSmallSharePct && playedPct < 0.5 * writtenPct) return "low";
    return "";
}

// Figures written at 60 and 40 that played 3 and 5 times give true. A tie for the heaviest weight,
// or for the most plays with the heaviest, gives false.
bool heaviestNotMost(const FigureSet& set) {
    if (set.figures.size() < 2 || set.loops == 0) return false;
    const auto heaviest = std::max_element(set.figures.begin(), set.figures.end(),
                                           [](const FigureShare& a, const FigureShare& b) { return a.writtenPct < b.writtenPct; });
    const bool alone = std::count_if(set.figures.begin(), set.figures.end(),
                                     [&](const FigureShare& f) { return f.writtenPct == heaviest->writtenPct; }) == 1;
    const bool beaten = std::any_of(set.figures.begin(), set.figures.end(),
                                    [&](const FigureShare& f) { return f.loops > heaviest->loops; });
    return alone && beaten;
}

std::string partVerdict(const PartShare& part, int loops) {
    // The order matters: a part with a presence but no share left, such as a backbeat candidate no
    // weighted mode names, is told apart from one that was due and stayed silent. Both are
    // reported even for small shares, while a share of -1 falls through to no verdict.
    if (part.writtenPct == 0.0 && part.presencePct > 0.0) return "never planned";
    if (part.writtenPct > 0.0 && part.played == 0 && loops > 0) return "never plays";
    // A part of a few percent plays in a few loops of a hundred, too few to weigh its share.
    if (part.writtenPct < kSmallSharePct) return "";
    return shareVerdict(part.writtenPct, part.played, loops);
}

GenreSurvey surveyGenre(const Ctx& ctx, int seeds) {
    GenreSurvey survey;
    survey.genre = ctx.style->id;
    const bool patterns = ctx.style->engine == kPatternsEngine;
    std::vector<WrittenPart> written = patterns ? patternsParts(ctx) : profileParts(ctx);
    // Seeds start at 1, so a longer survey covers the seeds of a shorter one.
    for (int seed = 1; seed <= seeds; ++seed) {
        const Loop loop = generateLoop(ctx, static_cast<std::uint64_t>(seed), 0.0f);
        const Loop played = renderLoop(loop);
        ++survey.loops;
        survey.tempos.push_back(loop.bpm);
        if (loop.bpm >= ctx.style->tempoMin && loop.bpm <= ctx.style->tempoMax) ++survey.inRange;
        if (loop.swing_ratio > kSwungFrom) ++survey.swung;
        for (const Track& part : loop.tracks) {
            const Track* playedPart = findTrack(played, part.id);
            // Tested first, so a phrase part past the loop's end is not counted as silent as well.
            if (phrasePartPastLoop(part, playedPart)) {
                ++survey.phraseParts;
            } else if (silentWhenPlayed(part, playedPart) && !fillOnlyPart(part)) {
                ++survey.silentParts;
            }
        }
        for (WrittenPart& w : written) {
            bool planned = false;
            bool sounds = false;
            for (const Track& part : loop.tracks) {
                if (!isPart(w, part)) continue;
                const Track* playedPart = findTrack(played, part.id);
                // Only the first matching track gives the figure, so a row counts at most one per
                // loop; this must stay ahead of planned being set.
                if (!planned && !w.share.sets.empty()) countFigure(w, part);
                planned = true;
                // The search goes on after a match because the profile backbeat may be several
                // tracks, and one that sounds is enough.
                sounds = sounds || !silentWhenPlayed(part, playedPart) || phrasePartPastLoop(part, playedPart);
            }
            if (planned) ++w.share.planned;
            if (sounds) ++w.share.played;
        }
    }
    // Once sorted, the tempos no longer line up with the seeds.
    std::sort(survey.tempos.begin(), survey.tempos.end());
    for (WrittenPart& w : written) survey.parts.push_back(std::move(w.share));
    return survey;
}

}  // namespace km::looptext
