/*
 * Resolves the id to an index and returns a pointer into the catalog's own entries, which the
 * catalog keeps owning.
 */
#include "generator/catalog_sound.h"

#include "catalog/catalog.h"
#include "generator/ctx.h"

namespace km {

const Sample* catalogSound(const Ctx& ctx, const std::string& id) {
    if (ctx.catalog == nullptr) return nullptr;
    const std::int32_t index = ctx.catalog->indexOf(id);
    return index < 0 ? nullptr : &ctx.catalog->entries[static_cast<std::size_t>(index)];
}

}  // namespace km
