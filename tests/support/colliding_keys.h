// Texts made to collide under the standard library's string hash (libstdc++ on 64-bit: murmur-based
// _Hash_bytes with a fixed seed), the way anyone can make them because that hash has no secret:
// each step of it can be undone, so a wanted hash gives its 8-byte block back. Each key is printable
// ASCII without '"', '\\', '/' or ':', so it stands as a JSON name and as a link's file name.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kmtest {

// What std::hash<std::string_view> gives here, worked out step by step; only for texts whose
// length is a multiple of 8. hashIsKnown() says whether this library's hash is the one modelled.
std::size_t knownStdHash(std::string_view text);
bool hashIsKnown();

// `count` distinct 8-byte keys whose std::hash agree in the low `bits` bits: they share one bucket
// of every table of up to 2^bits slots indexed by the hash's low bits.
std::vector<std::string> keysSharingLowBits(std::size_t count, int bits);

// `count` distinct keys of 16 bytes followed by `suffix` (whose length is a multiple of 8) with one
// and the same whole std::hash: they share a bucket of a table of any size.
std::vector<std::string> keysSharingHash(std::size_t count, std::string_view suffix);
// The same as IRIs: 16 bytes between `prefix` (a scheme and more, whole 8-byte blocks) and `suffix`,
// without what an IRI may not hold ('<', '>', '{', '}', '|', '^', '`'; and '%').
std::vector<std::string> irisSharingHash(std::size_t count, std::string_view prefix, std::string_view suffix);

// {"<key>":0,...} for keysSharingLowBits(keys, 24): one object whose members all share a slot.
std::string collidingKeyFlood(std::size_t keys);

}  // namespace kmtest
