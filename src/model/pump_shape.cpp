/*
 * Keeps the curve presets in constant tables and returns a pointer into them, valid for the whole
 * run.
 */
#include "model/pump_shape.h"

namespace km {

namespace {

// The first two points share gain 0 as a hold: tight leaves it at x 0.06 and reaches 1 at 0.38.
constexpr CurvePoint kTight[kCurvePresetPoints] = {{0.0f, 0.0f}, {0.06f, 0.0f}, {0.22f, 0.72f}, {0.38f, 1.0f}, {1.0f, 1.0f}};
constexpr CurvePoint kSmooth[kCurvePresetPoints] = {{0.0f, 0.0f}, {0.08f, 0.0f}, {0.28f, 0.45f}, {0.55f, 1.0f}, {1.0f, 1.0f}};
constexpr CurvePoint kPump[kCurvePresetPoints] = {{0.0f, 0.0f}, {0.12f, 0.0f}, {0.4f, 0.32f}, {0.72f, 1.0f}, {1.0f, 1.0f}};

}  // namespace

const CurvePoint* sidechainCurvePreset(int curve, int& count) {
    count = kCurvePresetPoints;
    switch (curve) {
        case kCurveSmooth:
            return kSmooth;
        case kCurvePump:
            return kPump;
        default:
            return kTight;
    }
}

}  // namespace km
