#include "generator/part_panning.h"

#include "model/loop.h"
#include "model/rng.h"

namespace km {

namespace {
// Offset = low + span x u, per role.
struct PanRange {
    double low;
    double span;
};
constexpr PanRange kClosedHatPan{0.08, 0.12};
constexpr PanRange kOpenHatPan{0.05, 0.13};  // to the left
constexpr PanRange kRidePan{0.15, 0.15};
constexpr PanRange kCrashPan{0.1, 0.15};  // to the left
constexpr PanRange kSnapPan{0.05, 0.15};  // side drawn
constexpr PanRange kShakerPan{0.2, 0.2};  // side drawn
constexpr PanRange kPercPan{0.2, 0.3};    // side alternating
constexpr PanRange kTomPan{0.2, 0.15};    // side alternating
constexpr double kRightSidePct = 50.0;

double offset(const PanRange& range, double u) { return u * range.span + range.low; }

// First draw the side, then the distance.
double randomSide(Rng& rng, const PanRange& range) {
    const bool right = rng.uniform() * 100.0 < kRightSidePct;
    const double m = offset(range, rng.uniform());
    return right ? m : -m;
}
}  // namespace

void placePartPans(Loop& loop) {
    int alternation = 0;
    // Left first, then right, then left again.
    auto alternate = [&alternation](double m) { return alternation++ % 2 == 0 ? -m : m; };
    for (Track& part : loop.tracks) {
        if (part.pan_user) continue;
        Rng rng = loopStream(loop, part.id + ":pan");
        double pan = 0.0;
        switch (part.role) {
            case RoleClosedHat: pan = offset(kClosedHatPan, rng.uniform()); break;
            case RoleOpenHat: pan = -offset(kOpenHatPan, rng.uniform()); break;
            case RoleRide: pan = offset(kRidePan, rng.uniform()); break;
            case RoleCrash: pan = -offset(kCrashPan, rng.uniform()); break;
            case RoleSnap:
            case RoleTambOverlay: pan = randomSide(rng, kSnapPan); break;
            case RoleShaker: pan = randomSide(rng, kShakerPan); break;
            case RolePercMid:
            case RolePercHigh: pan = alternate(offset(kPercPan, rng.uniform())); break;
            case RoleTom: pan = alternate(offset(kTomPan, rng.uniform())); break;
            case RoleReverseClap:
            case RoleReverseHat: {
                const Track* parent = part.parent.empty() ? nullptr : findTrack(loop, part.parent);
                if (parent != nullptr) part.pan = parent->pan;
                continue;
            }
            default: break;  // kick, backbeat, low percussion and fills stay centred
        }
        part.pan = static_cast<float>(pan);
    }
}

}  // namespace km
