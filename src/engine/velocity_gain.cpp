/*
 * Clamps, scales to 0..1, then curves: 64 gives about 0.36.
 */
#include "engine/velocity_gain.h"

#include <algorithm>
#include <cmath>

namespace km {

float velocityGain(int velocity) {
    return std::pow(static_cast<float>(std::clamp(velocity, 0, 127)) / 127.0f, 1.5f);
}

}  // namespace km
