// The object type of the JSON documents this program reads and writes itself: members keep the
// order they were added in (so a written text always has the same bytes), and a member is found
// through a hash index instead of a walk over the members. A parser adds each member after looking
// for an earlier one of that name, so an object of n members read from outside costs n lookups:
// with a walk that was n^2 (a project of 100,000 keys took 39 s to restore). The index hashes
// with a key drawn per process (model/keyed_hash.h), so no choice of names makes them share slots.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "model/keyed_hash.h"

namespace km {

// A map in insertion order for nlohmann::basic_json (its ObjectType), with the operations the
// library calls. Objects of up to kWalkedMembers members are walked and carry no index.
//
// A member's name is not const in its pair, unlike a std::map's: a pair with a const name cannot
// be moved, so the vector would copy every member's whole value each time it grows (an array of
// 10^7 numbers at the start of a project's root was copied again each time the root grew). The
// library hands members out only with their names const.
template <class Key, class T, class IgnoredLess = std::less<Key>,
          class Allocator = std::allocator<std::pair<const Key, T>>>
class JsonObjectMap {
    using Member = std::pair<Key, T>;
    using Container = std::vector<Member, typename std::allocator_traits<Allocator>::template rebind_alloc<Member>>;

public:
    using key_type = Key;
    using mapped_type = T;
    using value_type = typename Container::value_type;
    using size_type = typename Container::size_type;
    using difference_type = typename Container::difference_type;
    using iterator = typename Container::iterator;
    using const_iterator = typename Container::const_iterator;
    using reference = typename Container::reference;
    using const_reference = typename Container::const_reference;
    using key_compare = std::equal_to<>;

    JsonObjectMap() = default;
    template <class It>
    JsonObjectMap(It first, It last) {
        insert(first, last);
    }
    JsonObjectMap(std::initializer_list<value_type> init) : JsonObjectMap(init.begin(), init.end()) {}

    iterator begin() noexcept { return members_.begin(); }
    iterator end() noexcept { return members_.end(); }
    const_iterator begin() const noexcept { return members_.begin(); }
    const_iterator end() const noexcept { return members_.end(); }
    const_iterator cbegin() const noexcept { return members_.cbegin(); }
    const_iterator cend() const noexcept { return members_.cend(); }
    size_type size() const noexcept { return members_.size(); }
    size_type max_size() const noexcept { return std::min<size_type>(members_.max_size(), kNoMember - 1); }
    bool empty() const noexcept { return members_.empty(); }

    void clear() noexcept {
        members_.clear();
        slots_.clear();
    }

    template <class K>
    iterator find(const K& key) {
        return begin() + static_cast<difference_type>(position(view(key)));
    }
    template <class K>
    const_iterator find(const K& key) const {
        return begin() + static_cast<difference_type>(position(view(key)));
    }
    template <class K>
    size_type count(const K& key) const {
        return position(view(key)) < size() ? 1 : 0;
    }

    template <class K>
    T& at(const K& key) {
        const std::size_t at = position(view(key));
        if (at == size()) throw std::out_of_range("key not found");
        return members_[at].second;
    }
    template <class K>
    const T& at(const K& key) const {
        const std::size_t at = position(view(key));
        if (at == size()) throw std::out_of_range("key not found");
        return members_[at].second;
    }

    template <class K>
    T& operator[](K&& key) {
        return emplace(std::forward<K>(key), T{}).first->second;
    }
    template <class K>
    const T& operator[](const K& key) const {
        return at(key);
    }

    // Adds the member unless one of that name is there (which is then returned, unchanged).
    template <class K, class V>
    std::pair<iterator, bool> emplace(K&& key, V&& value) {
        const std::size_t found = position(view(key));
        if (found < size()) return {begin() + static_cast<difference_type>(found), false};
        if (size() >= max_size()) throw std::length_error("too many members in one object");
        members_.emplace_back(std::forward<K>(key), std::forward<V>(value));
        index(size() - 1);
        return {std::prev(end()), true};
    }
    std::pair<iterator, bool> insert(value_type&& member) { return emplace(member.first, std::move(member.second)); }
    std::pair<iterator, bool> insert(const value_type& member) { return emplace(member.first, member.second); }
    template <class It>
    void insert(It first, It last) {
        for (; first != last; ++first) insert(*first);
    }

    template <class K, class = std::enable_if_t<!std::is_convertible_v<K, const_iterator>>>
    size_type erase(const K& key) {
        const std::size_t at = position(view(key));
        if (at == size()) return 0;
        erase(begin() + static_cast<difference_type>(at));
        return 1;
    }
    iterator erase(iterator pos) { return erase(pos, std::next(pos)); }
    // The index is built again: readers never erase, so this needs no speed.
    iterator erase(iterator first, iterator last) {
        const difference_type offset = first - begin();
        const difference_type gone = last - first;
        if (gone == 0) return first;
        members_.erase(first, last);
        reindex();
        return begin() + offset;
    }

    friend bool operator==(const JsonObjectMap& a, const JsonObjectMap& b) { return a.members_ == b.members_; }
    friend bool operator<(const JsonObjectMap& a, const JsonObjectMap& b) { return a.members_ < b.members_; }

private:
    static constexpr std::size_t kWalkedMembers = 8;
    static constexpr std::uint32_t kNoMember = 0xFFFFFFFFu;

    template <class K>
    static std::string_view view(const K& key) {
        return std::string_view(key);
    }
    static std::size_t hash(std::string_view key) { return keyedHash(key); }

    // The member's position, or size() when there is none of that name.
    std::size_t position(std::string_view key) const {
        if (slots_.empty()) {
            for (std::size_t i = 0; i < members_.size(); ++i)
                if (std::string_view(members_[i].first) == key) return i;
            return members_.size();
        }
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t s = hash(key) & mask;; s = (s + 1) & mask) {
            const std::uint32_t at = slots_[s];
            if (at == kNoMember) return members_.size();
            if (std::string_view(members_[at].first) == key) return at;
        }
    }

    // Takes the member at `at` (the last) into the index, built once the object outgrows a walk
    // and doubled whenever it would be more than half full.
    void index(std::size_t at) {
        if (size() <= kWalkedMembers) return;
        if (slots_.size() < 2 * size()) {
            reindex();
            return;
        }
        place(at);
    }

    void reindex() {
        slots_.clear();
        if (size() <= kWalkedMembers) return;
        std::size_t slots = 2 * kWalkedMembers;
        while (slots < 4 * size()) slots *= 2;
        slots_.assign(slots, kNoMember);
        for (std::size_t i = 0; i < size(); ++i) place(i);
    }

    void place(std::size_t at) {
        const std::size_t mask = slots_.size() - 1;
        std::size_t s = hash(members_[at].first) & mask;
        while (slots_[s] != kNoMember) s = (s + 1) & mask;
        slots_[s] = static_cast<std::uint32_t>(at);
    }

    Container members_;
    std::vector<std::uint32_t> slots_;  // positions in members_, by hash; empty while walked
};

}  // namespace km
