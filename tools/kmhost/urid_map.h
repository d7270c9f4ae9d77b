// URIs and the numbers LV2 passes in their place (URIDs), both ways. The URIs come from the plug-in
// and from state files anyone may have written (every property key of a state is mapped), so they
// are looked up through the keyed hash (decision D62): no choice of names costs more than ordinary
// ones. Each URI is kept once, where the text unmap() hands out stays for the map's life.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

#include "model/keyed_hash.h"

namespace kmhost {

class UridMap {
public:
    // The URI's number, from 1 on; 0 (no URID, as LV2 has it) when memory runs out.
    std::uint32_t map(const char* uri) noexcept;
    // The URI of a number, or null for one never handed out.
    const char* unmap(std::uint32_t id) const noexcept;
    // How many URIs share the fullest slot of the table: a handful, however the names were made.
    std::size_t largestSlot() const;

private:
    std::deque<std::string> uris_;            // by number less one; a deque never moves them
    km::KeyedViewMap<std::uint32_t> ids_;     // views into uris_
};

}  // namespace kmhost
