/*
 * Reads and writes the "lib<version>:" prefix and finds the catalog id a saved reference stands
 * for. resolveSoundRef splits off the prefix, has the rulebook convert the id, and accepts the
 * result only when the catalog holds it. migrateSoundRefs runs this over the sample and layer of
 * every track and then records the new version in the loop. The overloads without a Rules argument
 * pass rules().
 */
#include "catalog/sound_refs.h"

#include "catalog/catalog.h"
#include "catalog/library_version.h"
#include "rules/rulebook.h"

namespace km {

namespace {

constexpr std::string_view kLibRefPrefix = "lib";
// Versions up to this one are known to the rulebook's id tables.
constexpr std::int32_t kNewestKnownLibraryVersion = 3;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The catalog version a catalog's references are moved to.
std::int32_t targetVersion(const Catalog& catalog) { return catalog.library_version > 2 ? 3 : 2; }

// "lib" + 1..3 digits + ":" + something, whatever the digits say.
bool hasLibRefShape(const std::string& ref, std::int32_t& version, std::string& id) {
    // The shortest valid text is six characters, "lib2:X", so ref[3] to ref[5] can be read without
    // a further check.
    if (ref.size() < 6 || ref.compare(0, kLibRefPrefix.size(), kLibRefPrefix) != 0 || !isDigit(ref[3])) return false;
    std::size_t colon = 4;
    // "lib12:Kick" has a digit at 4 but none at 5, so the colon must be at 5. A fourth digit would
    // stand where the colon belongs and is refused.
    if (isDigit(ref[4])) colon = isDigit(ref[5]) ? 6 : 5;
    if (colon >= ref.size() || ref[colon] != ':' || colon + 1 >= ref.size()) return false;
    std::int32_t value = 0;
    for (std::size_t i = 3; i < colon; ++i) value = value * 10 + (ref[i] - '0');
    version = value;
    id = ref.substr(colon + 1);
    return true;
}

}  // namespace

bool parseLibRef(const std::string& ref, std::int32_t& version, std::string& id) {
    return hasLibRefShape(ref, version, id) && version > 0;
}

bool isLibRef(const std::string& ref) {
    std::int32_t version = 0;
    std::string id;
    return parseLibRef(ref, version, id);
}

std::string makeLibRef(std::int32_t version, const std::string& ref) {
    // An existing prefix wins over `version`, so repeated migrations do not stack prefixes.
    if (isLibRef(ref)) return ref;
    return std::string(kLibRefPrefix) + std::to_string(version) + ":" + ref;
}

std::string stripLibRef(const std::string& ref) {
    std::int32_t version = 0;
    std::string id;
    return parseLibRef(ref, version, id) ? id : ref;
}

std::string resolveSoundRef(const Catalog& catalog, const std::string& ref, std::int32_t defaultVersion) {
    return resolveSoundRef(catalog, ref, defaultVersion, rules());
}

std::string resolveSoundRef(const Catalog& catalog, const std::string& ref, std::int32_t defaultVersion,
                            const Rules& baseRules) {
    std::int32_t version = defaultVersion;
    std::string id = ref;
    std::int32_t prefixVersion = 0;
    std::string prefixId;
    // The shape alone counts here: "lib0:X" is looked up as X in `defaultVersion`.
    if (hasLibRefShape(ref, prefixVersion, prefixId)) {
        id = prefixId;
        if (prefixVersion > 0) version = prefixVersion;
    }
    if (version <= kNewestKnownLibraryVersion) {
        const std::string candidate = baseRules.convertSoundId(id, version, catalog.library_version);
        return !candidate.empty() && catalog.indexOf(candidate) >= 0 ? candidate : std::string();
    }
    // A library newer than this rulebook: only the user's own sounds keep their ids across editions.
    for (const Sample& entry : catalog.entries) {
        if (entry.id == id && entry.own_sound) return id;
    }
    return {};
}

std::int32_t migrateSoundRefs(Loop& loop, const Catalog& catalog) { return migrateSoundRefs(loop, catalog, rules()); }

std::int32_t migrateSoundRefs(Loop& loop, const Catalog& catalog, const Rules& baseRules) {
    const std::int32_t target = targetVersion(catalog);
    // A prefixed reference forces a new attempt even when the versions agree, since this catalog
    // may hold what an earlier one lacked.
    bool needed = loop.lib != target;
    for (const Track& track : loop.tracks) {
        if (isLibRef(track.sample) || isLibRef(track.layer)) needed = true;
    }
    if (!needed) return 0;

    // Plain references belong to this version until the last track is done, so loop.lib is changed
    // only after the loop.
    const std::int32_t from = loop.lib;
    const Rules& bankRules = rulesForLibraryVersion(target, baseRules);
    std::int32_t unresolved = 0;
    for (Track& track : loop.tracks) {
        auto migrate = [&](std::string& ref, bool mainSound) {
            if (ref.empty()) return;
            const std::string resolved = resolveSoundRef(catalog, ref, from, baseRules);
            if (!resolved.empty()) {
                ref = resolved;
                // A resolved id names an entry of this catalog, which the index relies on.
                if (mainSound) track.group = catalog.entries[static_cast<std::size_t>(catalog.indexOf(resolved))].groupName();
                return;
            }
            if (mainSound) {
                ++unresolved;
                if (target > 2 && from <= 2) track.group = bankRules.mapBank(track.group);
            }
            // With a move from 2 to 3, an unresolved "Clap" becomes "lib2:Clap", because loop.lib
            // will no longer say 2. Without a version change the plain id stays correct.
            if (from != target) ref = makeLibRef(from, ref);
        };
        migrate(track.sample, true);
        migrate(track.layer, false);
    }
    loop.lib = target;
    return unresolved;
}

}  // namespace km
