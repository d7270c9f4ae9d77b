/*
 * Reads and checks the parts, patterns and fill settings of a style. `parseStylePart` calls
 * `parsePattern` for each pattern, which calls `parseHit` for each hit, and a text prefix travels
 * down so that an error names the style and part. The first fault throws, so there is no partial
 * result to handle. `parseWeightMap` is the lenient exception, skipping what it cannot use. The
 * style passed in must already hold its id and its steps per bar.
 */
#include "rules/style_part.h"

#include <stdexcept>

#include <nlohmann/json.hpp>

#include "model/fill_kind.h"
#include "rules/style.h"

namespace km {

namespace {

constexpr double kFillWeightMax = 1000.0;
constexpr double kFillIntensityMax = 100.0;
constexpr double kGhostDensityMaxPct = 60.0;
constexpr double kAccentMinPct = 40.0;
constexpr double kAccentMaxPct = 130.0;
constexpr std::int32_t kDefaultHitVelocity = 100;

[[noreturn]] void failStylePart(const std::string& message) { throw std::runtime_error(message); }

// The rulebook always writes lists here; other shapes are refused rather than guessed at.
const Json& requireList(const Json& value, const std::string& prefix, const char* what) {
    // The same reference is returned, so the check can sit directly in the head of a range loop.
    if (!value.is_array()) failStylePart(prefix + ": " + what + " is not a list");
    return value;
}

// A hit is a list of a step counted from 1 and an optional velocity. [5, 90] becomes step 4 with
// velocity 90, and [5] becomes step 4 with velocity 100. In a bar of 16 steps, 0 and 17 are
// refused; entries after the second are ignored.
PatternHit parseHit(const Json& hit, const Style& style, const std::string& prefix) {
    if (!hit.is_array()) failStylePart(prefix + ": a hit is not a list");
    if (hit.empty()) failStylePart(prefix + ": a hit has no step");
    const std::int32_t step = toInt32(hit.at(0));
    const std::int32_t velocity = hit.size() >= 2 ? toInt32(hit.at(1)) : kDefaultHitVelocity;
    if (step < 1 || step > style.stepsPerBar) failStylePart(prefix + ": step outside the bar");
    return PatternHit{step - 1, velocity};
}

bool isFillIntensityName(const std::string& name) {
    return name == "subtle" || name == "medium" || name == "strong";
}

// "fill_weights" and "fill_weights_legacy": keys must be fill kinds; only the first has a range.
void readFillWeights(const Json& object, const std::string& id, bool checkRange, WeightMap& into) {
    if (!object.is_object()) return;
    for (const auto& [name, value] : object.items()) {
        // `kind` is only a place for the lookup's result. What matters is whether the name is
        // known, since the weights are stored by name.
        std::int32_t kind = 0;
        if (!fillKindFromName(name, kind)) failStylePart(id + ": unknown fill type " + name);
        const double weight = toNumber(value);
        if (checkRange && !(weight >= 0.0 && weight <= kFillWeightMax)) failStylePart(id + ": fill weight out of range");
        // Entries before a faulty one are already stored when the exception leaves. That does no
        // harm in `parseStyle`, whose local style is lost with it.
        into[name] = weight;
    }
}

}  // namespace

// A value that is not an object gives an empty map, and members that are not numbers are left out.
// Callers therefore cannot tell a missing table from an empty one.
WeightMap parseWeightMap(const Json& value) {
    WeightMap map;
    if (!value.is_object()) return map;
    for (const auto& [name, member] : value.items()) {
        if (member.is_number()) map[name] = member.get<double>();
    }
    return map;
}

Pattern parsePattern(const Json& value, const Style& style, const std::string& prefix) {
    Pattern pattern;
    pattern.name = textOr(value, "name", pattern.name);
    pattern.weight = numberOr(value, "w", pattern.weight);
    // `at` makes "bars" mandatory: a missing one throws from the JSON library, without the prefix.
    // A bar may be an empty list, which gives a bar without hits.
    for (const Json& bar : requireList(value.at("bars"), prefix, "bars")) {
        std::vector<PatternHit> hits;
        for (const Json& hit : requireList(bar, prefix, "a bar")) hits.push_back(parseHit(hit, style, prefix));
        pattern.bars.push_back(std::move(hits));
    }
    if (pattern.bars.size() < 1 || pattern.bars.size() > 2) failStylePart(prefix + ": a pattern has 1 or 2 bars");
    return pattern;
}

StylePart parseStylePart(const Json& value, const Style& style, const std::string& prefix) {
    StylePart part;
    // Members read with `at` are required. The others fall back to the defaults of `StylePart`,
    // passed in as the current value.
    part.id = toText(value.at("id"));
    part.role = toText(value.at("role"));
    part.presence = numberOr(value, "presence", part.presence);
    part.category = toText(value.at("category"));
    part.families = parseWeightMap(value.at("families"));
    part.vary = numberOr(value, "vary", part.vary);
    part.swing = boolOr(value, "swing", part.swing);
    part.fixed = boolOr(value, "fixed", part.fixed);
    part.gain = numberOr(value, "gain", part.gain);
    part.excludes = textOr(value, "excludes", part.excludes);
    // Built once the id is known, so faults further down name the part as well, in the form
    // "style/part: no patterns".
    const std::string partPrefix = prefix + "/" + part.id;
    for (const Json& pattern : requireList(value.at("patterns"), partPrefix, "patterns")) {
        part.patterns.push_back(parsePattern(pattern, style, partPrefix));
    }
    if (part.patterns.empty()) failStylePart(partPrefix + ": no patterns");
    return part;
}

// Each setting is optional and leaves the style's default when absent. Values are written straight
// into `style`, some before their check, so after an exception the style must not be used.
void parseFillSettings(const Json& styleObject, Style& style) {
    const std::string& id = style.id;
    if (const Json* weights = findMember(styleObject, "fill_weights")) {
        readFillWeights(*weights, id, true, style.fillWeights);
    }
    if (const Json* legacy = findMember(styleObject, "fill_weights_legacy")) {
        readFillWeights(*legacy, id, false, style.fillWeightsLegacy);
    }
    if (const Json* p2bar = findMember(styleObject, "fill_p2bar")) {
        style.fillP2Bar = toNumber(*p2bar);
        if (!(style.fillP2Bar >= 0.0 && style.fillP2Bar <= 1.0)) failStylePart(id + ": fill_p2bar outside 0..1");
    }
    // A value that is not an object is ignored, but inside an object an unknown name or a weight
    // outside 0 to 100 is a fault.
    if (const Json* intensity = findMember(styleObject, "fill_intensity"); intensity && intensity->is_object()) {
        for (const auto& [name, value] : intensity->items()) {
            if (!isFillIntensityName(name)) failStylePart(id + ": unknown fill intensity " + name);
            const double weight = toNumber(value);
            if (!(weight >= 0.0 && weight <= kFillIntensityMax)) failStylePart(id + ": fill intensity out of range");
            style.fillIntensity[name] = weight;
        }
    }
    if (const Json* ghost = findMember(styleObject, "ghost_density_pct")) {
        style.ghostDensityPct = toNumber(*ghost);
        // A negative density marks "not given" in `Style`. Refusing negative numbers here keeps
        // the text from producing that mark.
        if (!(style.ghostDensityPct >= 0.0 && style.ghostDensityPct <= kGhostDensityMaxPct)) {
            failStylePart(id + ": ghost_density_pct outside 0..60");
        }
    }
    if (const Json* curve = findMember(styleObject, "accent_curve_pct")) {
        for (const Json& value : *curve) style.accentCurvePct.push_back(toNumber(value));
        // The size is cast to a signed type to match `stepsPerBar`. With 16 steps, a curve of 15
        // or 17 values is refused, and so is an empty list.
        if (static_cast<std::int64_t>(style.accentCurvePct.size()) != style.stepsPerBar) {
            failStylePart(id + ": accent_curve_pct needs one value per step");
        }
        for (const double value : style.accentCurvePct) {
            // Both limits are allowed, so 40 and 130 pass. The values are checked only after the
            // count is known to be right.
            if (!(value >= kAccentMinPct && value <= kAccentMaxPct)) failStylePart(id + ": accent value outside 40..130");
        }
    }
}

}  // namespace km
