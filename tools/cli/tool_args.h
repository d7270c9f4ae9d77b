// Command-line values of our tools, read strictly: a value is taken whole or refused, never
// clamped, wrapped or cut at the first odd character, and a refusal names the option and the
// value in one line.
#pragma once

#include <cstdint>
#include <string>

namespace kmtool {

// Decimal digits only (no sign, no spaces) within lo..hi.
bool readWhole(const std::string& text, std::uint64_t lo, std::uint64_t hi, std::uint64_t& out);

// A finite decimal number within lo..hi, nothing after it.
bool readDecimal(const std::string& text, double lo, double hi, double& out);

// "<tool>: <option> takes <what>, not "<value>"".
std::string badValue(const std::string& tool, const std::string& option, const std::string& what,
                     const std::string& value);

}  // namespace kmtool
