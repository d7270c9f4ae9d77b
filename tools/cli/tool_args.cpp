/*
 * Turns option text into numbers and writes out only after all checks pass, so a refused value
 * leaves the caller's variable as it was; badValue words the refusal.
 */
#include "cli/tool_args.h"

#include <cmath>
#include <cstdlib>

namespace kmtool {

bool readWhole(const std::string& text, std::uint64_t lo, std::uint64_t hi, std::uint64_t& out) {
    if (text.empty() || text.size() > 20) return false;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tested before multiplying: after 1844674407370955161 a digit 5 still passes and a 6 is
        // refused.
        if (value > (UINT64_MAX - digit) / 10) return false;  // beyond 2^64-1
        value = value * 10 + digit;
    }
    if (value < lo || value > hi) return false;
    out = value;
    return true;
}

bool readDecimal(const std::string& text, double lo, double hi, double& out) {
    if (text.empty() || text.front() == ' ' || text.front() == '\t') return false;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // strtod also reads "inf" and "nan", and NaN would slip through both range tests, hence
    // isfinite.
    if (end != text.c_str() + text.size() || !std::isfinite(value) || value < lo || value > hi) return false;
    out = value;
    return true;
}

std::string badValue(const std::string& tool, const std::string& option, const std::string& what,
                     const std::string& value) {
    return tool + ": " + option + " takes " + what + ", not \"" + value + "\"";
}

}  // namespace kmtool
