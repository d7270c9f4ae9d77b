/*
 * Ranks the rulebook's styles by the strongest weight they give a sample group, and turns role
 * categories into display words; the two lookups are independent and change nothing in the
 * rulebook.
 */
#include "analysis/genre_suggestions.h"

#include <algorithm>
#include <map>
#include <utility>

#include "rules/rules.h"

namespace km {

std::vector<std::string> suggestGenresForSound(const Rules& rules, const std::string& category,
                                               const std::string& group, std::size_t n) {
    std::vector<std::pair<double, std::string>> scored;
    for (const std::string& id : rules.styleOrder) {
        const Style* style = rules.findStyle(id);
        if (style == nullptr) continue;
        double score = 0.0;
        if (const auto table = style->familyWeights.find(category); table != style->familyWeights.end()) {
            if (const auto weight = table->second.find(group); weight != table->second.end()) score = weight->second;
        }
        // Parts are looked up by group alone, so the category steers only the table lookup above.
        // With 0.4 in the table and parts at 0.7 and 0.2, the style scores 0.7.
        for (const StylePart& part : style->parts) {
            if (const auto weight = part.families.find(group); weight != part.families.end())
                score = std::max(score, weight->second);
        }
        // A style that names the group nowhere still has 0 and drops out here.
        if (score > 0.0) scored.emplace_back(score, id);
    }
    std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<std::string> genres;
    // The ids can be moved out because `scored` is not read again.
    for (std::size_t k = 0; k < scored.size() && k < n; ++k) genres.push_back(std::move(scored[k].second));
    return genres;
}

std::string roleDisplayName(const std::string& category) {
    static const std::map<std::string, std::string> names = {
        {"KICK", "Kick"},         {"CLAP", "Clap"},       {"SNARE", "Snare"}, {"SNAP", "Snap"},
        {"CLOSED_HAT", "Closed hat"}, {"OPEN_HAT", "Open hat"}, {"RIDE", "Ride"},   {"CRASH", "Crash"},
        {"SHAKER", "Shaker"},     {"PERC", "Perc"},       {"TOM", "Tom"},
    };
    const auto found = names.find(category);
    return found == names.end() ? category : found->second;
}

}  // namespace km
