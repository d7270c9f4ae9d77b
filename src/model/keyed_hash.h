// The one hash for maps whose keys come from outside (a library's file names, its links file, a
// project text): SipHash-2-4 under a key drawn at random once per process. With a fixed hash,
// keys made to share a bucket turn each lookup into a walk (645,239 such keys in a project took
// 19 minutes to read); without the key no one can make them. The order in which a container
// hashed this way is iterated changes from run to run, so nothing that shows may iterate one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace km {

std::uint64_t keyedHash(std::string_view bytes) noexcept;

// For std::unordered_* containers; transparent, so a text view finds a std::string key.
struct KeyedHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view bytes) const noexcept { return keyedHash(bytes); }
    std::size_t operator()(const std::string& bytes) const noexcept { return keyedHash(bytes); }
    std::size_t operator()(const char* bytes) const noexcept { return keyedHash(bytes); }
    std::size_t operator()(std::uint64_t value) const noexcept;
};

template <class Value>
using KeyedMap = std::unordered_map<std::string, Value, KeyedHash, std::equal_to<>>;
using KeyedSet = std::unordered_set<std::string, KeyedHash, std::equal_to<>>;
// Keys that view texts held elsewhere.
template <class Value>
using KeyedViewMap = std::unordered_map<std::string_view, Value, KeyedHash>;
using KeyedViewSet = std::unordered_set<std::string_view, KeyedHash>;

}  // namespace km
