/*
 * Builds a loop from a style's role chances and weights instead of a list of parts. A planner
 * first makes the random decisions about which roles play, writing the backbeat mode and fill into
 * the loop as it goes. The planned parts are then built in order, each against the tracks already
 * in the loop, and parts without sounds become warnings. Steps over the whole loop finish it. The
 * main stream serves only the swing and the plan, so building a part cannot change which parts
 * were planned.
 */
#include "generator/profile_engine.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include "catalog/catalog.h"
#include "generator/crash_decision.h"
#include "generator/figure_limits.h"
#include "generator/finishing_pass.h"
#include "generator/group_names.h"
#include "generator/kit_coherence.h"
#include "generator/loop_header.h"
#include "generator/profile_part_builder.h"
#include "generator/reference_level.h"
#include "generator/streams.h"
#include "generator/weighted_pick.h"
#include "generator/ctx.h"
#include "rules/rules.h"
#include "rules/style.h"

namespace km {

namespace {

constexpr int kProfileStepsPerBar = 16;
constexpr int kProfileBeatSteps = 4;
constexpr int kMaxLowOrTomSlots = 2;   // further low or tom slots become mid or high percussion
constexpr double kRimOrSnapPct = 50.0;  // of rim (when the catalog has rimshots) against snap
constexpr const char* kNoSamplesRoleWarning = ": no eligible samples on disk, role disabled";

// Fill kinds by the index of their weight.
constexpr int kFillClapTrap = 1;
// These values must match the order of the weights in planBackbeatFill. Index 0 is the regular
// fill, which needs no part of its own.
constexpr int kFillSnareTrap = 2;

// A missing key reads as 0, so a role that the style does not mention has no chance to play.
double tableValue(const WeightMap& table, const std::string& key) {
    const auto it = table.find(key);
    return it == table.end() ? 0.0 : it->second;
}

// The count a slot-count key stands for; a key that is no number counts as none.
int slotCountOf(const std::string& key) {
    // The whole key must be a number: "3" gives 3, while "3x", "-1", an empty key and a value too
    // large for int all give 0.
    int count = 0;
    const auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), count);
    if (error != std::errc() || end != key.data() + key.size() || count < 0) return 0;
    return count;
}

bool planHas(const std::vector<PlannedPart>& plan, Role role) {
    return std::any_of(plan.begin(), plan.end(), [&](const PlannedPart& p) { return p.role == role; });
}

// Everything the engine decides before it builds a part, on the main stream in a fixed order.
class ProfilePlanner {
public:
    ProfilePlanner(const Ctx& ctx, Rng& main, Loop& loop, int crashBits)
        : ctx_(ctx), style_(*ctx.style), main_(main), loop_(loop), crashBits_(crashBits) {
        const Wp2Style& wp2 = style_.wp2;
        wp2Backbeat_ = ctx.wp2Active() && wp2.backbeat && !wp2.backbeatModes.empty();
    }

    // Later steps read what earlier ones left: the snap looks for a snap already planned, the fill
    // reads the backbeat mode and the overlay needs a clap. The kick comes first so that the clap
    // can be judged against it when built. The list is moved out, so call this once.
    std::vector<PlannedPart> plan() {
        plan_.push_back({"kick", RoleKick});
        planBackbeat();
        planSnap();
        planCymbals();
        planPercussionSlots();
        planBackbeatFill();
        planTambOverlay();
        return std::move(plan_);
    }

    int slotCount() const { return slotCount_; }
    int maxSlotCount() const { return maxSlotCount_; }

private:
    void planBackbeat() {
        const Wp2Style& wp2 = style_.wp2;
        // A negative wp2 presence means none is given, and the chance falls back to the style's
        // table.
        const double chance = wp2Backbeat_ && wp2.backbeatPresence >= 0.0
                                  ? wp2.backbeatPresence
                                  : tableValue(style_.rolePresencePct, "backbeat");
        // A miss leaves the loop's backbeat mode as the header set it.
        if (!main_.chance(chance)) return;
        std::string mode = weightedPick(main_, wp2Backbeat_ ? wp2.backbeatModes : style_.backbeatModeWeights);
        // An empty pick, as from a table without usable weights, falls back to a clap.
        if (mode.empty()) mode = "clap";
        if (mode == "clap_snare_layer") {
            plan_.push_back({"clap", RoleClap});
            plan_.push_back({"snare", RoleSnare});
        } else if (mode == "snare") {
            plan_.push_back({"snare", RoleSnare});
        } else if (mode == "clap") {
            plan_.push_back({"clap", RoleClap});
        } else if (mode == "snap" && wp2Backbeat_) {
            plan_.push_back({"snap", RoleSnap});
            // Recorded under the shared mode name, so that a snap drawn directly and one drawn in
            // the branch below look the same to later readers of the loop.
            mode = "rim_or_snap";
        } else {
            // Reached by any mode not named above, including "snap" without the wp2 backbeat. The
            // number is drawn before the catalog is asked, so missing rimshots do not shift later
            // draws.
            const bool rim = main_.uniform() * 100.0 < kRimOrSnapPct && ctx_.catalog->hasSounds(kSnareRimshot);
            plan_.push_back(rim ? PlannedPart{"rim", RoleRim} : PlannedPart{"snap", RoleSnap});
        }
        loop_.backbeat_mode = mode;
    }

