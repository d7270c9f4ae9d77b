/*
 * Builds a loop for a style that lists its own parts. The crash and the backbeat are decided
 * first, then a plan walks the style's parts in order and keeps those that play, and a builder
 * turns each planned part into a track. Tracks go into one shared loop as they are built, so a
 * part's sound and figure can depend on the tracks before it. Steps that work on the whole loop
 * follow, and their order matters because some add tracks that others read. Main-stream draws
 * happen only for the swing and the plan; sounds and figures use streams of their own.
 */
#include "generator/patterns_engine.h"

#include <algorithm>
#include <deque>
#include <set>
#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "generator/crash_decision.h"
#include "generator/family_choice.h"
#include "generator/figure.h"
#include "generator/figure_limits.h"
#include "generator/finishing_pass.h"
#include "generator/group_names.h"
#include "generator/kit_coherence.h"
#include "generator/loop_header.h"
#include "generator/part_levels.h"
#include "generator/pattern_figures.h"
#include "generator/profile_part_builder.h"
#include "generator/reference_level.h"
#include "generator/rhythm_tags.h"
#include "generator/sample_choice.h"
#include "generator/streams.h"
#include "generator/weighted_pick.h"
#include "generator/ctx.h"
#include "rules/rules.h"
#include "rules/style.h"

namespace km {

namespace {

// In -1 every bit is set, so a bare test against kCrashPlayed would succeed. Code that reads the
// crash bits must check the rules version first.
constexpr int kNoCrashDecision = -1;
constexpr const char* kNoSamplesPartWarning = ": no eligible samples on disk, part left out";

bool isPercussionRoleText(const std::string& text) {
    Role role = RoleKick;
    return roleFromId(text, role) && isPercussionRole(role);
}

// Which backbeat part plays: decided on the backbeat stream before the parts are planned.
struct BackbeatChoice {
    std::set<std::string> candidates;  // backbeat parts that play only as the backbeat
    std::string chosen;                // the part that plays the backbeat; empty for none
};

// Works on a stream of its own, so its draws leave the main stream untouched. Outside wp2, or with
// no backbeat parts, the choice stays empty and the parts are planned by their own presence.
BackbeatChoice chooseBackbeat(const Ctx& ctx, std::uint64_t seed) {
    BackbeatChoice choice;
    const Style& style = *ctx.style;
    const Wp2Style& wp2 = style.wp2;
    if (!ctx.wp2Active() || !wp2.backbeat || wp2.backbeatParts.empty()) return choice;
    // Several modes may name the same part; the set keeps it once. Shared parts stay out of the
    // candidates because they can also play when they are not the backbeat.
    for (const auto& [mode, partId] : wp2.backbeatParts) {
        if (wp2.backbeatShared.count(partId) == 0) choice.candidates.insert(partId);
    }
    // A negative presence means that the style gives none, and the chance is derived from the
    // candidates instead.
    double chance = wp2.backbeatPresence;
    if (chance < 0.0) {
        // The chance that at least one candidate would have played by its own presence.
        double none = 1.0;
        // Multiplies the chances that each candidate stays silent. Presences of 50 and 40 give 0.5
        // * 0.6 = 0.3, so the backbeat plays with a chance of 70. The clamp keeps a presence
        // outside 0 to 100 from producing a negative or oversized factor.
        for (const StylePart& part : style.parts) {
            if (choice.candidates.count(part.id) != 0) none *= 1.0 - std::clamp(part.presence, 0.0, 100.0) / 100.0;
        }
        chance = 100.0 * (1.0 - none);
    }
    Rng rng = patternsBackbeatStream(seed, style.id);
    // On a miss the candidates are still returned, and with no chosen part the plan drops them
    // all.
    if (!rng.chance(chance)) return choice;
    // Only modes that have a part can be drawn, which is what makes the at() below sure to find
    // its key.
    const std::string mode = weightedPick(rng, wp2.backbeatModes,
                                          [&](const std::string& m) { return wp2.backbeatParts.count(m) != 0; });
    if (!mode.empty()) choice.chosen = wp2.backbeatParts.at(mode);
    return choice;
}

// The parts that play, in style order. Parts that share the backbeat are planned as copies
// with the patterns of their role in this loop; the copies live as long as the plan.
class PatternsPlan {
public:
    // Planning happens entirely here. The context, the main stream and the backbeat choice are
    // held by reference and must outlive the plan.
    PatternsPlan(const Ctx& ctx, Rng& main, int rulesVersion, int crashBits, const BackbeatChoice& backbeat)
        : ctx_(ctx), main_(main), rulesVersion_(rulesVersion), crashBits_(crashBits), backbeat_(backbeat) {
        for (const StylePart& part : ctx.style->parts) planPart(part);
    }

