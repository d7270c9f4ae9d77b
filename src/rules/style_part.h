// Parts and weighted patterns of a "patterns"-engine style, weight tables, and the fill settings
// every style may carry. The readers stop at the first fault with a message naming the style.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "rules/json_read.h"

namespace km {

struct Style;

// Name to weight, ordered by name byte for byte whatever the text's order.
using WeightMap = std::map<std::string, double>;

// One hit of a pattern bar; the step counts from 0 (the rulebook writes it from 1).
struct PatternHit {
    std::int32_t step = 0;
    std::int32_t velocity = 100;

    bool operator==(const PatternHit&) const = default;
};

// One named rhythm of one or two bars.
struct Pattern {
    std::string name = "p";
    double weight = 1.0;
    std::vector<std::vector<PatternHit>> bars;
};

// One part of a "patterns"-engine style.
struct StylePart {
    std::string id;
    std::string role;       // a role id of the role table; not checked here
    double presence = 100.0;
    std::string category;   // the inventory category its sounds come from
    WeightMap families;     // sample group to weight
    std::vector<Pattern> patterns;
    double vary = 30.0;
    bool swing = true;
    bool fixed = false;
    double gain = 30.0;
    std::string excludes;   // id of a part of the same style this part keeps out; empty for none
};

// Every member whose value is a JSON number; anything that is not an object gives an empty map.
WeightMap parseWeightMap(const Json& value);

// `style` supplies the grid for the step check; `prefix` leads the messages (the style's key).
StylePart parseStylePart(const Json& value, const Style& style, const std::string& prefix);

// `prefix` is the whole message prefix of the pattern (style key + "/" + part id).
Pattern parsePattern(const Json& value, const Style& style, const std::string& prefix);

// Reads the six fill settings of `styleObject` into `style`, whose id and grid are already set.
void parseFillSettings(const Json& styleObject, Style& style);

}  // namespace km
