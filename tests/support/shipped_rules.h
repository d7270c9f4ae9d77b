// The embedded rulebook as the tests of its content read it.
#pragma once

#include <stdexcept>
#include <string>

#include "rules/rulebook.h"
#include "rules/rules.h"
#include "rules/style.h"

namespace kmtest {

inline const km::Rules& shippedBase() { return km::rules(); }
inline const km::Rules& shippedVariant() { return *km::rules().library3; }

// A style of the base rules, or of the library-3 variant; a missing one fails the test.
inline const km::Style& styleOf(const km::Rules& rules, const std::string& id) {
    const km::Style* style = rules.findStyle(id);
    if (!style) throw std::runtime_error("no style " + id);
    return *style;
}
inline const km::Style& shippedStyle(const std::string& id) { return styleOf(shippedBase(), id); }
inline const km::Style& shippedVariantStyle(const std::string& id) { return styleOf(shippedVariant(), id); }

}  // namespace kmtest
