// A rulebook, a style and a catalog built in code for the finishing passes: every rule pack on,
// one style, and sounds whose lengths are known without audio.
#pragma once

#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "generator/ctx.h"
#include "model/loop.h"
#include "rules/rules.h"
#include "rules/style.h"
#include "support/generation_fixtures.h"

namespace kmtest {

class PackWorld {
public:
    PackWorld();
    PackWorld(const PackWorld&) = delete;
    PackWorld& operator=(const PackWorld&) = delete;

    km::Rules rules;
    km::Style style;
    km::Catalog catalog;

    km::Ctx ctx() const;

    // A catalog entry of `group` whose audible length is `activeMs` (measured, audio released).
    km::Sample& addSound(const std::string& id, const std::string& group, double activeMs,
                         const std::string& category = "");
};

// The ids of the loop's parts, in order.
std::vector<std::string> trackIds(const km::Loop& loop);

// Two bars of 16 steps at 120 BPM, rules version 8, genre of the world's style: a four-on-the-floor
// kick, a clap on the backbeats and a closed hat on the eighths.
km::Loop packLoop(const PackWorld& world);

}  // namespace kmtest
