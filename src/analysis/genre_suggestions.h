// Two lookups about a sound's type: the genres whose generator would use a sound of a category
// and group, best first, and the word the user sees for a role category ("Closed hat").
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace km {

class Rules;

// Every caller asks for more than the rulebook's genre count.
constexpr std::size_t kGenreSuggestionLimit = 200;

// Style ids with a positive weight for the group, highest first (rulebook order among equals),
// at most `n`. The weight is the larger of the style's sample family table entry for the
// category and group and any weight a part of the style gives the group.
std::vector<std::string> suggestGenresForSound(const Rules& rules, const std::string& category,
                                               const std::string& group, std::size_t n);

// "Kick", "Closed hat" ... for the inventory's upper-case categories; any other text unchanged.
std::string roleDisplayName(const std::string& category);

}  // namespace km
