/*
 * Looks up a part by id with an optional error text, and copies a loop without that part for use
 * as context.
 */
#include "edit/part_lookup.h"

namespace km::ops {

Track* findTrack(Loop& loop, const std::string& id, std::string* message) {
    Track* part = km::findTrack(loop, id);
    if (!part && message) *message = "no track '" + id + "'";
    return part;
}

Loop loopWithoutPart(const Loop& loop, const std::string& id) {
    Loop context = loop;
    std::erase_if(context.tracks, [&](const Track& t) { return t.id == id; });
    return context;
}

}  // namespace km::ops