    void planSnap() {
        // The chance is drawn before the other checks, so a snap already planned by the backbeat
        // does not alter the draws that follow.
        if (!main_.chance(tableValue(style_.rolePresencePct, "snap"))) return;
        if (planHas(plan_, RoleSnap)) return;
        // Under the wp2 backbeat a snap beside the clap comes as its layer instead.
        if (wp2Backbeat_ && !style_.wp2.layerIfClap.empty()) return;
        plan_.push_back({"snap", RoleSnap});
    }

    void planCymbals() {
        const bool crashByBits = loop_.rules_version >= kCrashDecisionRulesVersion;
        for (const Role role : {RoleClosedHat, RoleOpenHat, RoleShaker, RoleRide, RoleCrash}) {
            // One number per role, used or not: a crash settled by its bits still takes its own,
            // which keeps the percussion draws below in step. The order of the role list is also
            // the order in the plan.
            const double u = main_.uniform();
            const bool present = role == RoleCrash && crashByBits
                                     ? (crashBits_ & kCrashPlayed) != 0
                                     : tableValue(style_.rolePresencePct, roleId(role)) > u * 100.0;
            if (present) plan_.push_back({roleId(role), role});
        }
    }

    // Finds the largest count the style could draw beside the count it does draw; the gap later
    // tells how much room is left. Weights of 2 for "1", 1 for "3" and 0 for "5" give a maximum of
    // 3.
    void planPercussionSlots() {
        for (const auto& [key, weight] : style_.percSlotCountWeights) {
            if (weight > 0.0) maxSlotCount_ = std::max(maxSlotCount_, slotCountOf(key));
        }
        slotCount_ = slotCountOf(weightedPick(main_, style_.percSlotCountWeights));
        int lowOrTom = 0;
        for (int i = 1; i <= slotCount_; ++i) {
            std::string kind = weightedPick(main_, style_.percRoleWeights);
            // After two low or tom slots, a further one is drawn again among mid and high, which
            // costs an extra number. For low, tom, low the third slot is redrawn. If neither has
            // weight the pick is empty, and slotRole turns that into mid.
            if (isLowOrTom(kind) && lowOrTom >= kMaxLowOrTomSlots) {
                kind = weightedPick(main_, style_.percRoleWeights,
                                    [](const std::string& k) { return k == "mid" || k == "high"; });
            }
            if (isLowOrTom(kind)) ++lowOrTom;
            plan_.push_back({"perc" + std::to_string(i), slotRole(kind)});
        }
    }

    void planBackbeatFill() {
        if (loop_.backbeat_mode == "none") return;
        if (!main_.chance(style_.backbeatFillPct)) return;
        // A trap fill without sounds in the catalog gets weight 0, so it cannot be planned only to
        // fail when its part is built.
        const std::vector<double> weights{
            style_.regularBackbeatFillWeight,
            ctx_.catalog->hasSounds(kClapTrapShort) ? style_.clapTrapShortFillWeight : 0.0,
            ctx_.catalog->hasSounds(ctx_.rules->mapBank(kSnareShortTrap)) ? style_.snareShortTrapFillWeight : 0.0,
        };
        const int kind = weightedIndex(main_, weights);
        if (kind == kFillClapTrap) {
            loop_.fill = "clap_trap";
            plan_.push_back({"clap_fill", RoleClapFill});
        } else if (kind == kFillSnareTrap) {
            loop_.fill = "snare_trap";
            plan_.push_back({"snare_fill", RoleSnareFill});
        } else {
            // Also reached when no weight is positive. The regular fill only marks the loop and
            // adds no part.
            loop_.fill = "regular";
        }
    }

    void planTambOverlay() {
        // Returns without a draw when there is no clap or no sound. That shifts nothing, as this
        // is the planner's last use of the main stream.
        if (!planHas(plan_, RoleClap) || !ctx_.catalog->hasSounds(kPercHighTambReverb)) return;
        if (main_.chance(style_.tambReverbOverlayPct)) plan_.push_back({"tamb_layer", RoleTambOverlay});
    }

    static bool isLowOrTom(const std::string& kind) { return kind == "low" || kind == "tom"; }

    static Role slotRole(const std::string& kind) {
        if (kind == "low") return RolePercLow;
        if (kind == "tom") return RoleTom;
        if (kind == "high") return RolePercHigh;
        return RolePercMid;
    }

