// Texts made to collide under the standard library's string hash (libstdc++ on 64-bit: murmur-based
// _Hash_bytes with a fixed seed), the way anyone can make them because that hash has no secret:
// each step of it can be undone, so a wanted hash gives its 8-byte block back. The bytes made are
// printable ASCII without '"', '\\', '/', ':' or what an IRI may not hold ('<', '>', '{', '}', '|',
// '^', '`', '%'), so a key stands as a JSON name, as a link's file name and, after a scheme, as an IRI.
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

// `count` distinct keys of 16 bytes between `prefix` and `suffix` (each of whole 8-byte blocks) with
// one and the same whole std::hash: they share a bucket of a table of any size.
std::vector<std::string> keysSharingHash(std::size_t count, std::string_view suffix, std::string_view prefix = {});

// {"<key>":0,...} for keysSharingLowBits(keys, 24): one object whose members all share a slot.
std::string collidingKeyFlood(std::size_t keys);

}  // namespace kmtest
