// Groups for the parts a user adds in a role the style never makes itself. The add-part menu
// offers Clap to Tom in every genre; a patterns style that writes no part of a role takes the
// groups the other styles of its family give that role (every style's, when none of its family
// has one), so an added shaker, snap, percussion or tom sounds as the family's would. Profile
// styles draw every role from their own tables and get none. The generator never reads these.
#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "sections.h"

namespace km::rulebook {

namespace {

// The roles of the add-part menu, with the category of the profile tables that holds each
// (none for the percussion slots and the rim, which those tables give otherwise).
struct MenuRole {
    const char* id;
    const char* category;
};
constexpr MenuRole kMenuRoles[] = {
    {"clap", "CLAP"},        {"snare", "SNARE"},     {"rim", nullptr},       {"snap", "SNAP"},
    {"closed_hat", "CLOSED_HAT"}, {"open_hat", "OPEN_HAT"}, {"shaker", "SHAKER"}, {"ride", "RIDE"},
    {"crash", "CRASH"},      {"perc_low", nullptr},  {"perc_mid", nullptr},  {"perc_high", nullptr},
    {"tom", "TOM"},
};

// Library 2 plays the style's own parts; rule pack wp2 (library 3) adds the parts it lists.
bool makesRole(const std::vector<Part>& parts, const std::string& role) {
    return std::any_of(parts.begin(), parts.end(), [&](const Part& p) { return p.role == role; });
}

// Weights summed over sources, each source counting as much as any other.
class Pool {
public:
    void add(const Weights& source) {
        double total = 0;
        for (const auto& [group, weight] : source) total += weight;
        if (total <= 0) return;
        for (const auto& [group, weight] : source) {
            const auto same = [&](const auto& entry) { return entry.first == group; };
            auto it = std::find_if(sum_.begin(), sum_.end(), same);
            if (it == sum_.end()) it = sum_.insert(sum_.end(), {group, 0.0});
            it->second += 100.0 * weight / total;
        }
        ++sources_;
    }
    bool empty() const { return sources_ == 0; }
    // Whole percentages, at least 1, heaviest first (ties in the order met).
    Weights percentages() const {
        Weights out = sum_;
        for (auto& [group, weight] : out) weight = std::max(1.0, std::round(weight / sources_));
        std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
        return out;
    }

private:
    Weights sum_;
    int sources_ = 0;
};

const Weights* profileTable(const NamedWeights& tables, const char* category) {
    for (const auto& [name, table] : tables) {
        if (category != nullptr && name == category) return &table;
    }
    return nullptr;
}

// What `peer` gives the role, into the library-2 and library-3 pools.
void addPeer(const StyleDef& peer, const MenuRole& role, Pool& pool2, Pool& pool3) {
    if (peer.profile) {
        const Weights* table = profileTable(peer.tables.familyWeights, role.category);
        if (table == nullptr) return;
        const Weights* given3 = profileTable(peer.wp2.families, role.category);
        pool2.add(*table);
        pool3.add(given3 != nullptr ? *given3 : carriedOver(*table));
        return;
    }
    const auto addPart = [&](const Part& p) {
        if (p.role != role.id) return;
        pool2.add(p.families);
        pool3.add(p.families3.empty() ? carriedOver(p.families) : p.families3);
    };
    for (const Part& p : peer.parts) addPart(p);
    for (const Part& p : peer.wp2.addParts) addPart(p);
    // Under rule pack wp3 a style's crash comes from its banks of library 3.
    if (std::string(role.id) == "crash" && !peer.wp3.banks.empty()) pool3.add(peer.wp3.banks);
}

}  // namespace

void giveAddedPartGroups(std::vector<StyleDef>& styles) {
    for (StyleDef& style : styles) {
        if (style.profile) continue;
        for (const MenuRole& role : kMenuRoles) {
            const bool need2 = !makesRole(style.parts, role.id);
            const bool need3 = need2 && !makesRole(style.wp2.addParts, role.id);
            if (!need2) continue;
            Pool family2, family3, every2, every3;
            for (const StyleDef& peer : styles) {
                if (&peer == &style) continue;
                if (peer.family == style.family) addPeer(peer, role, family2, family3);
                addPeer(peer, role, every2, every3);
            }
            const Pool& pool2 = family2.empty() ? every2 : family2;
            const Pool& pool3 = family3.empty() ? every3 : family3;
            if (pool2.empty() || pool3.empty()) throw std::runtime_error(style.id + ": no style has a " + role.id);
            if (style.packs) {
                style.addedGroups.emplace_back(role.id, pool2.percentages());
                if (need3) style.addedGroups3.emplace_back(role.id, pool3.percentages());
                continue;
            }
            // Without rule pack wp2 the style's one table serves both libraries: the groups a
            // library lacks have no sounds there and are passed over.
            Pool both;
            both.add(pool2.percentages());
            both.add(pool3.percentages());
            style.addedGroups.emplace_back(role.id, both.percentages());
        }
    }
}

}  // namespace km::rulebook
