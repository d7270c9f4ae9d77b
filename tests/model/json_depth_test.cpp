/*
 * Checks the limit on how deeply JSON text may nest arrays and objects. The cases are built from
 * kMaxJsonDepth, so they move with the bound.
 */
#include "model/json_depth.h"

#include <gtest/gtest.h>

#include <string>

namespace km {
namespace {

// `levels` arrays, one inside the other, around `inner`.
std::string arrays(int levels, const std::string& inner = "") {
    // levels must not be negative: the cast would turn it into a huge length.
    return std::string(std::size_t(levels), '[') + inner + std::string(std::size_t(levels), ']');
}

TEST(JsonDepth, CountsNestedArraysAndObjectsNotBracketsInStrings) {
    // The innermost object is a level too, so kMaxJsonDepth - 1 arrays around it land exactly on
    // the bound.
    const std::string atBound = arrays(kMaxJsonDepth - 1, R"({"a": 1})");
    const struct {
        const char* what;
        std::string text;
        // Depth alone decides this, not valid JSON: text that is never closed still gets an
        // answer.
        bool within;
    } cases[] = {
        {"no container", "17", true},
        {"at the bound", atBound, true},
        {"one over", "[" + atBound + "]", false},
        {"objects one over", arrays(kMaxJsonDepth, R"({"a": 1})"), false},
        {"siblings never add up", "[" + [] {
             // Each sibling closes before the next opens, so depth peaks at 3 while the opening
             // brackets far outnumber the bound.
             std::string list;
             for (int i = 0; i < 3 * kMaxJsonDepth; ++i) list += (i ? "," : "") + arrays(2);
             return list;
         }() + "]", true},
        {"sibling objects never add up", "[" + [] {
             std::string list;
             for (int i = 0; i < 3 * kMaxJsonDepth; ++i) list += std::string(i ? "," : "") + R"({"a": {}})";
             return list;
         }() + "]", true},
        {"brackets in a string", arrays(kMaxJsonDepth - 1, "\"" + arrays(200) + "\""), true},
        {"an escaped quote keeps the string open", arrays(kMaxJsonDepth, R"("\"[[[[\\")"), true},
        {"an escaped backslash ends the string at the quote", arrays(kMaxJsonDepth, R"("\\", [1])"), false},
        {"not closed", std::string(std::size_t(kMaxJsonDepth + 1), '['), false},
        {"a string never closed", "[\"" + arrays(kMaxJsonDepth + 1), true},
    };
    for (const auto& c : cases) EXPECT_EQ(withinJsonDepth(c.text), c.within) << c.what;
}

}  // namespace
}  // namespace km