    const std::vector<const StylePart*>& parts() const { return parts_; }
    // The part that plays the backbeat with the shared patterns; empty for none.
    const std::string& sharedBackbeatId() const { return sharedId_; }

private:
    // A backbeat candidate is settled by the earlier choice and takes no number from the main
    // stream. Any other part takes exactly one, whether it ends up playing or not.
    void planPart(const StylePart& part) {
        if (backbeat_.candidates.count(part.id) != 0) {
            if (part.id == backbeat_.chosen) parts_.push_back(&part);
            return;
        }
        const auto& shared = ctx_.style->wp2.backbeatShared;
        const auto sharedEntry = shared.find(part.id);
        if (ctx_.wp2Active() && sharedEntry != shared.end()) {
            planSharedPart(part, sharedEntry->second);
            return;
        }
        // Drawn before the crash case is looked at, so that a crash settled by its bits still uses
        // up its number and the parts after it get the same draws.
        const double u = main_.uniform();
        const bool stays = rulesVersion_ >= kCrashDecisionRulesVersion && part.role == roleId(RoleCrash)
                               ? (crashBits_ & kCrashPlayed) != 0
                               : part.presence > u * 100.0;
        if (!stays) return;
        // Sees only parts already planned, so the order in the style decides: a part gives way to
        // an excluded one listed before it, not to one listed after it.
        if (!part.excludes.empty() && isPlanned(part.excludes)) return;
        parts_.push_back(&part);
    }

    // As the chosen backbeat the part plays the entry's patterns whatever its presence. Otherwise
    // it must pass its presence and is cut down to those of its own patterns that the entry lists
    // for use outside the backbeat.
    void planSharedPart(const StylePart& part, const Wp2SharedBackbeat& entry) {
        // Taken even when the part is the chosen backbeat, which ignores it, to keep the main
        // stream in step.
        const double u = main_.uniform();
        StylePart copy = part;
        if (part.id == backbeat_.chosen) {
            copy.patterns = entry.patterns;
            sharedId_ = part.id;
        } else {
            if (!(part.presence > u * 100.0)) return;
            copy.patterns.clear();
            for (const std::int32_t index : entry.outside) {
                // An index beyond the part's own patterns names nothing and is passed over.
                if (index >= 0 && static_cast<std::size_t>(index) < part.patterns.size()) {
                    copy.patterns.push_back(part.patterns[static_cast<std::size_t>(index)]);
                }
            }
        }
        // A part left without a pattern has nothing to play.
        if (copy.patterns.empty()) {
            // Without this the shared id would name a part that is not in the plan.
            if (sharedId_ == part.id) sharedId_.clear();
            return;
        }
        // The part list stores the address of the copy. A deque keeps its elements in place when
        // it grows at the end; a vector could move them and leave earlier pointers dangling.
        copies_.push_back(std::move(copy));
        parts_.push_back(&copies_.back());
    }

    bool isPlanned(const std::string& id) const {
        return std::any_of(parts_.begin(), parts_.end(), [&](const StylePart* p) { return p->id == id; });
    }

    const Ctx& ctx_;
    Rng& main_;
    int rulesVersion_;
    int crashBits_;
    const BackbeatChoice& backbeat_;
    std::deque<StylePart> copies_;
    // Points either into the style or into copies_, and owns nothing. Copying the plan would leave
    // these pointers aimed at the first plan's copies.
    std::vector<const StylePart*> parts_;
    std::string sharedId_;
};

// Builds the planned parts one by one into the loop.
class PatternsPartBuilder {
public:
    // Keeps a reference to the shared id, which lives in the plan, so the plan must outlive the
    // builder.
    PatternsPartBuilder(const Ctx& ctx, Loop& loop, int crashBits, const std::string& sharedBackbeatId)
        : ctx_(ctx), wp2_(ctx.style->wp2), on_(ctx.wp2Active()), loop_(loop), crashBits_(crashBits),
          sharedId_(sharedBackbeatId) {}

