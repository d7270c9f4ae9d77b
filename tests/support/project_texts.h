// JSON texts of the shapes whose reading once grew faster than their size (one object of very many
// keys, one array of very many numbers), alone or inside a project text.
#pragma once

#include <cstddef>
#include <string>

namespace kmtest {

// {"k0":0,"k1":0,...}: one object of `keys` members.
std::string keyFlood(std::size_t keys);
// [0,1,...,9,0,...]: one array of `numbers` one-digit numbers (two bytes each).
std::string numberArray(std::size_t numbers);

// `projectText` (an object) with a member `name` holding the JSON `value` put before its own.
std::string withLeadingMember(const std::string& projectText, const std::string& name, const std::string& value);
// `projectText` with the members of `object` (an object's text) put before its own.
std::string withLeadingMembers(const std::string& projectText, const std::string& object);

}  // namespace kmtest
