// Dotted version texts ("0.9.10", "1.2.3.4") as the update client compares them, and release
// notes made safe to show.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace km {

inline constexpr std::size_t kMaxVersionBytes = 16;
inline constexpr std::size_t kMaxNotesChars = 160;

// The text itself when it is a version (1..16 bytes of digits and 1..3 single dots, starting and
// ending with a digit), else empty.
std::string checkedVersion(std::string_view text);

// The groups of a dotted text, padded with zeros to at least four. A group is read from its
// leading digits and saturates at INT_MAX; a group without digits is 0.
std::vector<int> splitVersion(std::string_view text);

// -1 when a is older than b, 0 when the first four groups are equal, 1 when a is newer.
int compareVersions(std::string_view a, std::string_view b);

// Printable ASCII only: tab and line feed become a blank, other bytes are dropped; at most
// 160 characters.
std::string sanitizeNotes(std::string_view text);

}  // namespace km
