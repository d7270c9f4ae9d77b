// The hash of maps filled from outside text spreads names that anyone can make to collide under
// the standard string hash, the way a links file's names or a project's keys could be made.
#include "model/keyed_hash.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "support/colliding_keys.h"

namespace {

template <class Set>
std::size_t largestBucket(const Set& set) {
    std::size_t largest = 0;
    for (std::size_t b = 0; b < set.bucket_count(); ++b) largest = std::max(largest, set.bucket_size(b));
    return largest;
}

// Names of one whole standard hash (a table of any size puts them in one bucket) and names that
// share the low bits of it (a power-of-two table of up to 2^20 slots puts them in one).
TEST(KeyedHash, SpreadsNamesMadeToCollideUnderTheStandardHash) {
    if (!kmtest::hashIsKnown()) GTEST_SKIP() << "the colliding names are made for libstdc++'s hash";
    constexpr std::size_t kNames = 3000;
    constexpr std::size_t kLargestBucket = 12;  // for n names in n buckets; a random hash gives about 7
    const std::vector<std::string> sameHash = kmtest::keysSharingHash(kNames, "link.wav");
    const std::vector<std::string> sameLowBits = kmtest::keysSharingLowBits(kNames, 20);
    const std::unordered_set<std::string_view> plain(sameHash.begin(), sameHash.end());
    ASSERT_EQ(plain.size(), kNames);
    ASSERT_EQ(largestBucket(plain), kNames) << "the names share one standard hash";

    for (const auto* names : {&sameHash, &sameLowBits}) {
        const km::KeyedViewSet keyed(names->begin(), names->end());
        ASSERT_EQ(keyed.size(), kNames);
        EXPECT_LE(largestBucket(keyed), kLargestBucket);
        std::unordered_set<std::size_t> slots;
        for (const std::string& name : *names) slots.insert(km::keyedHash(name) & 0xFFFFF);
        EXPECT_GE(slots.size(), kNames * 99 / 100) << "low bits of the keyed hash";
    }
}

// The key is drawn for the process: names made to share a slot under a key anyone knows (all
// zeros, a key never drawn) spread as any others do.
TEST(KeyedHash, NamesMadeToCollideUnderAKnownKeyAreSpread) {
    constexpr std::size_t kNames = 1000;
    constexpr std::size_t kLargestBucket = 12;
    km::KeyedSet set;
    set.reserve(kNames);
    const std::size_t slots = set.bucket_count();
    const std::array<unsigned char, crypto_shorthash_KEYBYTES> known{};
    std::vector<std::string> names;
    for (std::uint64_t i = 0; names.size() < kNames; ++i) {
        const std::string name = "Kick_" + std::to_string(i) + ".wav";
        unsigned char out[crypto_shorthash_BYTES];
        crypto_shorthash(out, reinterpret_cast<const unsigned char*>(name.data()), name.size(), known.data());
        std::uint64_t hash;
        std::memcpy(&hash, out, sizeof hash);
        if (hash % slots == 0) names.push_back(name);
    }
    set.insert(names.begin(), names.end());
    ASSERT_EQ(set.bucket_count(), slots) << "the names were made for this many slots";
    EXPECT_LE(largestBucket(set), kLargestBucket);
}

// One definition for every container: a text, a view of it and a C string hash alike, so a
// std::string key is found by a view.
TEST(KeyedHash, FindsATextByItsView) {
    const std::string text = "Kick_House_Deep_1.wav";
    EXPECT_EQ(km::KeyedHash{}(text), km::KeyedHash{}(std::string_view(text)));
    EXPECT_EQ(km::KeyedHash{}(text), km::KeyedHash{}(text.c_str()));
    EXPECT_NE(km::keyedHash("a"), km::keyedHash("b"));
    km::KeyedMap<int> map{{text, 1}};
    EXPECT_EQ(map.count(std::string_view(text)), 1u);
    EXPECT_EQ(map.find(std::string_view("other")), map.end());
}

}  // namespace