    // Settles role, sound, gain and figure in that order and appends the track last, so the figure
    // is chosen against the earlier tracks alone. An unknown role or a missing sound leaves a
    // warning and no track.
    void build(const StylePart& planned) {
        Role role = RoleKick;
        if (!roleFromId(planned.role, role)) {
            loop_.warnings.push_back(planned.id + ": unknown role " + planned.role);
            return;
        }
        // The sample and the figure draw from separate streams named after the part, so an extra
        // draw for one does not shift the other or another part.
        Rng sampleRng = loopStream(loop_, planned.id + ":sample:0");
        Track part;
        part.id = planned.id;
        part.role = role;

        double gainOverride = 0.0;
        const std::string forced = forcedGroup(planned, role, gainOverride);
        // A forced group replaces the family pick altogether, so it takes no number from the
        // sample stream here.
        if (!forced.empty()) {
            part.group = forced;
            part.category = ctx_.rules->categoryOfGroup(forced);
        } else if (!pickPartFamily(ctx_, sampleRng, planned, part.category, part.group, {})) {
            loop_.warnings.push_back(std::string(roleLabel(role)) + kNoSamplesPartWarning);
            return;
        }

        part.sample = pickSample(ctx_, sampleRng, part.group, "");
        if (on_) part.sample = repickWhileInUse(ctx_, sampleRng, loop_, part.group, std::move(part.sample));

        // The style's gain is the base, a ride under wp2 is scaled, and a drawn level above zero
        // replaces the result. A ride with gain 80 and a ride factor of 0.5 ends at 40.
        part.gain_pct = static_cast<float>(planned.gain);
        if (on_ && role == RoleRide) part.gain_pct = static_cast<float>(planned.gain) * static_cast<float>(wp2_.rideGain);
        if (gainOverride > 0.0) part.gain_pct = static_cast<float>(gainOverride);

        Figure figure = partFigure(planned, part);
        part.rhythm = std::move(figure.name);
        if (planned.id == sharedId_) appendTag(part, kTagSharedBackbeat);
        part.notes = std::move(figure.hits);
        loop_.tracks.push_back(std::move(part));
    }

private:
    // A special sound of the part, an on-kick clap or a rimshot percussion, each by its chance.
    std::string forcedGroup(const StylePart& planned, Role role, double& gainOverride) {
        // The cases run in order and a later one can overwrite an earlier one. An empty result
        // leaves the group to the normal family pick.
        if (!on_) return {};
        std::string forced;
        const auto special = wp2_.partSpecial.find(planned.id);
        if (special != wp2_.partSpecial.end() && ctx_.catalog->hasSounds(special->second.bank)) {
            Rng rng = loopStream(loop_, planned.id + ":special");
            if (rng.chance(special->second.pct)) forced = special->second.bank;
        }
        // Judges the loop as built so far, so a kick counts only if its part comes before the clap
        // in the style. A hit here replaces a special sound drawn above.
        if (role == RoleClap && wp2_.clapOnKickPct > 0.0 && hasFourOnFloorKick(loop_) && ctx_.catalog->hasSounds(kClap4x4Edm)) {
            Rng rng = loopStream(loop_, "clap-on-kick");
            if (rng.chance(wp2_.clapOnKickPct)) forced = kClap4x4Edm;
        }
        const bool rimCandidate = forced.empty() && !rimPercTaken_ && !planned.fixed &&
                                  (role == RolePercMid || role == RolePercHigh) && wp2_.rimshotPercPct > 0.0;
        if (rimCandidate) {
            // Set before the chance is drawn, so the loop gets a single try: if it misses, later
            // percussion parts are not asked. A part that already has a special sound does not use
            // up the try.
            rimPercTaken_ = true;
            Rng rng = loopStream(loop_, "rim-perc");
            if (rng.chance(wp2_.rimshotPercPct)) {
                // The pick is empty when no bank has sounds. The part then keeps its usual family
                // and gain.
                forced = weightedPick(rng, wp2_.rimshotPercBanks,
                                      [&](const std::string& group) { return ctx_.catalog->hasSounds(group); });
                if (!forced.empty()) gainOverride = drawLevel(rng, kRimPercLevel);
            }
        }
        return forced;
    }

    // A crash under the newer rules comes first, then a wp2 figure if one is supplied, and last
    // the scored choice among the part's patterns. The latter two share one random stream.
    Figure partFigure(const StylePart& planned, Track& part) {
        Rng rng = loopStream(loop_, planned.id + ":midi:0");
        if (loop_.rules_version >= kCrashDecisionRulesVersion && part.role == RoleCrash) {
            // The figure is returned without hits; the decision travels in the phrase bits of the
            // track.
            part.phrase = crashBits_;
            return Figure(kCrashPhraseFigure, {});
        }
        if (on_) {
            Figure figure;
            if (ctx_.wp2Figure(loop_, part, rng, figure)) return figure;
        }
        return choosePartFigure(ctx_, loop_, planned, rng);
    }

