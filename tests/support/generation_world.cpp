/*
 * Reads the rulebook and builds the catalog once, in the constructor; contexts made later share
 * that one catalog.
 */
#include "support/generation_world.h"

#include <stdexcept>

#include "support/generation_fixtures.h"
#include "support/generation_libraries.h"

namespace kmtest {

GenerationWorld::GenerationWorld(const Json& doc, std::int32_t libraryVersion, int perGroup,
                                 const std::function<bool(const std::string&)>& keepGroup) {
    std::string error;
    base_ = std::make_shared<const km::Rules>(readRulebook(doc, &error));
    if (!error.empty()) throw std::runtime_error(error);
    rules_ = base_.get();
    if (libraryVersion >= 3) {
        if (!base_->library3) throw std::runtime_error("the fixture rulebook has no library-3 variant");
        // Points into base_, which holds the variant, so base_ has to live as long as rules_ is
        // used.
        rules_ = base_->library3.get();
    }
    catalog_ = inventoryCatalog(*rules_, libraryVersion, perGroup, keepGroup);
}

km::Ctx GenerationWorld::context(const std::string& styleId, int ownShare) const {
    km::Ctx ctx = contextFor(*rules_, styleId);
    // A borrowed pointer: the context must not outlive this world.
    ctx.catalog = catalog_.get();
    ctx.own_share = ownShare;
    return ctx;
}

}  // namespace kmtest
