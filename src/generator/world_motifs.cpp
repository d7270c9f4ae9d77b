/*
 * Writes the notes of one part from its sound group, the length of its sound and the loop's grid.
 * A writer object lives for one call: it picks the motif by group, the motif collects hits bar by
 * bar, and the hits are then clamped to the loop, sorted and handed over with the motif's name.
 * Random values come from one stream in a fixed order, so adding, dropping or moving a draw
 * changes the notes that follow it for the same seed.
 */
#include "generator/world_motifs.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "generator/figure_grid.h"
#include "generator/group_names.h"
#include "generator/sample_character.h"
#include "generator/ctx.h"
#include "rules/rules.h"

namespace km {

namespace {
constexpr int kMotifBarSteps = 16;  // the bar the group motifs are written for

// These four option lists count steps from 1 and go through pickStepOption, which makes them
// 0-based: {7, 15} plays on steps 6 and 14. The step lists written inside the motif methods are
// 0-based already.
const std::vector<std::vector<int>> kGlassOptions{{7}, {7, 15}, {3, 11}, {6, 14}, {11, 15}, {4, 12, 15}};
const std::vector<std::vector<int>> kBellOptions{{7}, {15}, {7, 15}, {11}, {3, 11}};
const std::vector<std::vector<int>> kCowbellOptions{{3, 11}, {7, 15}, {3, 7, 11}, {3, 11, 15}};
const std::vector<std::vector<int>> kCowbellAnswerOptions{{3, 11}, {7, 15}, {3, 11, 15}};

constexpr double kAlternatingSpread = 18.0;
constexpr double kGlassRepeatPct = 50.0;
constexpr double kCowbellRepeatPct = 60.0;
constexpr double kClaveOrderPct = 50.0;
constexpr double kTresilloPct = 50.0;
constexpr std::size_t kShortSoundHits = 2;

constexpr int kMidSweetSpanBars = 2;
constexpr int kMidSweetAttempts = 30;
constexpr int kMidSweetSpacing = 3;
constexpr double kMidSweetLongBeats = 2.0;

constexpr int kWorldKickAttempts = 20;
// Steps counted from 0; none is a multiple of 4, so the drum stays off the beats of a 16-step bar.
const std::vector<int> kWorldKickPositions{3, 6, 7, 10, 11, 14, 15};

struct DiscoStroke {
    int position;
    int base;
};
// Positions count from 0. Even bars have one stroke more than odd bars, the soft one on step 6.
const std::vector<DiscoStroke> kDiscoEven{{2, 78}, {6, 55}, {10, 83}, {14, 58}};
const std::vector<DiscoStroke> kDiscoOdd{{2, 78}, {10, 83}, {14, 58}};

int truncVelocity(double x) { return std::clamp(static_cast<int>(std::trunc(x)), kMinVelocity, kMaxVelocity); }

// Writes one motif over the loop's bars; every draw comes from the stream given at construction.
class MotifWriter {
public:
    MotifWriter(const Ctx& ctx, const Loop& loop, const Track& track, Rng& rng)
        : ctx_(ctx), loop_(loop), track_(track), rng_(rng), grid_(figureGrid(loop)) {
        // Both lengths are in milliseconds, so the motifs can test whether the sound rings longer
        // than a beat and thin out their strokes.
        endMs_ = soundEndMs(ctx, track);
        beatMs_ = stepLengthMs(loop) * grid_.beatSteps;
    }

    Figure write();

private:
    void addAlternatingBars(const std::vector<int>& even, const std::vector<int>& odd, double evenBase, double oddBase);
    std::string midSweet();
    std::string accentOffbeats();
    std::string glass();
    std::string bell();
    std::string clave();
    std::string cowbell();
    std::string cowbellDisco();
    std::string lowWorldAccents();

