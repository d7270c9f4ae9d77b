// The context every generation and edit receives: which rulebook, which genre, which catalog,
// and two per-call values. It owns nothing it points to.
#pragma once

#include <map>
#include <string>

#include "model/role.h"

namespace km {

class Rules;
struct Style;
class Catalog;
struct Loop;
struct Track;
struct Wp2Global;
struct Figure;
class Rng;

struct Ctx {
    const Rules* rules = nullptr;
    const Style* style = nullptr;
    const Catalog* catalog = nullptr;
    int own_share = -1;  // percent of sample picks from the user's own sounds; -1 no split
    double bpm = 0.0;    // tempo of the loop being built; 0 or less when unknown

    // Rule-pack switches; each requires the one before it.
    bool wp2Active() const;
    bool wp3Active() const;
    bool wp5Active() const;
    bool wp6SwingActive() const;
    bool p27Active() const;

    int wp2RulesVersion() const;
    // The rules version a loop made under this context records: 4..8 by the deepest pack, else 3.
    int rulesVersion() const;

    // Whether a new loop of the style starts with the hats choking each other.
    bool hatChokeDefault() const;
    // The rule packs' permission for a sound group at a tempo. Asks only whether the rulebook
    // carries wp2, not whether the style is a wp2 style.
    bool groupAllowed(const std::string& group, double tempo, bool fourOnFloor) const;
    // The group is one that only a special part may bring in as a new sound.
    bool isSpecialOnlyGroup(const std::string& group) const;
    // The chance lowered to the style's p27 crash cap, when p27 applies and the style has one.
    double capCrashChance(double chance) const;

    // The wp2 limits of special groups, asked of a part's hits (figure_limits.cpp).
    bool figureFitsGroup(const Loop& loop, const Track& part, const std::string& group) const;

    // The rhythm the wp2 rule pack gives the part, when it gives one: true with `out` set; false
    // when the caller writes the rhythm its own way (pack_figures.cpp).
    bool wp2Figure(const Loop& loop, const Track& track, Rng& rng, Figure& out) const;

    // Extra parts of the wp2 rule pack. The world kick comes with at most one low percussion or
    // tom part (`lowParts`) and answers whether it was added (world_kick.cpp); ear candy fills up
    // to the style's number of free percussion slots (ear_candy.cpp).
    bool addWorldKick(Loop& loop, int lowParts) const;
    void addEarCandy(Loop& loop, int freeSlots) const;

    // The wp2 layer under the backbeat part and the no-roll marks (backbeat_layers.cpp).
    void addLayers(Loop& loop) const;
    // The group weights a layer of `role` draws from: the first style part of that role in a
    // patterns style, else the style's family weights of `category`; null when there are none.
    const std::map<std::string, double>* layerWeights(Role role, const std::string& category) const;

    // Swing and master-effect settings of a new variation (variation_feel.cpp).
    void applyVariationFeel(Loop& loop, const Loop* previous) const;
};

// The wp2 data of the process-wide rulebook: of its library-3 variant when it has one.
const Wp2Global& wp2Block();

}  // namespace km
