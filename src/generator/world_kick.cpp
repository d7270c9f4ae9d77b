/*
 * Offers a loop one extra low drum and adds it when a run of gates lets it through. The tests on
 * settings and the low part count come first, then the chance, the sound, its gain and its figure.
 * The part is appended as the last step, so a gate that fails leaves no half-built track behind.
 */
#include "generator/world_kick.h"

#include <string>

#include "catalog/catalog.h"
#include "generator/figure.h"
#include "generator/group_names.h"
#include "generator/sample_choice.h"
#include "generator/ctx.h"
#include "model/loop.h"
#include "model/rng.h"
#include "rules/rules.h"
#include "rules/style.h"

namespace km {

namespace {
constexpr int kMostLowParts = 1;  // a loop with more low parts has enough low end
constexpr double kWorldKickGainLow = 27.0;
constexpr double kWorldKickGainSpan = 16.0;
}  // namespace

bool Ctx::addWorldKick(Loop& loop, int lowParts) const {
    if (!wp2Active() || lowParts > kMostLowParts || !(style->wp2.lowPercAfricanPct > 0.0)) return false;
    Rng rng = loopStream(loop, "low-world");
    // The chance is drawn before the catalog is asked.
    if (!(style->wp2.lowPercAfricanPct > rng.uniform() * 100.0)) return false;
    if (catalog == nullptr || !catalog->hasSounds(kKickWorldAfrican)) return false;

    Track part;
    part.id = kWorldKickPartId;
    part.role = RolePercLow;
    part.group = kKickWorldAfrican;
    part.category = rules->categoryOfGroup(kKickWorldAfrican);
    part.sample = pickSample(*this, rng, kKickWorldAfrican, "");
    if (part.sample.empty()) return false;
    // A uniform value of 0.5 gives 0.5 x 16 + 27 = 35 percent.
    part.gain_pct = static_cast<float>(rng.uniform() * kWorldKickGainSpan + kWorldKickGainLow);

    // The figure has a stream of its own, so the draws spent on sound and gain do not shift its
    // notes.
    Rng midiRng = loopStream(loop, std::string(kWorldKickPartId) + ":midi:0");
    Figure figure;
    if (!wp2Figure(loop, part, midiRng, figure) || figure.hits.empty()) return false;
    part.rhythm = std::move(figure.name);
    part.notes = std::move(figure.hits);
    loop.tracks.push_back(std::move(part));
    return true;
}

}  // namespace km
