/*
 * Chooses how strongly each fill kind weighs for a style. A style's own table wins; otherwise its
 * group is looked up among the families, and the row found is spread over the first names of
 * kFillKindNames.
 */
#include "rules/fill_weights.h"

#include <array>
#include <string_view>

#include "model/fill_kind.h"
#include "rules/style.h"

namespace km {

namespace {

// Weights of snare_roll, tom_run, cymbal_swell, kick_drop, half_time, stutter, open_hat_lift,
// clap_flam; clap_run, perc_run and hat_roll have no default weight.
constexpr int kDefaultKinds = 8;
using DefaultRow = std::array<double, kDefaultKinds>;

struct FamilyRow {
    std::string_view family;
    DefaultRow weights;
};

// Each of these rows adds up to 100, here 12 + 14 + 16 + 22 + 6 + 14 + 12 + 4.
constexpr DefaultRow kTechno{12, 14, 16, 22, 6, 14, 12, 4};
constexpr DefaultRow kTrance{30, 8, 22, 16, 4, 10, 8, 2};
constexpr DefaultRow kBreaks{22, 10, 8, 12, 18, 22, 4, 4};
constexpr DefaultRow kHipHop{10, 8, 6, 26, 14, 22, 6, 8};
constexpr DefaultRow kWorld{12, 30, 6, 14, 4, 6, 10, 18};
constexpr DefaultRow kBand{26, 32, 14, 6, 8, 4, 6, 4};
constexpr DefaultRow kHouse{24, 10, 12, 18, 4, 8, 16, 8};

constexpr FamilyRow kFamilyRows[] = {
    {"Techno", kTechno},
    {"Trance", kTrance},
    {"Hard Dance", kTrance},
    {"Breaks & Bass", kBreaks},
    {"Hip-hop & Trap", kHipHop},
    {"Latin & Caribbean", kWorld},
    {"Africa", kWorld},
    {"Arabic & Turkish", kWorld},
    {"South Asia", kWorld},
    {"Pop & Rock", kBand},
    {"Disco & Funk", kBand},
    {"Downtempo & Jazz", kBand},
};

// The group must match exactly; no style or an unlisted group falls back to the house row.
const DefaultRow& rowOf(const Style* style) {
    if (style != nullptr)
        for (const FamilyRow& row : kFamilyRows)
            if (row.family == style->group) return row.weights;
    return kHouse;
}

}  // namespace

WeightMap defaultFillWeights(const Style* style) {
    const DefaultRow& row = rowOf(style);
    WeightMap weights;
    // Position links weight and name, so reordering the first eight names would shift the weights.
    for (int kind = 0; kind < kDefaultKinds; ++kind) weights[kFillKindNames[kind]] = row[kind];
    return weights;
}

WeightMap fillWeights(const Style* style) {
    // The own table replaces the default whole; the two are not merged.
    if (style != nullptr && !style->fillWeights.empty()) return style->fillWeights;
    return defaultFillWeights(style);
}

}  // namespace km
