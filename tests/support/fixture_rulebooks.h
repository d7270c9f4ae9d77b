// Small rulebooks for the tests: three styles (a profile style, a patterns style and a
// 24-step patterns style), a library-3 section and one entry per rule pack, built as
// insertion-ordered JSON so that text order is kept.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "rules/rules.h"

namespace kmtest {

using Json = nlohmann::ordered_json;

Json profileStyleFixture();   // "classic_house"
Json patternsStyleFixture();  // "techno"
Json gridStyleFixture();      // "afro_6_8": 24 steps of 6, no swing, not in any rule pack
Json library3Fixture();
Json wp2Fixture();
Json wp3Fixture();
Json wp5Fixture();
Json wp6Fixture();
Json p27Fixture();

// The main sections and the three styles, without "library3" and the packs.
Json baseRulebookFixture();
// Everything: the base sections, "library3" and the five packs.
Json fullRulebookFixture();

// Marks an edit that removes the member instead of setting it.
inline constexpr const char* kErase = "<erase>";

// `doc` with one edit: the JSON text `value` set at the JSON pointer, or the member removed.
Json mutated(Json doc, const std::string& pointer, const std::string& value);

// Reads `doc` as rulebook text, as the program reads its embedded one.
km::Rules readRulebook(const Json& doc, std::string* error = nullptr);

// The full fixture rulebook, read once, and its library-3 variant.
const km::Rules& fixtureBase();
const km::Rules& fixtureVariant();

// The library-3 variant of the full fixture rulebook after edits (JSON pointer, JSON text or
// kErase) made in order; read once per distinct edit list.
using FixtureEdits = std::vector<std::pair<std::string, std::string>>;
const km::Rules& fixtureVariantWith(const FixtureEdits& edits);

}  // namespace kmtest
