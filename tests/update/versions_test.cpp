/*
 * Tests the version and notes helpers. checkedVersion is strict about form, while splitVersion and
 * compareVersions also take texts it would refuse, such as "3" or an empty one. sanitizeNotes
 * reduces foreign text to a short printable line.
 */
#include "update/versions.h"

#include <string>

#include <gtest/gtest.h>

namespace {

// Valid means two to four groups of digits and at most 16 bytes. A refused text comes back empty.
TEST(Versions, OnlyDottedDigitTextsAreVersions) {
    const struct {
        std::string text;
        bool valid;
    } cases[] = {
        {"0.9.10", true},  {"1.2.3.4", true},  {"1.0", true},      {"1", false},
        {".1", false},     {"1.", false},      {"1..2", false},    {"1.2.3.4.5", false},
        {"1.2a", false},   {"", false},        {"-1.0", false},    {"1.0 ", false},
        {"1234567.1234567", true},  // 15 bytes
        {"1234567.12345678", true},  // 16 bytes
        {"12345678.12345678", false},  // 17 bytes
    };
    for (const auto& c : cases) {
        EXPECT_EQ(km::checkedVersion(c.text), c.valid ? c.text : std::string()) << c.text;
    }
}

TEST(Versions, CompareGroupsAsNumbers) {
    const struct {
        const char* a;
        const char* b;
        int order;
    } cases[] = {
        {"0.9.10", "0.9.9", 1},   {"0.9.9", "0.9.10", -1}, {"1.0", "1.0.0.0", 0},
        {"1.2.3.4.9", "1.2.3.4", 0}, {"2.0", "1.99.99", 1}, {"0.9.10", "0.9.10", 0},
        {"0.9.11", "", 1},        // nothing signed yet
        // A group too long for an int stays the largest, never wraps to an older version.
        {"99999999999.0", "2147483646.0", 1},
    };
    for (const auto& c : cases) EXPECT_EQ(km::compareVersions(c.a, c.b), c.order) << c.a << " vs " << c.b;
}

TEST(Versions, SplitPadsToFourGroups) {
    EXPECT_EQ(km::splitVersion("3"), (std::vector<int>{3, 0, 0, 0}));
    EXPECT_EQ(km::splitVersion("1.2."), (std::vector<int>{1, 2, 0, 0}));
    // A fifth group is kept here, though the comparison above does not look at it.
    EXPECT_EQ(km::splitVersion("1.2.3.4.5"), (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST(Versions, NotesKeepOnlyPrintableAscii) {
    // The literal is split because "\x01d" would be read as one longer hex escape.
    EXPECT_EQ(km::sanitizeNotes("a\tb\nc\r\x01" "d\x7f"), "a b cd");
    EXPECT_EQ(km::sanitizeNotes("caf\xc3\xa9 time"), "caf time");
    EXPECT_EQ(km::sanitizeNotes(std::string(500, 'n')), std::string(160, 'n'));
    EXPECT_EQ(km::sanitizeNotes(std::string(170, '\r') + "ok"), "ok");  // dropped bytes do not count
}

}  // namespace
