// Levels (percent of the kick) drawn for the parts the style's level table does not cover.
#pragma once

#include "model/rng.h"

namespace km {

// base + spread x u, from one draw.
struct DrawnLevel {
    double base;
    double spread;
};

inline constexpr DrawnLevel kTambOverlayLevel{8.0, 10.0};
inline constexpr DrawnLevel kSnareFillLevel{16.0, 16.0};
inline constexpr DrawnLevel kClapFillLevel{12.0, 14.0};
inline constexpr DrawnLevel kRimPercLevel{16.0, 14.0};

inline double drawLevel(Rng& rng, DrawnLevel level) { return level.base + level.spread * rng.uniform(); }

}  // namespace km