    const Ctx& ctx_;
    const Wp2Style& wp2_;
    bool on_;
    Loop& loop_;
    int crashBits_;
    const std::string& sharedId_;
    bool rimPercTaken_ = false;
};

// Percussion parts the style has room for that this loop left out.
int freePercussionSlots(const Style& style, const Loop& loop) {
    // A percussion part dropped for lack of sounds counts as free, like one that was never
    // planned. With five in the style and three in the loop the result is 2. It has to be counted
    // before other steps add percussion tracks.
    const auto styleSlots = std::count_if(style.parts.begin(), style.parts.end(),
                                          [](const StylePart& part) { return isPercussionRoleText(part.role); });
    const auto used = std::count_if(loop.tracks.begin(), loop.tracks.end(),
                                    [](const Track& part) { return isPercussionRole(part.role); });
    return static_cast<int>(styleSlots - used);
}

// A loop whose crash decision plays a crash gets one from the style's crash sounds when no part
// of the style brought one.
void addFallbackCrash(const Ctx& ctx, Loop& loop, int crashBits) {
    const Wp3Style& wp3 = ctx.style->wp3;
    // The role check covers a crash that was planned but found no sounds: it left no track, so the
    // fallback can still step in.
    if ((crashBits & kCrashPlayed) == 0 || wp3.crashBanks.empty() || hasRole(loop, RoleCrash)) return;
    Rng rng = loopStream(loop, "crash:sample:0");
    const std::string group =
        weightedPick(rng, wp3.crashBanks, [&](const std::string& g) { return ctx.catalog->hasSounds(g); });
    if (group.empty()) return;
    Track crash;
    crash.id = roleId(RoleCrash);
    crash.role = RoleCrash;
    crash.group = group;
    crash.category = ctx.rules->categoryOfGroup(group);
    crash.sample = pickSample(ctx, rng, group, "");
    crash.gain_pct = static_cast<float>(wp3.crashGainPct);
    crash.rhythm = kCrashPhraseFigure;
    crash.phrase = crashBits;
    // Nothing is added when no sample was found or when another track already uses the id, so
    // track ids stay distinct.
    if (!crash.sample.empty() && findTrack(loop, crash.id) == nullptr) loop.tracks.push_back(std::move(crash));
}

}  // namespace

Loop generateFromPatterns(const Ctx& callerCtx, std::uint64_t seed, float bpm) {
    const Style& style = *callerCtx.style;
    const float tempo = newLoopTempo(style, seed, bpm);
    // The copy carries the settled tempo to all later steps without changing the caller's context.
    Ctx ctx = callerCtx;
    ctx.bpm = tempo;
    const bool wp2 = ctx.wp2Active();

    Loop loop = newLoopHeader(ctx, seed, bpm, tempo);
    loop.steps_per_bar = style.stepsPerBar;
    loop.beat_steps = style.beatSteps;

    // The swing is drawn before the plan on this stream. A draw added or moved here would change
    // which parts play for a given seed.
    Rng main = mainStream(seed, style.id);
    loop.swing_ratio = drawLoopSwing(style, main);
    loop.backbeat_mode = "patterns";

    const bool crashByBits = loop.rules_version >= kCrashDecisionRulesVersion;
    const int crashBits = crashByBits ? decideCrash(ctx, loopSeed(loop), "0") : kNoCrashDecision;

    const BackbeatChoice backbeat = chooseBackbeat(ctx, seed);
    // Declared before the builder, which holds references into it, and kept alive until the last
    // part is built.
    const PatternsPlan plan(ctx, main, loop.rules_version, crashBits, backbeat);
    PatternsPartBuilder builder(ctx, loop, crashBits, plan.sharedBackbeatId());
    for (const StylePart* part : plan.parts()) builder.build(*part);

    // The free slots are counted as an argument, before the call can add a track.
    if (wp2) ctx.addEarCandy(loop, freePercussionSlots(style, loop));
    refineKitSamples(ctx, loop);
    if (wp2) ctx.addLayers(loop);
    // Comes after the sample refinement and the layers, which therefore do not see this crash, but
    // before the hits are post-processed, which does include it.
    if (crashByBits) addFallbackCrash(ctx, loop, crashBits);
    postProcessHits(ctx, loop, buildProfilePart);
    if (crashByBits) loop.hat_choke = ctx.hatChokeDefault();
    // Taken last, from the tracks as all the steps above left them.
    loop.ref_gain = referencePartLevel(loop);
    return loop;
}

}  // namespace km
