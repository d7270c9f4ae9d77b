// The shaped sounds of the parts being published, by key: a part whose key was rendered before is
// given the same sound again, so only a changed part is rendered anew. Each publication takes the
// sounds it uses; what it no longer uses is handed back for the keep-alive lists, because voices
// may still be playing it.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "engine/shaped_sound.h"
#include "model/loop.h"

namespace km {

class ShapedSoundCache {
public:
    using Sound = std::shared_ptr<const ShapedSound>;

    // The part's shaped sound: the cached one for its key, else a new render (null when its sample
    // is not in the catalog). It stays cached through the next finishPass.
    Sound take(const Track& part, const Catalog& catalog);
    // Ends a publication: the cache keeps exactly the sounds taken since the last one; the others
    // are returned.
    std::vector<Sound> finishPass();
    // Empties the cache (the catalog changed) and returns everything it held.
    std::vector<Sound> clear();

    std::size_t size() const { return cached_.size(); }

private:
    std::map<std::string, Sound> cached_;
    std::map<std::string, Sound> taken_;
};

}  // namespace km
