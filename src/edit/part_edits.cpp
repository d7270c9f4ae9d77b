/*
 * Applies one edit at a time to a part's stored settings: sound shaping straight on the given
 * track, sidechain settings by part id within the loop. Shaping values are clamped or rounded and
 * touch nothing else in the loop. A sidechain change may first convert untouched settings to the
 * duck-length form, then sets one field and finally copies the whole settings to a paired partner,
 * so that both members of a pair hold the same values. A reset asks the generator for defaults
 * when it has a context and otherwise uses plain ones.
 */
#include "edit/part_edits.h"

#include <algorithm>
#include <cmath>

#include "generator/part_pump.h"
#include "generator/reverse_hat.h"
#include "model/pump_shape.h"
#include "model/rng.h"

namespace km {

namespace {

constexpr double kMaxPitch = 24.0;
constexpr double kMinDecay = 5.0;
constexpr double kMaxDecay = 100.0;
constexpr double kMinHighCut = 200.0;
constexpr double kMaxHighCut = 20000.0;
constexpr double kMinLowCut = 20.0;
constexpr double kMaxLowCut = 8000.0;
constexpr double kMaxPercent = 100.0;
constexpr double kMaxLayerLevel = 200.0;
constexpr int kMinOwnLength = 2;
constexpr double kMinOwnSwing = 50.0;
constexpr double kMaxOwnSwing = 75.0;

constexpr float kPumpOnDefaultAmount = 50.0f;
constexpr double kMaxPhase = 0.25;
constexpr double kMinRelease = 0.1;
constexpr double kMaxRelease = 1.0;
constexpr double kMinReversePhase = 0.5;
constexpr double kMaxReversePhase = 0.8;
constexpr int kDuckLengthRulesVersion = 8;
constexpr int kMaxCurve = 2;


// Rounded half away from zero and clamped, without overflowing on huge values.
int roundedClamped(double value, int low, int high) {
    // The clamp comes before the cast, because converting a double outside the int range is
    // undefined: 1e12 with limits 0 and 100 becomes 100.0, then 100.
    return static_cast<int>(std::clamp(std::round(value), static_cast<double>(low), static_cast<double>(high)));
}

// The link is followed both ways: a reverse hat finds its parent, and a parent finds the reverse
// hats naming it. Only the other part's `pair` flag is tested here; the caller checks the edited
// part's own.
bool isPartnerOf(const Track& part, const Track& other) {
    if (&part == &other || !other.pump.pair) return false;
    if (part.role == RoleReverseHat && other.id == part.parent) return true;
    return other.role == RoleReverseHat && other.parent == part.id;
}

}  // namespace

void applyPartShape(const Loop& loop, Track& part, int kind, double value) {
    switch (kind) {
        // Tenths are rounded before the limit applies: 3.14 gives 3.1, and 30 gives 24.
        case kShapePitch: part.pitch = static_cast<float>(std::clamp(std::round(value * 10.0) / 10.0, -kMaxPitch, kMaxPitch)); break;
        case kShapeLength: part.decay_pct = static_cast<float>(std::clamp(value, kMinDecay, kMaxDecay)); break;
        case kShapeHighCut: part.lowpass_hz = static_cast<float>(std::clamp(value, kMinHighCut, kMaxHighCut)); break;
        case kShapeLowCut: part.highpass_hz = static_cast<float>(std::clamp(value, kMinLowCut, kMaxLowCut)); break;
        case kShapeDrive: part.drive = static_cast<float>(std::clamp(value, 0.0, kMaxPercent)); break;
        case kShapeReverb: part.reverb = static_cast<float>(std::clamp(value, 0.0, kMaxPercent)); break;
        case kShapeLayerLevel: part.layer_gain = static_cast<float>(std::clamp(value, 0.0, kMaxLayerLevel)); break;
        case kShapeOwnLength: {
            // A length that does not fit inside the loop is stored as 0, not clamped. With 2 bars
            // of 16 steps, 24 stays 24, while 1 and 31.6 (rounded to 32) both give 0.
            const double n = std::round(value);
            const double loopSteps = static_cast<double>(loop.bars) * loop.steps_per_bar;
            part.length_steps = n >= kMinOwnLength && n < loopSteps ? static_cast<int>(n) : 0;
            break;
        }
        // Values under 50 become 0 instead of being raised to 50, while 80 is cut to 75.
        case kShapeOwnSwing: part.swing_pct = value < kMinOwnSwing ? 0.0f : static_cast<float>(std::min(value, kMaxOwnSwing)); break;
        case kShapeVariation: part.variation = roundedClamped(value, 0, 100); break;
        default: break;
    }
}

void resetPartShape(Track& part) {
    // Taking the values from a fresh Track keeps this reset in step with the model's own defaults.
    const Track defaults;
    part.pitch = defaults.pitch;
    part.decay_pct = defaults.decay_pct;
    part.lowpass_hz = defaults.lowpass_hz;
    part.highpass_hz = defaults.highpass_hz;
    part.drive = defaults.drive;
    part.reverb = defaults.reverb;
    part.layer.clear();
    part.layer_gain = defaults.layer_gain;
    part.length_steps = defaults.length_steps;
    part.swing_pct = defaults.swing_pct;
    part.variation = defaults.variation;
}

int steppedIndex(int position, int delta, int count) {
    // Guards the remainder below against division by zero; for an empty list the returned 0 is not
    // a usable index.
    if (count <= 0) return 0;
    // The inner remainder can be negative in C++, so `count` is added before the second one.
    // Position 0, delta -1, count 5: -1, then 4, then 4.
    return (count + (position + delta) % count) % count;
}

bool allSidechainsDefault(const Loop& loop) {
    const PumpSettings defaults;
    return std::all_of(loop.tracks.begin(), loop.tracks.end(), [&](const Track& t) { return t.pump == defaults; });
}

float reversePhaseValue(double value) {
    return static_cast<float>(std::clamp(std::round(value * 100.0) / 100.0, kMinReversePhase, kMaxReversePhase));
}

void setPartSidechain(Loop& loop, const std::string& id, int kind, double value) {
    Track* found = findTrack(loop, id);
    if (found == nullptr || found->role == RoleKick) return;  // the kick is never ducked
    Track& part = *found;
    PumpSettings& pump = part.pump;
    // Only settings that are off, without amount and never set by the user are converted, so an
    // existing curve is not reinterpreted. This must run before the switch, whose phase and
    // release cases depend on `shape`.
    if (loop.rules_version >= kDuckLengthRulesVersion && pump.shape == 0 && !pump.on && !(pump.amount > 0.0f) && !pump.user) {
        pump.shape = 1;
        pump.phase = 0.0f;
        pump.release = kDuckLengthDefaultBeats;
    }
    switch (kind) {
        case kSidechainOn:
            pump.on = value > 0.5;
            // Switching on with no amount would duck nothing, so 50 is filled in; an amount
            // already above zero stays.
            if (pump.on && !(pump.amount > 0.0f)) pump.amount = kPumpOnDefaultAmount;
            pump.user = true;
            break;
        case kSidechainMode:
            pump.mode = value > 0.5 ? 1 : 0;
            pump.user = true;
            break;
        case kSidechainAmount:
            pump.amount = static_cast<float>(roundedClamped(value, 0, 100));
            // A positive amount also switches the sidechain on, but an amount of 0 leaves the
            // switch as it was.
            if (pump.amount > 0.0f) pump.on = true;
            pump.user = true;
            break;
        case kSidechainCurve:
            pump.curve = roundedClamped(value, 0, kMaxCurve);
            pump.user = true;
            break;
        case kSidechainPhase:
            // The phase is stored only in shape 0; in the other form the value is ignored, though
            // the settings still count as the user's.
            if (pump.shape == 0) pump.phase = static_cast<float>(std::clamp(std::round(value * 1000.0) / 1000.0, -kMaxPhase, kMaxPhase));
            pump.user = true;
            break;
        case kSidechainRelease: {
            const double r = std::round(value * 100.0) / 100.0;
            // The allowed range depends on the form: shape 1 uses the duck-length limits in beats,
            // the other form 0.1 to 1.0.
            pump.release = pump.shape == 1
                               ? std::clamp(static_cast<float>(r), kDuckLengthMinBeats, kDuckLengthMaxBeats)
                               : static_cast<float>(std::clamp(r, kMinRelease, kMaxRelease));
            pump.user = true;
            break;
        }
        case kSidechainLock: pump.lock = value > 0.5; break;
        default: pump.user = true; break;
    }
    if (kind != kSidechainLock) loop.per_part_processing = 1;
    if (!pump.pair) return;
    // The whole struct is copied, so the partner also takes over the lock and the `user` mark.
    for (Track& other : loop.tracks)
        if (isPartnerOf(part, other)) other.pump = pump;
}

bool resetPartSidechain(const Ctx* ctx, Loop& loop, const std::string& id) {
    Track* found = findTrack(loop, id);
    if (found == nullptr) return false;
    // Read first, because the branches below overwrite the whole settings, lock included.
    const bool lock = found->pump.lock;
    if (loop.rules_version >= kDuckLengthRulesVersion && ctx != nullptr) {
        Track* partner = nullptr;
        // Starting from either member, this looks for the reverse hat of the pair, since the
        // shared settings are computed from that one.
        for (Track& t : loop.tracks)
            if (t.role == RoleReverseHat && (t.id == id || (found->pump.pair && t.parent == id))) partner = &t;
        if (partner != nullptr) {
            const PumpSettings settings = frPairAmount(*ctx, loop, *partner);
            partner->pump = settings;
            if (settings.pair)
                if (Track* forward = findTrack(loop, partner->parent)) forward->pump = settings;
            findTrack(loop, id)->pump.lock = lock;
            return true;
        }
    }
    found->pump = ctx != nullptr ? partPump(*ctx, loop, *found, loopSeed(loop)) : PumpSettings{};
    found->pump.lock = lock;
    return true;
}

}  // namespace km
