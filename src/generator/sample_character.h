// The character of a sound group: what a substitute sound must share with the group it stands in
// for ("open" shakers, "heavy" closed hats, "4x4" claps, each ear-candy sound by its own name).
#pragma once

#include <string>

namespace km {

// 1 fast, 2 open for a group beginning with "Shaker" and ending "_Fast" / "_Open"; else 0.
int shakerKind(const std::string& group);

// The seven ear-candy and world groups (a fixed list).
bool earCandyGroup(const std::string& group);

// Empty for a plain group.
std::string sampleCharacter(const std::string& group, int shakerKind);

// A sound of `group` with `kind` may stand in for a sound of `target`.
bool sameCharacter(const std::string& group, int kind, const std::string& target);

}  // namespace km
