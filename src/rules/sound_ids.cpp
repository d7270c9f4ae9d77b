/*
 * Translates sound ids and bank names between library versions and builds the normalized key of a
 * folder path. The conversions are plain table lookups in `Rules`; a name without an entry usually
 * passes through unchanged. Version 1 ids are first brought to version 2 and only then to version
 * 3.
 */
#include "rules/sound_ids.h"

#include "model/ascii.h"

namespace km {

namespace {

constexpr std::int32_t kLegacyLibrary = 1;  // every version below 2 counts as version 1
constexpr std::int32_t kLibrary3 = 3;       // every version above 3 counts as version 3

bool isBlank(char c) { return c == ' '; }

}  // namespace

std::string normalizeFolderKey(const std::string& path) {
    std::string key;
    for (const char c : path) {
        if (c == '\\' || c == '/') {
            // Runs of blanks were already reduced to one, so a single pop is enough. "A _/ B__C/"
            // becomes "a/b c".
            if (!key.empty() && isBlank(key.back())) key.pop_back();
            key.push_back('/');
        } else if (c == '_' || c == ' ') {
            if (key.empty() || isBlank(key.back()) || key.back() == '/') continue;
            key.push_back(' ');
        } else {
            key.push_back(lowerAscii(c));
        }
    }
    while (!key.empty() && (key.back() == '/' || isBlank(key.back()))) key.pop_back();
    return key;
}

std::string Rules::mapBank(const std::string& bank) const {
    const auto it = bankMap2To3.find(bank);
    if (it == bankMap2To3.end() || it->second.empty()) return bank;
    // Highest share wins; among equal shares the first in byte order.
    double best = -1.0;
    // Starting at -1 lets a share of 0 still be chosen. With shares A 40, B 60, C 60 the result is
    // B, as C is not strictly greater.
    std::string chosen;
    for (const auto& [target, share] : it->second) {
        if (share > best) {
            best = share;
            chosen = target;
        }
    }
    return chosen;
}

std::string Rules::legacyId(const std::string& name, std::int32_t from) const {
    if (from <= kLegacyLibrary) {
        const auto it = legacyIds.find(name);
        if (it != legacyIds.end()) return it->second;
    }
    return name;
}

std::string Rules::convertSoundId(const std::string& name, std::int32_t from, std::int32_t to) const {
    // The base rules take the 2-to-3 tables from their variant; inside the variant `library3` is
    // null and it uses its own. The version-1 step below still reads this object's `legacyIds`.
    const Rules& tables = library3 ? *library3 : *this;
    const std::string n = from <= kLegacyLibrary ? legacyId(name, from) : name;
    if (to >= kLibrary3) {
        if (from >= kLibrary3) return n;
        const auto it = tables.ids2To3.find(n);
        return it == tables.ids2To3.end() ? n : it->second;
    }
    if (from < kLibrary3) return n;
    // The explicit way back is tried first, so an id listed there converts even when one of the
    // checks below would reject it. An empty result tells the caller that no counterpart exists.
    const auto back = tables.ids3To2.find(n);
    if (back != tables.ids3To2.end()) return back->second;
    // The version-2 namesake is another sound: there is no version-2 form.
    if (tables.namesWithOtherAudioIn2.count(n) != 0 || tables.ids2To3.count(n) != 0) return {};
    return n;
}

}  // namespace km
