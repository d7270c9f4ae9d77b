// The rulebook compiled into the program is exactly what tools/rulebook writes.
#include <gtest/gtest.h>

#include <string>

#include "rulebook_text.h"
#include "rules/embedded_rules.h"

namespace km {
namespace {

std::string embeddedRulebookText() {
    return std::string(reinterpret_cast<const char*>(embedded::rulesJson), embedded::rulesJsonSize);
}

TEST(ShippedRulebook, EmbeddedTextIsWhatTheGeneratorWrites) {
    const std::string generated = rulebook::rulebookText();
    const std::string shipped = embeddedRulebookText();
    if (generated == shipped) return;
    std::size_t at = 0;
    while (at < generated.size() && at < shipped.size() && generated[at] == shipped[at]) ++at;
    ADD_FAILURE() << "resources/rules.json is not what tools/rulebook writes (first difference at byte " << at
                  << " of " << shipped.size() << "; the generator writes " << generated.size()
                  << " bytes). Rebuild the target km_rulebook_regen and commit the file.";
}

TEST(ShippedRulebook, GeneratorIsDeterministic) {
    EXPECT_EQ(rulebook::rulebookText(), rulebook::rulebookText());
}

}  // namespace
}  // namespace km
