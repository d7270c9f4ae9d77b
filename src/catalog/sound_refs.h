// Saved sound references of loops and kits. A plain id belongs to the library version its owner
// records ("lib" of the loop or kit); a reference that could not be resolved is kept with its
// version in front, "lib2:Clap_Classic_9", so that a later catalog of that version still finds it.
// Ids of indexed outside sounds ("lib_" + group + "_" + 12 hex digits) never look prefixed.
#pragma once

#include <cstdint>
#include <string>

#include "model/loop.h"
#include "rules/rules.h"

namespace km {

class Catalog;

// "lib" + 1..3 digits + ":" + a non-empty id. `version` and `id` are set whenever the text has
// that shape; the result is true only when the version is above 0.
bool parseLibRef(const std::string& ref, std::int32_t& version, std::string& id);
bool isLibRef(const std::string& ref);

// `ref` unchanged when it is already prefixed, else "lib<version>:" + ref.
std::string makeLibRef(std::int32_t version, const std::string& ref);

// The id of a prefixed reference, else the whole text.
std::string stripLibRef(const std::string& ref);

// The catalog id `ref` stands for (its own version when prefixed, else `defaultVersion`), or
// empty. Versions this rulebook does not know (4 and above) resolve only to the user's own sounds.
std::string resolveSoundRef(const Catalog& catalog, const std::string& ref, std::int32_t defaultVersion);
std::string resolveSoundRef(const Catalog& catalog, const std::string& ref, std::int32_t defaultVersion,
                            const Rules& baseRules);

// Moves every sound reference of `loop` to the catalog's library version; returns the number of
// main sounds that could not be resolved (0 when nothing had to move).
std::int32_t migrateSoundRefs(Loop& loop, const Catalog& catalog);
std::int32_t migrateSoundRefs(Loop& loop, const Catalog& catalog, const Rules& baseRules);

}  // namespace km
