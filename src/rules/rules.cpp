/*
 * Answers lookups on rules that are already parsed: styles by id, the list of families, and the
 * sound groups of the inventory. The methods only read the maps, and results that are not pointers
 * are fresh copies. An unknown name gives null or an empty text, except in `checkBankName`, which
 * throws.
 */
#include "rules/rules.h"

#include <algorithm>
#include <stdexcept>

namespace km {

namespace {
// Groups that only special events may use, until the library-3 variant names its own.
const char* const kDefaultSpecialOnlyGroups[] = {"Clap_Trap_Short", "Snare_Short_Trap", "Perc_High_Tamb_Reverb"};
}  // namespace

Rules::Rules() : specialOnlyGroups(std::begin(kDefaultSpecialOnlyGroups), std::end(kDefaultSpecialOnlyGroups)) {}

const Style* Rules::findStyle(const std::string& id) const {
    const auto it = styles.find(id);
    return it == styles.end() ? nullptr : &it->second;
}

std::vector<std::string> Rules::families() const {
    std::vector<std::string> found;
    const auto add = [&found](const std::string& family) {
        // The linear search keeps first-seen order, which a set would lose. Families House,
        // Techno, House come out as House, Techno.
        if (std::find(found.begin(), found.end(), family) == found.end()) found.push_back(family);
    };
    for (const std::string& id : styleOrder) {
        const Style* style = findStyle(id);
        if (style == nullptr) continue;
        add(style->group);
        for (const std::string& also : style->alsoGroups) add(also);
    }
    return found;
}

std::string Rules::categoryOfGroup(const std::string& group) const {
    // Categories are walked in byte order, so a group listed under two of them reports the first.
    for (const auto& [category, groups] : inventory) {
        if (groups.count(group) != 0) return category;
    }
    return {};
}

std::vector<std::string> Rules::allGroups() const {
    std::vector<std::string> groups;
    for (const auto& [category, counts] : inventory) {
        for (const auto& entry : counts) groups.push_back(entry.first);
    }
    std::sort(groups.begin(), groups.end());
    return groups;
}

std::string Rules::checkBankName(const std::string& bank, const std::string& context) const {
    // An empty category stands for "not found" here. Returning the name lets a caller check and
    // use it in one expression.
    if (categoryOfGroup(bank).empty()) throw std::runtime_error("wp2: " + context + " names unknown bank " + bank);
    return bank;
}

}  // namespace km
