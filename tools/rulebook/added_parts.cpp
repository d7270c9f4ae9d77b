// Groups and levels for the parts a user adds in a role the style never makes itself. The add-part
// menu offers Clap to Tom in every genre; a patterns style that writes no part of a role takes the
// groups the other styles of its family give that role (every style's, when none of its family
// has one), so an added shaker, snap, percussion or tom sounds as the family's would, and a level
// that sits it among the style's own parts rather than at the kick's. Profile styles draw every
// role from their own tables and get none. The generator never reads these.
#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "sections.h"

namespace km::rulebook {

namespace {

// The roles of the add-part menu, with the category of the profile tables that holds each
// (none for the percussion slots and the rim, which those tables give otherwise) and the name
// the profile level table gives the role.
struct MenuRole {
    const char* id;
    const char* category;
    const char* levelName;
};
constexpr MenuRole kMenuRoles[] = {
    {"clap", "CLAP", "clap"},
    {"snare", "SNARE", "snare"},
    {"rim", nullptr, "rim"},
    {"snap", "SNAP", "snap"},
    {"closed_hat", "CLOSED_HAT", "closed_hat"},
    {"open_hat", "OPEN_HAT", "open_hat"},
    {"shaker", "SHAKER", "shaker"},
    {"ride", "RIDE", "ride"},
    {"crash", "CRASH", "crash"},
    {"perc_low", nullptr, "low_perc"},
    {"perc_mid", nullptr, "mid_perc"},
    {"perc_high", nullptr, "high_perc"},
    {"tom", "TOM", "tom"},
};

const MenuRole& menuRole(std::string_view id) {
    for (const MenuRole& role : kMenuRoles)
        if (id == role.id) return role;
    throw std::runtime_error("not a role of the add-part menu: " + std::string(id));
}

// The roles an added part stands in for when neither the style nor its family gives its own
// role a level, nearest first: a clap, snare, rim or snap plays as the backbeat, a shaker, open
// hat or ride as the hat, a tom or a percussion as the nearest other drum.
struct StandIn {
    const char* id;
    std::vector<const char*> nearest;
};
const std::vector<StandIn>& standIns() {
    static const std::vector<StandIn> table = {
        {"clap", {"snare"}},
        {"snare", {"clap"}},
        {"rim", {"snare", "clap"}},
        {"snap", {"clap", "snare"}},
        {"open_hat", {"closed_hat"}},
        {"shaker", {"closed_hat"}},
        {"ride", {"closed_hat"}},
        {"tom", {"perc_low", "perc_mid", "perc_high"}},
        {"perc_low", {"tom", "perc_mid", "perc_high"}},
        {"perc_mid", {"perc_low", "perc_high", "tom"}},
        {"perc_high", {"perc_mid", "perc_low", "tom"}},
    };
    return table;
}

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

constexpr double kNoLevel = -1;

// The level `style` plays the role at: its first part of the role (one rule pack wp2 adds comes
// after its own), else its wp3 crash, else its profile level table's entry; kNoLevel for none.
double levelOf(const StyleDef& style, const MenuRole& role) {
    if (style.profile) {
        for (const auto& [name, level] : style.tables.gains)
            if (name == role.levelName) return level;
        return kNoLevel;
    }
    for (const std::vector<Part>* parts : {&style.parts, &style.wp2.addParts})
        for (const Part& p : *parts)
            if (p.role == role.id) return p.gain;
    if (std::string(role.id) == "crash" && !style.wp3.banks.empty()) return style.wp3.gain;
    return kNoLevel;
}

// The median of what the styles that pass `take` give the role, whole; kNoLevel when none does.
// A median, not a mean: a family holds styles that put a role up front and styles that tuck it
// away, and one of either should not pull the level the others agree on.
template <typename Take>
double medianLevel(const std::vector<StyleDef>& styles, const MenuRole& role, Take take) {
    std::vector<double> levels;
    for (const StyleDef& peer : styles) {
        if (!take(peer)) continue;
        const double level = levelOf(peer, role);
        if (level >= 0) levels.push_back(level);
    }
    if (levels.empty()) return kNoLevel;
    std::sort(levels.begin(), levels.end());
    const std::size_t half = levels.size() / 2;
    const double median = levels.size() % 2 == 1 ? levels[half] : (levels[half - 1] + levels[half]) / 2;
    return std::round(median);
}

// The level of a part the user adds in a role `style` makes no part of: what the style itself
// gives the role (a part rule pack wp2 adds, its wp3 crash), else what the styles of its family
// give it, else the style's own level of the role the part stands in for, else what every style
// gives it. kNoLevel when nothing does (the part then comes in at the default level).
double addedPartLevel(const std::vector<StyleDef>& styles, const StyleDef& style, const MenuRole& role) {
    if (const double own = levelOf(style, role); own >= 0) return own;
    const auto family = [&](const StyleDef& peer) { return &peer != &style && peer.family == style.family; };
    if (const double level = medianLevel(styles, role, family); level >= 0) return level;
    for (const StandIn& standIn : standIns()) {
        if (std::string(standIn.id) != role.id) continue;
        for (const char* nearest : standIn.nearest)
            if (const double level = levelOf(style, menuRole(nearest)); level >= 0) return level;
    }
    return medianLevel(styles, role, [&](const StyleDef& peer) { return &peer != &style; });
}

}  // namespace

void giveAddedPartGroups(std::vector<StyleDef>& styles) {
    for (StyleDef& style : styles) {
        if (style.profile) continue;
        for (const MenuRole& role : kMenuRoles) {
            const bool need2 = !makesRole(style.parts, role.id);
            const bool need3 = need2 && !makesRole(style.wp2.addParts, role.id);
            if (!need2) continue;
            if (const double level = addedPartLevel(styles, style, role); level >= 0)
                style.addedLevels.emplace_back(role.id, level);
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