    const Ctx& ctx_;
    const Style& style_;
    Rng& main_;
    Loop& loop_;
    int crashBits_;
    bool wp2Backbeat_ = false;
    std::vector<PlannedPart> plan_;
    int slotCount_ = 0;
    int maxSlotCount_ = 0;
};

// Under wp2 a clap over a four-on-the-floor kick may take the on-kick clap sounds, and the first
// mid or high percussion may play rimshots.
class ForcedGroups {
public:
    explicit ForcedGroups(const Ctx& ctx) : ctx_(ctx), wp2_(ctx.style->wp2), on_(ctx.wp2Active()) {}

    // Call once per part, in plan order, with the loop built so far: the clap case depends on the
    // kick already present, and the rimshot case on which percussion part asks first. An empty
    // answer forces nothing.
    std::string forPart(const Loop& loop, Role role) {
        if (!on_) return {};
        if (role == RoleClap && wp2_.clapOnKickPct > 0.0 && hasFourOnFloorKick(loop)) {
            Rng rng = loopStream(loop, "clap-on-kick");
            if (rng.uniform() * 100.0 < wp2_.clapOnKickPct) return kClap4x4Edm;
            return {};
        }
        if ((role == RolePercMid || role == RolePercHigh) && !rimPercTaken_ && wp2_.rimshotPercPct > 0.0) {
            // Marked before the chance is drawn, so a miss also ends the matter for the rest of
            // the loop.
            rimPercTaken_ = true;
            Rng rng = loopStream(loop, "rim-perc");
            if (!rng.chance(wp2_.rimshotPercPct)) return {};
            return weightedPick(rng, wp2_.rimshotPercBanks,
                                [&](const std::string& group) { return ctx_.catalog->hasSounds(group); });
        }
        return {};
    }

private:
    const Ctx& ctx_;
    const Wp2Style& wp2_;
    bool on_;
    bool rimPercTaken_ = false;
};

int lowPercussionCount(const Loop& loop) {
    return static_cast<int>(std::count_if(loop.tracks.begin(), loop.tracks.end(), [](const Track& part) {
        return part.role == RolePercLow || part.role == RoleTom;
    }));
}

}  // namespace

Loop generateFromProfile(const Ctx& callerCtx, std::uint64_t seed, float bpm) {
    const Style& style = *callerCtx.style;
    Rng main = mainStream(seed, style.id);
    const float tempo = newLoopTempo(style, seed, bpm);
    // A copy, so that later steps see the settled tempo while the caller's context stays
    // unchanged.
    Ctx ctx = callerCtx;
    ctx.bpm = tempo;
    const bool wp2 = ctx.wp2Active();

    Loop loop = newLoopHeader(ctx, seed, bpm, tempo);
    loop.steps_per_bar = kProfileStepsPerBar;
    loop.beat_steps = kProfileBeatSteps;

    loop.swing_ratio = drawLoopSwing(style, main);
    const bool crashByBits = loop.rules_version >= kCrashDecisionRulesVersion;
    // Uses the loop's seed, not the main stream, so deciding the crash moves none of the planner's
    // draws. The 0 for older rules is not consulted, since each reader checks the rules version
    // first.
    const int crashBits = crashByBits ? decideCrash(ctx, loopSeed(loop), "0") : 0;

    ProfilePlanner planner(ctx, main, loop, crashBits);
    const std::vector<PlannedPart> plan = planner.plan();

    ForcedGroups forced(ctx);
    bool percMidsSweetInUse = false;
    for (const PlannedPart& planned : plan) {
        // Asked before the part is built and even if building then fails, so a percussion part
        // that ends up without sounds has still used the one rimshot try.
        const std::string forcedGroup = forced.forPart(loop, planned.role);
        Track part;
        if (!buildProfilePart(ctx, loop, planned.id, planned.role, percMidsSweetInUse, part, forcedGroup)) {
            loop.warnings.push_back(std::string(roleLabel(planned.role)) + kNoSamplesRoleWarning);
            continue;
        }
        if (planned.role == RoleCrash && crashByBits) part.phrase = crashBits;
        // Appended at once, because the next part is built against this loop.
        loop.tracks.push_back(std::move(part));
    }

    if (wp2) {
        ctx.addWorldKick(loop, lowPercussionCount(loop));
        // Passes the unused percussion slots: with a largest possible count of 4 and 1 drawn,
        // there is room for 3.
        ctx.addEarCandy(loop, planner.maxSlotCount() - planner.slotCount());
    }
    // Samples are refined after the extra parts are in but before the layers are added. The hits
    // are processed once all tracks exist, and the reference level is measured last so that it
    // reflects the finished loop.
    refineKitSamples(ctx, loop);
    if (wp2) ctx.addLayers(loop);
    postProcessHits(ctx, loop, buildProfilePart);
    if (crashByBits) loop.hat_choke = ctx.hatChokeDefault();
    loop.ref_gain = referencePartLevel(loop);
    return loop;
}

}  // namespace km
