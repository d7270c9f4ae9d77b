// Small typed reads on the rulebook's JSON, shared by the rulebook, library-3 and rule-pack readers.
// Three forms of access: required keys (`at`), keys with a default (present with the wrong type
// still fails), and members that read as null when missing. Every failure is the JSON library's
// own exception, so the reader reports it with the library's text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The JSON type's declaration only: the library's full header is large, and most files that include
// the rules never read a document. The readers include <nlohmann/json.hpp> themselves.
#include <nlohmann/json_fwd.hpp>

#include "rules/json_object_map.h"

namespace km {

// Members in the order they were added, found by a hash index (json_object_map.h).
using Json = nlohmann::basic_json<JsonObjectMap>;

// Any JSON number or boolean: fractions cut toward zero, out-of-range values saturate, true and
// false read as 1 and 0. Other types fail with the library's "type must be number" error.
std::int32_t toInt32(const Json& value);
// A step the rulebook writes from 1, as stored from 0 (read like toInt32).
std::int32_t toZeroBasedStep(const Json& value);
// JSON numbers only (integer, unsigned or fraction); a boolean fails.
double toNumber(const Json& value);
std::string toText(const Json& value);
bool toBool(const Json& value);

// The member under `key`; a missing member reads as null. Null itself reads as an object without
// members; any other non-object fails like the library's operator[] does.
const Json& memberOrNull(const Json& object, std::string_view key);

// The member under `key`, or nullptr when `object` is no object or lacks it.
const Json* findMember(const Json& object, std::string_view key);
bool hasMember(const Json& object, std::string_view key);

// Keys with a default: absent gives the default, present is converted (and may fail);
// `object` must be an object.
std::int32_t int32Or(const Json& object, std::string_view key, std::int32_t fallback);
double numberOr(const Json& object, std::string_view key, double fallback);
std::string textOr(const Json& object, std::string_view key, const std::string& fallback);
bool boolOr(const Json& object, std::string_view key, bool fallback);

}  // namespace km