    const Ctx& ctx_;
    const Loop& loop_;
    const Track& track_;
    Rng& rng_;
    FigureGrid grid_;
    double endMs_ = 0.0;
    double beatMs_ = 0.0;
    std::vector<Note> hits_;
};

// Bar 0 counts as even, so a one-bar loop plays the even list alone. Velocity is the base plus up
// to 18: base 74 and u = 0.5 give 83 before the clamp.
void MotifWriter::addAlternatingBars(const std::vector<int>& even, const std::vector<int>& odd, double evenBase,
                                     double oddBase) {
    for (int bar = 0; bar < grid_.bars; ++bar) {
        const bool isEven = bar % 2 == 0;
        for (const int c : isEven ? even : odd) {
            // A step outside the bar is skipped before its velocity is drawn, so it costs nothing
            // from the stream.
            if (c < 0 || c >= grid_.barSteps) continue;
            const double u = rng_.uniform();
            hits_.push_back(makeHit(grid_.stepOf(bar, c), truncVelocity((isEven ? evenBase : oddBase) + kAlternatingSpread * u), c % 2 != 0));
        }
    }
}

std::string MotifWriter::midSweet() {
    // The floor of 1 keeps the range of the index draw below from being empty when the rule is 0
    // or negative.
    const std::uint64_t most = static_cast<std::uint64_t>(std::max(ctx_.rules->wp2.midSweetMaxPer2Bars, 1));
    const bool longSound = endMs_ > kMidSweetLongBeats * beatMs_;
    for (int bar = 0; bar < grid_.bars; bar += kMidSweetSpanBars) {
        // The last span shrinks to the bars that are left: a loop of 3 bars gets one span of two
        // bars and one of a single bar.
        const int span = std::min(kMidSweetSpanBars, grid_.bars - bar) * grid_.barSteps;
        // The count is drawn even when a long sound overrides it, so both cases spend the same
        // draw here.
        std::size_t count = rng_.index(most) + 1;
        if (longSound) count = 1;
        std::vector<int> chosen;
        // The attempts are capped because beats and close neighbours are turned down; a span may
        // end with fewer strokes than drawn.
        for (int attempt = 0; attempt < kMidSweetAttempts && chosen.size() < count; ++attempt) {
            const int p = static_cast<int>(rng_.index(static_cast<std::uint64_t>(span)));
            if (p % grid_.beatSteps == 0) continue;
            // Strokes in a span lie at least 3 steps apart: with 5 chosen, 7 is refused and 8 is
            // accepted. The end of one span is not compared with the start of the next.
            if (std::any_of(chosen.begin(), chosen.end(), [p](int c) { return std::abs(p - c) < kMidSweetSpacing; })) continue;
            chosen.push_back(p);
        }
        // p counts from the first bar of the span and may run into the second one, up to 31 with
        // 16-step bars.
        for (const int p : chosen) hits_.push_back(makeHit(grid_.stepOf(bar, p), truncVelocity(70.0 + 25.0 * rng_.uniform()), p % 2 != 0));
    }
    return "ear_candy_mid_sweet";
}

std::string MotifWriter::accentOffbeats() {
    const std::vector<int> offBeats = offBeatPositions(grid_);
    const std::uint64_t most = track_.group == "Perc_High_Bell" ? 2 : 3;
    for (int bar = 0; bar < grid_.bars; ++bar) {
        // This many positions are drawn with repeats allowed, and the set folds equal ones
        // together, so a bar can hold fewer strokes. The set also makes the velocity draws follow
        // step order.
        const std::uint64_t strokes = rng_.index(most) + 1;
        std::set<int> drawn;
        // No off-beat position (an odd meter): nothing to draw from.
        for (std::uint64_t i = 0; i < strokes && !offBeats.empty(); ++i) drawn.insert(offBeats[rng_.index(offBeats.size())]);
        for (const int p : drawn) hits_.push_back(makeHit(grid_.stepOf(bar, p), truncVelocity(76.0 + 22.0 * rng_.uniform()), p % 2 != 0));
    }
    return "accent_offbeats";
}

std::string MotifWriter::glass() {
    const std::vector<int> a = pickStepOption(rng_, kGlassOptions);
    // The repeat test spends one draw in either case; a second option is drawn when the value is
    // 50 or more, otherwise odd bars repeat the even ones.
    const std::vector<int> b = rng_.uniform() * 100.0 >= kGlassRepeatPct ? pickStepOption(rng_, kGlassOptions) : a;
    addAlternatingBars(a, b, 74.0, 70.0);
    return "glass_answer";
}

std::string MotifWriter::bell() {
    std::vector<int> a = pickStepOption(rng_, kBellOptions);
    std::vector<int> b = pickStepOption(rng_, kBellOptions);
    if (endMs_ > beatMs_) {  // a ringing bell answers with one stroke
        // Taking the smaller size matters because a plain resize to 1 would turn an empty list
        // into a stroke on step 0.
        a.resize(std::min<std::size_t>(a.size(), 1));
        b.resize(std::min<std::size_t>(b.size(), 1));
    }
    addAlternatingBars(a, b, 76.0, 72.0);
    return "bell_accent";
}

std::string MotifWriter::clave() {
    const Wp2Global& wp2 = ctx_.rules->wp2;
    std::string name;
    // A clave quote needs two bars to be complete. A one-bar loop fails the first test and so
    // skips the chance draw.
    if (grid_.bars >= 2 && rng_.chance(wp2.decorativeQuotePct)) {
        const bool son = rng_.chance(wp2.structuralSonPct);
        const bool threeTwo = rng_.chance(kClaveOrderPct);
        const std::vector<std::vector<std::int32_t>>& rulebookClave = son ? wp2.claveSon32 : wp2.claveRumba32;
        // A bar the rulebook does not hold becomes an empty list and stays silent. These steps are
        // used as they are, without the shift from 1-based counting.
        const auto barOf = [&](std::size_t i) { return i < rulebookClave.size() ? rulebookClave[i] : std::vector<int>(); };
        name = std::string(son ? "son" : "rumba") + (threeTwo ? "_3_2" : "_2_3");
        // For 3-2 the rulebook's first bar falls on even bars and its second on odd bars; for 2-3
        // they change places.
        addAlternatingBars(barOf(threeTwo ? 0 : 1), barOf(threeTwo ? 1 : 0), 84.0, 84.0);
    } else if (rng_.uniform() * 100.0 >= kTresilloPct) {
        name = "tresillo_answer";
        addAlternatingBars({0, 6, 12}, {4, 8}, 82.0, 76.0);
    } else {
        name = "clave_motif";
        addAlternatingBars({6, 12}, {4, 14}, 80.0, 78.0);
    }
    // The limit counts over the whole loop, not per bar: a ringing sound on the tresillo keeps
    // steps 0 and 6 of the first bar and nothing after them.
    if (endMs_ > beatMs_ && hits_.size() > kShortSoundHits) hits_.resize(kShortSoundHits);
    return name;
}

std::string MotifWriter::cowbellDisco() {
    for (int bar = 0; bar < grid_.bars; ++bar) {
        for (const DiscoStroke& stroke : bar % 2 == 0 ? kDiscoEven : kDiscoOdd) {
            const double u = rng_.uniform();
            // Truncation is toward zero, so u = 0.9 gives 3.2, then 3, and a base of 78 becomes
            // 81; u = 0.1 gives -3.2, then -3, and 75.
            const int velocity = stroke.base + static_cast<int>(std::trunc(8.0 * u - 4.0));
            hits_.push_back(makeHit(grid_.stepOf(bar, stroke.position), std::clamp(velocity, kMinVelocity, kMaxVelocity), false));
        }
    }
    return "cowbell_disco";
}

std::string MotifWriter::cowbell() {
    const std::string templateName = ctx_.style != nullptr ? ctx_.style->wp2.templateName : std::string();
    const std::string styleId = ctx_.style != nullptr ? ctx_.style->id : std::string();
    // Template and style id are both consulted, and the disco test comes first, so classic_house
    // plays the disco strokes whatever its template says.
    if (templateName == "disco" || styleId == "classic_house") return cowbellDisco();
    if (templateName == "techno" || templateName == "hard" || styleId == "electro" || styleId == "electro_house") {
        addAlternatingBars({3, 9, 14}, {3, 9, 15}, 80.0, 78.0);
        return "cowbell_sparse";
    }
    const std::vector<int> a = pickStepOption(rng_, kCowbellOptions);
    // The answer list is drawn when the repeat chance fails, so the number of draws depends on
    // that test.
    const std::vector<int> b = rng_.chance(kCowbellRepeatPct) ? a : pickStepOption(rng_, kCowbellAnswerOptions);
    addAlternatingBars(a, b, 80.0, 76.0);
    return "cowbell_offbeat";
}

std::string MotifWriter::lowWorldAccents() {
    // Steps already struck by kick, low percussion and toms anywhere in the loop. Those parts must
    // be in the loop with their notes before this motif is written, or it will land on top of
    // them.
    std::set<int> occupied;
    for (const Track& part : loop_.tracks) {
        if (part.role != RoleKick && part.role != RolePercLow && part.role != RoleTom) continue;
        for (const Note& hit : part.notes) occupied.insert(hit.step);
    }
    for (int bar = 0; bar < grid_.bars; ++bar) {
        const std::size_t wanted = rng_.index(3) + 1;
        std::set<int> chosen;
        // A position may be taken or drawn twice, so the tries are capped; a crowded bar gets
        // fewer strokes than wanted, or none.
        for (int attempt = 0; attempt < kWorldKickAttempts && chosen.size() < wanted; ++attempt) {
            const int step = grid_.stepOf(bar, kWorldKickPositions[rng_.index(kWorldKickPositions.size())]);
            if (occupied.count(step) == 0) chosen.insert(step);
        }
        for (const int step : chosen) hits_.push_back(makeHit(step, truncVelocity(84.0 + 20.0 * rng_.uniform()), step % 2 != 0));
    }
    return "low_world_accents";
}

Figure MotifWriter::write() {
    const std::string& group = track_.group;
    std::string name;
    // The sweet mid is tested before the bar length because its motif works on any grid. The other
    // groups fall back to off-beat accents unless the bar has 16 steps.
    if (group == kPercMidsSweet) {
        name = midSweet();
    } else if (!earCandyGroup(group)) {
        // Leaves before any draw, so a group without a motif does not move the caller's stream.
        return {};
    } else if (loop_.steps_per_bar != kMotifBarSteps) {
        name = accentOffbeats();
    } else if (group == "Perc_Glass") {
        name = glass();
    } else if (group == "Perc_High_Bell") {
        name = bell();
    } else if (group == "Perc_High_Clave") {
        name = clave();
    } else if (group == "Perc_Cowbell_Main") {
        name = cowbell();
    } else if (group == "Perc_Cowbell_Phonk") {
        addAlternatingBars({0, 3, 6, 10, 12}, {0, 3, 6, 10, 13}, 86.0, 82.0);
        name = "phonk_bell";
    } else {  // "Kick_World_African"
        name = lowWorldAccents();
    }
    const int last = grid_.totalSteps() - 1;
    // Clamping comes before the sort and the removal of doubles, since it can push two hits onto
    // the last step.
    for (Note& hit : hits_) hit.step = std::min(hit.step, last);
    sortUniqueHits(hits_);
    return Figure(std::move(name), std::move(hits_));
}
}  // namespace

std::vector<int> pickStepOption(Rng& rng, const std::vector<std::vector<int>>& options) {
    if (options.empty()) return {};
    std::vector<int> steps = options[rng.index(options.size())];
    // The shift is done on a copy, so the shared option tables keep their 1-based steps.
    for (int& step : steps) --step;
    return steps;
}

Figure worldMotif(const Ctx& ctx, const Loop& loop, const Track& track, Rng& rng) {
    return MotifWriter(ctx, loop, track, rng).write();
}

}  // namespace km
