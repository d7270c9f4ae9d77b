// The JSON object type the program's documents are read with keeps the library's insertion-ordered
// behaviour (order, duplicate names, erasing) while it finds members through its index.
#include "rules/json_object_map.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/rng.h"
#include "rules/json_read.h"
#include "support/colliding_keys.h"

namespace {

// A member is moved, not copied, when its object grows: a copy took the whole value along.
static_assert(std::is_nothrow_move_constructible_v<km::Json::object_t::iterator::value_type>);

// Random changes applied alike to an object of ours and to one of the library's ordered type, past
// the size where the index starts and through erases: the two dump the same bytes and answer the
// same lookups after every change.
TEST(JsonObjectMap, BehavesAsTheLibrarysOrderedObject) {
    km::Rng rng(84);
    for (int round = 0; round < 20; ++round) {
        km::Json ours = km::Json::object();
        nlohmann::ordered_json theirs = nlohmann::ordered_json::object();
        const std::uint64_t names = 4 + rng.index(60);
        for (int step = 0; step < 300; ++step) {
            const std::string name = "m" + std::to_string(rng.index(names));
            const int value = static_cast<int>(rng.index(1000));
            switch (rng.index(5)) {
                case 0:
                    ASSERT_EQ(ours.erase(name), theirs.erase(name)) << name;
                    break;
                case 1: {
                    auto it = ours.find(name);
                    if (it != ours.end()) {
                        ours.erase(it);
                        theirs.erase(theirs.find(name));
                    }
                    break;
                }
                default:
                    ours[name] = value;
                    theirs[name] = value;
                    break;
            }
            ASSERT_EQ(ours.dump(), theirs.dump()) << "round " << round << ", step " << step;
            for (std::uint64_t n = 0; n < names; ++n) {
                const std::string probe = "m" + std::to_string(n);
                ASSERT_EQ(ours.contains(probe), theirs.contains(probe)) << probe;
                if (ours.contains(probe)) {
                    ASSERT_EQ(ours.at(probe), theirs.at(probe).get<int>()) << probe;
                }
            }
        }
    }
}

// A member's name that counts how often the map reads it: each comparison and each hash reads it.
struct CountedName {
    static inline std::size_t reads = 0;
    std::string text;
    CountedName(std::string t) : text(std::move(t)) {}
    operator std::string_view() const {
        ++reads;
        return text;
    }
};

// Adding and finding members of a large object reads a few names each, not all the names before
// them (a parsed object of n keys once cost n^2: 100,000 keys took 39 s).
TEST(JsonObjectMap, FindsAMemberWithoutWalkingTheOthers) {
    constexpr std::size_t kMembers = 20000;
    constexpr std::size_t kReadsPerStep = 8;  // on average; a walk takes kMembers / 2
    km::JsonObjectMap<CountedName, int> object;
    CountedName::reads = 0;
    for (std::size_t i = 0; i < kMembers; ++i) object[CountedName("k" + std::to_string(i))] = static_cast<int>(i);
    EXPECT_LE(CountedName::reads, kReadsPerStep * kMembers) << "adding";
    CountedName::reads = 0;
    for (std::size_t i = 0; i < kMembers; ++i) ASSERT_EQ(object.at(CountedName("k" + std::to_string(i))), static_cast<int>(i));
    EXPECT_EQ(object.count(CountedName("missing")), 0u);
    EXPECT_LE(CountedName::reads, kReadsPerStep * kMembers) << "finding";
    ASSERT_EQ(object.size(), kMembers);
    EXPECT_EQ(std::string_view(object.begin()->first), "k0") << "the order of adding";
}

// Names made to share a slot under the standard string hash (as anyone can make them for a fixed
// hash) cost no more than ordinary names: 645,239 of them in a project once took 19 minutes to read.
TEST(JsonObjectMap, NamesMadeToCollideCostNoMoreThanOrdinaryOnes) {
    if (!kmtest::hashIsKnown()) GTEST_SKIP() << "the colliding names are made for libstdc++'s hash";
    constexpr std::size_t kMembers = 4000;
    constexpr std::size_t kMultiple = 4;
    const std::vector<std::string> colliding = kmtest::keysSharingLowBits(kMembers, 20);
    for (const std::string& name : colliding)
        ASSERT_EQ(std::hash<std::string_view>{}(name) & 0xFFFFF, std::hash<std::string_view>{}(colliding[0]) & 0xFFFFF);

    const auto readsFor = [](const std::vector<std::string>& names) {
        km::JsonObjectMap<CountedName, int> object;
        CountedName::reads = 0;
        for (std::size_t i = 0; i < names.size(); ++i) object[CountedName(names[i])] = static_cast<int>(i);
        for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(object.at(CountedName(names[i])), static_cast<int>(i));
        EXPECT_EQ(object.size(), names.size());
        EXPECT_EQ(std::string_view(object.begin()->first), names.front()) << "the order of adding";
        return CountedName::reads;
    };
    std::vector<std::string> ordinary;
    for (std::size_t i = 0; i < kMembers; ++i) ordinary.push_back("k" + std::to_string(i));
    const std::size_t ordinaryReads = readsFor(ordinary);
    const std::size_t collidingReads = readsFor(colliding);
    EXPECT_LE(collidingReads, kMultiple * ordinaryReads) << "ordinary names: " << ordinaryReads << " reads";
}

TEST(JsonObjectMap, ParsedTextsDumpAsTheLibrarysOrderedObjectDumpsThem) {
    std::string many = "{";
    for (int i = 0; i < 50; ++i) many += "\"k" + std::to_string(i % 37) + "\":" + std::to_string(i) + ",";
    many += "\"nested\":{\"b\":1,\"a\":[{\"z\":0,\"y\":1}],\"b\":2}}";
    const std::string texts[] = {
        "{}",
        R"({"b": 1, "a": 2, "b": 3})",  // a repeated name keeps its first place and takes the last value
        many,
    };
    for (const std::string& text : texts)
        EXPECT_EQ(km::Json::parse(text).dump(), nlohmann::ordered_json::parse(text).dump()) << text;
}

}  // namespace
