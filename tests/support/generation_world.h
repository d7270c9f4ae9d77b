// A rulebook read from a fixture document, a catalog without audio for one of its editions, and
// contexts for its styles: everything a generation test needs, held together.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "catalog/catalog.h"
#include "generator/ctx.h"
#include "rules/rules.h"
#include "support/fixture_rulebooks.h"

namespace kmtest {

class GenerationWorld {
public:
    // Library version 3 uses the document's library-3 variant, 2 its base rules. `perGroup`
    // sounds of every inventory group that `keepGroup` accepts (all without one).
    GenerationWorld(const Json& doc, std::int32_t libraryVersion, int perGroup = 2,
                    const std::function<bool(const std::string&)>& keepGroup = {});

    const km::Rules& rules() const { return *rules_; }
    const km::Catalog& catalog() const { return *catalog_; }
    km::Catalog& catalog() { return *catalog_; }
    // A context for the style, which must exist.
    km::Ctx context(const std::string& styleId, int ownShare = -1) const;

private:
    std::shared_ptr<const km::Rules> base_;
    const km::Rules* rules_ = nullptr;
    std::shared_ptr<km::Catalog> catalog_;
};

}  // namespace kmtest
